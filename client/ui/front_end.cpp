/*
 * Provides a Qt implementation of the windowed client's hooks. It builds each form's window from
 * its definition, keeps the windows in QPointers, and maps running, quitting and event serving
 * onto QApplication's event loop.
 */
#include "client/ui/front_end.h"

#include <QApplication>

#include "client/ui/window_builder.h"

namespace vk::ui {

WindowedClient::WindowedClient(WindowedOptions options)
    : WindowedClientBase(reactor_, dialogs_, binder_) {
    begin(options);
    QApplication::setApplicationName(Q(app().Title));
}

WindowedClient::~WindowedClient() { end(); }

void WindowedClient::buildWindow(FormId id) {
    windows_[static_cast<size_t>(id)] = BuildWindow(binder_, app().windows, app().window(id));
}

void WindowedClient::destroyWindow(FormId id) { delete windows_[static_cast<size_t>(id)]; }

void WindowedClient::runLoop() { QApplication::exec(); }

void WindowedClient::quitLoop() { QCoreApplication::exit(app().exitCode); }

void WindowedClient::serveEvents(int ms) { QCoreApplication::processEvents(QEventLoop::AllEvents, ms); }

void WindowedClient::closeBoxes() {
    // The loop stops at the first box that refuses to close; without this it would spin on the
    // same box forever.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->close()) break;
    }
}

}  // namespace vk::ui
