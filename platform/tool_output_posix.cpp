/*
 * Starts tools with posix_spawn, their output and errors going to a fresh temporary file made by
 * mkostemp, and finds tools along PATH and the sbin folders. The parent closes its descriptor
 * right after the spawn; the tool keeps its own copies, and a detached thread reaps it. The
 * returned path is what ties a start to the later read-back and to RemoveOutputFile.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/tool_output.h"

extern char** environ;

namespace vk {

std::string FindSystemProgram(const std::string& name) {
    if (name.empty()) return {};
    auto runnable = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    // An unset PATH falls back to a default list; the sbin folders are searched last either way.
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    path += ":/usr/sbin:/sbin";
    size_t start = 0;
    // Example: PATH "/usr/bin::/bin" tries /usr/bin/name, skips the empty entry, then tries /bin,
    // /usr/sbin and /sbin; the <= lets the entry after the last colon be read.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (runnable(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string StartWithOutputFile(const std::vector<std::string>& argv) {
    if (argv.empty()) return {};
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/WDNplyr-netstat.XXXXXX";
    // mkstemp makes a new file only we can read, never following a link planted under its name.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return {};
    const std::string file = pattern;

    // A copy, as posix_spawn takes non-const char pointers.
    std::vector<std::string> args = argv;
    std::vector<char*> ptrs;
    for (auto& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fd, 1);
    posix_spawn_file_actions_adddup2(&fa, fd, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, ptrs.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fd);
    if (rc != 0) {
        ::unlink(file.c_str());  // no program, no output: a read-back must not find a file
        return {};
    }
    // Nobody waits for the program; collect it when it ends so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return file;
}

// A file already gone (ENOENT) counts as removed.
bool RemoveOutputFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace vk
