#pragma once
// The Reactor on the window-message loop: socket notifications from WSAAsyncSelect, timers from
// SetTimer and calls from worker threads through PostMessage, all sent to a hidden message
// window of the main thread. Everything still reaches the handlers through the base class's
// queue, in order of arrival.
#include <winsock2.h>
#include <windows.h>

#include <map>

#include "platform/loop_reactor.h"

namespace vk::win32 {

class Win32Reactor final : public LoopReactor {
public:
    Win32Reactor();
    ~Win32Reactor() override;

protected:
    void interestChanged(int socket, bool read, bool write) override;
    void armTimer(TimerId id, uint32_t periodMs) override;
    void disarmTimer(TimerId id) override;
    void postInbox() override;
    void postWake() override;

private:
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
    // The socket's readiness now, as select() sees it: a watch that is armed again learns of
    // data or a close that came while it was off, which the notifications announce only once.
    void probe(int socket);

    HWND window_ = nullptr;
    bool winsock_ = false;
    std::map<int, long> selected_;  // the events asked of WSAAsyncSelect, by socket
    std::map<int, int> brokenWith_;  // connections broken by their peer: the error, until read
};

}  // namespace vk::win32
