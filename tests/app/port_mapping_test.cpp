// The main window's side of port mapping over a recording mapper: when the router is asked,
// what the log says for each answer, and the player's choice kept in the game folder.
#include <gtest/gtest.h>

#include "client/portmap/port_mapping.h"
#include "platform/poll_reactor.h"
#include "tests/core_checks/game_folder.h"

namespace vk::test {
namespace {

// Each command call appends one text to `calls`, so a test can compare the exact order in which
// the router was asked. `take` hands back the queued events and leaves the queue empty, so each
// event is delivered only once.
struct RecordingMapper final : PortMapperPort {
    void map(uint16_t tcp, uint16_t udp) override { calls.push_back("map " + std::to_string(tcp) + " " + std::to_string(udp)); }
    void unmap() override { calls.push_back("unmap"); }
    std::vector<PortMapEvent> take() override { return std::exchange(events, {}); }
    void stop() override { calls.push_back("stop"); }
    void removeLeftovers() override { calls.push_back("leftovers"); }
    std::vector<std::string> calls;
    std::vector<PortMapEvent> events;
};

// Members are built in declaration order, so `state`, `main`, `reactor` and `mapper` exist before
// `pm` takes references to them. The constructor then points the state at the temporary game
// folder, before any `FormCreate` reads the settings file from it.
struct Fixture {
    GameFolder g;
    ClientState state;
    MainForm main;
    PollReactor reactor;
    RecordingMapper mapper;
    PortMapping pm{state, main, reactor, mapper};
    Fixture() { state.gameFolder = g.root(); }
};

TEST(PortMapping, AsksTheRouterOnlyWhileListeningAndSwitchedOn) {
    Fixture f;
    f.pm.FormCreate();
    EXPECT_TRUE(f.main.Mportmap.checked) << "on without a settings file";
    // Switched on, the first `Listening` yields "leftovers" and then "map 50961 40998" in the
    // expected calls.
    f.pm.Listening(50961, 40998);
    // Stopping listening while switched on yields one "unmap".
    f.pm.NotListening();
    f.pm.MportmapClick();  // off: kept in the game folder, nothing asked
    EXPECT_EQ(f.g.read("WDNplyr-settings.txt"), "PortMapping=off\r\n");
    // Listening while switched off adds no call. The next "map 50962 40998" in the expected list
    // comes from the click below, with the port given here.
    f.pm.Listening(50962, 40998);
    f.pm.MportmapClick();  // on again while listening: asked at once
    f.pm.MportmapClick();  // and off: removed at once
    // Shutdown adds "stop" as the last call.
    f.pm.Shutdown();
    EXPECT_EQ(f.mapper.calls, (std::vector<std::string>{"leftovers", "map 50961 40998", "unmap", "map 50962 40998",
                                                         "unmap", "stop"}));

    Fixture again;
    again.g.file("WDNplyr-settings.txt", "PortMapping=off\r\n");
    again.pm.FormCreate();
    EXPECT_FALSE(again.main.Mportmap.checked);
    again.pm.Listening(50961, 40998);
    // With the stored choice "off", `FormCreate` plus `Listening` asks nothing at all, not even
    // `removeLeftovers`.
    EXPECT_TRUE(again.mapper.calls.empty()) << "switched off, the router is not even asked for leftovers";
}

TEST(PortMapping, EachAnswerOfTheRouterIsOneLogLine) {
    Fixture f;
    f.pm.FormCreate();
    f.pm.Listening(50961, 40998);
    // The six answers sit in the recording mapper until the port mapping takes them. Nothing is
    // logged until the reactor runs below.
    f.mapper.events = {
        {PortMapEvent::Mapped, "UPnP IGD", "203.0.113.7", 50961, 40998, ""},
        {PortMapEvent::Removed, "UPnP IGD", "203.0.113.7", 50961, 40998, ""},
        {PortMapEvent::Refused, "NAT-PMP", "", 50961, 40998, "not authorized"},
        {PortMapEvent::NoRouter, "UPnP IGD", "", 50961, 40998, ""},
        {PortMapEvent::Leftovers, "UPnP IGD", "", 0, 0, "", {"50961/TCP", "40998/UDP"}},
        {PortMapEvent::NoRouter, "UPnP IGD, NAT-PMP", "", 50961, 40998, ""},
    };
    // The loop stops when six lines are in the memo, or when its limit of 2000 runs out. A missing
    // line then shows up as a mismatch below rather than a hang.
    f.reactor.runUntil([&] { return f.main.Memo1.lines.size() == 6; }, 2000);
    EXPECT_EQ(f.main.Memo1.lines,
              (std::vector<std::string>{
                  "==> Router opened port 50961/TCP and 40998/UDP for you (UPnP IGD): Internet address 203.0.113.7:50961",
                  "==> Router closed port 50961/TCP and 40998/UDP again (UPnP IGD)",
                  "==> Router refused to open port 50961/TCP and 40998/UDP (NAT-PMP): not authorized",
                  "==> No router that opens ports was found (UPnP IGD): forward port 50961 yourself or use Kickstart",
                  "==> Router: removed port 50961/TCP, 40998/UDP, left open by an earlier run of WDNplyr (UPnP IGD)",
                  "==> No router that opens ports was found (UPnP IGD, NAT-PMP): forward port 50961 yourself or use "
                  "Kickstart",
              }));
    // The caption still shows the address from the Mapped answer, although the later Removed and
    // NoRouter answers have already been logged.
    EXPECT_EQ(f.main.URIP.caption, "Your Internet IP : 203.0.113.7:50961");
    // `routerAnswer` holds the text of the last answer, without the "==> " prefix, and
    // `externalAddress` is empty after it.
    EXPECT_EQ(f.pm.routerAnswer(), "No router that opens ports was found (UPnP IGD, NAT-PMP): forward port 50961 "
                                   "yourself or use Kickstart");
    EXPECT_EQ(f.pm.externalAddress(), "");
}

}  // namespace
}  // namespace vk::test
