// Ctrl+C, Ctrl+Break and closing the console window (or logging off, or the system shutting
// down) end the run through the normal shutdown. The handler runs on a thread of its own; for
// the last three, Windows ends the process as soon as it returns, so it waits there until the
// loop has lifted every block (Windows allows a few seconds for that).
#include "monitor/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace vkst {

namespace {

std::atomic<bool> g_stop{false};
HANDLE g_done = nullptr;  // set once the shutdown has run

BOOL WINAPI onConsoleEvent(DWORD event) {
    g_stop = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        if (g_done) WaitForSingleObject(g_done, 20000);
    }
    return TRUE;
}

}  // namespace

StopSignals::StopSignals(bool active) : active_(active) {
    if (!active_) return;
    g_stop = false;
    if (!g_done) g_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(g_done);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    if (!active_) return;
    shutdownDone();
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_stop = false;
}

void StopSignals::shutdownDone() {
    if (active_ && g_done) SetEvent(g_done);
}

bool stopSignalled() { return g_stop; }

}  // namespace vkst
