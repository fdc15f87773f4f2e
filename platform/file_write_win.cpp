/*
 * Replaces a file's whole contents by writing them to a fresh temporary file beside it and moving
 * that file over the target, so the target name holds either the old or the complete new bytes. A
 * read-only target is refused up front. With Sync::ToDisk the data is flushed before closing and
 * the rename is written through.
 */
#include "platform/file_write.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/windows_error.h"

namespace vk {

bool WriteFileWhole(const std::string& osPath, std::string_view bytes, std::string& error, Sync sync) {
    const DWORD old = GetFileAttributesA(osPath.c_str());
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY)) {
        error = WindowsErrorText(ERROR_ACCESS_DENIED);
        return false;
    }
    // A new file under a name nobody else uses: CREATE_NEW never opens one planted there.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    // Up to 100 names are tried; only a name collision (ERROR_FILE_EXISTS) moves on to the next
    // counter value, and any other error stops the loop at once.
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = osPath + ".~" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = WindowsErrorText(GetLastError());
        return false;
    }
    DWORD failure = 0;
    for (size_t done = 0; done < bytes.size() && failure == 0;) {
        // WriteFile takes a DWORD length, so the bytes go out in chunks of at most 1 GiB; 3 GiB
        // takes three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) failure = GetLastError();
        done += written;
    }
    const bool toDisk = sync == Sync::ToDisk;
    if (failure == 0 && toDisk && !FlushFileBuffers(h)) failure = GetLastError();
    if (!CloseHandle(h) && failure == 0) failure = GetLastError();
    // The old file's attributes (hidden, system...) stay with the name.
    if (failure == 0 && old != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(temp.c_str(), old);
    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (toDisk ? MOVEFILE_WRITE_THROUGH : 0);
    if (failure == 0 && !MoveFileExA(temp.c_str(), osPath.c_str(), moveFlags)) failure = GetLastError();
    if (failure != 0) {
        // Any failure after the temporary file was created removes that file, and the error text
        // describes the first failure.
        DeleteFileA(temp.c_str());
        error = WindowsErrorText(failure);
        return false;
    }
    return true;
}

}  // namespace vk
