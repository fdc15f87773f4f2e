#include "client/core/binder_base.h"

#include <exception>

namespace vk {

void BinderBase::guarded(const std::function<void()>& handler) {
    try {
        if (handler) handler();
    } catch (const std::exception& e) {
        if (onError) onError(e.what());
    } catch (...) {
        if (onError) onError("unknown failure");
    }
}

void BinderBase::invoke(const std::function<void()>& handler) {
    guarded(handler);
    refresh();
}

void BinderBase::refresh() {
    if (beforeRefresh) beforeRefresh();
    const bool was = updating_;
    updating_ = true;
    // By index: a redraw may bind more controls (a window built on demand).
    for (size_t i = 0; i < refreshers_.size(); ++i) refreshers_[i]();
    updating_ = was;
    if (afterRefresh) afterRefresh();
}

}  // namespace vk
