// The host's IPv4 addresses on Linux: its interface addresses.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "monitor/settings.h"

namespace vkst {

// Appends each AF_INET interface address to out as dotted text; returns false only when getifaddrs
// fails, leaving out unchanged.
bool hostIPv4Addresses(std::vector<std::string>& out) {
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return false;
    std::vector<std::string> loopback;
    for (ifaddrs* a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        ((a->ifa_flags & IFF_LOOPBACK) ? loopback : out).push_back(text);
    }
    freeifaddrs(all);
    // Loopback addresses go last, so the earlier entries are the other interfaces.
    out.insert(out.end(), loopback.begin(), loopback.end());
    return true;
}


}  // namespace vkst
