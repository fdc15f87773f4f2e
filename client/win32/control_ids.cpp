/*
 * Maps a component name to its Win32 id and back, by the control's position in the definition's
 * list plus kFirstControlId.
 */
#include "client/win32/control_ids.h"

namespace vk::win32 {

int IdOf(const WindowDef& def, std::string_view component) {
    const auto& controls = def.controls();
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].name == component) return kFirstControlId + static_cast<int>(i);
    return 0;
}

const ControlDef* ControlOf(const WindowDef& def, int id) {
    const auto& controls = def.controls();
    // Ids below the first control or past the last one, such as 99 or 100 + size, name no control.
    if (id < kFirstControlId || id - kFirstControlId >= static_cast<int>(controls.size())) return nullptr;
    return &controls[static_cast<size_t>(id - kFirstControlId)];
}

}  // namespace vk::win32
