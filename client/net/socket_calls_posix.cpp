#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "client/net/socket_calls.h"

namespace vk::sock {
namespace {

sockaddr_in Address(const Endpoint& e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = e.port;
    a.sin_addr.s_addr = e.addr;
    return a;
}

bool FromAddress(const sockaddr_in& a, Endpoint& out) {
    if (a.sin_family != AF_INET) return false;
    out.addr = a.sin_addr.s_addr;
    out.port = a.sin_port;
    return true;
}

}  // namespace

int LastError() { return errno; }
bool Interrupted(int error) { return error == EINTR; }
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool ConnectPending(int error) { return error == EINPROGRESS; }
bool OutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }
int NoBufferError() { return ENOBUFS; }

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
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const int s = accept4(listener, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s >= 0) FromAddress(a, peer);
    return s;
}

bool LocalEndpoint(int socket, Endpoint& out) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    return getsockname(socket, reinterpret_cast<sockaddr*>(&a), &len) == 0 && FromAddress(a, out);
}

bool PeerEndpoint(int socket, Endpoint& out) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    return getpeername(socket, reinterpret_cast<sockaddr*>(&a), &len) == 0 && FromAddress(a, out);
}

long Send(int socket, const char* data, size_t size) { return ::send(socket, data, size, MSG_NOSIGNAL); }
long Recv(int socket, char* buffer, size_t size) { return ::recv(socket, buffer, size, 0); }

long SendTo(int socket, const void* data, size_t size, const Endpoint& to) {
    const sockaddr_in a = Address(to);
    return ::sendto(socket, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

long RecvFrom(int socket, void* buffer, size_t size, Endpoint& from) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const ssize_t n = ::recvfrom(socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (n >= 0) FromAddress(a, from);
    return n;
}

int PendingError(int socket) {
    int error = 0;
    socklen_t len = sizeof error;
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
    linger abortive{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

void ShutdownReceive(int socket) { ::shutdown(socket, SHUT_RD); }
void ShutdownBoth(int socket) { ::shutdown(socket, SHUT_RDWR); }

int WaitReady(int socket, bool forWrite, int timeoutMs) {
    pollfd p{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    return poll(&p, 1, timeoutMs);
}

bool ParseDotted(const std::string& text, uint32_t& addr) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    addr = a.s_addr;
    return true;
}

std::string Dotted(uint32_t addr) {
    in_addr a{};
    a.s_addr = addr;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

uint16_t ToNet16(uint16_t value) { return htons(value); }
uint16_t FromNet16(uint16_t value) { return ntohs(value); }
uint32_t ToNet32(uint32_t value) { return htonl(value); }
uint32_t FromNet32(uint32_t value) { return ntohl(value); }

bool ServicePort(const std::string& name, uint16_t& port) {
    servent entry{};
    servent* found = nullptr;
    char buf[1024];
    if (getservbyname_r(name.c_str(), "tcp", &entry, buf, sizeof buf, &found) != 0 || found == nullptr) return false;
    port = static_cast<uint16_t>(found->s_port);
    return true;
}

}  // namespace vk::sock
