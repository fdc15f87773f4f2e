#pragma once
// The Reactor on a window system's event loop (Qt's, or the Windows message loop): timers kept
// by id, calls from worker threads handed over through a message to the loop, and a hook run
// after every delivery round (the front end redraws its windows there). An implementation
// supplies the socket readiness, the loop's own timers and its two wake-up messages.
#include <cstdint>
#include <functional>
#include <map>

#include "platform/reactor.h"

namespace vk {

class LoopReactor : public Reactor {
public:
    TimerId startTimer(uint32_t periodMs, std::function<void()> onTimeout) final;
    void stopTimer(TimerId id) final;
    void runOnMainAndWait(std::function<void()> fn) final;

    // Runs after every delivery round that delivered something.
    void setAfterDispatch(std::function<void()> fn) { afterDispatch_ = std::move(fn); }

protected:
    // The loop's timer for id, firing every periodMs (at least 1) until disarmed; its firing
    // calls timerFired(id).
    virtual void armTimer(TimerId id, uint32_t periodMs) = 0;
    // May run inside the timer's own firing.
    virtual void disarmTimer(TimerId id) = 0;
    // Post a message to the loop, safe from any thread: handed-over calls wait (the loop then
    // calls inboxArrived()), or something was queued (the loop then calls woken()).
    virtual void postInbox() = 0;
    virtual void postWake() = 0;

    void wake() final;
    void timerFired(TimerId id);
    void inboxArrived();
    void woken();
    // Delivers what is queued; the after-dispatch hook follows when something was.
    void deliver();

private:
    std::map<TimerId, std::function<void()>> timers_;
    TimerId nextTimer_ = 1;
    bool wakePending_ = false;
    std::function<void()> afterDispatch_;
};

}  // namespace vk
