#pragma once
// For the Qt windowed client's tests, beside the shared client fixture: a box answerer that
// presses each message box's button as a user would, and the look-up of a window's widget or a
// main-menu item by its component name.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPoint>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "client/ui/front_end.h"
#include "tests/core_checks/client_fixture.h"

namespace vk::test {

// Answers every message box with its default button (or the next of `presses`) and notes its
// text and position.
class BoxAnswerer {
public:
    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts.push_back(box->text().toStdString());
            positions.push_back(box->pos());
            QAbstractButton* b = box->defaultButton();
            if (!presses.empty()) {
                b = box->button(presses.front());
                presses.pop_front();
            }
            if (b) b->click();
            else box->reject();
        });
        timer_.start(20);
    }
    bool saw(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    std::vector<std::string> texts;
    std::vector<QPoint> positions;
    std::deque<QMessageBox::StandardButton> presses;  // buttons for the next boxes, else the default

private:
    QTimer timer_;
};

template <typename W>
W* Find(ui::WindowedClient& c, FormId form, const char* name) {
    QWidget* w = c.window(form);
    return w ? w->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

inline QAction* Menu(ui::WindowedClient& c, const char* name) {
    QWidget* main = c.window(FormId::Main);
    return main ? main->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace vk::test
