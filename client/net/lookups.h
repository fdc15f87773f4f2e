#pragma once
// The resolver's lookups, written once against getaddrinfo() and getnameinfo(), which both
// systems declare alike but in headers of their own: each system's file passes in its types
// and its calls.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/net/socket_address.h"

namespace vk::resolve {

// The first address of a host name for a stream socket of the family, by lookup (getaddrinfo)
// and release (freeaddrinfo); false on failure with the call's code (0: it worked but gave no
// address of that family).
template <class AddrInfo, class SockaddrIn, class Lookup, class Release>
bool FirstAddress(Lookup lookup, Release release, int family, int streamType, const std::string& name,
                  uint32_t& address, int& code) {
    AddrInfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = streamType;
    AddrInfo* found = nullptr;
    code = lookup(name.c_str(), nullptr, &hints, &found);
    if (code != 0 || found == nullptr) return false;
    sock::Endpoint first;
    const bool ok = sock::FromSockaddr(*reinterpret_cast<const SockaddrIn*>(found->ai_addr), family, first);
    release(found);
    if (ok) address = first.addr;
    return ok;
}

// The name registered for an address, by lookup (getnameinfo; nameRequired: the system's flag
// that refuses to answer with the address itself); false on failure with the call's code.
template <class SockaddrIn, class Sockaddr, size_t MaxHost, class Lookup>
bool RegisteredName(Lookup lookup, int family, int nameRequired, uint32_t address, std::string& name, int& code) {
    const SockaddrIn sa = sock::ToSockaddr<SockaddrIn>({address, 0}, family);
    char host[MaxHost];
    code = lookup(reinterpret_cast<const Sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, nameRequired);
    if (code != 0) return false;
    name = host;
    return true;
}

}  // namespace vk::resolve
