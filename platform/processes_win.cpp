#include <windows.h>
#include <tlhelp32.h>

#include "platform/processes.h"

namespace vk {

std::vector<ProcessInfo> ProcProcesses::list() {
    std::vector<ProcessInfo> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32 pe;
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
        ProcessInfo p;
        p.pid = static_cast<int>(pe.th32ProcessID);
        // The first module is the executable, the others are the loaded libraries.
        HANDLE mods = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pe.th32ProcessID);
        if (mods == INVALID_HANDLE_VALUE) continue;  // a process we may not look into
        MODULEENTRY32 me;
        me.dwSize = sizeof me;
        for (BOOL m = Module32First(mods, &me); m; m = Module32Next(mods, &me)) p.modules.emplace_back(me.szExePath);
        CloseHandle(mods);
        if (!p.modules.empty()) out.push_back(std::move(p));
    }
    CloseHandle(snap);
    return out;
}

bool ProcProcesses::heldByOther(const std::string& osPath) {
    // Windows refuses to rename a file that another handle holds open without delete sharing;
    // an open for deletion that shares everything fails in just that case.
    HANDLE h = CreateFileA(osPath.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace vk
