/*
 * Carries out the small file operations with POSIX calls. OutputFile keeps a file descriptor in
 * the intptr_t handle_, with -1 meaning closed, and each open first closes any earlier descriptor.
 * Writes loop until every byte is written, retrying on EINTR and resuming after short writes. The
 * free functions map onto single system calls. RemoveFile and MakeFolder also succeed when errno
 * says the target was already absent or already present.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_ops.h"

namespace vk {
namespace {

int Fd(intptr_t h) { return static_cast<int>(h); }

}  // namespace

bool OutputFile::create(const std::string& osPath) {
    close();
    // Mode 0644, further cut by the umask, applies only when the file is created; an existing file
    // keeps its bits and is emptied.
    const int fd = ::open(osPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    handle_ = fd < 0 ? -1 : fd;
    return fd >= 0;
}

bool OutputFile::openExisting(const std::string& osPath) {
    close();
    const int fd = ::open(osPath.c_str(), O_RDWR | O_CLOEXEC);
    handle_ = fd < 0 ? -1 : fd;
    return fd >= 0;
}

bool OutputFile::write(const void* data, size_t size) {
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = ::write(Fd(handle_), p, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write moves on by what was written: asking for 10 bytes and getting 4 leaves 6
        // to write from p+4.
        p += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

bool OutputFile::writeAt(uint64_t offset, const void* data, size_t size) {
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        // pwrite leaves the file position untouched, so write() carries on where it was; offset
        // advances with each partial write.
        const ssize_t w = ::pwrite(Fd(handle_), p, size, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        offset += static_cast<uint64_t>(w);
        size -= static_cast<size_t>(w);
    }
    return true;
}

int64_t OutputFile::size() const {
    struct stat st;
    if (handle_ == -1 || fstat(Fd(handle_), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool OutputFile::sync() { return handle_ != -1 && ::fsync(Fd(handle_)) == 0; }

void OutputFile::close() {
    if (handle_ != -1) ::close(Fd(handle_));
    handle_ = -1;
}

void SyncFolder(const std::string& osFolder) {
    // O_DIRECTORY makes the open fail on anything but a folder; a folder that cannot be opened is
    // skipped without a report.
    const int fd = ::open(osFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool RenameOver(const std::string& fromOsPath, const std::string& toOsPath) {
    return ::rename(fromOsPath.c_str(), toOsPath.c_str()) == 0;
}

bool RemoveFolder(const std::string& osPath) { return ::rmdir(osPath.c_str()) == 0; }

int ProcessId() { return static_cast<int>(::getpid()); }

bool RemoveFile(const std::string& osPath) { return ::unlink(osPath.c_str()) == 0 || errno == ENOENT; }

bool MakeFolder(const std::string& osPath) { return ::mkdir(osPath.c_str(), 0755) == 0 || errno == EEXIST; }

bool IsSymbolicLink(const std::string& osPath) {
    struct stat st;
    return ::lstat(osPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool HardLink(const std::string& existingOsPath, const std::string& newOsPath) {
    return ::link(existingOsPath.c_str(), newOsPath.c_str()) == 0;
}

bool FilePermissions(const std::string& osPath, uint32_t& mode) {
    struct stat st;
    if (::stat(osPath.c_str(), &st) != 0) return false;
    // Keeps the permission, setuid, setgid and sticky bits and cuts off the file type bits.
    mode = st.st_mode & 07777;
    return true;
}

bool SetFilePermissions(const std::string& osPath, uint32_t mode) { return ::chmod(osPath.c_str(), mode) == 0; }

}  // namespace vk
