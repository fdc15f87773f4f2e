// The Windows side of the platform ports, run under Wine (and on Windows).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "client/app/file_version.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/paths.h"
#include "platform/poll_reactor.h"
#include "platform/priority.h"
#include "platform/processes.h"
#include "platform/shell.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

// A fresh folder in the temporary folder whose name holds a letter outside ASCII ("Flüge" in the
// system's code page, as the A functions take it), removed afterwards.
class Folder {
public:
    // The path is built with backslashes so SHCreateDirectory can split it into levels, and only
    // then is it switched to slashes, the form the tests compare against.
    Folder() {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        std::random_device random;
        // A random number keeps the folders of repeated or parallel runs apart; the trailing
        // backslash lets the helper create the innermost folder too.
        path_ = std::string(temp) + "vkwin" + std::to_string(random()) + "\\Spiele\\Fl\xfcge\\";
        EXPECT_EQ(SHCreateDirectory(path_), 0);
        for (char& c : path_)
            if (c == '\\') c = '/';
    }
    ~Folder() {
        std::error_code ec;
        // Three parent_path steps climb to the vkwin folder: the first only drops the empty name
        // after the trailing slash, and the next two pass the innermost folder and Spiele. The
        // error_code form keeps the destructor from throwing.
        fs::remove_all(fs::path(path_).parent_path().parent_path().parent_path(), ec);
    }
    const std::string& path() const { return path_; }
    void put(const std::string& name, const std::string& bytes) const {
        ASSERT_TRUE(WriteFileWhole(path_ + name, bytes)) << path_ + name;
    }

private:
    // Creates each level in turn, starting the search at index 3 to pass a drive prefix such as
    // "C:\". Failures of single levels are ignored; only the final existence check decides, and it
    // returns 0 when the folder is there.
    static int SHCreateDirectory(const std::string& p) {
        for (size_t at = p.find('\\', 3); at != std::string::npos; at = p.find('\\', at + 1))
            CreateDirectoryA(p.substr(0, at).c_str(), nullptr);
        return GetFileAttributesA(p.c_str()) == INVALID_FILE_ATTRIBUTES ? 1 : 0;
    }
    std::string path_;
};

std::string ReadAll(const std::string& path) {
    InputFile in(path);
    std::string out;
    char buf[4096];
    // Reads in 4096-byte blocks until read returns 0 or less, so an error ends the text early
    // rather than failing the call.
    for (long n; (n = in.read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

TEST(WindowsPaths, GameFolderIsTheFolderOfThisProgramWrittenWithSlashes) {
    const std::string f = GameFolderPath();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), '/');
    EXPECT_EQ(f.find('\\'), std::string::npos) << f;
    EXPECT_TRUE(EntryExists(f + "windows_platform_tests.exe", true)) << f;
}

// Which names a search finds is decided by our own rule: Wine's FindFirstFileA takes "?" as
// exactly one character, where Windows lets it match nothing before a '.' (wingj???.dat finds
// wingj01.dat there).
TEST(WindowsPaths, SearchFollowsTheDosRuleInAFolderOutsideAscii) {
    Folder d;
    for (const char* n : {"wingj01.dat", "wingj1.dat", "wingj0001.dat", "acspecs.dat", "ACSPECS1.DAT"}) d.put(n, "x");
    struct Case {
        const char* pattern;
        std::vector<std::string> found;
    };
    // The expected lists fix both which names are found and their order. wingj0001.dat stays out
    // of the first case because each ? takes at most one character, and acspecs.dat matches
    // acspecs?.dat because ? may match nothing before the dot.
    const Case cases[] = {
        {"wingj???.dat", {"wingj01.dat", "wingj1.dat"}},
        {"acspecs?.dat", {"acspecs.dat", "ACSPECS1.DAT"}},
        {"*.DAT", {"acspecs.dat", "ACSPECS1.DAT", "wingj0001.dat", "wingj01.dat", "wingj1.dat"}},
        {"nothing?.dat", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const DirEntry& e : FindFiles(d.path(), c.pattern)) {
            names.push_back(e.name);
            // A freshly written file carries the archive attribute, and FindFiles must report it.
            EXPECT_EQ(e.attributes & kAttrArchive, kAttrArchive) << e.name;
        }
        EXPECT_EQ(names, c.found) << c.pattern;
    }
    // Any case of a name resolves to the spelling on disk.
    EXPECT_EQ(ResolvePath(d.path(), "WINGJ01.DAT"), d.path() + "wingj01.dat");
}

TEST(WindowsFiles, WholeFileReplacedKeepsNoTemporaryAndRefusesReadOnly) {
    Folder d;
    d.put("mplayer.ini", "old");
    // Writing twice to the same name must replace the file; a single entry under "*" shows that no
    // temporary file is left beside it.
    d.put("mplayer.ini", "new");
    EXPECT_EQ(ReadAll(d.path() + "mplayer.ini"), "new");
    EXPECT_EQ(FindFiles(d.path(), "*").size(), 1u);
    // A read-only target must make the replace fail with a message and keep the old content; the
    // attribute is cleared afterwards so the folder can be removed.
    SetFileAttributesA((d.path() + "mplayer.ini").c_str(), FILE_ATTRIBUTE_READONLY);
    std::string error;
    EXPECT_FALSE(WriteFileWhole(d.path() + "mplayer.ini", "newer", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadAll(d.path() + "mplayer.ini"), "new");
    SetFileAttributesA((d.path() + "mplayer.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFiles, HeldWhenAnotherHandleForbidsRenaming) {
    Folder d;
    d.put("volkar0.ted", "terrain");
    const std::string path = d.path() + "volkar0.ted";
    ProcProcesses processes;
    EXPECT_FALSE(processes.heldByOther(path));
    {
        InputFile ours(path);  // our own reads leave renaming allowed
        EXPECT_FALSE(processes.heldByOther(path));
    }
    // Opened the way another program would open it, sharing only reading: with no
    // FILE_SHARE_DELETE, nobody else may rename the file while this handle is open.
    HANDLE game = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(game, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(processes.heldByOther(path));
    CloseHandle(game);
    EXPECT_FALSE(processes.heldByOther(path));
}

TEST(WindowsProcesses, ListHoldsThisProgram) {
    ProcProcesses processes;
    bool found = false;
    // found is taken from this process's entry, whose first module is expected to be this test
    // executable.
    for (const ProcessInfo& p : processes.list())
        if (p.pid == static_cast<int>(GetCurrentProcessId()) && !p.modules.empty())
            found = p.modules.front().find("windows_platform_tests.exe") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(WindowsVersion, OwnVersionResourceSaysTheProjectVersion) {
    EXPECT_EQ(FileVersionText(GameFolderPath() + "windows_platform_tests.exe"), VK_PROJECT_VERSION);
    // A file that does not exist must give the literal fallback text.
    EXPECT_EQ(FileVersionText(GameFolderPath() + "no-such.exe"), "Not found?");
}

TEST(WindowsShell, BatchFilesRunThroughTheCommandInterpreter) {
    Folder d;
    // The batch file writes done.txt in the folder it runs in, so the file appearing there shows
    // that the working folder was passed through.
    d.put("patchon.bat", "@echo on> done.txt\r\n");
    // Results follow ShellExecute's convention: a value above 32 is success, and 2 means the file
    // was not found.
    EXPECT_GT(ShellOpen("patchon.bat", "", d.path()), 32);
    // Polls up to 200 times at 50 ms, about 10 s, because the batch file runs in its own process.
    for (int i = 0; i < 200 && !EntryExists(d.path() + "done.txt"); ++i) Sleep(50);
    EXPECT_TRUE(EntryExists(d.path() + "done.txt"));
    EXPECT_EQ(ShellOpen("missing.exe", "", d.path()), 2);
}

TEST(WindowsPriority, ClassesAreSetAndNamed) {
    NicePriority priority;
    // Each change is checked both by its returned text and by asking Windows; the priority class
    // and thread nice are put back to Normal and 0 at the end.
    EXPECT_EQ(priority.SetPriorityClass(PriorityClass::High), "Chged priority to High");
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    EXPECT_EQ(priority.SetPriorityClass(PriorityClass::Normal), "Chged priority to Normal");
    EXPECT_TRUE(SetThreadNice(-20));
    EXPECT_EQ(ThreadNice(), -20);
    EXPECT_TRUE(SetThreadNice(0));
}

TEST(WindowsReactor, WorkerCallsAndTimersReachTheMainThread) {
    PollReactor reactor;
    std::atomic<int> ran{0};
    // ticks is a plain int because the test expects the 10 ms timer to fire on the thread that
    // runs runUntil.
    int ticks = 0;
    const auto timer = reactor.startTimer(10, [&] { ++ticks; });
    // The worker blocks in runOnMainAndWait until the main thread, inside runUntil, has run its
    // function.
    std::thread worker([&] { reactor.runOnMainAndWait([&] { ran = 1; }); });
    // Passes only when the call has run and at least two ticks have come, both within 5000 ms.
    EXPECT_TRUE(reactor.runUntil([&] { return ran == 1 && ticks >= 2; }, 5000));
    worker.join();
    reactor.stopTimer(timer);
}

}  // namespace
}  // namespace vk
