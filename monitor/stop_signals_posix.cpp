// SIGINT, SIGTERM and SIGHUP end the run through the normal shutdown.
#include "monitor/stop_signals.h"

#include <signal.h>

namespace vkst {

namespace {

volatile sig_atomic_t g_stop = 0;
struct sigaction g_old[4] {};

void onStopSignal(int) { g_stop = 1; }

}  // namespace

StopSignals::StopSignals(bool active) : active_(active) {
    if (!active_) return;
    g_stop = 0;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a waiting read returns at once
    sigaction(SIGINT, &sa, &g_old[0]);
    sigaction(SIGTERM, &sa, &g_old[1]);
    sigaction(SIGHUP, &sa, &g_old[2]);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ign, &g_old[3]);
}

StopSignals::~StopSignals() {
    if (!active_) return;
    sigaction(SIGINT, &g_old[0], nullptr);
    sigaction(SIGTERM, &g_old[1], nullptr);
    sigaction(SIGHUP, &g_old[2], nullptr);
    sigaction(SIGPIPE, &g_old[3], nullptr);
    g_stop = 0;
}

// A signal leaves the process alone until the loop has seen it; nothing to hold back.
void StopSignals::shutdownDone() {}

bool stopSignalled() { return g_stop != 0; }

}  // namespace vkst
