/*
 * Starts programs through CreateProcessA with command lines built by QuoteCommandLine. Start is
 * the one place a process is created: it closes the thread handle and either hands back the
 * process handle or closes it too. runProgram waits on that handle for the exit code; shellOpen
 * resolves and checks the path, sends .bat and .cmd files through the command interpreter and does
 * not wait.
 */
#include <windows.h>

#include <cstdlib>

#include "platform/command_line.h"
#include "platform/spawn.h"

namespace vk {
namespace {

bool EndsWithNoCase(const std::string& s, const char* suffix) {
    const std::string t(suffix);
    if (s.size() < t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        char a = s[s.size() - t.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != t[i]) return false;
    }
    return true;
}

// Starts the command line; the process handle is returned (to wait on) or closed.
bool Start(std::string commandLine, const std::string& dir, HANDLE* process) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The command line is a copy because CreateProcessA takes a non-const buffer; with no
    // application name the first token names the program.
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    if (process)
        *process = pi.hProcess;
    else
        CloseHandle(pi.hProcess);
    return true;
}

std::string CommandInterpreter() {
    const char* comspec = std::getenv("ComSpec");
    // An unset or empty ComSpec falls back to "cmd.exe".
    return comspec && *comspec ? comspec : "cmd.exe";
}

}  // namespace

int runProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    HANDLE process = nullptr;
    if (!Start(QuoteCommandLine(argv), "", &process)) return -1;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    const bool ok = GetExitCodeProcess(process, &code) != 0;
    CloseHandle(process);
    // The DWORD exit code is cast to int, so a code above INT_MAX, such as 0xC0000005, comes back
    // negative.
    return ok ? static_cast<int>(code) : -1;
}

int shellOpen(const std::string& file, const std::string& dir) {
    // A drive letter or a leading slash of either kind keeps the file as given; slashes become
    // backslashes only after the join.
    const bool absolute = file.size() > 1 && (file[1] == ':' || file[0] == '\\' || file[0] == '/');
    std::string path = dir.empty() || absolute ? file : dir + "\\" + file;
    for (char& c : path)
        if (c == '/') c = '\\';
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 2;  // file not found
    // Batch files run through the command interpreter, programs directly.
    const std::string line = EndsWithNoCase(file, ".bat") || EndsWithNoCase(file, ".cmd")
                                 ? QuoteCommandLine({CommandInterpreter(), "/c", path})
                                 : QuoteCommandLine({path});
    return Start(line, dir, nullptr) ? 42 : 5;  // 5: access denied
}

}  // namespace vk
