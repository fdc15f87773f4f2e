/*
 * POSIX versions of the path helpers. The executable's folder comes from /proc/self/exe, and
 * existence and kind come from stat or lstat. Folder listings use readdir, and detailed entries
 * get attributes mapped from the stat mode.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_listing.h"
#include "platform/paths.h"

namespace vk {

std::string GameFolderPath() {
    char buf[4096];
    // readlink does not terminate the buffer, so the returned length builds the string; a failure
    // or empty result falls back to "./".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

bool EntryExists(const std::string& osPath, bool followLinks) {
    struct stat st;
    return (followLinks ? stat(osPath.c_str(), &st) : lstat(osPath.c_str(), &st)) == 0;
}

EntryKind KindOfEntry(const std::string& osPath) {
    struct stat st;
    if (stat(osPath.c_str(), &st) != 0) return EntryKind::None;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

bool SetCurrentFolder(const std::string& osPath) { return chdir(osPath.c_str()) == 0; }

std::string StoredName(const std::string& folder, std::string_view component) {
    // Only the exact spelling counts here, so the component is returned as written when it exists;
    // a dangling link counts, since EntryExists defaults to lstat.
    return EntryExists(folder + std::string(component)) ? std::string(component) : std::string();
}

std::vector<DirEntry> ListFolder(const std::string& folder, bool details) {
    std::vector<DirEntry> out;
    DIR* d = opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        DirEntry de;
        de.name = std::string(n);
        if (details) {
            struct stat st;
            if (stat((folder + de.name).c_str(), &st) != 0) continue;  // dangling link or gone meanwhile
            if (S_ISDIR(st.st_mode)) {
                de.attributes |= kAttrDirectory;
            } else {
                de.attributes |= kAttrArchive;
                de.size = static_cast<uint64_t>(st.st_size);
            }
            // Read-only only when no write bit is set for owner, group or others; a file writable
            // only by another user still counts as writable.
            if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) de.attributes |= kAttrReadOnly;
            if (n.front() == '.') de.attributes |= kAttrHidden;
        }
        out.push_back(std::move(de));
    }
    closedir(d);
    return out;
}

}  // namespace vk
