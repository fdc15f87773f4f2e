/*
 * Reads files through Win32 handles kept in handle_, with -1 for none. Each failure puts the
 * system's message text into error_ through ErrorText. read and readAt ask for at most 1 GiB per
 * call. readAt reads at an offset through an OVERLAPPED and then restores the file position, so
 * read() continues where it stopped. readsSequentially does nothing here.
 */
#include "platform/file_read.h"

#include <windows.h>

#include <algorithm>

namespace vk {
namespace {

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string ErrorText(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the text is allocated by the system and freed with
    // LocalFree. An unknown code gives "error " and its number, and trailing line ends, blanks and
    // full stops are stripped after.
    std::string out = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) out.pop_back();
    return out;
}

}  // namespace

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        error_ = std::move(other.error_);
        other.handle_ = -1;
    }
    return *this;
}

bool InputFile::open(const std::string& osPath, bool denyWrite) {
    close();
    // Renaming stays allowed: a file we hold must not look held by another program.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE | (denyWrite ? 0 : FILE_SHARE_WRITE);
    HANDLE h = CreateFileA(osPath.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error_ = ErrorText(GetLastError());
        return false;
    }
    // Anything that is not a disk file, such as a pipe, console or device, is refused with the
    // access-denied message.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        error_ = ErrorText(ERROR_ACCESS_DENIED);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    return true;
}

void InputFile::close() {
    if (handle_ != -1) CloseHandle(H(handle_));
    handle_ = -1;
}

int64_t InputFile::size() const {
    LARGE_INTEGER size;
    if (handle_ == -1 || !GetFileSizeEx(H(handle_), &size)) return -1;
    return size.QuadPart;
}

long InputFile::read(void* buffer, size_t count) {
    DWORD n = 0;
    if (!ReadFile(H(handle_), buffer, static_cast<DWORD>(std::min<size_t>(count, 1u << 30)), &n, nullptr)) {
        error_ = ErrorText(GetLastError());
        return -1;
    }
    return static_cast<long>(n);
}

long InputFile::readAt(uint64_t offset, void* buffer, size_t count) {
    // ReadFile at an offset moves the file position: keep it where read() left it.
    LARGE_INTEGER zero{}, position{};
    // Reads the current position by moving zero bytes from it.
    SetFilePointerEx(H(handle_), zero, &position, FILE_CURRENT);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const BOOL ok = ReadFile(H(handle_), buffer, static_cast<DWORD>(std::min<size_t>(count, 1u << 30)), &n, &at);
    // The error code is taken before the SetFilePointerEx call below, which could overwrite it.
    const DWORD error = GetLastError();
    SetFilePointerEx(H(handle_), position, nullptr, FILE_BEGIN);
    if (!ok) {
        // Reading at or past the end fails with ERROR_HANDLE_EOF; that maps to 0, the same end
        // signal read() gives.
        if (error == ERROR_HANDLE_EOF) return 0;
        error_ = ErrorText(error);
        return -1;
    }
    return static_cast<long>(n);
}

void InputFile::readsSequentially() {}

}  // namespace vk
