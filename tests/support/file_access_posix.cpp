#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tests/support/file_access.h"

namespace vk::test {

// Only the write bits go, so a folder can still be searched.
ReadOnly::ReadOnly(std::string osPath) : path_(std::move(osPath)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) mode_ = st.st_mode & 07777;
    ::chmod(path_.c_str(), mode_ & ~0222u);
}
ReadOnly::~ReadOnly() { ::chmod(path_.c_str(), mode_); }

std::string ReadOnlyRefusal() { return std::strerror(EACCES); }

bool NamesMayHoldControlCharacters() { return true; }

int PermissionBits(const std::string& osPath) {
    struct stat st {};
    return ::stat(osPath.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

FileSizeLimit::FileSizeLimit(size_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the test
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
    old_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (!active_) return;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(old_);
    setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace vk::test
