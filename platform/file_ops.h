#pragma once
// Small file operations beside the whole-file writer: a file written piece by piece and synced,
// permissions, links, folders. One implementation per system.
#include <cstddef>
#include <cstdint>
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

// Renames from over to in one step, replacing a file there.
bool RenameOver(const std::string& fromOsPath, const std::string& toOsPath);
// Removes a file; true also when there was none.
bool RemoveFile(const std::string& osPath);
// Makes a folder; true also when it exists.
bool MakeFolder(const std::string& osPath);
// Removes an empty folder.
bool RemoveFolder(const std::string& osPath);
// True when osPath is a symbolic link (not followed).
bool IsSymbolicLink(const std::string& osPath);
// A second name for the same file.
bool HardLink(const std::string& existingOsPath, const std::string& newOsPath);

// This process's number.
int ProcessId();

// Permission bits as Linux keeps them (0644...). Windows keeps only "read-only": a file is
// 0444 or 0666 there, and setting bits without any write bit makes it read-only.
constexpr uint32_t kAnyWriteBit = 0222;
bool FilePermissions(const std::string& osPath, uint32_t& mode);
bool SetFilePermissions(const std::string& osPath, uint32_t mode);

}  // namespace vk
