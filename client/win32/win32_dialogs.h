#pragma once
// Message boxes as MessageBoxA, modal to the program's windows, at the screen position the logic
// asks for.
#include <windows.h>

#include <functional>
#include <string>

#include "platform/dialogs.h"

namespace vk::win32 {

// The MessageBoxA type for a request: its button set, default button and icon. A set the
// system has no box for gets the nearest one that holds its default button.
UINT BoxType(const BoxRequest& box);
// The button a MessageBoxA result stands for (IDOK -> Ok...).
BoxButton ButtonOf(int result);
// The program's texts break their lines with CR or CR LF; a box wants CR LF.
std::string BoxText(const std::string& text);

class Win32Dialogs final : public WindowBoxes {
public:
    BoxButton show(const BoxRequest& box) override;
};

}  // namespace vk::win32
