#include "platform/console_input.h"

#include <windows.h>

#include <mutex>
#include <thread>

namespace vk {
namespace {

// A console, a pipe and a file cannot all be asked "is anything there?" the same way, so a
// thread of ours reads standard input and hands over what came.
struct InputPump {
    std::mutex m;
    std::string buffered;
    bool ended = false;

    InputPump() {
        std::thread([this] {
            HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
            char buf[512];
            for (;;) {
                DWORD n = 0;
                if (in == nullptr || in == INVALID_HANDLE_VALUE || !ReadFile(in, buf, sizeof buf, &n, nullptr) || n == 0) {
                    std::lock_guard<std::mutex> lock(m);
                    ended = true;
                    return;
                }
                std::lock_guard<std::mutex> lock(m);
                buffered.append(buf, n);
            }
        }).detach();
    }
};

void (*g_onRequest)() = nullptr;

BOOL WINAPI OnControl(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (g_onRequest) g_onRequest();
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

bool ReadAvailableInput(std::string& out) {
    static InputPump* pump = new InputPump;  // lives as long as its thread
    std::lock_guard<std::mutex> lock(pump->m);
    out += pump->buffered;
    pump->buffered.clear();
    return !pump->ended;
}

void OnEndRequest(void (*onRequest)()) {
    g_onRequest = onRequest;
    SetConsoleCtrlHandler(OnControl, TRUE);
}

}  // namespace vk
