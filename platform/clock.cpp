#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace vk {

std::tm Clock::localTime() { return LocalTimeOf(now()); }

void SteadyClock::sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::time_t SteadyClock::now() { return std::time(nullptr); }

}  // namespace vk
