#pragma once
// The windowed client on Qt: QWidget windows built from the definitions, QMessageBox boxes and
// Qt's event loop. Needs a QApplication.
#include <QPointer>
#include <QWidget>

#include <array>

#include "client/app/windowed_client.h"
#include "client/ui/binder.h"
#include "client/ui/qt_dialogs.h"
#include "client/ui/qt_reactor.h"

namespace vk::ui {

// The toolkit's parts, made before the client that is tied to them.
struct QtParts {
    QtReactor reactor_;
    QtDialogs dialogs_;
    Binder binder_;
};

class WindowedClient final : private QtParts, public WindowedClientBase {
public:
    explicit WindowedClient(WindowedOptions options = {});
    ~WindowedClient() override;

    // The window of a form (nullptr until the logic has created it).
    QWidget* window(FormId id) const { return windows_[static_cast<size_t>(id)]; }
    Binder& binder() { return binder_; }
    QtReactor& reactor() { return reactor_; }
    QtDialogs& dialogs() { return dialogs_; }

protected:
    void buildWindow(FormId id) override;
    bool hasWindow(FormId id) const override { return window(id) != nullptr; }
    void destroyWindow(FormId id) override;
    void runLoop() override;
    void quitLoop() override;
    void serveEvents(int ms) override;
    void closeBoxes() override;

private:
    std::array<QPointer<QWidget>, kFormCount> windows_{};
};

}  // namespace vk::ui
