#include "client/win32/front_end.h"

#include <exception>

#include "client/win32/window_builder.h"

namespace vk::win32 {

Win32FrontEnd::Win32FrontEnd(TForm1& app, Win32Reactor& reactor, Win32Dialogs& dialogs)
    : app_(app), reactor_(reactor), dialogs_(dialogs) {
    reactor.setAfterDispatch([this] { binder_.refresh(); });
    dialogs_.beforeShow = [this] { binder_.refresh(); };
    binder_.onError = [this](const std::string& what) {
        dialogs_.show(BoxRequest{BoxKind::Error, app_.Title, what, {BoxButton::Ok}, BoxButton::Ok});
    };
    // Windows the handlers showed or hid get their events before the redraw; activations come
    // from the window system.
    binder_.beforeRefresh = [this] { app_.windows.sync(false); };
    app_.windows.run = [this](const std::function<void()>& h) { binder_.guarded(h); };
}

Win32FrontEnd::~Win32FrontEnd() {
    dialogs_.beforeShow = nullptr;
    reactor_.setAfterDispatch(nullptr);
    binder_.beforeRefresh = nullptr;
    app_.windows.run = nullptr;
    // Last created, first destroyed.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        HWND& w = windows_[static_cast<size_t>(*it)];
        if (w) DestroyWindow(w);
        w = nullptr;
    }
}

void Win32FrontEnd::created(FormId id) {
    if (!window(id)) {
        windows_[static_cast<size_t>(id)] = BuildWindow(binder_, app_.windows, app_.window(id));
        order_.push_back(id);
    }
    binder_.refresh();
}

WindowedClient::WindowedClient(WindowedOptions o) {
    AppPorts ports{reactor_,
                   o.dialogs ? *o.dialogs : dialogs_,
                   o.clock ? *o.clock : steadyClock_,
                   o.shell ? *o.shell : shell_,
                   o.processes ? *o.processes : processes_,
                   o.priority ? *o.priority : priority_,
                   NameResolver::system(),
                   o.gameFolder,
                   o.portMapper ? o.portMapper : &noPortMapper_};
    app_ = std::make_unique<TForm1>(ports);
    ui_ = std::make_unique<Win32FrontEnd>(*app_, reactor_, dialogs_);
    // Logging off or shutting down ends the program as Quit does, without asking (nobody is
    // there to answer), and before the system ends the process: what the shutdown saves is saved.
    ui_->binder().onSessionEnd = [this] {
        app_->terminated = true;
        dialogs_.answerWithDefaults = true;
        shutdown();
    };
}

WindowedClient::~WindowedClient() {
    shutdown();
    ui_.reset();
    app_.reset();
}

void WindowedClient::failed() {
    // Whatever escapes the start ends the program with this box.
    app_->terminated = true;
    if (app_->exitCode == 0) app_->exitCode = 1;
    dialogs_.show(BoxRequest{BoxKind::Error, app_->Title, "Something definitely wrong...", {BoxButton::Ok},
                             BoxButton::Ok});
}

bool WindowedClient::start() {
    try {
        if (!app_->Startup()) return false;
        started_ = true;
        app_->CreateWindows([this](FormId id) { ui_->created(id); });
    } catch (...) {
        failed();
    }
    ui_->binder().refresh();
    return !app_->terminated;
}

int WindowedClient::run() {
    // Every handler runs from a message, so the end is seen right after the one that asked.
    MSG msg;
    while (!app_->terminated) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) break;  // WM_QUIT (the session ends) or a broken queue
        HandleMessage(ui_->binder(), msg);
    }
    shutdown();
    return app_->exitCode;
}

void WindowedClient::shutdown() {
    if (!started_ || shutDown_) return;
    shutDown_ = true;
    app_->Shutdown([this] {
        PumpUntil(ui_->binder(), [] { return false; }, 50);
    });
    ui_->binder().refresh();
}

}  // namespace vk::win32
