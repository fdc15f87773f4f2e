#include <windows.h>

#include "platform/folder_listing.h"
#include "platform/paths.h"

namespace vk {

std::string GameFolderPath() {
    std::string exe(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return "./";
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);  // cut off: try a larger buffer
    }
    // Windows takes '/' as well as '\\', and the client joins the paths it makes with '/': the
    // game folder is given with '/' too, so that every path reads one way.
    for (char& c : exe)
        if (c == '\\') c = '/';
    const auto sep = exe.rfind('/');
    return sep == std::string::npos ? std::string("./") : exe.substr(0, sep + 1);
}

bool EntryExists(const std::string& osPath, bool /*followLinks*/) {
    return GetFileAttributesA(osPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

EntryKind KindOfEntry(const std::string& osPath) {
    const DWORD a = GetFileAttributesA(osPath.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return EntryKind::None;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

bool SetCurrentFolder(const std::string& osPath) { return SetCurrentDirectoryA(osPath.c_str()) != 0; }

std::string StoredName(const std::string& folder, std::string_view component) {
    // A search pattern would find other names; such a name is looked for in the listing.
    if (component.empty() || component.find_first_of("*?<>\"") != std::string_view::npos) return {};
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + std::string(component)).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return {};
    FindClose(h);
    return fd.cFileName;
}

std::vector<DirEntry> ListFolder(const std::string& folder, bool details) {
    std::vector<DirEntry> out;
    // Every name is asked for: which ones match is decided by our own rule, not the system's.
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        DirEntry de;
        de.name = name;
        if (details) {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                de.attributes |= kAttrDirectory;
            } else {
                de.attributes |= kAttrArchive;
                de.size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
            }
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY) de.attributes |= kAttrReadOnly;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) de.attributes |= kAttrHidden;
        }
        out.push_back(std::move(de));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

}  // namespace vk
