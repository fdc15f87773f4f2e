/*
 * Turns SIGINT, SIGTERM and SIGHUP into a byte on a Unix socket pair: the handler sends on the end
 * held in gSender and the loop reads the other. gSender also marks which StopSignal holds the
 * signals, and gPrevious keeps the replaced handlers, one per entry of kStopSignals, for the
 * destructor to put back.
 */
#include "platform/stop_signal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace vk {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> gSender{-1};
struct sigaction gPrevious[3];

// Only a send, which may run in a signal handler; the loop does the rest.
extern "C" void OnStopSignal(int) {
    const int s = gSender.load();
    if (s < 0) return;
    char byte = 1;
    // MSG_DONTWAIT keeps the handler from blocking on a full socket, whose unread bytes already
    // signal, and MSG_NOSIGNAL avoids a SIGPIPE.
    ssize_t n = ::send(s, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)n;
}

}  // namespace

StopSignal::StopSignal() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return;
    int none = -1;
    if (!gSender.compare_exchange_strong(none, ends[1])) {  // another one holds the signals
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    socket_ = ends[0];
    sender_ = ends[1];
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &sa, &gPrevious[i]);
}

StopSignal::~StopSignal() {
    if (socket_ < 0) return;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &gPrevious[i], nullptr);
    // The old handlers return before gSender is cleared and the ends are closed.
    gSender = -1;
    ::close(socket_);
    ::close(sender_);
}

bool StopSignal::take() {
    if (socket_ < 0) return false;
    bool came = false;
    char buf[16];
    while (::recv(socket_, buf, sizeof buf, MSG_DONTWAIT) > 0) came = true;
    return came;
}

}  // namespace vk
