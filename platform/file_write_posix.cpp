/*
 * Replaces a file whole with POSIX calls. The bytes go to a mkostemp file named after the target
 * and get the old permission bits, or 0644. They are then fsynced if asked and renamed over the
 * target. The first failing step's errno is kept in failure, later steps are skipped, and the
 * temporary file is unlinked.
 */
#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vk {

bool WriteFileWhole(const std::string& osPath, std::string_view bytes, std::string& error, Sync sync) {
    struct stat old{};
    const bool exists = ::stat(osPath.c_str(), &old) == 0;
    // Only the owner's write bit is checked, so a file writable only by group or others is still
    // refused.
    if (exists && (old.st_mode & S_IWUSR) == 0) {
        error = std::strerror(EACCES);
        return false;
    }
    // mkstemp makes a new file only we can open, never following a link planted under its name.
    std::string temp = osPath + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int failure = 0;
    for (size_t done = 0; done < bytes.size() && failure == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n >= 0) done += static_cast<size_t>(n);
        else if (errno != EINTR) failure = errno;
    }
    const mode_t mode = exists ? (old.st_mode & 07777) : 0644;
    if (failure == 0 && (::fchmod(fd, mode) != 0 || (sync == Sync::ToDisk && ::fsync(fd) != 0))) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(temp.c_str(), osPath.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temp.c_str());
        error = std::strerror(failure);
        return false;
    }
    return true;
}

}  // namespace vk
