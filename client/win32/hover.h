#pragma once
// The control under the mouse, for a status line that shows hints: of the visible controls
// whose rectangle holds the point, the smallest one (a radio button over its group box, a
// button over a panel behind it).
#include <windows.h>

#include <string>
#include <vector>

namespace vk::win32 {

struct Area {
    std::string name;
    RECT rect;  // in one coordinate system with the point
    bool visible = true;
};

// "" when no control is there.
std::string ControlAt(const std::vector<Area>& areas, POINT p);

}  // namespace vk::win32
