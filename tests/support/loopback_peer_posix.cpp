/*
 * Linux side of the loopback peer, built on plain BSD socket calls. Each socket is made with
 * SOCK_CLOEXEC, so child processes started by a test do not inherit it. Every failure returns an
 * empty Peer, which closes any partly made socket through its destructor. Send and Recv return the
 * raw counts of the system calls, -1 on error. Winsock numbering comes from LastError in the
 * shared part.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_peer.h"

namespace vk::test {
namespace {

sockaddr_in LoopbackAddress(uint16_t port, const std::string& address = "127.0.0.1") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // An address that inet_pton cannot parse leaves the zeroed address in place.
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

int Type(Transport kind) { return kind == Transport::Stream ? SOCK_STREAM : SOCK_DGRAM; }

}  // namespace

Peer Bound(Transport kind, uint16_t port, int backlog, const std::string& address) {
    // If socket fails, the Peer holds -1, bind then fails too, and an empty Peer is returned.
    Peer s(socket(AF_INET, Type(kind) | SOCK_CLOEXEC, 0));
    const sockaddr_in a = LoopbackAddress(port, address);
    if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0) return Peer();
    if (backlog >= 0 && listen(s, backlog) < 0) return Peer();
    return s;
}

Peer ConnectFrom(const std::string& address, uint16_t port) {
    // Binding to the given address before connecting makes the connection come from it, for
    // example from a second loopback address.
    Peer s = Bound(Transport::Stream, 0, -1, address);
    const sockaddr_in a = LoopbackAddress(port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0) return Peer();
    return s;
}

Peer StartConnect(uint16_t port) {
    // With SOCK_NONBLOCK, connect returns at once with the connection in progress, so its result
    // is ignored.
    Peer s(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const sockaddr_in a = LoopbackAddress(port);
    connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return s;
}

// Blocks until a connection is queued. A failed accept gives -1, and so an invalid Peer.
Peer Accept(int listener) { return Peer(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)); }

// MSG_NOSIGNAL makes a send on a closed connection return -1 instead of raising SIGPIPE, which
// would end the test process.
long Send(int socket, const std::string& bytes) { return send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

long SendTo(int socket, uint16_t port, const std::string& bytes) {
    const sockaddr_in to = LoopbackAddress(port);
    return sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

long Recv(int socket, std::string& bytes, size_t max, bool nowait) {
    // The buffer is sized to max and then cut to the bytes received. On error or end of stream it
    // is left empty.
    bytes.assign(max, '\0');
    const long n = recv(socket, bytes.data(), max, nowait ? MSG_DONTWAIT : 0);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return n;
}

long RecvFrom(int socket, std::string& bytes, uint16_t& fromPort, size_t max) {
    bytes.assign(max, '\0');
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const long n = recvfrom(socket, bytes.data(), max, 0, reinterpret_cast<sockaddr*>(&from), &len);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // The port is read even on failure. It is then 0, from the zeroed address.
    fromPort = ntohs(from.sin_port);
    return n;
}

void ShutdownSend(int socket) { shutdown(socket, SHUT_WR); }

void ResetOnClose(int socket) {
    // Linger on with a zero timeout makes close send a reset instead of an orderly end.
    linger abortive{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

void SetBufferSizes(int socket, int bytes) {
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

bool NoDelayIsOn(int socket) {
    int on = 0;
    socklen_t len = sizeof on;
    // false is returned when the option cannot be read.
    return getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on != 0;
}

}  // namespace vk::test
