#pragma once
// Files a test cannot write: a read-only file, and a disk that fills up.
#include <cstddef>
#include <string>

namespace vk::test {

// Makes a file or folder read-only until the object ends.
class ReadOnly {
public:
    explicit ReadOnly(std::string osPath);
    ~ReadOnly();
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

private:
    std::string path_;
    unsigned mode_ = 0644;  // Linux: the permission bits to restore
};

// The system's reason for refusing to write a read-only file ("Permission denied" on Linux).
std::string ReadOnlyRefusal();

// Whether file names may hold control characters such as tabs and line feeds (Linux), or not
// (Windows).
bool NamesMayHoldControlCharacters();

// A file's permission bits (0644 ...), -1 where the system has none (Windows).
int PermissionBits(const std::string& osPath);

// Stops writes past `bytes` per file until the object ends, as a full disk would (a file size
// limit on Linux). Windows has no such limit: there active() is false.
class FileSizeLimit {
public:
    explicit FileSizeLimit(size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
    unsigned long long old_ = 0;
};

}  // namespace vk::test
