// VKST.exe -r on Windows: a capture file read through Npcap's wpcap.dll. Needs Windows: Wine's
// pcap_open_offline is a stub that ends the program, so under Wine the test is skipped (and
// without Npcap too).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "monitor/pcap_api.h"
#include "platform/clock.h"
#include "platform/console_keys.h"
#include "tests/support/wine.h"

namespace {

// Appends the low 16 bits of v in the chosen byte order; put16(s, 0x0800, true) adds 0x08 then
// 0x00.
void put16(std::string& s, unsigned v, bool big) {
    s += static_cast<char>(big ? v >> 8 : v & 0xFF);
    s += static_cast<char>(big ? v & 0xFF : v >> 8);
}
void put32(std::string& s, uint32_t v) {
    // Always little-endian: byte i is v shifted right by 8*i, truncated to its low byte.
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

// A capture file (libpcap format, Ethernet) of one UDP datagram from 203.0.113.22:2301 to port
// 2300 carrying only the 3-byte packet header.
std::string oneDatagram() {
    // Twelve identical bytes fill both Ethernet addresses; only the EtherType, IPv4 and UDP fields
    // matter to the reader.
    std::string frame(12, '\x02');
    put16(frame, 0x0800, true);
    frame += std::string("\x45\x00", 2);  // IPv4, 20-byte header
    // IPv4 total length is 31: a 20-byte IP header, an 8-byte UDP header and the 3-byte payload.
    put16(frame, 20 + 8 + 3, true);
    // The rest of the fixed IPv4 header before the addresses, with a zero checksum.
    frame += std::string("\x00\x01\x00\x00\x40\x11\x00\x00", 8);
    frame += std::string("\xCB\x00\x71\x16", 4);  // 203.0.113.22
    frame += std::string("\xC0\x00\x02\x0A", 4);  // 192.0.2.10
    put16(frame, 2301, true);
    put16(frame, 2300, true);
    // UDP length is 11: its 8-byte header plus the 3-byte payload; the UDP checksum below is left
    // 0.
    put16(frame, 8 + 3, true);
    put16(frame, 0, true);
    frame += std::string("\x00\x00\x00", 3);
    std::string file;
    // The libpcap file header is written little-endian: magic, version 2.4, zone and accuracy 0,
    // snapshot length 65535, link type 1 for Ethernet.
    put32(file, 0xA1B2C3D4);
    put16(file, 2, false);
    put16(file, 4, false);
    put32(file, 0);
    put32(file, 0);
    put32(file, 65535);
    put32(file, 1);
    // One record header follows: seconds, zero microseconds, then captured and original lengths
    // both equal to the 45-byte frame.
    put32(file, 1765000000);
    put32(file, 0);
    put32(file, static_cast<uint32_t>(frame.size()));
    put32(file, static_cast<uint32_t>(frame.size()));
    return file + frame;
}

TEST(ReplayOnWindows, NeedsWindowsACaptureFileIsReadThroughWpcap) {
    // Wine is checked before loading the library, because reaching its pcap_open_offline would end
    // the whole test program.
    if (vk::test::UnderWine()) GTEST_SKIP() << "needs Windows: Wine's pcap_open_offline is a stub that ends the program";
    std::string why;
    if (!vkst::pcap::load(why)) GTEST_SKIP() << why;
    const auto dir = std::filesystem::temp_directory_path() / "vkst-replay-win";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    };
    write("vk2server.scs", "port=2300;\r\n");
    // Minimal settings; the 99 zero bytes of lndmrks0.dat are just file content for the monitor to
    // read.
    write("vk2server.ini", "USEMAP=MARNE\r\nGAMELENGTHINSECONDS=600\r\n");
    write("lndmrks0.dat", std::string(99, '\0'));
    write("VKST.ini", "TestUDP=0;\r\n");
    write("match.pcap", oneDatagram());

    vkst::Monitor m;
    vkst::StringSink out;
    vk::VirtualClock clock;
    vk::ScriptedKeys keys;
    m.io.dir = dir.string();
    m.io.out = &out;
    m.io.err = &out;
    m.io.clock = &clock;
    m.io.keys = &keys;
    // The host reports the datagram's destination address, so the replayed packet is addressed to
    // this host.
    m.io.hostAddresses = [](std::vector<std::string>& a) {
        a = {"192.0.2.10"};
        return true;
    };
    EXPECT_EQ(vkst::runMonitor(m, {"-r", (dir / "match.pcap").string()}), 0) << out.text;
    EXPECT_NE(out.text.find("Capture statistics: 1 packets read from the capture file\n"), std::string::npos)
        << out.text;
    std::filesystem::remove_all(dir);
}

}  // namespace
