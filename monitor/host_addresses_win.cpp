// The host's IPv4 addresses on Windows: the host name's addresses as Winsock resolves them, the
// list and numbering the operators' LocalIP_ListNum has always referred to. Loopback comes last.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "monitor/settings.h"

namespace vkst {

bool hostIPv4Addresses(std::vector<std::string>& out) {
    WSADATA wsa{};
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
    char name[256] = {};
    bool ok = gethostname(name, sizeof name) == 0;
    if (ok) {
        std::vector<std::string> loopback;
        if (const hostent* h = gethostbyname(name); h && h->h_addrtype == AF_INET) {
            for (char** a = h->h_addr_list; *a; ++a) {
                const auto* b = reinterpret_cast<const unsigned char*>(*a);
                const std::string text = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." +
                                         std::to_string(b[2]) + "." + std::to_string(b[3]);
                (b[0] == 127 ? loopback : out).push_back(text);
            }
        }
        out.insert(out.end(), loopback.begin(), loopback.end());
    }
    WSACleanup();
    return ok;
}

}  // namespace vkst
