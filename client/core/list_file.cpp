/*
 * Reads text files line by line, dropping the '\r' of CRLF endings, and writes a list back with a
 * CRLF after every line, so a saved list loads back into the same lines.
 */
#include "client/core/list_file.h"

#include <cstdio>
#include <fstream>

#include "platform/file_write.h"

namespace vk {

std::vector<std::string> ReadLines(const std::string& osPath) {
    std::vector<std::string> lines;
    std::ifstream in(osPath, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // A file that cannot be opened gives an empty vector, since the first getline fails at
        // once.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool LoadListFile(const std::string& osPath, SortedList& list) {
    std::ifstream in(osPath, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        list.add(line);
    }
    // Reaching end of file sets only eofbit and failbit, so false here means a real read error;
    // lines read before it stay added.
    return !in.bad();
}

bool SaveListFile(const std::string& osPath, const SortedList& list) {
    std::string text;
    for (const auto& line : list) text += line + "\r\n";
    return WriteFileWhole(osPath, text);
}

}  // namespace vk
