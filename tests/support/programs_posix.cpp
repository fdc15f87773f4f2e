/*
 * Linux versions of the process helpers: the program's path comes from the /proc/self/exe link,
 * patterns use forward slashes, and a held file never blocks renaming. FileHolder forks a child
 * that opens the file read-only and pauses, waits on a pipe for its one ready byte, and kills and
 * reaps the child in the destructor.
 */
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

std::string AnyFolderPattern(const std::string& fileName) { return "*/" + fileName; }

std::string SystemLibraryPattern() { return "*/libc.so*"; }

bool OwnOpenFileBlocksRenaming() { return false; }

// The child says with one byte through a pipe that it holds the file.
FileHolder::FileHolder(const std::string& osPath) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        if (::open(osPath.c_str(), O_RDONLY) < 0) _exit(1);
        if (::write(ready[1], "h", 1) != 1) _exit(1);
        for (;;) ::pause();  // holds the file until killed
    }
    ::close(ready[1]);
    if (pid > 0) {
        child_ = pid;
        char c = 0;
        started_ = ::read(ready[0], &c, 1) == 1;
        if (!started_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ::close(ready[0]);
}

FileHolder::~FileHolder() {
    if (!started_) return;
    ::kill(static_cast<pid_t>(child_), SIGKILL);
    ::waitpid(static_cast<pid_t>(child_), nullptr, 0);
}

}  // namespace vk::test
