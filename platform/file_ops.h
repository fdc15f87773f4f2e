#pragma once
// Small file operations beside the whole-file writer: a file written piece by piece and synced,
// a second name for a file, a rename that replaces its target, copies, free space, permissions,
// folders. One implementation per system; those that report an error give the system's reason.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vk {

// A file opened for writing, closed when the object goes; child programs do not inherit it.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // A new file, or an existing one emptied.
    bool create(const std::string& osPath);
    // An existing regular file, for reading and writing in place.
    bool openExisting(const std::string& osPath);
    bool isOpen() const { return handle_ != -1; }
    // Writes all of the bytes at the current position, or at offset.
    bool write(const void* data, size_t size);
    bool writeAt(uint64_t offset, const void* data, size_t size);
    // The size the file has now; -1 when it cannot be told.
    int64_t size() const;
    // Flushes the bytes to the disk.
    bool sync();
    void close();

private:
    intptr_t handle_ = -1;
};

// Flushes a folder's entries (a rename or removal in it) to the disk, where the system needs
// that asked for.
void SyncFolder(const std::string& osFolder);
// Flushes the bytes of a file written earlier (and closed) to the disk; false when it cannot.
bool SyncFileToDisk(const std::string& osPath);

enum class MoveResult { Ok, CrossDevice, Failed };

// Gives the existing file a second name (a hard link). Fails when newPath exists.
bool HardLinkFile(const std::string& existing, const std::string& newPath, std::string& error);
// Renames from over to, replacing a file there in one step. CrossDevice: the two names are
// on different file systems, and nothing was changed.
MoveResult MoveFileReplacing(const std::string& from, const std::string& to, std::string& error);
// Removes a file; true also when there was none.
bool RemoveFile(const std::string& osPath);
// Makes a folder; true also when it exists.
bool MakeFolder(const std::string& osPath);
// Removes an empty folder.
bool RemoveFolder(const std::string& osPath);
// True when osPath is a symbolic link (not followed).
bool IsSymbolicLink(const std::string& osPath);

// Bytes an unprivileged writer may still use on the file system that holds path.
bool FreeSpace(const std::string& path, uint64_t& bytes, std::string& error);
// Copies the bytes of the file src into dst (created or truncated) with src's permission bits,
// in the system's fastest way. After each piece onChunk gets the bytes done so far; false from
// it stops the copy as an input/output error. With sync, dst is on the disk when this returns.
// On failure dst may hold part of the bytes (the caller writes to a temporary name).
bool CopyFileContents(const std::string& src, const std::string& dst, bool sync,
                      const std::function<bool(uint64_t done)>& onChunk, std::string& error);

// This process's number.
int ProcessId();

// The system's reason for the last failed call of this thread, as text.
std::string LastErrorText();

// Permission bits as Linux keeps them (0644...). Windows keeps only "read-only": a file is
// 0444 or 0666 there, and setting bits without any write bit makes it read-only.
constexpr uint32_t kAnyWriteBit = 0222;
bool FilePermissions(const std::string& osPath, uint32_t& mode);
bool SetFilePermissions(const std::string& osPath, uint32_t mode);

}  // namespace vk
