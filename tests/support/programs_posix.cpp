#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include "tests/support/programs.h"

namespace vk::test {

std::string OwnProgramPath() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string ProgramFileName(const std::string& bareName) { return bareName; }

std::string AnyFolderPattern(const std::string& fileName) { return "*/" + fileName; }

std::string SystemLibraryPattern() { return "*/libc.so*"; }

bool OwnOpenFileBlocksRenaming() { return false; }

FileHolder::FileHolder(const std::string& osPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::open(osPath.c_str(), O_RDONLY) < 0) _exit(1);
        for (;;) ::pause();  // holds the file until killed
    }
    started_ = pid > 0;
    child_ = pid;
}

FileHolder::~FileHolder() {
    if (!started_) return;
    ::kill(static_cast<pid_t>(child_), SIGKILL);
    ::waitpid(static_cast<pid_t>(child_), nullptr, 0);
}

}  // namespace vk::test
