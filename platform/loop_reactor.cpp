/*
 * Implements the Reactor's timers and cross-thread calls on a host event loop. Timer callbacks are
 * kept here by id while the subclass arms the loop's own timers. Each timer firing, inbox message
 * or wake message ends in deliver(), which dispatches the queue and runs the after-dispatch hook.
 */
#include "platform/loop_reactor.h"

#include <algorithm>

namespace vk {

Reactor::TimerId LoopReactor::startTimer(uint32_t periodMs, std::function<void()> onTimeout) {
    const TimerId id = nextTimer_++;
    timers_[id] = std::move(onTimeout);
    armTimer(id, std::max<uint32_t>(periodMs, 1));
    return id;
}

void LoopReactor::stopTimer(TimerId id) {
    if (timers_.erase(id) == 0) return;
    disarmTimer(id);
}

void LoopReactor::runOnMainAndWait(std::function<void()> fn) {
    handOverAndWait(std::move(fn), [this] { postInbox(); });
}

void LoopReactor::wake() {
    // Wake-ups are coalesced: no further wake message is posted until woken() clears the flag.
    if (wakePending_) return;
    wakePending_ = true;
    postWake();
}

void LoopReactor::timerFired(TimerId id) {
    if (timers_.count(id) == 0) return;
    enqueue([this, id] {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;  // stopped meanwhile
        auto fn = it->second;             // the callback may stop its own timer
        fn();
    });
    deliver();
}

void LoopReactor::inboxArrived() {
    takeInbox();
    deliver();
}

void LoopReactor::woken() {
    wakePending_ = false;
    deliver();
}

void LoopReactor::deliver() {
    if (dispatchQueued() > 0 && afterDispatch_) afterDispatch_();
}

}  // namespace vk
