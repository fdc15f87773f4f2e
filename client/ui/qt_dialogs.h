#pragma once
// Message boxes as QMessageBox, modal, at the screen position the logic asks for.
#include "platform/dialogs.h"

namespace vk {

class QtDialogs final : public WindowBoxes {
public:
    BoxButton show(const BoxRequest& box) override;
};

}  // namespace vk
