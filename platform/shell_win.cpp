// Our header first: shellapi.h defines ShellExecute as a macro.
#include "platform/shell.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>

#include "platform/command_line.h"

namespace vk {
namespace {

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = s[s.size() - suffix.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

bool IsAddress(const std::string& file) {
    size_t p = file.find("://");
    if (p == std::string::npos || p == 0) return false;
    for (size_t i = 0; i < p; ++i) {
        char c = file[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

std::string Native(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

}  // namespace

int ShellOpen(const std::string& file, const std::string& params, const std::string& dir) {
    if (IsAddress(file)) {
        return static_cast<int>(reinterpret_cast<intptr_t>(
            ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL)));
    }
    const std::string folder = Native(dir);
    const std::string name = Native(file);
    const bool absolute = name.size() > 1 && (name[1] == ':' || name[0] == '\\');
    const std::string path =
        folder.empty() || absolute ? name : folder + (folder.back() == '\\' ? "" : "\\") + name;
    if (name.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 2;
    if (EndsWithNoCase(name, ".bat") || EndsWithNoCase(name, ".cmd")) {
        // A batch file runs through the command interpreter, in a console of its own.
        const char* comspec = std::getenv("ComSpec");
        std::string line = QuoteCommandLine({comspec && *comspec ? comspec : "cmd.exe", "/c", path});
        if (!params.empty()) line += " " + params;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &si, &pi))
            return 5;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return 42;
    }
    // Programs start directly; documents and folders go to their handler.
    return static_cast<int>(reinterpret_cast<intptr_t>(ShellExecuteA(
        nullptr, "open", path.c_str(), params.empty() ? nullptr : params.c_str(),
        folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL)));
}

}  // namespace vk
