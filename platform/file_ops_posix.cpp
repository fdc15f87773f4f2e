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
namespace {

int Fd(intptr_t h) { return static_cast<int>(h); }

}  // namespace

bool OutputFile::create(const std::string& osPath) {
    close();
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
        p += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

bool OutputFile::writeAt(uint64_t offset, const void* data, size_t size) {
    auto p = static_cast<const char*>(data);
    while (size > 0) {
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
    const int fd = ::open(osFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool SyncFileToDisk(const std::string& osPath) {
    const int fd = ::open(osPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool RemoveFolder(const std::string& osPath) { return ::rmdir(osPath.c_str()) == 0; }

int ProcessId() { return static_cast<int>(::getpid()); }

std::string LastErrorText() { return std::strerror(errno); }

bool RemoveFile(const std::string& osPath) { return ::unlink(osPath.c_str()) == 0 || errno == ENOENT; }

bool MakeFolder(const std::string& osPath) { return ::mkdir(osPath.c_str(), 0755) == 0 || errno == EEXIST; }

bool IsSymbolicLink(const std::string& osPath) {
    struct stat st;
    return ::lstat(osPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool FilePermissions(const std::string& osPath, uint32_t& mode) {
    struct stat st;
    if (::stat(osPath.c_str(), &st) != 0) return false;
    mode = st.st_mode & 07777;
    return true;
}

bool SetFilePermissions(const std::string& osPath, uint32_t mode) { return ::chmod(osPath.c_str(), mode) == 0; }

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
