/*
 * Windows side of the loopback peer, built on Winsock. Sockets are made through Open, which calls
 * StartSockets first and asks that handles not be inherited. SOCKET values are carried as ints,
 * and INVALID_SOCKET maps to -1 so that Peer::valid works as on Linux. SOCKET_ERROR results also
 * map to -1. Winsock's recv has no non-blocking flag, so Recv with nowait first polls with a zero
 * timeout and sets WSAEWOULDBLOCK itself when nothing is waiting. A test sees the same results on
 * both systems.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/socket_probe.h"
#include "tests/support/loopback_peer.h"

namespace vk::test {
namespace {

// Converts a handle held as int back to the SOCKET that Winsock calls take.
SOCKET S(int socket) { return static_cast<SOCKET>(socket); }

sockaddr_in LoopbackAddress(uint16_t port, const std::string& address = "127.0.0.1") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

// INVALID_SOCKET becomes -1, which is the value Peer treats as no socket.
int Handle(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(s); }

Peer Open(int type) {
    StartSockets();
    // WSA_FLAG_NO_HANDLE_INHERIT plays the part of SOCK_CLOEXEC on Linux: child processes do not
    // get the socket.
    return Peer(Handle(WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)));
}

}  // namespace

Peer Bound(Transport kind, uint16_t port, int backlog, const std::string& address) {
    Peer s = Open(kind == Transport::Stream ? SOCK_STREAM : SOCK_DGRAM);
    // Exclusive, so that a component binding the same port is refused on Windows too,
    // whatever options it sets.
    BOOL exclusive = TRUE;
    setsockopt(S(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    const sockaddr_in a = LoopbackAddress(port, address);
    // Returning an empty Peer on failure closes s through its destructor.
    if (bind(S(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return Peer();
    if (backlog >= 0 && listen(S(s), backlog) != 0) return Peer();
    return s;
}

Peer ConnectFrom(const std::string& address, uint16_t port) {
    // Binding to the given address first makes the connection come from it.
    Peer s = Bound(Transport::Stream, 0, -1, address);
    const sockaddr_in a = LoopbackAddress(port);
    if (connect(S(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return Peer();
    return s;
}

Peer StartConnect(uint16_t port) {
    Peer s = Open(SOCK_STREAM);
    u_long on = 1;
    // FIONBIO makes the socket non-blocking, so the connect below returns at once while the
    // connection is still under way. Its result is ignored.
    ioctlsocket(S(s), FIONBIO, &on);
    const sockaddr_in a = LoopbackAddress(port);
    connect(S(s), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return s;
}

// Waits for the next queued connection. A failure becomes -1 through Handle.
Peer Accept(int listener) { return Peer(Handle(accept(S(listener), nullptr, nullptr))); }

long Send(int socket, const std::string& bytes) {
    const int n = send(S(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
    // SOCKET_ERROR becomes -1, so callers check the same value on both systems.
    return n == SOCKET_ERROR ? -1 : n;
}

long SendTo(int socket, uint16_t port, const std::string& bytes) {
    const sockaddr_in to = LoopbackAddress(port);
    const int n = sendto(S(socket), bytes.data(), static_cast<int>(bytes.size()), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n == SOCKET_ERROR ? -1 : n;
}

long Recv(int socket, std::string& bytes, size_t max, bool nowait) {
    // A zero timeout only checks for readable data. When nothing is waiting, WSAEWOULDBLOCK is set
    // by hand, so LastError reports what a non-blocking recv would.
    if (nowait && !WaitReadable(socket, 0)) {
        bytes.clear();
        WSASetLastError(WSAEWOULDBLOCK);
        return -1;
    }
    bytes.assign(max, '\0');
    const int n = recv(S(socket), bytes.data(), static_cast<int>(max), 0);
    // On error or a closed connection the buffer ends up empty.
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long RecvFrom(int socket, std::string& bytes, uint16_t& fromPort, size_t max) {
    bytes.assign(max, '\0');
    sockaddr_in from{};
    int len = sizeof from;
    const int n = recvfrom(S(socket), bytes.data(), static_cast<int>(max), 0, reinterpret_cast<sockaddr*>(&from), &len);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // On failure the port stays 0, from the zeroed address.
    fromPort = ntohs(from.sin_port);
    return n == SOCKET_ERROR ? -1 : n;
}

// SD_SEND ends only the sending direction. Data can still be received.
void ShutdownSend(int socket) { shutdown(S(socket), SD_SEND); }

void ResetOnClose(int socket) {
    // Linger on with a zero timeout makes closesocket reset the connection.
    linger abortive{1, 0};
    setsockopt(S(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
}

void SetBufferSizes(int socket, int bytes) {
    // Both buffers get the same size.
    setsockopt(S(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    setsockopt(S(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

bool NoDelayIsOn(int socket) {
    BOOL on = FALSE;
    int len = sizeof on;
    // false is returned when the option cannot be read.
    return getsockopt(S(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), &len) == 0 && on;
}

}  // namespace vk::test
