/*
 * Local time comes from localtime_r, and the UTC offset from that result's tm_gmtoff.
 */
#include "monitor/local_time.h"

namespace vkst {

std::tm localOf(int64_t second) {
    std::time_t t = static_cast<std::time_t>(second);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

long utcOffsetOf(int64_t, const std::tm& local) { return local.tm_gmtoff; }

}  // namespace vkst
