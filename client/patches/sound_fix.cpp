/*
 * Turns the game's sound setting back on in its two preference files and, while the fix is
 * checked, keeps each file open with its write bits cleared so the game cannot change it. Each
 * held_ entry pairs one preference file with its open handle and saved mode. SaveModes writes the
 * saved modes of the open entries to a record in the game folder before any bit is cleared.
 * RestoreCrashedModes, run from FormCreate, returns bits that an earlier run left cleared.
 * soundonClick releases a file, makes it writable and writes the byte, then locks it again only
 * when Lockfiles is checked.
 */
#include "client/patches/sound_fix.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "client/core/app_box.h"
#include "client/patches/backup_store.h"
#include "client/patches/switcher.h"
#include "platform/file_ops.h"
#include "platform/file_write.h"
#include "platform/paths.h"

namespace vk {

namespace {
// Index i means the same file in kPrefFiles, kPrefErrors and held_: 0 is the SP file and 1 the MMP
// file.
constexpr const char* kPrefFiles[2] = {"data\\vkprefs.dat", "data\\multi\\mpprefs.dat"};
constexpr const char* kPrefErrors[2] = {"Error turning sound on, was VK SP allready running?",
                                        "Error turning sound on, was VK MMP allready running?"};
constexpr uint32_t kWriteBits = kAnyWriteBit;
}  // namespace

SoundFix::SoundFix(Txpform& form, MenuItem& menuItem, Dialogs& dialogs, Shell& shell, std::string gameFolder)
    : f_(form), item_(menuItem), dialogs_(dialogs), shell_(shell), game_(std::move(gameFolder)) {
    item_.caption = "XP sound fix";
    item_.hint = "XP only. Uncheck if you want to change preferences, then check it again to restore sound....";
}

SoundFix::~SoundFix() { Unlock(); }

// Closes the handle first, then ORs the saved write bits into the file's current mode. An entry
// that is not open is left alone, so a second call, or a call on a never-locked entry, does
// nothing.
void SoundFix::Release(Held& h) {
    if (!h.file.isOpen()) return;
    h.file.close();
    uint32_t mode = 0;
    // Only the write bits we took are given back; anything else the player changed stays.
    if (FilePermissions(h.path, mode)) SetFilePermissions(h.path, mode | (h.mode & kWriteBits));
    // The record is rewritten from the entries that are still open.
    SaveModes();
}

// Each open entry becomes one CR LF line: its saved mode in octal, a tab, then its escaped path. A
// mode of 0644, for example, gives "644", a tab and the path. With nothing held the record is
// removed, so the record exists only while bits may still be owed.
void SoundFix::SaveModes() {
    std::string text;
    for (const auto& h : held_)
        if (h.file.isOpen()) {
            char mode[16];
            std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(h.mode));
            text += std::string(mode) + "\t" + EscapeStoreName(h.path) + "\r\n";
        }
    const std::string record = ResolvePath(game_, kSoundLockRecord);
    if (text.empty()) RemoveFile(record);
    else WriteFileWhole(record, text, g_patchSyncToDisk ? Sync::ToDisk : Sync::No);
}

// Reads back what SaveModes wrote: the octal mode before the tab and the unescaped path after it.
// Lines without a tab are skipped. The record is removed at the end, whether or not any file could
// be given its bits.
void SoundFix::RestoreCrashedModes() {
    const std::string record = ResolvePath(game_, kSoundLockRecord);
    std::ifstream in(record, std::ios::binary);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const uint32_t mode = static_cast<uint32_t>(std::strtoul(line.substr(0, tab).c_str(), nullptr, 8));
        const std::string path = UnescapeStoreName(line.substr(tab + 1));
        // Only the preference files of this game: the record is ours, but it is a file on disk.
        bool ours = false;
        for (const char* pref : kPrefFiles) ours = ours || path == ResolvePath(game_, pref);
        uint32_t now = 0;
        if (ours && FilePermissions(path, now)) SetFilePermissions(path, now | (mode & kWriteBits));
    }
    in.close();
    RemoveFile(record);
}

// An earlier hold in h is released first, so its bits come back before h is reused. If the file
// cannot be opened or its mode cannot be read, h stays empty and the file keeps its bits.
void SoundFix::Lock(Held& h, const std::string& path) {
    Release(h);
    InputFile file;
    uint32_t mode = 0;
    if (!file.open(path) || !FilePermissions(path, mode)) return;  // failures are ignored
    h.file = std::move(file);
    h.mode = mode;
    h.path = path;
    SaveModes();  // before the bits go, so a crash cannot lose them
    SetFilePermissions(path, h.mode & ~kWriteBits);
}

void SoundFix::Unlock() {
    for (auto& h : held_) Release(h);
}

// Order matters: bits an earlier run left cleared are returned before the marker decides whether
// the files are locked again.
void SoundFix::FormCreate() {
    RestoreCrashedModes();
    // The marker file is the saved on/off state of the fix. showxpClick creates it and removes it.
    item_.checked = PathExists(game_, kSoundMarker);
    f_.Lockfiles.checked = item_.checked;
    soundonClick();
}

void SoundFix::soundonClick() {
    for (int i = 0; i < 2; ++i) {
        if (!PathExists(game_, kPrefFiles[i])) continue;
        const std::string path = ResolvePath(game_, kPrefFiles[i]);
        // The hold must end, and the write bits must come back, before the file can be opened for
        // writing.
        Release(held_[i]);
        // The archive attribute alone: a read-only file becomes writable.
        uint32_t mode = 0;
        // 0200 is the owner write bit.
        if (FilePermissions(path, mode)) SetFilePermissions(path, mode | 0200);
        bool ok = false;
        OutputFile file;
        if (file.openExisting(path)) {
            // A file too short to hold the setting is not a preference file of the game: it is
            // left as it is rather than grown with zeros.
            const char zero = 0;
            ok = file.size() > kSoundByteOffset && file.writeAt(kSoundByteOffset, &zero, 1);
        }
        // Each file that fails gets its own box, so one bad file does not stop the other from
        // being written.
        if (!ok) ShowBox(dialogs_, BoxKind::Information, kPrefErrors[i]);
    }
    // With Lockfiles checked, each file that exists is held again. Unchecked, both entries are
    // released.
    for (int i = 0; i < 2; ++i) {
        if (f_.Lockfiles.checked) {
            if (PathExists(game_, kPrefFiles[i])) Lock(held_[i], ResolvePath(game_, kPrefFiles[i]));
        } else {
            Release(held_[i]);
        }
    }
}

void SoundFix::showxpClick() {
    // The menu item and the form's Lockfiles box are kept equal. soundonClick below then reads
    // Lockfiles.
    item_.checked = !item_.checked;
    f_.Lockfiles.checked = item_.checked;
    const std::string marker = ResolvePath(game_, kSoundMarker);
    if (item_.checked) {
        std::ofstream(marker, std::ios::binary) << "XP sound patch = on\r\n";
        ShowBox(dialogs_, BoxKind::Information, "VK pref files locked");
    } else {
        RemoveFile(marker);
        ShowBox(dialogs_, BoxKind::Information,
                "VK pref files unlocked, \r\nchange your preferences and then turn XP sound on again");
    }
    soundonClick();
}

void SoundFix::startspClick() {
    // Starting the game first rewrites the sound byte and re-locks the files.
    soundonClick();
    StartGame(shell_, dialogs_, game_, "volkar.exe");
}

void SoundFix::startMPClick() {
    soundonClick();
    StartGame(shell_, dialogs_, game_, "volkarmmp.exe");
}

WindowDef SoundFix::XpWindow() {
    WindowDef w("xpform", f_.Caption, f_.visible, {0, 0, 260, 150});
    w.add("Label1", f_.Label1, {8, 8, 244, 18});
    w.add("soundon", f_.soundon, {8, 34, 110, 27});
    w.add("Lockfiles", f_.Lockfiles, {130, 38, 120, 21});
    w.add("startsp", f_.startsp, {8, 72, 110, 27});
    w.add("startMP", f_.startMP, {130, 72, 110, 27});
    w.on("", Event::Create, [this] { FormCreate(); });
    w.on("soundon", Event::Click, [this] { soundonClick(); });
    w.on("startsp", Event::Click, [this] { startspClick(); });
    w.on("startMP", Event::Click, [this] { startMPClick(); });
    return w;
}

}  // namespace vk
