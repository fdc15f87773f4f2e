/*
 * Carries out the small file operations with the Win32 ANSI calls. OutputFile keeps a HANDLE cast
 * to intptr_t, with -1 standing for INVALID_HANDLE_VALUE, and opens files sharing read, write and
 * delete with other programs. Writes go through WriteAll, which writes in pieces of at most 1 GiB.
 * For writes at an offset, it also moves the OVERLAPPED offset on by each piece. Permissions are
 * carried by the read-only attribute alone.
 */
#include "platform/file_ops.h"

#include <windows.h>

#include <algorithm>

namespace vk {
namespace {

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

intptr_t Open(const std::string& osPath, DWORD access, DWORD disposition) {
    HANDLE h = CreateFileA(osPath.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}

bool WriteAll(HANDLE h, const char* p, size_t size, OVERLAPPED* at) {
    while (size > 0) {
        DWORD n = 0;
        // WriteFile takes a DWORD count, so a large buffer is cut into pieces of at most 1<<30
        // bytes: 3 GiB goes out in at least three calls.
        if (!WriteFile(h, p, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &n, at)) return false;
        p += n;
        size -= n;
        if (at) {
            // The 64-bit offset is split across Offset and OffsetHigh: 0xFFFFFFF0 plus 0x20 gives
            // 0x100000010, so OffsetHigh becomes 1 and Offset 0x10.
            const uint64_t next = ((static_cast<uint64_t>(at->OffsetHigh) << 32) | at->Offset) + n;
            at->Offset = static_cast<DWORD>(next);
            at->OffsetHigh = static_cast<DWORD>(next >> 32);
        }
    }
    return true;
}

}  // namespace

bool OutputFile::create(const std::string& osPath) {
    close();
    // CREATE_ALWAYS makes a new file or empties an existing one, as create() promises.
    handle_ = Open(osPath, GENERIC_WRITE, CREATE_ALWAYS);
    return handle_ != -1;
}

bool OutputFile::openExisting(const std::string& osPath) {
    close();
    handle_ = Open(osPath, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    return handle_ != -1;
}

bool OutputFile::write(const void* data, size_t size) {
    return handle_ != -1 && WriteAll(H(handle_), static_cast<const char*>(data), size, nullptr);
}

bool OutputFile::writeAt(uint64_t offset, const void* data, size_t size) {
    if (handle_ == -1) return false;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return WriteAll(H(handle_), static_cast<const char*>(data), size, &at);
}

int64_t OutputFile::size() const {
    LARGE_INTEGER size;
    if (handle_ == -1 || !GetFileSizeEx(H(handle_), &size)) return -1;
    return size.QuadPart;
}

bool OutputFile::sync() { return handle_ != -1 && FlushFileBuffers(H(handle_)); }

void OutputFile::close() {
    if (handle_ != -1) CloseHandle(H(handle_));
    handle_ = -1;
}

// NTFS journals its folder entries: a rename or removal needs no flush of the folder.
void SyncFolder(const std::string&) {}

bool RenameOver(const std::string& fromOsPath, const std::string& toOsPath) {
    return MoveFileExA(fromOsPath.c_str(), toOsPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFolder(const std::string& osPath) { return RemoveDirectoryA(osPath.c_str()) != 0; }

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

bool RemoveFile(const std::string& osPath) {
    // A missing file and a missing folder on the path both count as already removed.
    return DeleteFileA(osPath.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
}

bool MakeFolder(const std::string& osPath) {
    return CreateDirectoryA(osPath.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool IsSymbolicLink(const std::string& osPath) {
    const DWORD a = GetFileAttributesA(osPath.c_str());
    // Any reparse point counts, so junctions and other reparse kinds are reported as links too.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool HardLink(const std::string& existingOsPath, const std::string& newOsPath) {
    return CreateHardLinkA(newOsPath.c_str(), existingOsPath.c_str(), nullptr) != 0;
}

bool FilePermissions(const std::string& osPath, uint32_t& mode) {
    const DWORD a = GetFileAttributesA(osPath.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    mode = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return true;
}

bool SetFilePermissions(const std::string& osPath, uint32_t mode) {
    const DWORD a = GetFileAttributesA(osPath.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD readOnly = (mode & kAnyWriteBit) ? 0 : FILE_ATTRIBUTE_READONLY;
    DWORD next = (a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) | readOnly;
    // A read-only file with no other attributes, made writable, gives 0. That is replaced with
    // FILE_ATTRIBUTE_NORMAL, the attribute that stands for none set.
    if (next == 0) next = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesA(osPath.c_str(), next) != 0;
}

}  // namespace vk
