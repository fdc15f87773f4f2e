/*
 * Runs the Reactor on one poll per round. processEvents sleeps no longer than queued work and the
 * nearest timer allow, and polls the wake channel plus every watched socket. It then takes
 * handed-over calls, queues due timers and dispatches everything queued. runUntil repeats rounds
 * in slices of at most 50 ms until its condition holds or time runs out.
 */
#include "platform/poll_reactor.h"

#include <algorithm>

namespace vk {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

PollReactor::PollReactor() = default;

PollReactor::~PollReactor() { releaseWaiting(); }

Reactor::TimerId PollReactor::startTimer(uint32_t periodMs, std::function<void()> onTimeout) {
    milliseconds period(std::max<uint32_t>(periodMs, 1));
    TimerId id = nextTimer_++;
    timers_[id] = Timer{period, steady_clock::now() + period, std::move(onTimeout)};
    return id;
}

void PollReactor::stopTimer(TimerId id) { timers_.erase(id); }

void PollReactor::runOnMainAndWait(std::function<void()> fn) {
    handOverAndWait(std::move(fn), [this] { wake_.signal(); });
}

void PollReactor::queueDueTimers(TimePoint now) {
    for (auto& [id, timer] : timers_) {
        if (timer.due > now) continue;
        // A timer that fell behind fires once and keeps its rhythm from now on.
        timer.due = std::max(timer.due + timer.period, now + milliseconds(1));
        TimerId timerId = id;
        enqueue([this, timerId] {
            auto it = timers_.find(timerId);
            if (it == timers_.end()) return;  // stopped meanwhile
            std::function<void()> fn = it->second.onTimeout;
            fn();
        });
    }
}

size_t PollReactor::processEvents(int timeoutMs) {
    // Queued work means no blocking. Otherwise the nearest timer shortens the wait: timeoutMs -1
    // with a timer 30 ms away gives 30, and an overdue timer gives 0.
    int wait = hasQueued() ? 0 : timeoutMs;
    TimePoint now = steady_clock::now();
    for (const auto& [id, timer] : timers_) {
        auto left = std::chrono::duration_cast<milliseconds>(timer.due - now).count();
        left = std::max<decltype(left)>(left, 0);
        if (wait < 0 || left < wait) wait = static_cast<int>(left);
    }

    // Slot 0 is always the wake channel, so a signal from a worker thread ends the poll early;
    // socket entries start at index 1.
    std::vector<PollEntry> entries(1);
    entries[0].socket = wake_.socket();
    entries[0].wantRead = true;
    for (const Interest& in : interests()) {
        PollEntry e;
        e.socket = in.socket;
        e.wantRead = in.read;
        e.wantWrite = in.write;
        entries.push_back(e);
    }
    if (PollSockets(entries, wait) > 0) {
        if (entries[0].readable) wake_.drain();
        for (size_t i = 1; i < entries.size(); ++i) {
            const PollEntry& e = entries[i];
            if (e.invalid) {
                unwatch(e.socket);  // closed behind our back
                continue;
            }
            if (e.readable || e.writable || e.failed) ready(e.socket, e.readable, e.writable, e.failed);
        }
    }
    takeInbox();
    queueDueTimers(steady_clock::now());
    return dispatchQueued();
}

bool PollReactor::runUntil(const std::function<bool()>& done, int timeoutMs) {
    TimePoint deadline = steady_clock::now() + milliseconds(timeoutMs);
    while (!done()) {
        auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return done();
        processEvents(static_cast<int>(std::min<decltype(left)>(left, 50)));
    }
    return true;
}

}  // namespace vk
