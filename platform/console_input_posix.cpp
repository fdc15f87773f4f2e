/*
 * Polls descriptor 0 without waiting and reads while data is ready; one signal handler forwards
 * SIGINT, SIGTERM and SIGHUP to the callback stored by OnEndRequest.
 */
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/console_input.h"

namespace vk {
namespace {

void (*g_onRequest)() = nullptr;

void OnSignal(int) {
    if (g_onRequest) g_onRequest();
}

}  // namespace

bool ReadAvailableInput(std::string& out) {
    pollfd p{0, POLLIN, 0};
    // POLLHUP is included so a closed pipe is still read, and the read of 0 then reports the end.
    while (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
        char buf[512];
        const ssize_t n = ::read(0, buf, sizeof buf);
        // End of input and a read error both return false.
        if (n <= 0) return false;
        out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

void OnEndRequest(void (*onRequest)()) {
    g_onRequest = onRequest;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    // Flags stay zero, so there is no SA_RESTART and a blocking call interrupted by one of these
    // signals returns instead of restarting; the previous handlers are not kept.
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace vk
