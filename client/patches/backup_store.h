#pragma once
// The backup store: keeps every game file a patch overwrites or a Turn OFF deletes, so that
// turning patches off in any order, or "Restore the game", puts the game back byte for byte.
//
// The store lives in data/.vkbackup/ (a dot name, so no patch list, catalogue or marker search
// ever sees it) and covers every file a switch writes: the patch areas' files and the archives
// of the data folder, which patches of all four areas share.
//
// For each managed file (a target, named relative to the data folder) the manifest keeps a
// stack: first the file as it was before any patch (its copy, or "absent"), then one layer per
// active patch that provides it, in activation order. The file itself holds the top layer's
// content; every layer below keeps its content as a blob. So:
//   provide  (Turn ON):  link the current content as the blob of the current top, push the
//                        patch, copy the patch's file over the target.
//   withdraw (Turn OFF): top -> the blob below is renamed back over the file (or the file is
//                        deleted when "absent") and the layer popped; lower layer -> dropped
//                        with its blob.
// A file that a Turn OFF deletes on the player's word gets a layer of the owner kRemovedOwner,
// whose content is "absent"; only "Restore the game" withdraws it.
// The manifest also lists the owners (a patch as "area/marker", lower case, the name it was
// turned on under) in activation order, so a patch whose folder is gone or reclassified is
// still turned off by that name, and "Restore the game" goes newest first.
//
// Every step is write-ahead: the new file is written to a temporary name, synced and renamed
// into place; the manifest is replaced the same way, before the file it describes changes on a
// push and after it on a pop, so a withdraw can always be run again (a blob already renamed
// back is simply missing). A journal names the switch in progress; recovery withdraws that
// patch everywhere (undoing an interrupted Turn ON, completing a Turn OFF), deletes blobs no
// manifest names and every temporary file of a switch. A restore that fails keeps the journal,
// so it is tried again at the next start.
// Names in the manifest and journal are escaped (%XX for '%', control bytes and DEL), so any
// byte a file name can hold survives the tab- and line-separated records.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// Called at each durable step with its name; tests stop the process there.
extern std::function<void(const char* step)> g_patchFailpoint;
// Asked before each write ("write"), rename ("rename"), link ("link") and restoring delete
// ("remove") of a switch; true makes that operation fail as an input/output error. Tests
// inject failures with it.
extern std::function<bool(const char* op)> g_patchFault;
// Whether writes are synced to the disk (fsync of files and folders). Only a power failure
// needs it; tests that stop processes may turn it off to run quicker.
extern bool g_patchSyncToDisk;

// The owner of files deleted on the player's word at Turn OFF.
inline constexpr const char* kRemovedOwner = "#removed";

struct SwitchJournal {
    bool on = true;
    bool all = false;         // "Restore the game": every owner
    std::string owner;        // "area/marker" of the patch being switched, lower case
    std::string markerPath;   // OS path of its marker
    std::string listPath;     // a patchfilelist.txt an older version wrote for the switch ("" none)
};

// A file the store could not put back, and why.
struct StoreFailure {
    std::string rel;
    std::string reason;
};

class BackupStore {
public:
    // dataOs: the data folder's OS path ending in '/'.
    explicit BackupStore(std::string dataOs);

    struct Entry {
        std::string owner;  // "*" = the file before any patch
        std::string state;  // "-" absent, "@" the live file (top only), else a blob name
    };
    struct Target {
        std::string rel;    // relative to the data folder, '/' separated, as first written
        std::vector<Entry> stack;
    };
    enum class Withdrawn { NoLayer, Done, Failed };

    // Re-reads the manifest (a missing one is an empty store). False when it cannot be read.
    bool load();
    // Reads the store from the manifest's bytes, as load() does from its file.
    bool loadManifest(std::string_view bytes);
    // Turn ON of one file: sourceOs is copied over the target, the former content kept.
    // False (target unchanged, lastError set) when the copy could not be made.
    bool provide(const std::string& rel, const std::string& owner, const std::string& sourceOs);
    // Turn OFF of one file. Failed: the file still holds the owner's content (lastError says why).
    Withdrawn withdraw(const std::string& rel, const std::string& owner);
    // Withdraws every layer of owner; the files that could not be put back go into failures.
    // When all went, the owner is forgotten.
    bool withdrawAll(const std::string& owner, std::vector<StoreFailure>* failures = nullptr);
    // Deletes a file the store does not manage after keeping it, under kRemovedOwner.
    bool removeKept(const std::string& rel);
    // "Restore the game": every owner withdrawn, newest first, with its marker.
    bool restoreAll(std::vector<StoreFailure>* failures = nullptr);
    // A patch is on under this name from now on (the newest owner).
    bool noteOwner(const std::string& owner);
    bool knows(const std::string& owner) const;
    const std::vector<std::string>& owners() const { return owners_; }
    bool managed(const std::string& rel) const;
    bool hasLayer(const std::string& rel, const std::string& owner) const;
    const std::vector<Target>& targets() const { return targets_; }
    bool empty() const { return targets_.empty() && owners_.empty(); }

    // The journal of the switch in progress.
    bool begin(const SwitchJournal& j);
    // Ends the journal; with keep, it stays for the next start to finish (a failed restore).
    void end(bool keep = false);
    std::optional<SwitchJournal> pending() const;
    // Finishes an interrupted or failed switch: its patch withdrawn everywhere, its marker
    // removed, stray blobs and temporary files deleted.
    struct Recovery {
        std::optional<SwitchJournal> journal;  // the switch that was finished, if any
        bool readable = true;                  // false: the manifest could not be read
        std::vector<StoreFailure> failures;    // files still not put back (the journal stays)
        int swept = 0;                         // temporary files deleted
    };
    Recovery recover();

    std::string targetPath(const std::string& rel) const;
    // The marker of an owner ("area/name.ext" -> data/area/name.ext); "" for kRemovedOwner.
    std::string markerPath(const std::string& owner) const;
    const std::string& folder() const { return store_; }

    // Reason of the last failure of provide, withdraw or removeKept.
    std::string lastError;
    // Bytes copied so far, reported while provide copies (progress of a switch).
    std::function<void(uint64_t bytes)> onBytes;
    // With deferSync, provide leaves the patch's copies unsynced until flush(), which a Turn
    // ON calls before its marker is written and its journal ends: the disk then writes them
    // in one go, as cp and sync would. Until then the journal undoes the switch, so a copy
    // lost to a power failure costs nothing of the game.
    bool deferSync = false;
    void flush();
    // The contents that withdrawals moved aside, to be deleted with EmptyTrash after the switch
    // (freeing a big file takes a while). What a crash leaves there goes at the next recovery.
    std::vector<std::string> takeTrash();

private:
    struct Batch {
        std::vector<std::string> blobs;    // to delete once the manifest no longer names them
        std::vector<std::string> folders;  // to sync before the manifest is saved
    };
    Withdrawn takeOff(const std::string& rel, const std::string& owner, Batch& batch);
    bool commit(Batch& batch);
    Target* find(const std::string& rel);
    const Target* find(const std::string& rel) const;
    bool save();
    std::string newBlob();
    int collectGarbage();
    void forget(const std::string& owner);
    bool keepCurrent(const std::string& rel, std::string& kept);
    bool pushLayer(const std::string& rel, const std::string& owner);

    std::string data_;
    std::string store_;
    unsigned next_ = 1;
    std::vector<Target> targets_;
    std::vector<std::string> owners_;  // activation order, oldest first
    std::vector<std::string> unsynced_;
    std::vector<std::string> trash_;
};

// Copies src to dst through a synced temporary file renamed into place. False on failure (dst
// unchanged, error says why).
// syncNow false leaves the syncing to the caller (see BackupStore::flush).
bool CopyFileDurably(const std::string& srcOs, const std::string& dstOs, std::string* error = nullptr,
                     const std::function<void(uint64_t)>& onBytes = {}, bool syncNow = true);
// Writes bytes as the whole file through a synced temporary file of a switch (swept by recovery).
bool WriteFileDurably(const std::string& os, std::string_view bytes, std::string* error = nullptr);
// Removes a file and syncs its folder; true when it is gone.
bool RemoveFileDurably(const std::string& os);
bool SameContent(const std::string& aOs, const std::string& bOs);
// The size of a regular file; false for a folder, anything else, or nothing.
bool RegularFileSize(const std::string& os, uint64_t& size);
// Deletes what takeTrash gave, and the store folder when that leaves it empty.
void EmptyTrash(const std::vector<std::string>& paths);
// The switch a journal's bytes name (the reading of pending()).
SwitchJournal ParseSwitchJournal(std::string_view bytes);
// The escaping of names in the store's records, and its inverse.
std::string EscapeStoreName(std::string_view name);
std::string UnescapeStoreName(std::string_view text);

}  // namespace vk
