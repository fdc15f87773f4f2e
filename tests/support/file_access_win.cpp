/*
 * Windows side of the file access helpers. ReadOnly sets the read-only attribute and clears it
 * again. The refusal text is the system's text for access denied. Permission bits and file size
 * limits do not exist here.
 */
#include <windows.h>

#include "platform/windows_error.h"
#include "tests/support/file_access.h"

namespace vk::test {

ReadOnly::ReadOnly(std::string osPath) : path_(std::move(osPath)) {
    // The attribute replaces any others the file had, and they are not put back when the object
    // ends.
    SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY);
}
// Cleared again, so that the fixture folder can be removed.
ReadOnly::~ReadOnly() { SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL); }

std::string ReadOnlyRefusal() { return WindowsErrorText(ERROR_ACCESS_DENIED); }

bool NamesMayHoldControlCharacters() { return false; }

int PermissionBits(const std::string&) { return -1; }

FileSizeLimit::FileSizeLimit(size_t) {}
FileSizeLimit::~FileSizeLimit() {}

}  // namespace vk::test
