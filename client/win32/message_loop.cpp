/*
 * Handles one queued message for the built windows and pumps the queue with a timeout. PumpUntil
 * feeds each message through HandleMessage, which first lets the binder update status lines on
 * mouse moves, then tries accelerators and dialog keyboard handling before dispatching.
 */
#include "client/win32/message_loop.h"

#include <algorithm>

#include "client/win32/window_builder.h"

namespace vk::win32 {

void HandleMessage(Binder& binder, MSG& msg) {
    // Messages of child controls are routed by their top-level window, which is what the binder
    // and the definitions are keyed by.
    HWND top = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (top && (msg.message == WM_MOUSEMOVE || msg.message == WM_MOUSELEAVE)) {
        if (msg.message == WM_MOUSEMOVE) {
            // Told again when the mouse leaves this control (for another, or off the window).
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, msg.hwnd, 0};
            TrackMouseEvent(&track);
        }
        binder.mouseMoved(top);
    }
    // Only windows built from a definition get accelerators and Tab navigation; every other
    // window's messages are dispatched as usual.
    if (top && DefinitionOf(top)) {
        if (HACCEL accel = AcceleratorsOf(top); accel && TranslateAcceleratorA(top, accel, &msg)) return;
        if (IsDialogMessageA(top, &msg)) return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

bool PumpUntil(Binder& binder, const std::function<bool()>& done, int timeoutMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= static_cast<DWORD>(timeoutMs)) return done();
        // Waits at most 20 ms or the remaining time, so done() is checked again even when no
        // message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(20, static_cast<DWORD>(timeoutMs) - spent),
                                  QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is not dispatched: pumping stops, and done() tells whether the wait was met.
            if (msg.message == WM_QUIT) return done();
            HandleMessage(binder, msg);
        }
    }
    return true;
}

}  // namespace vk::win32
