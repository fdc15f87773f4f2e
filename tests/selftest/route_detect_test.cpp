// The Internet-address detector over route ping outputs, the rewriting of Linux's record-route
// list into the shape the detector reads, and the ping-target check.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/selftest/route_detect.h"

namespace vk {
namespace {

using Lines = std::vector<std::string>;

// ping -n -c 1 -R from 192.168.61.2 behind a masquerading router (outside 203.0.113.1) to
// 203.0.113.2, as iputils prints it.
const Lines kLinuxRoute = {
    "PING 203.0.113.2 (203.0.113.2) 56(124) bytes of data.",
    "64 bytes from 203.0.113.2: icmp_seq=1 ttl=63 time=0.636 ms",
    "RR: \t192.168.61.2",
    "\t203.0.113.1",
    "\t203.0.113.2",
    "\t203.0.113.2",
    "\t192.168.61.1",
    "\t192.168.61.2",
    "",
    "",
    "--- 203.0.113.2 ping statistics ---",
    "1 packets transmitted, 1 received, 0% packet loss, time 0ms",
    "rtt min/avg/max/mdev = 0.636/0.636/0.636/0.000 ms",
};

// DetectInternetIP reads the first line with a colon followed later by "->" and gives the trimmed
// text between them. Per these cases, a match on the very last line counts for nothing and an
// arrow before the colon does not count. Raw Linux output, with its tab-indented RR list, gives
// nothing, which is why it is rewritten first.
TEST(RouteDetect, FindsTheAddressInTheFirstRouteLine) {
    struct Case {
        const char* name;
        Lines lines;
        // std::nullopt means no route line was found, while an empty string means a route line was
        // found with nothing between colon and arrow.
        std::optional<std::string> expected;
    } cases[] = {
        {"windows ping -r",
         {"Pinging 198.51.100.7 with 32 bytes of data:", "", "Reply from 198.51.100.7: bytes=32 time=20ms TTL=52",
          "    Route: 203.0.113.1 ->", "           198.51.100.1 ->", "           198.51.100.7", "",
          "Ping statistics for 198.51.100.7:"},
         "203.0.113.1"},
        {"rewritten linux record route", RewriteRecordRoute(kLinuxRoute, {"127.0.0.1", "192.168.61.2"}),
         "203.0.113.1"},
        {"the first matching line wins", {"a: 192.0.2.1 ->", "b: 192.0.2.2 ->", "end"}, "192.0.2.1"},
        {"only the last line matches", {"Reply from 192.0.2.9: bytes=32", "    Route: 192.0.2.1 ->"}, std::nullopt},
        {"no route at all", {"Request timed out.", "Ping statistics for 192.0.2.9:", ""}, std::nullopt},
        {"ping could not resolve the site", {"ping: ping.example: Name or service not known"}, std::nullopt},
        {"raw linux output has no arrow", kLinuxRoute, std::nullopt},
        {"the arrow before the colon does not count", {"-> then: x", "end"}, std::nullopt},
        {"colon next to the arrow gives an empty text", {"x:->", "end"}, ""},
        {"no lines", {}, std::nullopt},
    };
    // Each case is checked on its own; the name in the failure message tells which one broke.
    for (const auto& c : cases) EXPECT_EQ(DetectInternetIP(c.lines), c.expected) << c.name;
}

// RewriteRecordRoute turns the tab-indented RR block into Windows-style lines. Entries are dropped
// until the first one not in the own list, which opens a "    Route: X ->" line. Each later entry,
// ours or not, becomes a line indented under the first address and ending in "->".
TEST(RouteDetect, RewritesTheRecordRouteFromTheFirstAddressThatIsNotOurs) {
    // The sender's loopback and its own network address, which is the first entry of kLinuxRoute's
    // RR list.
    const Lines own = {"127.0.0.1", "192.168.61.2"};
    EXPECT_EQ(RewriteRecordRoute(kLinuxRoute, own),
              (Lines{"PING 203.0.113.2 (203.0.113.2) 56(124) bytes of data.",
                     "64 bytes from 203.0.113.2: icmp_seq=1 ttl=63 time=0.636 ms",
                     "    Route: 203.0.113.1 ->",
                     "           203.0.113.2 ->",
                     "           203.0.113.2 ->",
                     "           192.168.61.1 ->",
                     "           192.168.61.2 ->",
                     "",
                     "",
                     "--- 203.0.113.2 ping statistics ---",
                     "1 packets transmitted, 1 received, 0% packet loss, time 0ms",
                     "rtt min/avg/max/mdev = 0.636/0.636/0.636/0.000 ms"}));

    struct Case {
        const char* name;
        Lines lines;
        // Own addresses vary per case, since they decide where the route starts; the first case
        // keeps a loopback-only list as printed even with no own addresses given.
        Lines own;
        // The whole output expected, lines outside the RR block included.
        Lines expected;
    } cases[] = {
        // A ping of our own loopback records only our own addresses: nothing to tell.
        {"only own addresses", {"RR: \t127.0.0.1", "\t127.0.0.1", "", "end"}, {}, {"RR: \t127.0.0.1", "\t127.0.0.1", "", "end"}},
        // A computer with an address of its own on a further interface.
        {"several own addresses", {"RR: \t10.1.0.5", "\t192.168.61.2", "\t198.51.100.1", "end"}, {"10.1.0.5", "192.168.61.2"},
         {"    Route: 198.51.100.1 ->", "end"}},
        {"names looked up", {"RR: \thost.lan (192.168.61.2)", "\trouter.example (203.0.113.1)", "end"}, {"192.168.61.2"},
         {"    Route: 203.0.113.1 ->", "end"}},
        {"unrecorded slots and a truncated list",
         {"RR: \t192.168.61.2", "\t0.0.0.0", "\t203.0.113.1\t(truncated route)", "end"}, {"192.168.61.2"},
         {"    Route: 203.0.113.1 ->", "end"}},
        {"no record-route block", {"PING x", "64 bytes from 192.0.2.1: icmp_seq=1"}, {}, {"PING x", "64 bytes from 192.0.2.1: icmp_seq=1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RewriteRecordRoute(c.lines, c.own), c.expected) << c.name;
}

// Windows' ping -n 1 -r 9 prints the recorded route under the reply: the first entry after
// "Route:", one indented entry a line, each but the last followed by "->".
TEST(RouteDetect, ReadsWindowsRoutePastThisComputersOwnAddresses) {
    const Lines own = {"127.0.0.1", "192.168.0.10"};
    const Lines head = {"Pinging ping.example [198.51.100.7] with 32 bytes of data:",
                        "Reply from 198.51.100.7: bytes=32 time=21ms TTL=52"};
    const Lines tail = {"", "Ping statistics for 198.51.100.7:",
                        "    Packets: Sent = 1, Received = 1, Lost = 0 (0% loss),"};
    // Wraps a route block between the fixed reply header and the statistics, so each case states
    // only its route lines; the lambda takes the block by value and copies head.
    auto with = [&](Lines route) {
        Lines all = head;
        all.insert(all.end(), route.begin(), route.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* name;
        Lines lines;
        Lines expected;
        std::optional<std::string> address;  // what the detector then reads
    } cases[] = {
        {"starts at the router: as printed",
         with({"    Route: 203.0.113.1 ->", "           198.51.100.1 ->", "           198.51.100.7"}),
         with({"    Route: 203.0.113.1 ->", "           198.51.100.1 ->", "           198.51.100.7"}), "203.0.113.1"},
        {"our own address first",
         with({"    Route: 192.168.0.10 ->", "           203.0.113.1 ->", "           198.51.100.7"}),
         with({"    Route: 203.0.113.1 ->", "           198.51.100.7 ->"}), "203.0.113.1"},
        {"own and unrecorded entries first",
         with({"    Route: 192.168.0.10 ->", "           0.0.0.0 ->", "           198.51.100.1"}),
         with({"    Route: 198.51.100.1 ->"}), "198.51.100.1"},
        {"nothing but our own: no arrows left",
         with({"    Route: 127.0.0.1 ->", "           127.0.0.1"}),
         with({"    Route: 127.0.0.1", "           127.0.0.1"}), std::nullopt},
        {"a translated word before the colon",
         with({"    Itin\xE9raire: 192.168.0.10 ->", "                203.0.113.1"}),
         with({"    Itin\xE9raire: 203.0.113.1 ->"}), "203.0.113.1"},
        {"an indented line after the last entry is not the route",
         with({"    Route: 192.168.0.10 ->", "           203.0.113.1", "           198.51.100.9 ->"}),
         with({"    Route: 203.0.113.1 ->", "           198.51.100.9 ->"}), "203.0.113.1"},
        {"no reply, no route", {"Pinging 198.51.100.7 with 32 bytes of data:", "Request timed out.", ""},
         {"Pinging 198.51.100.7 with 32 bytes of data:", "Request timed out.", ""}, std::nullopt},
        {"the site is not known",
         {"Ping request could not find host ping.example. Please check the name and try again.", ""},
         {"Ping request could not find host ping.example. Please check the name and try again.", ""}, std::nullopt},
    };
    // Each rewritten output also goes through the detector, so every case shows which address the
    // rewrite finally yields; in the own-only case the arrows are removed, which is what makes the
    // detector find nothing.
    for (const auto& c : cases) {
        const Lines out = RewriteWindowsRoute(c.lines, own);
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(DetectInternetIP(out), c.address) << c.name;
    }
}

// IsPingTarget accepts dotted addresses and host names of letters, digits and inner hyphens, with
// a trailing dot allowed; anything ping could read as an option or a shell could read as a command
// is refused.
TEST(RouteDetect, OnlyHostNamesAndAddressesMayBePinged) {
    for (const char* ok : {"127.0.0.1", "203.0.113.2", "ping.example", "a-b.c9.example", "localhost", "example."})
        EXPECT_TRUE(IsPingTarget(ok)) << ok;
    // A leading hyphen would make ping take the target as an option, and blanks, semicolons and $(
    // ) would split or expand it. Empty labels, labels starting or ending with a hyphen, a leading
    // dot and control characters are refused too.
    for (const char* bad : {"", "-f", "-c 100000 192.0.2.1", "192.0.2.1; rm -rf ~", "$(reboot)", "a b", "-host.example",
                            "host-.example", "a..b", ".example", "ping.example/x", "\x01host"})
        EXPECT_FALSE(IsPingTarget(bad)) << bad;
    // 64 characters is one over the label limit.
    EXPECT_FALSE(IsPingTarget(std::string(64, 'a') + ".example")) << "a label is at most 63 characters";
    EXPECT_FALSE(IsPingTarget(std::string(127, 'a') + "." + std::string(126, 'b'))) << "a name is at most 253";

    for (const char* ok : {"0.0.0.0", "255.255.255.255", "192.168.0.10"}) EXPECT_TRUE(IsDottedAddress(ok)) << ok;
    for (const char* bad : {"256.1.1.1", "1.2.3", "1.2.3.4.5", "1..2.3", "01234.1.1.1", "a.b.c.d", "1.2.3.4 "})
        EXPECT_FALSE(IsDottedAddress(bad)) << bad;
}

}  // namespace
}  // namespace vk
