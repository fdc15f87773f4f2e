#include "monitor/local_time.h"

namespace vkst {

std::tm localOf(int64_t second) {
    __time64_t t = second;
    std::tm tm{};
    _localtime64_s(&tm, &t);
    return tm;
}

// The local fields read as if they were UTC, less the moment itself.
long utcOffsetOf(int64_t second, const std::tm& local) {
    std::tm copy = local;
    return static_cast<long>(_mkgmtime64(&copy) - second);
}

}  // namespace vkst
