#include <windows.h>

#include "tests/support/programs.h"

namespace vk::test {

std::string OwnProgramPath() {
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string ProgramFileName(const std::string& bareName) { return bareName + ".exe"; }

std::string AnyFolderPattern(const std::string& fileName) { return "*\\" + fileName; }

std::string SystemLibraryPattern() { return "*\\kernel32.dll"; }

bool OwnOpenFileBlocksRenaming() { return true; }

// The child is vkholdfile.exe, built beside the test programs.
FileHolder::FileHolder(const std::string& osPath) {
    std::string helper = OwnProgramPath();
    helper = helper.substr(0, helper.find_last_of("\\/") + 1) + "vkholdfile.exe";
    std::string command = "\"" + helper + "\" \"" + osPath + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(helper.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi))
        return;
    CloseHandle(pi.hThread);
    started_ = true;
    child_ = reinterpret_cast<long long>(pi.hProcess);
}

FileHolder::~FileHolder() {
    if (!started_) return;
    const HANDLE process = reinterpret_cast<HANDLE>(child_);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
}

}  // namespace vk::test
