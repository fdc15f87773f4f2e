/*
 * Reads process information from /proc. list() takes, for each numeric /proc entry, the executable
 * link plus each distinct file path in that process's memory maps. heldByOther() scans every other
 * process's open descriptors for one with the file's device and inode. Processes with nothing
 * readable are left out.
 */
#include "platform/processes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace vk {
namespace {

std::vector<int> Pids() {
    std::vector<int> pids;
    DIR* d = opendir("/proc");
    if (!d) return pids;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // strtol must consume the whole name and give a positive number, so "self" and other
        // non-numeric entries are skipped.
        if (end && *end == '\0' && pid > 0) pids.push_back(static_cast<int>(pid));
    }
    closedir(d);
    return pids;
}

std::string ReadLink(const std::string& path) {
    char buf[4096];
    // A link that cannot be read gives an empty string, which callers take as absent.
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::vector<ProcessInfo> ProcProcesses::list() {
    std::vector<ProcessInfo> out;
    for (int pid : Pids()) {
        std::string dir = "/proc/" + std::to_string(pid);
        ProcessInfo p;
        p.pid = pid;
        std::string exe = ReadLink(dir + "/exe");
        if (!exe.empty()) p.modules.push_back(exe);
        // File-backed mappings: the sixth field of a maps line is an absolute path (a game
        // under Wine maps its .exe and .dll files here).
        std::ifstream maps(dir + "/maps");
        std::set<std::string> seen;
        std::string line;
        while (std::getline(maps, line)) {
            // The path runs from the first '/' of the line, so lines without a file such as [heap]
            // are skipped and paths containing spaces stay whole.
            auto slash = line.find('/');
            if (slash == std::string::npos) continue;
            std::string path = line.substr(slash);
            static const std::string kDeleted = " (deleted)";
            // The kernel's " (deleted)" suffix is cut off so a replaced file is still named by its
            // path.
            if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
                path.resize(path.size() - kDeleted.size());
            // The executable is already first, and the set keeps each mapped file once although it
            // usually spans several mappings.
            if (path != exe && seen.insert(path).second) p.modules.push_back(path);
        }
        if (!p.modules.empty()) out.push_back(std::move(p));
    }
    return out;
}

bool ProcProcesses::heldByOther(const std::string& osPath) {
    struct stat target;
    if (stat(osPath.c_str(), &target) != 0) return false;
    const int self = static_cast<int>(getpid());
    for (int pid : Pids()) {
        if (pid == self) continue;
        std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
        DIR* d = opendir(fdDir.c_str());
        if (!d) continue;
        bool held = false;
        while (dirent* e = readdir(d)) {
            // Skips "." and "..", whose stat would never match a file.
            if (e->d_name[0] == '.') continue;
            struct stat st;
            // stat follows the fd link to the open file itself; compare identities, not names.
            if (stat((fdDir + "/" + e->d_name).c_str(), &st) == 0 && st.st_dev == target.st_dev &&
                st.st_ino == target.st_ino) {
                held = true;
                break;
            }
        }
        closedir(d);
        if (held) return true;
    }
    return false;
}

}  // namespace vk
