#include "client/win32/front_end.h"

#include <string>

#include "client/win32/message_loop.h"
#include "client/win32/window_builder.h"

namespace vk::win32 {

WindowedClient::WindowedClient(WindowedOptions options)
    : WindowedClientBase(reactor_, dialogs_, binder_) {
    begin(options);
    // Logging off or shutting down ends the program as Quit does, before the system ends the
    // process: what the shutdown saves is saved.
    binder_.onSessionEnd = [this] {
        endWithoutAsking();
        shutdown();
    };
}

WindowedClient::~WindowedClient() {
    end();
    binder_.onSessionEnd = nullptr;
}

void WindowedClient::buildWindow(FormId id) {
    windows_[static_cast<size_t>(id)] = BuildWindow(binder_, app().windows, app().window(id));
}

void WindowedClient::destroyWindow(FormId id) {
    HWND& w = windows_[static_cast<size_t>(id)];
    if (w) DestroyWindow(w);
    w = nullptr;
}

void WindowedClient::runLoop() {
    // Every handler runs from a message, so the end is seen right after the one that asked.
    MSG msg;
    while (!app().terminated) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) break;  // WM_QUIT (the session ends) or a broken queue
        HandleMessage(binder_, msg);
    }
}

void WindowedClient::serveEvents(int ms) {
    PumpUntil(binder_, [] { return false; }, ms);
}

void WindowedClient::closeBoxes() {
    // A box of this thread waiting for an answer: Escape's answer, its Cancel or its only button.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM) -> BOOL {
            char cls[8] = {};
            if (GetClassNameA(w, cls, sizeof cls) && std::string(cls) == "#32770" && IsWindowVisible(w))
                PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        },
        0);
}

}  // namespace vk::win32
