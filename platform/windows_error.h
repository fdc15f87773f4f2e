#pragma once
// The system's text for a Windows error number (GetLastError), without the closing line break.
#include <string>

namespace vk {

std::string WindowsErrorText(unsigned long code);

}  // namespace vk
