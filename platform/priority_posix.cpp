/*
 * Applies nice values on Linux, where setpriority with a thread id affects that one thread. The
 * process-wide setting therefore walks every thread listed under /proc/self/task, and the thread
 * functions use the caller's own id from gettid.
 */
#include "platform/priority.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vk {

bool SetProcessNice(int nice) {
    DIR* d = opendir("/proc/self/task");
    if (!d) return setpriority(PRIO_PROCESS, 0, nice) == 0;
    bool ok = true;
    while (dirent* e = readdir(d)) {
        // Only names starting with a digit are thread ids; this skips "." and "..".
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const int tid = std::atoi(e->d_name);
        // A thread that ended since the listing is no failure.
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0 && errno != ESRCH) ok = false;
    }
    closedir(d);
    return ok;
}

bool SetThreadNice(int nice) {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, nice) == 0;
}

std::string NicePriority::SetPriorityClass(PriorityClass c) {
    return (SetProcessNice(NiceValue(c)) ? "Chged priority to " : "Error chging priority to ") + PriorityName(c);
}

int ThreadNice() {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    return getpriority(PRIO_PROCESS, tid);
}

}  // namespace vk
