// The route journal on Windows, where its file goes through the Windows writer: an address is
// listed before its route is asked for and until the route is gone, and the next start removes
// what a killed run left listed before it reads its settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "platform/clock.h"
#include "platform/console_keys.h"
#include "platform/routes.h"

namespace {

// A missing file yields an empty string, which the tests read as an empty journal.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Records each call with what the journal held at that moment.
class JournalWatchingRoutes final : public vk::RouteRunner {
public:
    explicit JournalWatchingRoutes(std::filesystem::path journal) : journal_(std::move(journal)) {}
    bool add(const std::string& ip, const std::string& gw) override {
        // Each record appends the journal's contents at the moment of the call. This shows whether
        // the address was listed before the route was added and still listed when it was deleted.
        calls.push_back("add " + ip + " " + gw + " | " + readFile(journal_));
        return true;
    }
    bool del(const std::string& ip) override {
        calls.push_back("del " + ip + " | " + readFile(journal_));
        return true;
    }
    std::vector<std::string> calls;

private:
    std::filesystem::path journal_;
};

class RouteJournal : public ::testing::Test {
protected:
    void SetUp() override {
        // The random seed and test name make the folder distinct per test, and the remove_all
        // below clears anything a previous run left there.
        dir = std::filesystem::temp_directory_path() /
              ("vkst-journal-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        m.io.dir = dir.string();
        m.io.out = &out;
        m.io.err = &out;
        m.io.clock = &clock;
        m.io.keys = &keys;
        m.io.routes = &routes;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    vkst::Monitor m;
    vkst::StringSink out;
    vk::VirtualClock clock;
    vk::ScriptedKeys keys;
    // This default runner watches a path outside the test folder, so its records are useful for
    // the calls and their order, not for the journal's contents.
    JournalWatchingRoutes routes{std::filesystem::temp_directory_path() / "unused"};
};

TEST_F(RouteJournal, ListsTheAddressBeforeTheRouteAndUntilItIsGone) {
    JournalWatchingRoutes watching(dir / "VKST.routes");
    m.io.routes = &watching;
    m.settings.DerouteIP = "192.0.2.1";
    // A block time of 0 lets the five one-second ticks below both add and remove the route.
    m.settings.NETblockTime = 0;
    vkst::touchSession(m, "203.0.113.22", 2301, "Kestrel");
    vkst::scheduleBlock(m, "203.0.113.22", 2301, vkst::BlockMode::Immediate, 1, "MANUAL EJECT");
    for (int tick = 0; tick < 5; ++tick) {
        clock.advance(1000);
        vkst::blockTick(m);
    }
    // Both records show the journal line of address, port and gateway: written before the add and
    // still present at the delete.
    EXPECT_EQ(watching.calls, (std::vector<std::string>{"add 203.0.113.22 192.0.2.1 | 203.0.113.22 2301 192.0.2.1\n",
                                                         "del 203.0.113.22 | 203.0.113.22 2301 192.0.2.1\n"}));
    // Once the route is gone the journal file exists but holds nothing.
    EXPECT_EQ(readFile(dir / "VKST.routes"), "");
}

TEST_F(RouteJournal, TheNextStartRemovesTheListedRoutesBeforeReadingTheSettings) {
    // The second entry has no gateway, and its route is still deleted at start-up.
    std::ofstream(dir / "VKST.routes", std::ios::binary) << "203.0.113.22 2301 192.0.2.1\n203.0.113.23 2302\n";
    // No settings files at all: start-up stops, after the clean-up.
    EXPECT_EQ(vkst::runMonitor(m, {}), -1);
    ASSERT_EQ(routes.calls.size(), 2u);
    EXPECT_EQ(routes.calls[0].substr(0, 17), "del 203.0.113.22 ");
    EXPECT_EQ(routes.calls[1].substr(0, 17), "del 203.0.113.23 ");
    EXPECT_FALSE(std::filesystem::exists(dir / "VKST.routes"));
    EXPECT_NE(out.text.find("UNBLOCKING 203.0.113.22 (left by an earlier run)\n"), std::string::npos);
    EXPECT_NE(out.text.find("\nERROR -- Can't find vk2server.scs\n"), std::string::npos);
    // The clean-up message must come before the missing-settings error, proving the journal is
    // handled before the settings are read.
    EXPECT_LT(out.text.find("left by an earlier run"), out.text.find("Can't find vk2server.scs"));
}

}  // namespace
