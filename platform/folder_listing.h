#pragma once
// What the path mapping needs of the file system, one implementation per system.
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace vk {

// The entries of folder (an OS path ending in a separator), "." and ".." left out; empty when
// the folder cannot be read. With details the sizes and attributes are filled in (entries
// that vanish meanwhile are left out), else only the names.
std::vector<DirEntry> ListFolder(const std::string& folder, bool details);

// The name of component in folder (an OS path ending in a separator) as the folder stores it,
// when the system finds it by that spelling at once (Linux: the exact name; Windows: any case);
// "" otherwise.
std::string StoredName(const std::string& folder, std::string_view component);

}  // namespace vk
