// Console keys on Windows: _kbhit/_getch at a console. Piped or redirected input (keys scripted
// as on Linux) is read by a thread of its own, since a pipe cannot be asked whether a byte is
// waiting everywhere: Wine's PeekNamedPipe does not work on its Unix pipes.
#include "platform/console_keys.h"

#include <conio.h>
#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vk {

namespace {

struct PipeReader {
    std::mutex mu;
    std::deque<unsigned char> bytes;
    bool ended = false;
};

using ReaderRef = std::shared_ptr<PipeReader>;

// The thread lives as long as the input does; a ConsoleKeys that goes first leaves it blocked in
// its read, holding only its own reference.
void startReader(ReaderRef r, HANDLE in) {
    std::thread([r, in] {
        unsigned char buf[64];
        DWORD n = 0;
        while (ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) {
            std::lock_guard<std::mutex> lock(r->mu);
            r->bytes.insert(r->bytes.end(), buf, buf + n);
        }
        std::lock_guard<std::mutex> lock(r->mu);
        r->ended = true;
    }).detach();
}

}  // namespace

ConsoleKeys::ConsoleKeys() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    raw_ = GetConsoleMode(in, &mode) != 0;  // here: input is a console
    if (raw_) return;
    const DWORD type = in && in != INVALID_HANDLE_VALUE ? GetFileType(in) : FILE_TYPE_UNKNOWN;
    if (type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK) {
        eof_ = true;  // no input (NUL, a closed handle)
        return;
    }
    auto* r = new ReaderRef(std::make_shared<PipeReader>());
    reader_ = r;
    startReader(*r, in);
}

ConsoleKeys::~ConsoleKeys() { delete static_cast<ReaderRef*>(reader_); }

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
    PipeReader& r = **static_cast<ReaderRef*>(reader_);
    std::lock_guard<std::mutex> lock(r.mu);
    if (!r.bytes.empty()) {
        pending_ = r.bytes.front();
        r.bytes.pop_front();
        return true;
    }
    // End of piped input: no more keys.
    if (r.ended) eof_ = true;
    return false;
}

}  // namespace vk
