/*
 * Windows parts of the clock: the secure local-time call, a TZ override to UTC, and ticks from
 * GetTickCount, which are already 32-bit milliseconds that wrap.
 */
#include "platform/clock.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>

namespace vk {

std::tm LocalTimeOf(std::time_t t) {
    std::tm out{};
    localtime_s(&out, &t);
    return out;
}

void UseUtcAsLocalTime() {
    _putenv("TZ=UTC0");
    _tzset();
}

uint32_t SteadyClock::tickCount() { return GetTickCount(); }

}  // namespace vk
