#pragma once
// Which native control each kind of control becomes: its window class and styles. Menus and
// menu items have no window of their own (empty class). Visibility is not part of the style:
// the binder shows a control from its model.
#include <windows.h>

#include <string>

#include "client/core/window_def.h"

namespace vk::win32 {

struct NativeClass {
    std::string className;  // "" = no window (menus)
    DWORD style = 0;
    DWORD exStyle = 0;
    // A list view's extended styles (LVS_EX_...), set after it is made.
    DWORD listViewStyle = 0;
};

NativeClass NativeClassOf(const ControlDef& c);

// The height a control is made with: a drop-down list is made as tall as its open list.
int NativeHeight(const ControlDef& c);

}  // namespace vk::win32
