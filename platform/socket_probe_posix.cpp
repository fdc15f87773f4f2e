/*
 * Answers the socket questions and the readiness wait with BSD sockets, poll() and a pipe. Each
 * probe asks the system afresh and keeps no state, most of them through SocketOption, which turns
 * a failed getsockopt into -1. PollSockets gives PollWith the poll flags, and the WakeChannel
 * pipe's read end is polled like any socket: signal() makes it readable, drain() empties it after
 * the wait.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/socket_poll.h"
#include "platform/socket_probe.h"

namespace vk {
namespace {

int SocketOption(int socket, int option) {
    int value = 0;
    socklen_t len = sizeof value;
    if (getsockopt(socket, SOL_SOCKET, option, &value, &len) < 0) return -1;
    return value;
}

}  // namespace

void StartSockets() {}

SocketKind KindOfSocket(int socket) {
    // A negative descriptor is None without asking the system; any type other than SOCK_DGRAM, a
    // raw socket too, counts as Stream.
    const int type = socket < 0 ? -1 : SocketOption(socket, SO_TYPE);
    if (type < 0) return SocketKind::None;
    return type == SOCK_DGRAM ? SocketKind::Datagram : SocketKind::Stream;
}

int NotASocketError() { return ENOTSOCK; }

bool IsListeningSocket(int socket) { return SocketOption(socket, SO_ACCEPTCONN) == 1; }

int PendingSocketError(int socket) {
    const int error = SocketOption(socket, SO_ERROR);
    return error < 0 ? errno : error;
}

bool ReadableNow(int socket) {
    pollfd p{socket, POLLIN, 0};
    // A zero timeout makes this a check that never waits; poll reports errors, hang-ups and
    // invalid descriptors without being asked, so these make it true as well.
    return poll(&p, 1, 0) > 0;
}

bool DataWaiting(int socket) {
    int n = 0;
    return ioctl(socket, FIONREAD, &n) == 0 && n > 0;
}

bool HasPeer(int socket) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

int PeekOne(int socket, int& error) {
    char byte;
    const ssize_t n = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    error = 0;
    if (n >= 0) return n > 0 ? 1 : 0;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) error = errno;
    return -1;
}

int PollSockets(std::vector<PollEntry>& entries, int timeoutMs) {
    constexpr PollFlags flags{POLLIN, POLLOUT, POLLIN | POLLPRI, POLLOUT, POLLERR | POLLHUP, POLLNVAL};
    return PollWith<pollfd>(entries, timeoutMs, flags,
                            [](std::vector<pollfd>& fds, int ms) { return poll(fds.data(), fds.size(), ms); });
}

WakeChannel::WakeChannel() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) < 0) throw std::runtime_error("PollReactor: no wake-up pipe");
    read_ = fds[0];
    write_ = fds[1];
}

WakeChannel::~WakeChannel() {
    close(read_);
    close(write_);
}

void WakeChannel::signal() {
    char byte = 1;
    // Only an interrupted write is retried; on a full pipe the write fails with EAGAIN and is
    // dropped, as the unread bytes already keep the read end readable.
    while (write(write_, &byte, 1) < 0 && errno == EINTR) {
    }
}

void WakeChannel::drain() {
    char buf[64];
    while (read(read_, buf, sizeof buf) > 0) {
    }
}

}  // namespace vk
