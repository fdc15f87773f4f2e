#include "platform/file_ops.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vk {

bool HardLinkFile(const std::string& existing, const std::string& newPath, std::string& error) {
    if (::link(existing.c_str(), newPath.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

MoveResult MoveFileReplacing(const std::string& from, const std::string& to, std::string& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return MoveResult::Ok;
    const int e = errno;
    error = std::strerror(e);
    return e == EXDEV ? MoveResult::CrossDevice : MoveResult::Failed;
}

bool FreeSpace(const std::string& path, uint64_t& bytes, std::string& error) {
    struct statvfs s{};
    if (::statvfs(path.c_str(), &s) != 0) {
        error = std::strerror(errno);
        return false;
    }
    bytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
    return true;
}

bool GetFileMode(const std::string& path, uint32_t& mode) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;
    mode = st.st_mode & 07777;
    return true;
}

bool SetFileMode(const std::string& path, uint32_t mode) { return ::chmod(path.c_str(), mode & 07777) == 0; }

}  // namespace vk
