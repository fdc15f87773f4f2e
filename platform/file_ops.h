#pragma once
// The file operations the patch switcher's backup store needs beyond reading and writing:
// a second name for a file, a rename that replaces its target, the free space of a file
// system and a file's permission bits. Each reports the system's reason on failure.
#include <cstdint>
#include <functional>
#include <string>

namespace vk {

enum class MoveResult { Ok, CrossDevice, Failed };

// Gives the existing file a second name (a hard link). Fails when newPath exists.
bool HardLinkFile(const std::string& existing, const std::string& newPath, std::string& error);
// Renames from over to, replacing a file there in one step. CrossDevice: the two names are
// on different file systems, and nothing was changed.
MoveResult MoveFileReplacing(const std::string& from, const std::string& to, std::string& error);
// Bytes an unprivileged writer may still use on the file system that holds path.
bool FreeSpace(const std::string& path, uint64_t& bytes, std::string& error);
// The permission bits of a file (POSIX mode bits; on Windows 0444 for a read-only file, else 0666).
bool GetFileMode(const std::string& path, uint32_t& mode);
bool SetFileMode(const std::string& path, uint32_t mode);
// Copies the bytes of the file src into dst (created or truncated) with src's permission bits,
// in the system's fastest way. After each piece onChunk gets the bytes done so far; false from
// it stops the copy as an input/output error. With sync, dst is on the disk when this returns.
// On failure dst may hold part of the bytes (the caller writes to a temporary name).
bool CopyFileContents(const std::string& src, const std::string& dst, bool sync,
                      const std::function<bool(uint64_t done)>& onChunk, std::string& error);

}  // namespace vk
