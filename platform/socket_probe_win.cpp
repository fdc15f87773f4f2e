/*
 * Answers the same socket questions and readiness wait with Winsock 2 and WSAPoll(). Socket
 * numbers arrive as int and go back to SOCKET through S(). StartSockets runs WSAStartup once for
 * the process, and the calls that may come first call it themselves. PollSockets gives PollWith
 * the WSAPoll flags, and the read end of WakeChannel is polled like any other socket.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <stdexcept>

#include "platform/socket_poll.h"
#include "platform/socket_probe.h"

namespace vk {
namespace {

SOCKET S(int socket) { return static_cast<SOCKET>(socket); }

int SocketOption(int socket, int option) {
    int value = 0;
    int len = sizeof value;
    if (getsockopt(S(socket), SOL_SOCKET, option, reinterpret_cast<char*>(&value), &len) != 0) return -1;
    return value;
}

}  // namespace

void StartSockets() {
    static std::once_flag once;
    // If WSAStartup fails, the exception leaves call_once without marking it done, so the next
    // call tries again.
    std::call_once(once, [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("Winsock 2.2 is not available");
    });
}

SocketKind KindOfSocket(int socket) {
    // Starts Winsock first, so this works even when nothing has called StartSockets yet.
    StartSockets();
    const int type = socket < 0 ? -1 : SocketOption(socket, SO_TYPE);
    if (type < 0) return SocketKind::None;
    return type == SOCK_DGRAM ? SocketKind::Datagram : SocketKind::Stream;
}

int NotASocketError() { return WSAENOTSOCK; }

bool IsListeningSocket(int socket) { return SocketOption(socket, SO_ACCEPTCONN) > 0; }

int PendingSocketError(int socket) {
    const int error = SocketOption(socket, SO_ERROR);
    // On failure the error comes from WSAGetLastError, for example WSAENOTSOCK for a number that
    // is not a socket.
    return error < 0 ? WSAGetLastError() : error;
}

bool ReadableNow(int socket) {
    WSAPOLLFD p{S(socket), POLLRDNORM, 0};
    return WSAPoll(&p, 1, 0) > 0;
}

bool DataWaiting(int socket) {
    u_long n = 0;
    return ioctlsocket(S(socket), FIONREAD, &n) == 0 && n > 0;
}

bool HasPeer(int socket) {
    sockaddr_storage peer{};
    int len = sizeof peer;
    return getpeername(S(socket), reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

int PeekOne(int socket, int& error) {
    char byte;
    const int n = recv(S(socket), &byte, 1, MSG_PEEK);
    error = 0;
    if (n >= 0) return n > 0 ? 1 : 0;
    const int e = WSAGetLastError();
    // WSAEWOULDBLOCK (nothing yet on a non-blocking socket) and WSAEINTR leave error at 0.
    if (e != WSAEWOULDBLOCK && e != WSAEINTR) error = e;
    return -1;
}

int PollSockets(std::vector<PollEntry>& entries, int timeoutMs) {
    constexpr PollFlags flags{POLLRDNORM, POLLWRNORM, POLLRDNORM | POLLRDBAND, POLLWRNORM, POLLERR | POLLHUP, POLLNVAL};
    return PollWith<WSAPOLLFD>(entries, timeoutMs, flags, [](std::vector<WSAPOLLFD>& fds, int ms) {
        return WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), ms);  // SOCKET_ERROR is -1: nothing ready
    });
}

// WSAPoll waits on sockets only, so the wake-up is a datagram to a loopback socket of ours.
WakeChannel::WakeChannel() {
    StartSockets();
    SOCKET r = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    SOCKET w = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // The address is loopback with port 0 as value-initialised, so bind picks a free port, which
    // getsockname writes back into at for connect.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof at;
    u_long on = 1;
    // Any failed step closes the sockets made so far before throwing; the connected writer lets
    // signal() send without naming an address.
    if (r == INVALID_SOCKET || w == INVALID_SOCKET || bind(r, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        getsockname(r, reinterpret_cast<sockaddr*>(&at), &len) != 0 ||
        connect(w, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ioctlsocket(r, FIONBIO, &on) != 0 ||
        ioctlsocket(w, FIONBIO, &on) != 0) {
        if (r != INVALID_SOCKET) closesocket(r);
        if (w != INVALID_SOCKET) closesocket(w);
        throw std::runtime_error("PollReactor: no wake-up socket");
    }
    read_ = static_cast<int>(r);
    write_ = static_cast<int>(w);
}

WakeChannel::~WakeChannel() {
    closesocket(S(read_));
    closesocket(S(write_));
}

void WakeChannel::signal() {
    const char byte = 1;
    send(S(write_), &byte, 1, 0);
}

void WakeChannel::drain() {
    char buf[64];
    // Each recv takes one whole datagram, up to 64 bytes, until the non-blocking socket has none
    // left.
    while (recv(S(read_), buf, sizeof buf, 0) > 0) {
    }
}

}  // namespace vk
