#pragma once
// Local time of a second and its offset from UTC, as each system gives them.
#include <cstdint>
#include <ctime>

namespace vkst {

std::tm localOf(int64_t second);
// Seconds east of UTC at that moment (summer time included).
long utcOffsetOf(int64_t second, const std::tm& local);

}  // namespace vkst
