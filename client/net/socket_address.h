#pragma once
// An Endpoint packed into the system's sockaddr_in and back. Both systems lay it out alike but
// declare it in headers of their own, so the packing is written once here for the caller's type.
#include "client/net/socket_calls.h"

namespace vk::sock {

template <class SockaddrIn>
SockaddrIn ToSockaddr(const Endpoint& e, int family) {
    SockaddrIn a{};
    a.sin_family = static_cast<decltype(a.sin_family)>(family);
    a.sin_port = e.port;
    a.sin_addr.s_addr = e.addr;
    return a;
}

// False (out left alone) for an address of another family.
template <class SockaddrIn>
bool FromSockaddr(const SockaddrIn& a, int family, Endpoint& out) {
    if (a.sin_family != family) return false;
    out.addr = a.sin_addr.s_addr;
    out.port = a.sin_port;
    return true;
}

// Runs call(sockaddr_in*, length*), a call that reports an address (accept, recvfrom,
// getsockname, getpeername), and unpacks that address into out when the call's result is not
// negative. Returns the call's result.
template <class SockaddrIn, class Length, class Call>
auto WithAddress(int family, Endpoint& out, Call call) {
    SockaddrIn a{};
    Length length = sizeof a;
    const auto result = call(&a, &length);
    if (result >= 0) FromSockaddr(a, family, out);
    return result;
}

}  // namespace vk::sock
