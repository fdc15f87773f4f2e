// Console keys on Windows: _kbhit/_getch at a console; piped or redirected input is read a byte
// at a time without blocking, so that keys can be scripted as on Linux.
#include "platform/console_keys.h"

#include <conio.h>
#include <windows.h>

namespace vk {

namespace {

HANDLE input() { return GetStdHandle(STD_INPUT_HANDLE); }

}  // namespace

ConsoleKeys::ConsoleKeys() {
    DWORD mode = 0;
    raw_ = GetConsoleMode(input(), &mode) != 0;  // here: input is a console
}

ConsoleKeys::~ConsoleKeys() = default;

bool ConsoleKeys::keyWaiting() {
    if (pending_ >= 0) return true;
    if (eof_) return false;
    if (raw_) {
        if (!_kbhit()) return false;
        int c = _getch();
        // A function or arrow key comes as two codes; neither is a command.
        if (c == 0 || c == 0xE0) {
            _getch();
            return false;
        }
        pending_ = c & 0xFF;
        return true;
    }
    HANDLE in = input();
    const DWORD type = GetFileType(in);
    if (type == FILE_TYPE_PIPE) {
        DWORD avail = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &avail, nullptr)) {
            eof_ = true;  // the writer is gone: no more keys
            return false;
        }
        if (avail == 0) return false;
    } else if (type != FILE_TYPE_DISK) {
        eof_ = true;  // no input (NUL, a closed handle)
        return false;
    }
    unsigned char c = 0;
    DWORD n = 0;
    if (!ReadFile(in, &c, 1, &n, nullptr) || n == 0) {
        eof_ = true;
        return false;
    }
    pending_ = c;
    return true;
}

int ConsoleKeys::readKey() {
    int k = pending_;
    pending_ = -1;
    return k;
}

}  // namespace vk
