#pragma once
// A file opened for reading, closed when the object goes; child programs do not inherit it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vk {

class InputFile {
public:
    InputFile() = default;
    explicit InputFile(const std::string& osPath) { open(osPath); }
    ~InputFile() { close(); }
    InputFile(InputFile&& other) noexcept : handle_(other.handle_), error_(std::move(other.error_)) { other.handle_ = -1; }
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a regular file; false (with errorText) when it cannot be opened or is a folder.
    // denyWrite: others may not write the file while it is open, where the system can hold
    // them off (Windows' sharing modes; Linux has none).
    bool open(const std::string& osPath, bool denyWrite = false);
    void close();
    bool isOpen() const { return handle_ != -1; }
    // The size the file has now; -1 when it cannot be told.
    int64_t size() const;
    // The next bytes: how many were read, 0 at the end, -1 on failure.
    long read(void* buffer, size_t count);
    // Bytes at offset, without moving the position of read(): as read().
    long readAt(uint64_t offset, void* buffer, size_t count);
    // Tells the system that the file is read from start to end.
    void readsSequentially();
    // The system's reason of the last failure.
    const std::string& errorText() const { return error_; }

private:
    intptr_t handle_ = -1;
    std::string error_;
};

}  // namespace vk
