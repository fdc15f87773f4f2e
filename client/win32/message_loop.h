#pragma once
// The message loop's share of the windows built here: the status lines follow the mouse, menu
// shortcuts and the Tab key work, then each message goes to its window.
#include <windows.h>

#include <functional>

#include "client/win32/binder.h"

namespace vk::win32 {

// One message of the thread's queue, as the loop handles it.
void HandleMessage(Binder& binder, MSG& msg);
// Serves the thread's messages until done() holds or timeoutMs have passed; returns done().
bool PumpUntil(Binder& binder, const std::function<bool()>& done, int timeoutMs);

}  // namespace vk::win32
