#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tests/support/file_access.h"

namespace vk::test {

ReadOnly::ReadOnly(std::string osPath) : path_(std::move(osPath)) { ::chmod(path_.c_str(), 0444); }
ReadOnly::~ReadOnly() { ::chmod(path_.c_str(), 0644); }

std::string ReadOnlyRefusal() { return std::strerror(EACCES); }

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
