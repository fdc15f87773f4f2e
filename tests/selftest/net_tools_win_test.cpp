// The diagnostics runner on Windows with the system's own programs: the command interpreter
// runs hidden, its output lands in a new file of the temporary folder that goes after reading,
// and a tool that is not there leaves no file.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/selftest/net_tools.h"
#include "client/selftest/route_detect.h"
#include "tests/support/wine.h"

namespace vk {
namespace {

using test::UnderWine;

class NoResolver final : public NameResolver {
public:
    bool hostByName(const std::string&, uint32_t&, int& error) override { return (error = 11001), false; }
    bool hostByAddr(uint32_t, std::string&, int& error) override { return (error = 11001), false; }
    std::string hostName() override { return "pilot"; }
    std::vector<uint32_t> interfaceAddresses() override { return {0x0100007Fu, 0x0A00A8C0u}; }
};

std::string TempFolder() {
    char dir[MAX_PATH + 1] = {0};
    return std::string(dir, GetTempPathA(sizeof dir, dir));
}

std::vector<std::string> OurTempFiles() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((TempFolder() + "WDN*.tmp").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.push_back(d.cFileName);
    while (FindNextFileA(h, &d));
    FindClose(h);
    return names;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A removed file that the tool still holds goes when the tool lets it go (at most 10 s).
bool GoneSoon(const std::string& path) {
    for (int i = 0; i < 1000 && Exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !Exists(path);
}

// The file's text once it holds `expected` (at most 10 s: the first start of cmd under Wine
// is slow).
std::string ReadWhenDone(const std::string& path, const std::string& expected) {
    std::string text;
    for (int i = 0; i < 1000 && text.find(expected) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    return text;
}

TEST(WinNetTools, TheCommandInterpreterWritesIntoANewTemporaryFileThatGoesAfterReading) {
    NoResolver resolver;
    SystemNetTools tools(resolver);
    const std::string path = tools.Start({"cmd", "/c", "echo", "hello"});
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(TempFolder(), 0), 0u) << path;
    EXPECT_EQ(ReadWhenDone(path, "hello\r\n"), "hello\r\n");
    tools.Remove(path);
    EXPECT_TRUE(GoneSoon(path));
    EXPECT_EQ(tools.OwnAddresses(), (std::vector<std::string>{"127.0.0.1", "192.168.0.10"}));
}

TEST(WinNetTools, AMissingToolLeavesNoFileAndLeftFilesGoAtTheEnd) {
    NoResolver resolver;
    const auto before = OurTempFiles();
    std::string kept;
    {
        SystemNetTools tools(resolver);
        EXPECT_EQ(tools.Start({"vk-no-such-tool", "x"}), "");
        EXPECT_EQ(OurTempFiles(), before);
        kept = tools.Start({"cmd", "/c", "echo", "left"});
        ASSERT_FALSE(kept.empty());
        ReadWhenDone(kept, "left");
    }
    EXPECT_TRUE(GoneSoon(kept)) << "removed when the runner ends";
}

std::string RunTool(SystemNetTools& tools, const std::vector<std::string>& argv, const std::string& expected) {
    const std::string path = tools.Start(argv);
    if (path.empty()) return "(not started)";
    const std::string text = ReadWhenDone(path, expected);
    tools.Remove(path);
    EXPECT_TRUE(GoneSoon(path));
    return text;
}

TEST(WinNetTools, TheInterfaceInformationIsIpconfigsOwn) {
    NoResolver resolver;
    SystemNetTools tools(resolver);
    const std::string text = RunTool(tools, kWindowsDiagnostics.interfaces, "127.0.0.1");
    EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n"), std::string::npos) << "the tool's own CR LF lines";
}

// Needs Windows: Wine has no route.exe ("Can't recognize 'route print' ...") and its ping knows
// no -r (it prints its usage), so neither the routing table nor a recorded route shows there.
TEST(WinNetTools, RoutePrintAndTheRoutePingNeedWindows) {
    if (UnderWine()) GTEST_SKIP() << "needs Windows: Wine has no route.exe, and its ping has no -r";
    NoResolver resolver;
    SystemNetTools tools(resolver);
    const std::string routes = RunTool(tools, kWindowsDiagnostics.routes, "127.0.0.0");
    EXPECT_NE(routes.find("127.0.0.0"), std::string::npos) << routes;
    const std::string ping = RunTool(tools, kWindowsDiagnostics.routePing("127.0.0.1"), "Route:");
    EXPECT_NE(ping.find("Route:"), std::string::npos) << ping;
    // A route of this computer alone gives no Internet address.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = ping.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(ping.substr(start, end - start - (end > start && ping[end - 1] == '\r' ? 1 : 0)));
    EXPECT_EQ(DetectInternetIP(kWindowsDiagnostics.routeLines(lines, {"127.0.0.1"})), std::nullopt) << ping;
}

TEST(WinNetTools, ProgramsComeFromTheSystemFolderNeverFromTheCurrentOne) {
    char system[MAX_PATH] = {0};
    const std::string folder(system, GetSystemDirectoryA(system, sizeof system));
    const std::string cmd = SystemNetTools::FindProgram("cmd");
    EXPECT_EQ(cmd.size() > folder.size() ? cmd.substr(0, folder.size()) : cmd, folder) << cmd;

    // A program planted in the current folder (the game folder) is not found.
    char old[MAX_PATH] = {0};
    GetCurrentDirectoryA(sizeof old, old);
    const std::string dir = TempFolder() + "vk-planted";
    CreateDirectoryA(dir.c_str(), nullptr);
    std::ofstream(dir + "\\vkplanted.exe", std::ios::binary) << "MZ";
    SetCurrentDirectoryA(dir.c_str());
    EXPECT_EQ(SystemNetTools::FindProgram("vkplanted"), "");
    EXPECT_EQ(SystemNetTools::FindProgram(dir + "\\vkplanted"), dir + "\\vkplanted.exe") << "a full path is taken as it is";
    SetCurrentDirectoryA(old);
    DeleteFileA((dir + "\\vkplanted.exe").c_str());
    RemoveDirectoryA(dir.c_str());
}

}  // namespace
}  // namespace vk
