#include "client/net/resolver.h"
#include "client/net/winsock_errors.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "platform/socket_probe.h"

namespace vk {

namespace {

class SystemResolver final : public NameResolver {
public:
    bool hostByName(const std::string& name, uint32_t& address, int& error) override {
        StartSockets();
        if (name.empty() || name.find('\0') != std::string::npos) {
            error = 11001;  // host not found
            return false;
        }
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
        if (rc != 0 || found == nullptr) {
            error = rc != 0 ? WinsockResolverError(rc) : 11004;  // no data
            return false;
        }
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(found);
        return true;
    }

    bool hostByAddr(uint32_t address, std::string& name, int& error) override {
        StartSockets();
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = address;
        char host[NI_MAXHOST];
        const int rc = getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                                   NI_NAMEREQD);
        if (rc != 0) {
            error = WinsockResolverError(rc);
            return false;
        }
        name = host;
        return true;
    }

    std::string hostName() override {
        StartSockets();
        char buf[128] = {};
        if (gethostname(buf, sizeof buf - 1) != 0) return {};
        return buf;
    }

    std::vector<uint32_t> interfaceAddresses() override {
        std::vector<uint32_t> found;
        ULONG size = 16 * 1024;
        std::vector<unsigned char> buffer;
        ULONG rc = ERROR_BUFFER_OVERFLOW;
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
};

}  // namespace

NameResolver& NameResolver::system() {
    static SystemResolver resolver;
    return resolver;
}

}  // namespace vk
