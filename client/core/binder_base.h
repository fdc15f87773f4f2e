#pragma once
// What the binders of both windowed front ends share: running a handler so that a failure does
// not take the program down, the redraw of every bound control after it, and the record of what
// a redraw last put on a control, so that the next one touches the toolkit only for what changed.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vk {

struct WindowHooks {
    std::function<bool()> closeQuery;  // false keeps the window open
    std::function<void()> closed;      // after the window was closed by the user
    std::function<void()> activated;   // the window became the active one
};

class BinderBase {
public:
    BinderBase() = default;
    virtual ~BinderBase() = default;
    BinderBase(const BinderBase&) = delete;
    BinderBase& operator=(const BinderBase&) = delete;

    // Runs a handler, then redraws every bound control. A handler that throws does not take
    // the program down: the failure goes to onError.
    void invoke(const std::function<void()>& handler);
    // Runs a handler as invoke() does, without the redraw.
    void guarded(const std::function<void()>& handler);
    // Redraws every bound control from its model.
    void refresh();

    std::function<void(const std::string&)> onError;
    // Runs first in every redraw (the windows' show and hide events), and last.
    std::function<void()> beforeRefresh;
    std::function<void()> afterRefresh;

protected:
    void addRefresher(std::function<void()> refresher) { refreshers_.push_back(std::move(refresher)); }
    // True while the controls are being redrawn: their change notices are not the user's.
    bool updating() const { return updating_; }

private:
    std::vector<std::function<void()>> refreshers_;
    bool updating_ = false;
};

// True (and remembered) when `now` differs from what was last shown.
template <typename T>
bool Changed(std::optional<T>& last, const T& now) {
    if (last && *last == now) return false;
    last = now;
    return true;
}

}  // namespace vk
