#include "client/ui/qt_reactor.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

namespace vk {

QtReactor::~QtReactor() {
    releaseWaiting();
    for (auto& [socket, n] : notifiers_) {
        if (n.read) n.read->setEnabled(false);
        if (n.write) n.write->setEnabled(false);
    }
    // context_ deletes the notifiers and timers it parents.
}

void QtReactor::armTimer(TimerId id, uint32_t periodMs) {
    auto* timer = new QTimer(&context_);
    timer->setInterval(static_cast<int>(periodMs));
    QObject::connect(timer, &QTimer::timeout, &context_, [this, id] { timerFired(id); });
    qtimers_[id] = timer;
    timer->start();
}

void QtReactor::disarmTimer(TimerId id) {
    auto it = qtimers_.find(id);
    if (it == qtimers_.end()) return;
    // The timer may be the one whose timeout is running now: let the loop delete it.
    it->second->stop();
    it->second->deleteLater();
    qtimers_.erase(it);
}

void QtReactor::postInbox() {
    QMetaObject::invokeMethod(&context_, [this] { inboxArrived(); }, Qt::QueuedConnection);
}

void QtReactor::postWake() {
    QMetaObject::invokeMethod(&context_, [this] { woken(); }, Qt::QueuedConnection);
}

void QtReactor::retire(QSocketNotifier* n) {
    if (!n) return;
    // Disabled at once (a new watch of the same number may come before the loop runs again);
    // deleted later, since this may run inside the notifier's own signal.
    n->setEnabled(false);
    n->deleteLater();
}

void QtReactor::interestChanged(int socket, bool read, bool write) {
    if (!read && !write) {
        auto it = notifiers_.find(socket);
        if (it == notifiers_.end()) return;
        retire(it->second.read);
        retire(it->second.write);
        notifiers_.erase(it);
        return;
    }
    Notifiers& n = notifiers_[socket];
    auto arm = [&](QSocketNotifier*& slot, QSocketNotifier::Type type, bool on) {
        if (!slot) {
            if (!on) return;
            slot = new QSocketNotifier(socket, type, &context_);
            QObject::connect(slot, &QSocketNotifier::activated, &context_,
                             [this, socket, type](QSocketDescriptor, QSocketNotifier::Type) {
                                 bool readable = type == QSocketNotifier::Read;
                                 ready(socket, readable, !readable, false);
                                 deliver();
                             });
        }
        if (slot->isEnabled() != on) slot->setEnabled(on);
    };
    arm(n.read, QSocketNotifier::Read, read);
    arm(n.write, QSocketNotifier::Write, write);
}

}  // namespace vk
