/*
 * Builds the local-time texts of logs and records, and gives SteadyClock its blocking sleep and
 * its wall time in seconds; the tick count and the local-time conversion come from the platform
 * files.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace vk {

std::string StampText(std::time_t t, uint32_t tick) {
    const std::tm tm = LocalTimeOf(t);
    char buf[64];
    // The year counts from 1900 and the month from 0 in std::tm, hence the corrections; the tick
    // part has no padding, so tick 1005 gives ".5" and 1234 gives ".234".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d.%u", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<unsigned>(tick % 1000));
    return buf;
}

std::string TimeOfDayText(std::time_t t) {
    const std::tm tm = LocalTimeOf(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

void SteadyClock::sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The wall time comes from the system clock, not the steady clock used for ticks.
std::time_t SteadyClock::now() { return std::time(nullptr); }

}  // namespace vk
