// Arbitrary bytes as mplayer.ini: the lines as the client reads them, the section searches, the
// toggle's rewrite of the meta-server lines, the known-server listing and the browser-line
// splitting over every line. Each rewrite must leave the state it says it leaves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/servers/mplayer_ini.h"
#include "common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = vk::SplitLines(text);
    // What is written back (CR LF after every line) reads as the same lines.
    std::string written;
    written.reserve(text.size() + lines.size() * 2);
    for (const auto& line : lines) {
        written += line;
        written += "\r\n";
    }
    if (vk::SplitLines(written) != lines) __builtin_trap();

    const int meta = vk::FindMetaHeader(lines);
    const int known = vk::FindKnownHeader(lines);
    if (meta >= static_cast<int>(lines.size()) || known >= static_cast<int>(lines.size())) __builtin_trap();
    (void)vk::UsingMetaServers(lines);
    if (meta >= 0) {
        for (bool on : {true, false}) {
            std::vector<std::string> copy = lines;
            vk::SetMetaServerLines(copy, meta, on, vk::MetaServerLine("192.0.2.61"), vk::MetaServerLine("meta.example"));
            if (vk::UsingMetaServers(copy) != on || vk::FindMetaHeader(copy) != meta) __builtin_trap();
        }
    }
    for (const auto& entry : vk::KnownServerEntries(lines))
        if (entry.empty() || entry[0] != '\xFE') __builtin_trap();
    for (const auto& line : lines) {
        std::string address, name, host;
        if (!vk::SplitServerLine(line, address, name)) continue;
        if (vk::SplitUdpAddressPart(address, host) && (host.empty() || host.find(':') != std::string::npos))
            __builtin_trap();
        (void)vk::IsUdpAddressPart(address);
    }
    return 0;
}
