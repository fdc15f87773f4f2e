#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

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

bool CopyFileContents(const std::string& src, const std::string& dst, bool sync,
                      const std::function<bool(uint64_t done)>& onChunk, std::string& error) {
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st{};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(in);
        return false;
    }
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        error = std::strerror(errno);
        ::close(in);
        return false;
    }
    int failure = 0;
    bool inKernel = true;  // the kernel copies without bringing the bytes up here, as cp does
    std::vector<char> buf;
    uint64_t done = 0;
    while (failure == 0) {
        ssize_t n = 0;
        if (inKernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t{8} << 20, 0);
            if (n < 0 && errno != EINTR) {
                inKernel = false;  // not between these file systems: a plain copy
                continue;
            }
        } else {
            if (buf.empty()) buf.resize(size_t{1} << 20);
            n = ::read(in, buf.data(), buf.size());
            for (ssize_t w = 0; n > 0 && w < n && failure == 0;) {
                const ssize_t k = ::write(out, buf.data() + w, static_cast<size_t>(n - w));
                if (k >= 0) w += k;
                else if (errno != EINTR) failure = errno;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && failure == 0) failure = errno;
        if (n <= 0 || failure != 0) break;
        done += static_cast<uint64_t>(n);
        if (onChunk && !onChunk(done)) failure = EIO;
    }
    ::close(in);
    if (failure == 0 && sync && ::fsync(out) != 0) failure = errno;
    ::fchmod(out, st.st_mode & 07777);
    if (::close(out) != 0 && failure == 0) failure = errno;
    if (failure != 0) error = std::strerror(failure);
    return failure == 0;
}

}  // namespace vk
