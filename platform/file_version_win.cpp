/*
 * Reads the FileVersion string from a program file's version resource. It sizes and loads the
 * whole resource, takes the first language and code page from the Translation table, and queries
 * that language's string table. OwnVersionSection returns an empty result, as the resource holds
 * the record here.
 */
#include "platform/file_version.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace vk {

bool SystemFileVersion(const std::string& osPath, std::string& version) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(osPath.c_str(), &ignored);
    if (size == 0) return false;
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(osPath.c_str(), 0, size, info.data())) return false;
    // The string table of the first language the resource lists.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation))
        return false;
    char key[64];
    // Language and code page are written as eight hex digits: language 0x0409 with code page
    // 0x04b0 gives \StringFileInfo\040904b0\FileVersion.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion", translations[0].language,
                  translations[0].codePage);
    char* text = nullptr;
    if (!VerQueryValueA(info.data(), key, reinterpret_cast<void**>(&text), &length) || !text) return false;
    // Digits, '.', ',' and blanks, at most 19: what a byte search of the file would give.
    version.clear();
    for (const char* c = text; *c && version.size() < 19; ++c) {
        if (!((*c >= '0' && *c <= '9') || *c == '.' || *c == ',' || *c == ' ')) break;
        version += *c;
    }
    return true;
}

std::string OwnVersionSection(const std::string&) { return {}; }

}  // namespace vk
