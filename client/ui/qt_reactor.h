#pragma once
// The Reactor on Qt's event loop: socket readiness from QSocketNotifier, timers from QTimer,
// calls from worker threads through a queued invocation. Everything still reaches the
// handlers through the base class's queue, in order of arrival.
#include <QObject>

#include <map>

#include "platform/loop_reactor.h"

class QSocketNotifier;
class QTimer;

namespace vk {

class QtReactor final : public LoopReactor {
public:
    QtReactor() = default;
    ~QtReactor() override;

protected:
    void interestChanged(int socket, bool read, bool write) override;
    void armTimer(TimerId id, uint32_t periodMs) override;
    void disarmTimer(TimerId id) override;
    void postInbox() override;
    void postWake() override;

private:
    struct Notifiers {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    void retire(QSocketNotifier* n);

    QObject context_;  // owns the notifiers and timers, and receives the queued calls
    std::map<int, Notifiers> notifiers_;
    std::map<TimerId, QTimer*> qtimers_;
};

}  // namespace vk
