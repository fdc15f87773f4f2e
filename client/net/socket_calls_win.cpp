/*
 * Winsock 2 side of the vk::sock calls: each function wraps one Winsock call, casts SOCKET handles
 * to the int handles of the shared interface, maps SOCKET_ERROR to -1 so results match the BSD
 * side, and caps lengths to fit Winsock's int parameters. Sockets from Open or accept go through
 * FromHandle, which makes them non-blocking, and StartSockets runs before a socket is opened or a
 * service is looked up.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "client/net/socket_address.h"
#include "client/net/socket_calls.h"
#include "platform/socket_probe.h"

namespace vk::sock {
namespace {

SOCKET S(int socket) { return static_cast<SOCKET>(socket); }

sockaddr_in Address(const Endpoint& e) { return ToSockaddr<sockaddr_in>(e, AF_INET); }

template <class Call>
auto WithAddress(Endpoint& out, Call call) {
    return sock::WithAddress<sockaddr_in, int>(AF_INET, out, [&](sockaddr_in* a, int* len) {
        return call(reinterpret_cast<sockaddr*>(a), len);
    });
}

int FromHandle(SOCKET s) {
    if (s == INVALID_SOCKET) return -1;
    u_long on = 1;
    // If the handle cannot be made non-blocking it is closed; the error is saved first and
    // restored afterwards because closesocket can replace it.
    if (ioctlsocket(s, FIONBIO, &on) != 0) {
        const int error = WSAGetLastError();
        closesocket(s);
        WSASetLastError(error);
        return -1;
    }
    return static_cast<int>(s);
}

int Open(int type, int protocol) {
    StartSockets();
    // WSA_FLAG_NO_HANDLE_INHERIT keeps the handle out of child processes, as SOCK_CLOEXEC does on
    // Linux.
    return FromHandle(WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

}  // namespace

int LastError() { return WSAGetLastError(); }
bool Interrupted(int error) { return error == WSAEINTR; }
bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
// Winsock says "would block" where BSD sockets say "in progress".
bool ConnectPending(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
bool OutOfResources(int error) { return error == WSAEMFILE || error == WSAENOBUFS; }
int NoBufferError() { return WSAENOBUFS; }

int OpenTcp() { return Open(SOCK_STREAM, IPPROTO_TCP); }
int OpenUdp() { return Open(SOCK_DGRAM, IPPROTO_UDP); }
int Close(int socket) { return closesocket(S(socket)) == 0 ? 0 : -1; }

int Connect(int socket, const Endpoint& to) {
    const sockaddr_in a = Address(to);
    return ::connect(S(socket), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : -1;
}

int Bind(int socket, const Endpoint& at) {
    const sockaddr_in a = Address(at);
    return ::bind(S(socket), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : -1;
}

int Listen(int socket, int backlog) { return ::listen(S(socket), backlog) == 0 ? 0 : -1; }

int Accept(int listener, Endpoint& peer) {
    return WithAddress(peer, [&](sockaddr* a, int* len) { return FromHandle(::accept(S(listener), a, len)); });
}

bool LocalEndpoint(int socket, Endpoint& out) {
    return WithAddress(out, [&](sockaddr* a, int* len) { return getsockname(S(socket), a, len); }) == 0;
}

bool PeerEndpoint(int socket, Endpoint& out) {
    return WithAddress(out, [&](sockaddr* a, int* len) { return getpeername(S(socket), a, len); }) == 0;
}

long Send(int socket, const char* data, size_t size) {
    // Winsock takes an int length, so one call sends at most 1 GiB: a 3 GiB text sends at most
    // 1073741824 bytes and the caller sees a short send. No signal flag is passed, as Winsock
    // raises no broken-pipe signal.
    const int n = ::send(S(socket), data, static_cast<int>(std::min<size_t>(size, 1u << 30)), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long Recv(int socket, char* buffer, size_t size) {
    const int n = ::recv(S(socket), buffer, static_cast<int>(std::min<size_t>(size, 1u << 30)), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long SendTo(int socket, const void* data, size_t size, const Endpoint& to) {
    const sockaddr_in a = Address(to);
    const int n = ::sendto(S(socket), static_cast<const char*>(data), static_cast<int>(std::min<size_t>(size, 1u << 30)), 0,
                           reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return n == SOCKET_ERROR ? -1 : n;
}

long RecvFrom(int socket, void* buffer, size_t size, Endpoint& from) {
    // The capped room is computed outside the lambda because it is also the length reported for a
    // datagram too large for the buffer.
    const int room = static_cast<int>(std::min<size_t>(size, 1u << 30));
    // Returning long makes the helper's result long; because a cut datagram returns room rather
    // than a negative number, the sender's address is still unpacked.
    return WithAddress(from, [&](sockaddr* a, int* len) -> long {
        const int n = ::recvfrom(S(socket), static_cast<char*>(buffer), room, 0, a, len);
        // A datagram longer than the room is cut to it, as on Linux, not failed.
        if (n == SOCKET_ERROR) return WSAGetLastError() == WSAEMSGSIZE ? room : -1;
        return n;
    });
}

int PendingError(int socket) {
    int error = 0;
    int len = sizeof error;
    // getsockopt takes a char pointer on Windows; if it fails, that failure's error is returned
    // instead.
    if (getsockopt(S(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0) error = WSAGetLastError();
    return error;
}

// Winsock rebinds a port in TIME_WAIT without being asked; its SO_REUSEADDR would let a second
// listener take the port, so it is not set.
void AllowRebind(int) {}

void NoDelay(int socket) {
    BOOL on = TRUE;
    setsockopt(S(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void ResetOnClose(int socket) {
    // Linger on with zero seconds makes closesocket reset the connection and drop unsent data.
    linger abortive{1, 0};
    setsockopt(S(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
}

void ShutdownReceive(int socket) { ::shutdown(S(socket), SD_RECEIVE); }
void ShutdownBoth(int socket) { ::shutdown(S(socket), SD_BOTH); }

int WaitReady(int socket, bool forWrite, int timeoutMs) {
    WSAPOLLFD p{};
    p.fd = S(socket);
    p.events = forWrite ? POLLWRNORM : POLLRDNORM;
    // WSAPoll returns the count of ready sockets, 0 on time-out; a timeoutMs of -1 waits without
    // limit.
    const int n = WSAPoll(&p, 1, timeoutMs);
    return n == SOCKET_ERROR ? -1 : n;
}

bool ParseDotted(const std::string& text, uint32_t& addr) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    addr = a.s_addr;
    return true;
}

bool ServicePort(const std::string& name, uint16_t& port) {
    // Winsock must be started before getservbyname can look anything up.
    StartSockets();
    // Winsock keeps the entry per thread.
    const servent* found = getservbyname(name.c_str(), "tcp");
    if (!found) return false;
    // s_port is already in network order; it is only narrowed to 16 bits.
    port = static_cast<uint16_t>(found->s_port);
    return true;
}

}  // namespace vk::sock
