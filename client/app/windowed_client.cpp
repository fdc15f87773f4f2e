#include "client/app/windowed_client.h"

namespace vk {

WindowedClientBase::WindowedClientBase(LoopReactor& reactor, WindowBoxes& boxes, BinderBase& binder)
    : loop_(reactor), boxes_(boxes), bound_(binder) {}

WindowedClientBase::~WindowedClientBase() = default;

void WindowedClientBase::begin(const WindowedOptions& o) {
    AppPorts ports{loop_,
                   o.dialogs ? *o.dialogs : boxes_,
                   o.clock ? *o.clock : steadyClock_,
                   o.shell ? *o.shell : shell_,
                   o.processes ? *o.processes : processes_,
                   o.priority ? *o.priority : priority_,
                   NameResolver::system(),
                   o.gameFolder,
                   o.portMapper ? o.portMapper : &noPortMapper_};
    app_ = std::make_unique<TForm1>(ports);
    loop_.setAfterDispatch([this] { bound_.refresh(); });
    boxes_.beforeShow = [this] { bound_.refresh(); };
    bound_.onError = [this](const std::string& what) { showError(what); };
    // Windows the handlers showed or hid get their events before the redraw; activations come
    // from the window system.
    bound_.beforeRefresh = [this] { app_->windows.sync(false); };
    // Application.Terminate: leave the loop once the handler that asked for it is done. Only a
    // running loop is told so (Qt would make every later modal loop return at once).
    bound_.afterRefresh = [this] {
        if (app_->terminated && looping_) quitLoop();
    };
    app_->windows.run = [this](const std::function<void()>& h) { bound_.guarded(h); };
}

void WindowedClientBase::end() {
    if (!app_) return;
    shutdown();
    if (stop_) loop_.unwatch(stop_->socket());
    stop_.reset();
    boxes_.beforeShow = nullptr;
    loop_.setAfterDispatch(nullptr);
    bound_.beforeRefresh = nullptr;
    bound_.afterRefresh = nullptr;
    app_->windows.run = nullptr;
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) destroyWindow(*it);
    order_.clear();
    app_.reset();
}

void WindowedClientBase::endOnStopRequests() {
    if (stop_) return;
    auto stop = std::make_unique<StopSignal>();
    if (stop->socket() < 0) return;  // another client of this process holds them
    const int socket = stop->socket();
    stop_ = std::move(stop);
    loop_.watch(socket, Reactor::Read, [this](int s, unsigned, int) {
        const bool asked = stop_->take();
        loop_.reenable(s, Reactor::Read);
        if (asked) endWithoutAsking();
    });
}

void WindowedClientBase::endWithoutAsking() {
    app_->terminated = true;
    boxes_.answerWithDefaults = true;
    // A message box may be waiting for an answer that will not come.
    closeBoxes();
    if (looping_) quitLoop();
}

void WindowedClientBase::created(FormId id) {
    if (!hasWindow(id)) {
        buildWindow(id);
        order_.push_back(id);
    }
    bound_.refresh();
}

void WindowedClientBase::failed() {
    // Whatever escapes the start ends the program with this box.
    app_->terminated = true;
    if (app_->exitCode == 0) app_->exitCode = 1;
    showError("Something definitely wrong...");
}

void WindowedClientBase::showError(const std::string& text) {
    boxes_.show(BoxRequest{BoxKind::Error, app_->Title, text, {BoxButton::Ok}, BoxButton::Ok});
}

bool WindowedClientBase::start() {
    try {
        if (!app_->Startup()) return false;
        started_ = true;
        app_->CreateWindows([this](FormId id) { created(id); });
    } catch (...) {
        failed();
    }
    bound_.refresh();
    return !app_->terminated;
}

int WindowedClientBase::run() {
    if (!app_->terminated) {
        looping_ = true;
        runLoop();
        looping_ = false;
    }
    shutdown();
    return app_->exitCode;
}

void WindowedClientBase::shutdown() {
    if (!started_ || shutDown_) return;
    shutDown_ = true;
    app_->Shutdown([this] { serveEvents(50); });
    bound_.refresh();
}

}  // namespace vk
