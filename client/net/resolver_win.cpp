/*
 * Windows host lookups: forward and reverse IPv4 resolution passed to the FirstAddress and
 * RegisteredName templates together with the Winsock calls, the local host name, and the IPv4
 * addresses of adapters that are up, all in network order as sin_addr holds them.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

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
    // Zeroed, and gethostname gets one byte less than the buffer, so the last byte stays zero and
    // the name is always terminated; a failed call gives an empty string.
    char buf[128] = {};
    return gethostname(buf, sizeof buf - 1) == 0 ? buf : "";
}

std::vector<uint32_t> InterfaceAddresses() {
    std::vector<uint32_t> found;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    // The first pass tries 16 KiB; on ERROR_BUFFER_OVERFLOW the call writes the size it needs into
    // size, and the next pass resizes to it. After three overflows rc is not NO_ERROR and the list
    // comes back empty.
    for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR) return found;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp) continue;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            if (u->Address.lpSockaddr && u->Address.lpSockaddr->sa_family == AF_INET)
                found.push_back(reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr)->sin_addr.s_addr);
        }
    }
    return found;
}

}  // namespace vk::resolve
