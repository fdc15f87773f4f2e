#include <windows.h>

#include "platform/command_line.h"
#include "platform/tool_output.h"

namespace vk {

namespace {

std::string SystemFolder() {
    char dir[MAX_PATH] = {0};
    const UINT n = GetSystemDirectoryA(dir, sizeof dir);
    return n > 0 && n < sizeof dir ? std::string(dir, n) : std::string();
}

bool IsFile(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string FindSystemProgram(const std::string& name) {
    if (name.empty()) return {};
    auto withExe = [](const std::string& p) -> std::string {
        if (IsFile(p)) return p;
        if (IsFile(p + ".exe")) return p + ".exe";
        return {};
    };
    if (name.find_first_of("\\/:") != std::string::npos) return withExe(name);
    // Never the current folder, which is the game folder: a file planted there must not run.
    std::string dirs = SystemFolder();
    char env[32768] = {0};
    const DWORD n = GetEnvironmentVariableA("PATH", env, sizeof env);
    if (n > 0 && n < sizeof env) dirs += ";" + std::string(env, n);
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(';', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir != ".") {
            const std::string found = withExe(dir + (dir.back() == '\\' ? "" : "\\") + name);
            if (!found.empty()) return found;
        }
        start = end + 1;
    }
    return {};
}

std::string StartWithOutputFile(const std::vector<std::string>& argv) {
    if (argv.empty()) return {};
    char dir[MAX_PATH + 1] = {0};
    const DWORD n = GetTempPathA(sizeof dir, dir);
    char name[MAX_PATH] = {0};
    // A new file of a unique name in the user's own temporary folder.
    if (n == 0 || n > MAX_PATH || GetTempFileNameA(dir, "WDN", 0, name) == 0) return {};
    const std::string file = name;

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Deleting is shared, so that the file can go after reading while a slow tool still writes.
    HANDLE out = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                             TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    bool started = false;
    if (out != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE) {
        std::string line = QuoteCommandLine(argv);

        STARTUPINFOEXA si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        si.StartupInfo.wShowWindow = SW_HIDE;
        si.StartupInfo.hStdInput = in;
        si.StartupInfo.hStdOutput = out;
        si.StartupInfo.hStdError = out;
        // The tool inherits these two handles only, not the client's sockets: a listener held
        // by a tool that still runs would keep the port from being listened on again.
        HANDLE handles[2] = {in, out};
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        std::vector<char> attributes(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        DWORD flags = CREATE_NO_WINDOW;
        if (size > 0 && InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr,
                                          nullptr)) {
                si.lpAttributeList = list;
                flags |= EXTENDED_STARTUPINFO_PRESENT;
            }
        }
        // The system folder as the working folder, so that the command interpreter finds the
        // system's tools and nothing of the same name in the game folder.
        const std::string work = SystemFolder();
        PROCESS_INFORMATION pi{};
        started = CreateProcessA(argv[0].c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                 work.empty() ? nullptr : work.c_str(), &si.StartupInfo, &pi) != 0;
        if (si.lpAttributeList) DeleteProcThreadAttributeList(list);
        if (started) {
            // Nobody waits for the tool.
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (!started) {
        DeleteFileA(name);  // no program, no output: a read-back must not find a file
        return {};
    }
    return file;
}

bool RemoveOutputFile(const std::string& path) {
    return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace vk
