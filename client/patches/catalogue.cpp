/*
 * Maps a game folder to its four patch areas and its data folder, sorts patch folders from other
 * entries and checks names and the running game. AreaPath and DataPath resolve through ResolvePath
 * and always return a path ending in '/', so callers append names directly. PatchFolders keeps the
 * entries that pass IsPatchFolder, and BuildCatalogue keeps only those whose FM/DM classification
 * matches the flag. IsSafeListName checks a name from a file list or marker before it is joined to
 * a folder.
 */
#include "client/patches/catalogue.h"

#include "common/text.h"
#include "platform/paths.h"

namespace vk {

const PatchArea kPatchAreas[kAreaCount] = {
    {"data\\multi", "multi", "for MMP only"},
    {"data\\simpatch", "simpatch", "for SP and MMP"},
    {"data\\shellpat", "shellpat", "for SP only, but data\\simpatch overrules"},
    {"data\\3dpatch", "3dpatch", "for 3dFX Glide or openGLide only, not for DirectDraw users"},
};

std::string AreaPath(const std::string& gameFolder, int index) {
    // An out-of-range index falls back to area 0 (data\multi) instead of reading past kPatchAreas.
    if (index < 0 || index >= kAreaCount) index = 0;
    std::string p = ResolvePath(gameFolder, kPatchAreas[index].item);
    // An empty resolution becomes "/", so the result is never empty.
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

std::string DataPath(const std::string& gameFolder) {
    std::string p = ResolvePath(gameFolder, "data");
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

bool IsFmDmPatch(const std::string& folderOs) {
    std::string base = folderOs;
    if (base.empty() || base.back() != '/') base += '/';
    // One match for any of the four patterns makes the folder FM/DM; the other patterns are then
    // not searched.
    for (const char* pattern : {"fmparam?.dat", "acspec*.dat", "??damage.dat", "wingj*.dat"})
        if (!FindFiles(base, pattern).empty()) return true;
    return false;
}

bool IsPatchFolder(const std::string& areaOs, const std::string& name, uint32_t attributes) {
    if (name.empty() || name[0] == '.') return false;
    // This compares for equality, not a bit test: a directory that carries any further attribute
    // bit is not a patch folder.
    if (attributes != kAttrDirectory) return false;
    return !PathExists(areaOs + name + "/", "notapatch.txt");
}

SortedList PatchFolders(const std::string& areaOs) {
    SortedList out;
    for (const auto& e : FindFiles(areaOs, "*"))
        if (IsPatchFolder(areaOs, e.name, e.attributes)) out.add(e.name);
    return out;
}

SortedList BuildCatalogue(const std::string& areaOs, bool fmdm) {
    SortedList out;
    for (const auto& name : PatchFolders(areaOs))
        if (IsFmDmPatch(areaOs + name) == fmdm) out.add(name);
    return out;
}

void GatherNames(const std::string& folderOs, const std::string& pattern, std::vector<std::string>& out) {
    std::string base = folderOs;
    if (base.empty() || base.back() != '/') base += '/';
    for (const auto& e : FindFiles(base, pattern)) {
        if (e.name.empty() || e.name[0] == '.') continue;
        if (e.attributes < kAttrArchive) continue;
        out.push_back(LowerAscii(e.name));
    }
}

bool VolkarRunning(const std::string& gameFolder, Processes& processes) {
    // Windows refuses to rename an archive the game holds open; on Linux the holder is looked
    // up directly, so the probe never renames the game's main archive (a crash between the
    // rename and the rename back would leave the game without it).
    const std::string data = DataPath(gameFolder);
    for (const char* name : {"vk.vol", "vkshell.vol"}) {
        // A missing archive returns true, which gives the same result as a running game.
        if (!PathExists(data, name)) return true;
        // Both archives are checked in turn; either one held by another process means running.
        if (processes.heldByOther(ResolvePath(data, name))) return true;
    }
    return false;
}

bool HasVolOrTed(const std::string& folderOs) {
    std::string base = folderOs;
    if (base.empty() || base.back() != '/') base += '/';
    return !FindFiles(base, "*.vol").empty() || !FindFiles(base, "*.ted").empty();
}

bool IsSafeListName(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    // A second character ':' marks a drive letter, as in "C:x", even without a separator after it.
    if (name.size() >= 2 && name[1] == ':') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    size_t start = 0;
    // The loop runs to <= size, so the empty part after a trailing separator is checked too; empty
    // parts, as in "a//b", pass.
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        std::string_view part(name.data() + start, end - start);
        // Windows drops trailing dots and blanks, so "..." or ".. " still climbs a level.
        size_t keep = part.find_last_not_of(". ");
        // A part made only of dots and blanks with at least one dot is rejected, except a lone
        // ".". Traced: ".." gives keep npos and holds a dot, so it is rejected; ". ." is rejected
        // the same way; "." passes; "a." gives keep 0 and passes.
        if (!part.empty() && keep == std::string_view::npos && part.find('.') != std::string_view::npos &&
            part != ".")
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace vk
