#pragma once
// Running programs as the process scan sees them: this test program's own file, a library that
// every process loads, and a child process that holds a file open until the test ends it.
#include <string>

namespace vk::test {

// The full OS path of this test program, as the scan lists it.
std::string OwnProgramPath();

// The scan's pattern for a file in any folder: "*/FILE" on Linux, "*\FILE" on Windows.
std::string AnyFolderPattern(const std::string& fileName);

// A pattern matching a system library that every process has loaded (libc, kernel32.dll).
std::string SystemLibraryPattern();

// Whether a file this program holds open cannot be renamed (Windows) or can (Linux).
bool OwnOpenFileBlocksRenaming();

// A child process that opens the file and holds it (without delete sharing on Windows) until
// the object ends, which ends the child.
class FileHolder {
public:
    explicit FileHolder(const std::string& osPath);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    bool started() const { return started_; }  // the child holds the file

private:
    bool started_ = false;
    long long child_ = 0;  // pid on Linux, process handle on Windows
};

}  // namespace vk::test
