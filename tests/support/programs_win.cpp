#include <windows.h>

#include "tests/support/programs.h"

namespace vk::test {

std::string OwnProgramPath() {
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string AnyFolderPattern(const std::string& fileName) { return "*\\" + fileName; }

std::string SystemLibraryPattern() { return "*\\kernel32.dll"; }

bool OwnOpenFileBlocksRenaming() { return true; }

// The child is vkholdfile.exe, built beside the test programs. It writes one byte to its
// standard output once it holds the file, so the test does not race its start.
FileHolder::FileHolder(const std::string& osPath) {
    std::string helper = OwnProgramPath();
    helper = helper.substr(0, helper.find_last_of("\\/") + 1) + "vkholdfile.exe";
    std::string command = "\"" + helper + "\" \"" + osPath + "\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    PROCESS_INFORMATION pi{};
    const BOOL made = CreateProcessA(helper.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                     nullptr, &si, &pi);
    CloseHandle(writeEnd);
    if (made) {
        CloseHandle(pi.hThread);
        child_ = reinterpret_cast<long long>(pi.hProcess);
        char ready = 0;
        DWORD n = 0;
        // Fails when the child ends without holding the file (its end of the pipe closes).
        started_ = ReadFile(readEnd, &ready, 1, &n, nullptr) && n == 1;
        if (!started_) {
            TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hProcess);
        }
    }
    CloseHandle(readEnd);
}

FileHolder::~FileHolder() {
    if (!started_) return;
    const HANDLE process = reinterpret_cast<HANDLE>(child_);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
}

}  // namespace vk::test
