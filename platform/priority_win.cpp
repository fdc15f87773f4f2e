/*
 * Windows versions of the nice helpers. For the process, a nice value picks a priority class by
 * thresholds. For threads, kLevels ties each Windows thread priority to a nice value in rising
 * order and is searched in both directions.
 */
#include <windows.h>

#include "platform/priority.h"

namespace vk {
namespace {

// Thread priorities and the nice values that stand for them (their order kept).
struct ThreadLevel {
    int windows;
    int nice;
};
constexpr ThreadLevel kLevels[] = {
    {THREAD_PRIORITY_TIME_CRITICAL, -20}, {THREAD_PRIORITY_HIGHEST, -10}, {THREAD_PRIORITY_ABOVE_NORMAL, -5},
    {THREAD_PRIORITY_NORMAL, 0},          {THREAD_PRIORITY_BELOW_NORMAL, 5}, {THREAD_PRIORITY_LOWEST, 10},
    {THREAD_PRIORITY_IDLE, 19},
};

DWORD ClassOfNice(int nice) {
    // 19 and up is Idle, -20 and below Realtime, -19 to -10 High, everything else Normal; -5 gives
    // Normal.
    if (nice >= 19) return IDLE_PRIORITY_CLASS;
    if (nice <= -20) return REALTIME_PRIORITY_CLASS;
    if (nice <= -10) return HIGH_PRIORITY_CLASS;
    return NORMAL_PRIORITY_CLASS;
}

}  // namespace

bool SetProcessNice(int nice) { return ::SetPriorityClass(GetCurrentProcess(), ClassOfNice(nice)) != 0; }

bool SetThreadNice(int nice) {
    int level = THREAD_PRIORITY_IDLE;
    for (const ThreadLevel& l : kLevels) {
        // The first level whose nice value is not below the request wins. So 3 gives BELOW_NORMAL
        // (5), and anything above 19 keeps IDLE.
        if (nice <= l.nice) {
            level = l.windows;
            break;
        }
    }
    return SetThreadPriority(GetCurrentThread(), level) != 0;
}

int ThreadNice() {
    const int level = GetThreadPriority(GetCurrentThread());
    for (const ThreadLevel& l : kLevels)
        if (l.windows == level) return l.nice;
    // A thread priority missing from the table reads as 0.
    return 0;
}

std::string NicePriority::SetPriorityClass(PriorityClass c) {
    const bool ok = ::SetPriorityClass(GetCurrentProcess(), static_cast<DWORD>(c)) != 0;
    return (ok ? "Chged priority to " : "Error chging priority to ") + PriorityName(c);
}

}  // namespace vk
