#include "client/app/file_version.h"

#include "platform/file_read.h"
#include "platform/file_version.h"
#include "platform/paths.h"

namespace vk {

// The client's own version record, as a Windows version resource holds it: UTF-16 text, so
// that with the zero bytes dropped it reads "FileVersion" and the number. It has a section of
// its own, the program's version resource, so that no other text of the program that happens
// to contain the word is taken for it.
#define VK_W(c) c, '\0'
[[gnu::used, gnu::section(".vkversion")]] extern const char kVersionRecord[] = {
    VK_W('F'), VK_W('i'), VK_W('l'), VK_W('e'), VK_W('V'), VK_W('e'), VK_W('r'), VK_W('s'), VK_W('i'), VK_W('o'),
    VK_W('n'), '\0', '\0',
#ifdef VK_FILE_VERSION_UTF16
    VK_FILE_VERSION_UTF16,
#endif
    '\0', '\0'};
#undef VK_W

std::string FileVersionText(const std::string& osPath) {
    if (!EntryExists(osPath, true)) return "Not found?";
    std::string version;
    if (SystemFileVersion(osPath, version)) return version;
    InputFile in;
    if (!in.open(osPath)) return "No info.";
    std::string bytes;
    char piece[64 * 1024];
    for (long n; (n = in.read(piece, sizeof piece)) > 0;) bytes.append(piece, static_cast<size_t>(n));
    return FileVersionOfBytes(std::move(bytes));
}

std::string FileVersionOfBytes(std::string file) {
    // A program of this project carries its record in a section of its own; any other file
    // (the game's executable) is searched whole.
    std::string resource = OwnVersionSection(file);
    if (resource.empty()) resource.swap(file);

    std::string text;
    text.reserve(resource.size());
    for (char c : resource)
        if (c != '\0') text += c;
    // The key is put together here so that this code's own text holds no "FileVersion".
    std::string key = "File";
    key += "Version";
    const size_t at = text.find(key);
    if (at == std::string::npos) return "No info.";
    std::string value;
    for (size_t i = at + key.size(); i < text.size() && value.size() < 19; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == ',' || c == ' ')) break;
        value += c;
    }
    return value;
}

}  // namespace vk
