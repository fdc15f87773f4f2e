#pragma once
// Files replaced whole: the new bytes go to a temporary file beside the old one, are flushed
// to disk, and then take the old file's place in one step. A reader (or a crash) sees the old
// file or the new one, never a part of either, and a failed write leaves the old file as it was.
#include <string>
#include <string_view>

namespace vk {

// Whether the new bytes reach the disk before the rename. Without it a reader or a killed
// program still sees the old file or the new one; only a power failure may lose the new one.
enum class Sync { ToDisk, No };

// Writes bytes as the whole new content of osPath. An existing file keeps its permission
// bits; a read-only one is refused, as writing it in place would be. On failure returns false,
// leaves no temporary file behind and puts the system's reason into error.
bool WriteFileWhole(const std::string& osPath, std::string_view bytes, std::string& error, Sync sync = Sync::ToDisk);

// The same, for callers that only need to know whether it worked.
inline bool WriteFileWhole(const std::string& osPath, std::string_view bytes, Sync sync = Sync::ToDisk) {
    std::string error;
    return WriteFileWhole(osPath, bytes, error, sync);
}

}  // namespace vk
