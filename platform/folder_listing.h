#pragma once
// What the path mapping needs of the file system, one implementation per system.
#include <string>
#include <vector>

#include "platform/paths.h"

namespace vk {

// The separator that the path mapping puts between the components it resolves.
extern const char kOsSeparator;

// The entries of folder (an OS path ending in a separator), "." and ".." left out; empty when
// the folder cannot be read. With details the sizes and attributes are filled in (entries
// that vanish meanwhile are left out), else only the names.
std::vector<DirEntry> ListFolder(const std::string& folder, bool details);

// True when osPath names an existing entry; without followLinks a dangling link counts too.
bool EntryExists(const std::string& osPath, bool followLinks = false);

}  // namespace vk
