#pragma once
// Builds a window's native controls from its definition: each control becomes the native
// control of its kind, placed where the definition puts it, with the id its component name
// gives, bound to its model and wired to the handlers of the event table. A window with menus
// gets a menu bar and the accelerators of its items' shortcuts.
#include <windows.h>

#include "client/app/window_set.h"
#include "client/core/window_def.h"
#include "client/win32/binder.h"

namespace vk::win32 {

// The window is made hidden; the binder shows it from its model. Closing it goes through the
// set (close query, Close, Hide). DestroyWindow ends it and what it owns (fonts, menu,
// accelerators).
HWND BuildWindow(Binder& b, WindowSet& set, const WindowDef& def);

// The accelerators of a built window (null for none or a window not built here).
HACCEL AcceleratorsOf(HWND top);
// The definition a built window was made from (null for another window).
const WindowDef* DefinitionOf(HWND top);

}  // namespace vk::win32
