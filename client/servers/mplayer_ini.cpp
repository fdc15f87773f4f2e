/*
 * Reads and edits mplayer.ini as a vector of text lines. LoadIniLines and SaveIniLines move the
 * whole file in and out, and the helpers find the section headers, switch the meta-server lines
 * and take apart the browser's server lines. Callers load, change the vector and save it whole, so
 * an index from FindMetaHeader or FindKnownHeader holds only for the vector it came from.
 */
#include "client/servers/mplayer_ini.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client/servers/address_text.h"
#include "common/text.h"
#include "platform/file_write.h"

namespace vk {

bool LoadIniLines(const std::string& osPath, std::vector<std::string>& lines, std::string& error) {
    lines.clear();
    std::ifstream in(osPath, std::ios::binary);
    if (!in) {
        // The reason is the C library's text for the errno left by the failed open.
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    // Only a hard read error on the file stream counts as failure.
    if (in.bad()) {
        error = "read error";
        return false;
    }
    lines = SplitLines(all.str());
    return true;
}

bool SaveIniLines(const std::string& osPath, const std::vector<std::string>& lines, std::string& error) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return WriteFileWhole(osPath, text, error);
}

int FindMetaHeader(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (ContainsNoCase(lines[i], "[metaservers]")) return static_cast<int>(i);
    return -1;
}

// Unlike FindMetaHeader, the header must open the line and match case exactly.
int FindKnownHeader(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("[KnownServers]", 0) == 0) return static_cast<int>(i);
    return -1;
}

bool UsingMetaServers(const std::vector<std::string>& lines) {
    const int h = FindMetaHeader(lines);
    // Only the single line after the header is checked; a header on the last line means no meta
    // servers.
    return h >= 0 && static_cast<size_t>(h) + 1 < lines.size() && StartsWithNoCase(lines[static_cast<size_t>(h) + 1], "server=");
}

void SetMetaServerLines(std::vector<std::string>& lines, int header, bool meta, const std::string& first,
                        const std::string& second) {
    if (header < 0 || static_cast<size_t>(header) >= lines.size()) return;
    const auto at = lines.begin() + header + 1;
    auto end = at;
    while (end != lines.end() && ContainsNoCase(*end, "server=")) ++end;
    const auto pos = lines.erase(at, end);
    // erase returns the position after the header, so first lands right under it and second after
    // first.
    if (meta) lines.insert(pos, {first, second});
}

std::string MetaServerLine(const std::string& server) { return "Server=TCP:" + server + ":6001"; }

std::vector<std::string> KnownServerEntries(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (ContainsNoCase(line, "udp:")) out.push_back("\xFE" "Known server = " + LowerAscii(line));
    return out;
}

bool SplitServerLine(const std::string& line, std::string& address, std::string& name) {
    static const std::string sep = "|__|";
    const size_t last = line.rfind(sep);
    if (last == std::string::npos) return false;
    address = line.substr(last + sep.size());
    size_t nameStart = 0;
    if (last > 0) {
        // With the separator at position 0 there is nothing before it to search, and last - 1
        // would wrap.
        const size_t before = line.rfind(sep, last - 1);
        if (before != std::string::npos) nameStart = before + sep.size();
    }
    size_t nameEnd = last;
    if (nameEnd > nameStart && line[nameEnd - 1] == ' ') --nameEnd;
    name = line.substr(nameStart, nameEnd - nameStart);
    return true;
}

bool IsUdpAddressPart(const std::string& address) {
    if (address.rfind(" UDP:", 0) != 0) return false;
    const std::string rest = address.substr(5);
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return false;
    return IsDottedIPv4(rest.substr(0, colon)) && ParsePortText(rest.substr(colon + 1)) > 0;
}

bool SplitUdpAddressPart(const std::string& address, std::string& host) {
    if (address.rfind(" UDP:", 0) != 0) return false;
    const std::string rest = address.substr(5);
    const size_t colon = rest.rfind(':');
    // colon == 0 rejects an empty host; bytes up to 0x20, colons and 0x7F are rejected below.
    if (colon == std::string::npos || colon == 0 || ParsePortText(rest.substr(colon + 1)) == 0) return false;
    const std::string h = rest.substr(0, colon);
    for (unsigned char c : h)
        if (c <= 0x20 || c == ':' || c == 0x7F) return false;
    host = h;
    return true;
}

}  // namespace vk
