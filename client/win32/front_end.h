#pragma once
// The windowed client on Windows: native windows built from the definitions, MessageBoxA boxes
// and the thread's message loop.
#include <winsock2.h>  // before windows.h, for the sockets of the client
#include <windows.h>

#include <array>

#include "client/app/windowed_client.h"
#include "client/win32/binder.h"
#include "client/win32/win32_dialogs.h"
#include "client/win32/win32_reactor.h"

namespace vk::win32 {

// The toolkit's parts, made before the client that is tied to them.
struct Win32Parts {
    Win32Reactor reactor_;
    Win32Dialogs dialogs_;
    Binder binder_;
};

class WindowedClient final : private Win32Parts, public WindowedClientBase {
public:
    explicit WindowedClient(WindowedOptions options = {});
    ~WindowedClient() override;

    // The window of a form (null until the logic has created it).
    HWND window(FormId id) const { return windows_[static_cast<size_t>(id)]; }
    Binder& binder() { return binder_; }
    Win32Reactor& reactor() { return reactor_; }
    Win32Dialogs& dialogs() { return dialogs_; }

protected:
    void buildWindow(FormId id) override;
    bool hasWindow(FormId id) const override { return window(id) != nullptr; }
    void destroyWindow(FormId id) override;
    void runLoop() override;
    void quitLoop() override {}  // the loop looks after every message
    void serveEvents(int ms) override;
    void closeBoxes() override;

private:
    std::array<HWND, kFormCount> windows_{};
};

}  // namespace vk::win32
