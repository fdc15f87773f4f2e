#include "platform/clock.h"

#include <windows.h>

namespace vk {

std::tm LocalTimeOf(std::time_t t) {
    std::tm out{};
    localtime_s(&out, &t);
    return out;
}

uint32_t SteadyClock::tickCount() { return GetTickCount(); }

}  // namespace vk
