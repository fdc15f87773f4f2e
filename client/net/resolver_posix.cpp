/*
 * POSIX versions of the resolver calls: IPv4 lookups through getaddrinfo and getnameinfo, the host
 * name, and the addresses of interfaces that are up.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/net/lookups.h"
#include "client/net/resolver_calls.h"

namespace vk::resolve {

bool AddressOf(const std::string& name, uint32_t& address, int& code) {
    return FirstAddress<addrinfo, sockaddr_in>(getaddrinfo, freeaddrinfo, AF_INET, SOCK_STREAM, name, address, code);
}

bool NameOf(uint32_t address, std::string& name, int& code) {
    return RegisteredName<sockaddr_in, sockaddr, NI_MAXHOST>(getnameinfo, AF_INET, NI_NAMEREQD, address, name, code);
}

std::string HostName() {
    // The zeroed buffer and the size passed one short keep the result NUL-terminated even when the
    // name is cut short.
    char buf[128] = {};
    return gethostname(buf, sizeof buf - 1) == 0 ? buf : "";
}

std::vector<uint32_t> InterfaceAddresses() {
    std::vector<uint32_t> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // Skips entries with no address, non-IPv4 entries and interfaces that are down; s_addr
        // stays in network order.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        found.push_back(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace vk::resolve
