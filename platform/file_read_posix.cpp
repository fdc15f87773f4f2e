/*
 * Reads files through POSIX descriptors kept in handle_, with -1 for none. open accepts only
 * regular files and stores the strerror text in error_ on each failure. read and readAt retry on
 * EINTR. readAt uses pread, so the position that read() moves is left alone. denyWrite is ignored,
 * as the system has no sharing modes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_read.h"

namespace vk {

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        error_ = std::move(other.error_);
        other.handle_ = -1;
    }
    return *this;
}

bool InputFile::open(const std::string& osPath, bool /*denyWrite*/) {
    close();
    const int fd = ::open(osPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // A folder opens fine with O_RDONLY, so this type check is what turns it away.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = std::strerror(S_ISREG(st.st_mode) ? errno : EISDIR);
        ::close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

void InputFile::close() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

int64_t InputFile::size() const {
    struct stat st;
    if (handle_ == -1 || fstat(static_cast<int>(handle_), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

long InputFile::read(void* buffer, size_t count) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), buffer, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = std::strerror(errno);
        return n;
    }
}

long InputFile::readAt(uint64_t offset, void* buffer, size_t count) {
    for (;;) {
        const ssize_t n = ::pread(static_cast<int>(handle_), buffer, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = std::strerror(errno);
        return n;
    }
}

void InputFile::readsSequentially() {
    // Offset 0 and length 0 together cover the whole file, up to its end.
    if (handle_ != -1) posix_fadvise(static_cast<int>(handle_), 0, 0, POSIX_FADV_SEQUENTIAL);
}

}  // namespace vk
