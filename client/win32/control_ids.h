#pragma once
// The Win32 ids of a window's controls and menu items, and back: a control's id follows its
// place in the definition, so a WM_COMMAND names its component without a table of its own.
#include <string_view>

#include "client/core/window_def.h"

namespace vk::win32 {

// Above the dialog ids the system uses itself (IDOK, IDCANCEL...).
inline constexpr int kFirstControlId = 100;

// 0 when the window has no such control.
int IdOf(const WindowDef& def, std::string_view component);
// The control an id names, or null.
const ControlDef* ControlOf(const WindowDef& def, int id);

}  // namespace vk::win32
