/*
 * BSD-socket side of the vk::sock calls: each function wraps one system call, turning an Endpoint
 * into a sockaddr_in with ToSockaddr and reading addresses back through the shared WithAddress,
 * which unpacks them only when the call did not fail. Results pass through unchanged and errno is
 * the error number LastError reports.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "client/net/socket_address.h"
#include "client/net/socket_calls.h"

namespace vk::sock {
namespace {

sockaddr_in Address(const Endpoint& e) { return ToSockaddr<sockaddr_in>(e, AF_INET); }

template <class Call>
auto WithAddress(Endpoint& out, Call call) {
    return sock::WithAddress<sockaddr_in, socklen_t>(AF_INET, out, [&](sockaddr_in* a, socklen_t* len) {
        return call(reinterpret_cast<sockaddr*>(a), len);
    });
}

}  // namespace

int LastError() { return errno; }
bool Interrupted(int error) { return error == EINTR; }
// Both names are tested because POSIX allows them to be distinct values.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool ConnectPending(int error) { return error == EINPROGRESS; }
bool OutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }
int NoBufferError() { return ENOBUFS; }

// The flags make the socket non-blocking and close-on-exec in the same call, so it is never open
// without them.
int OpenTcp() { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP); }
int OpenUdp() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP); }
int Close(int socket) { return ::close(socket); }

int Connect(int socket, const Endpoint& to) {
    const sockaddr_in a = Address(to);
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

int Bind(int socket, const Endpoint& at) {
    const sockaddr_in a = Address(at);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

int Listen(int socket, int backlog) { return ::listen(socket, backlog); }

int Accept(int listener, Endpoint& peer) {
    // accept4 gives the new connection the same non-blocking, close-on-exec flags as OpenTcp; peer
    // is filled in only when a descriptor comes back, not -1.
    return WithAddress(peer, [&](sockaddr* a, socklen_t* len) {
        return accept4(listener, a, len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    });
}

bool LocalEndpoint(int socket, Endpoint& out) {
    return WithAddress(out, [&](sockaddr* a, socklen_t* len) { return getsockname(socket, a, len); }) == 0;
}

bool PeerEndpoint(int socket, Endpoint& out) {
    return WithAddress(out, [&](sockaddr* a, socklen_t* len) { return getpeername(socket, a, len); }) == 0;
}

// MSG_NOSIGNAL turns a send on a closed connection into an EPIPE error instead of a SIGPIPE that
// would end the process.
long Send(int socket, const char* data, size_t size) { return ::send(socket, data, size, MSG_NOSIGNAL); }
long Recv(int socket, char* buffer, size_t size) { return ::recv(socket, buffer, size, 0); }

long SendTo(int socket, const void* data, size_t size, const Endpoint& to) {
    const sockaddr_in a = Address(to);
    return ::sendto(socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

long RecvFrom(int socket, void* buffer, size_t size, Endpoint& from) {
    return WithAddress(from, [&](sockaddr* a, socklen_t* len) { return ::recvfrom(socket, buffer, size, 0, a, len); });
}

int PendingError(int socket) {
    int error = 0;
    socklen_t len = sizeof error;
    // If the query itself fails its errno is returned instead, so 0 means only that no error is
    // pending.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
    return error;
}

void AllowRebind(int socket) {
    int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void NoDelay(int socket) {
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void ResetOnClose(int socket) {
    // Linger on with zero seconds: close drops unsent data and sends a reset.
    linger abortive{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

void ShutdownReceive(int socket) { ::shutdown(socket, SHUT_RD); }
void ShutdownBoth(int socket) { ::shutdown(socket, SHUT_RDWR); }

int WaitReady(int socket, bool forWrite, int timeoutMs) {
    pollfd p{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    // poll returns 1 when ready, 0 on time-out, -1 with errno set; a timeoutMs of -1 waits without
    // limit.
    return poll(&p, 1, timeoutMs);
}

bool ParseDotted(const std::string& text, uint32_t& addr) {
    in_addr a{};
    // inet_pton returns 1 only for a valid dotted address; addr is left alone otherwise.
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    addr = a.s_addr;
    return true;
}

bool ServicePort(const std::string& name, uint16_t& port) {
    servent entry{};
    servent* found = nullptr;
    char buf[1024];
    // The reentrant form stores the entry in entry and buf; it can return 0 with found null when
    // no such service exists, so both are checked.
    if (getservbyname_r(name.c_str(), "tcp", &entry, buf, sizeof buf, &found) != 0 || found == nullptr) return false;
    // s_port is already in network order, held in an int, so it is only narrowed.
    port = static_cast<uint16_t>(found->s_port);
    return true;
}

}  // namespace vk::sock
