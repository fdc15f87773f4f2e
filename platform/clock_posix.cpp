/*
 * POSIX parts of the clock: a re-entrant local-time conversion, a TZ override that makes later
 * conversions use UTC, and a tick count taken from the steady clock.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdlib>

namespace vk {

std::tm LocalTimeOf(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

void UseUtcAsLocalTime() {
    setenv("TZ", "UTC", 1);
    tzset();
}

uint32_t SteadyClock::tickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Keeping only the low 32 bits of the millisecond count gives the wrap at 2^32 that Clock
    // promises.
    return static_cast<uint32_t>(ms.count());
}

}  // namespace vk
