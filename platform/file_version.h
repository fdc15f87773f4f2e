#pragma once
// What the system keeps of a program file's version.
#include <string>

namespace vk {

// Windows: the FileVersion text of the file's version resource (GetFileVersionInfoA), as
// Explorer shows it, cut as FileVersionOfBytes cuts it. Linux keeps no such record: false.
bool SystemFileVersion(const std::string& osPath, std::string& version);

// The part of a program file's bytes that holds this project's own version record: the ELF
// section ".vkversion" on Linux; "" when there is none, and on Windows, where the version
// resource holds it.
std::string OwnVersionSection(const std::string& bytes);

}  // namespace vk
