/*
 * Attaches the process to its parent's console only when a standard handle is missing. If all
 * three handles exist, nothing changes. Otherwise each missing handle is reopened on the console
 * device and its C stream is redirected, while handles the caller already gave are left in place.
 */
#include "client/win32/console.h"

#include <windows.h>

#include <cstdio>

namespace vk::win32 {

namespace {

// A handle counts as missing when it is null, invalid or of unknown file type, which is how a GUI
// program started from a console finds them.
bool Missing(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

}  // namespace

bool UseParentConsole() {
    struct Stream {
        DWORD which;
        const char* device;
        const char* mode;
        FILE* file;
    };
    Stream streams[] = {
        {STD_INPUT_HANDLE, "CONIN$", "r", stdin},
        {STD_OUTPUT_HANDLE, "CONOUT$", "w", stdout},
        {STD_ERROR_HANDLE, "CONOUT$", "w", stderr},
    };
    bool missing = false;
    for (const Stream& s : streams) missing = missing || Missing(s.which);
    if (!missing) return true;
    // When there is no parent console to attach to, the result is false and no handle is touched.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    bool all = true;
    for (const Stream& s : streams) {
        if (!Missing(s.which)) continue;
        // A console's input handle needs write access too, for its mode to be set.
        HANDLE h = CreateFileA(s.device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            all = false;
            continue;
        }
        SetStdHandle(s.which, h);
        // The C stream is reopened on the same device, so stdio output reaches the console too,
        // not only the Win32 handle.
        if (!std::freopen(s.device, s.mode, s.file)) all = false;
    }
    return all;
}

}  // namespace vk::win32
