#include "client/patches/backup_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/text.h"
#include "platform/file_ops.h"
#include "platform/file_read.h"
#include "platform/paths.h"

namespace vk {

std::function<void(const char* step)> g_patchFailpoint;
std::function<bool(const char* op)> g_patchFault;
bool g_patchSyncToDisk = true;

namespace {

constexpr const char* kJournalHeader = "vkjournal 2";

void Step(const char* name) {
    if (g_patchFailpoint) g_patchFailpoint(name);
}

bool Injected(const char* op) {
    if (g_patchFault && g_patchFault(op)) {
        errno = EIO;
        return true;
    }
    return false;
}

std::string FolderOf(const std::string& os) {
    const size_t slash = os.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : os.substr(0, slash + 1);
}

// The temporary file of a switch in a folder: a dot name, so no catalogue, list or marker
// search picks it up, and one pattern, so recovery finds it at any depth.
std::string TempIn(const std::string& folder) { return folder + ".vkswitch-" + std::to_string(ProcessId()) + ".tmp"; }
constexpr const char* kTempPattern = ".vkswitch-*.tmp";

void SyncStoreFolder(const std::string& folder) {
    if (g_patchSyncToDisk) SyncFolder(folder);
}

bool SyncStoreFile(OutputFile& file) { return !g_patchSyncToDisk || file.sync(); }

// Writes all of the bytes; an injected fault fails it as the disk would, with errno set.
bool WriteAll(OutputFile& file, const char* p, size_t n, std::string& error) {
    if (n > 0 && Injected("write")) {
        error = std::strerror(errno);
        return false;
    }
    if (file.write(p, n)) return true;
    error = LastErrorText();
    return false;
}

bool Rename(const std::string& from, const std::string& to, std::string* error, bool* crossDevice = nullptr) {
    if (Injected("rename")) {
        if (error) *error = std::strerror(EIO);
        return false;
    }
    std::string e;
    const MoveResult r = MoveFileReplacing(from, to, e);
    if (crossDevice) *crossDevice = r == MoveResult::CrossDevice;
    if (r != MoveResult::Ok && error) *error = e;
    return r == MoveResult::Ok;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

// The next '\n'-ended line of text (the last may lack its '\n'), taken off its front; false
// when nothing is left.
bool NextLine(std::string_view& text, std::string& line) {
    if (text.empty()) {
        line.clear();
        return false;
    }
    const size_t nl = text.find('\n');
    line.assign(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    return true;
}

// The whole of a record file; false when it cannot be opened.
bool ReadStoreFile(const std::string& os, std::string& bytes) {
    std::ifstream in(os, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return true;
}

bool IsRegularFile(const std::string& os) { return KindOfEntry(os) == EntryKind::File; }

// Any entry, a dangling link too.
bool Exists(const std::string& os) { return EntryExists(os); }

}  // namespace

std::string EscapeStoreName(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        if (c == '%' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string UnescapeStoreName(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool WriteFileDurably(const std::string& path, std::string_view text, std::string* error) {
    const std::string tmp = TempIn(FolderOf(path));
    OutputFile file;
    if (!file.create(tmp)) {
        if (error) *error = LastErrorText();
        return false;
    }
    std::string e;
    bool ok = WriteAll(file, text.data(), text.size(), e);
    if (ok && !SyncStoreFile(file)) {
        e = LastErrorText();
        ok = false;
    }
    file.close();
    if (!ok && error) *error = e;
    if (!ok || !Rename(tmp, path, error)) {
        RemoveFile(tmp);
        return false;
    }
    SyncStoreFolder(FolderOf(path));
    return true;
}

bool CopyFileDurably(const std::string& srcOs, const std::string& dstOs, std::string* error,
                     const std::function<void(uint64_t)>& onBytes, bool syncNow) {
    const std::string folder = FolderOf(dstOs);
    const std::string tmp = TempIn(folder);
    bool stepped = false;
    std::string e;
    const bool ok = !Injected("write") &&
                    CopyFileContents(srcOs, tmp, syncNow && g_patchSyncToDisk,
                                     [&](uint64_t done) {
                                         if (onBytes) onBytes(done);
                                         if (!stepped) {
                                             Step("copy-partial");  // the temporary file is half written here
                                             stepped = true;
                                         }
                                         return !Injected("write");
                                     },
                                     e);
    if (!ok) {
        if (error) *error = e.empty() ? std::strerror(EIO) : e;
        RemoveFile(tmp);
        return false;
    }
    Step("copy-before-rename");
    if (!Rename(tmp, dstOs, error)) {
        RemoveFile(tmp);
        return false;
    }
    if (syncNow) SyncStoreFolder(folder);
    return true;
}

bool RemoveFileDurably(const std::string& os) {
    if (!RemoveFile(os)) return false;
    SyncStoreFolder(FolderOf(os));
    return true;
}

bool SameContent(const std::string& aOs, const std::string& bOs) {
    InputFile fa, fb;
    if (!fa.open(aOs) || !fb.open(bOs) || fa.size() < 0 || fa.size() != fb.size()) return false;
    fa.close();
    fb.close();
    std::ifstream a(aOs, std::ios::binary), b(bOs, std::ios::binary);
    if (!a || !b) return false;
    std::vector<char> x(1 << 16), y(1 << 16);
    while (a && b) {
        a.read(x.data(), static_cast<std::streamsize>(x.size()));
        b.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (a.gcount() != b.gcount()) return false;
        if (std::string_view(x.data(), static_cast<size_t>(a.gcount())) !=
            std::string_view(y.data(), static_cast<size_t>(b.gcount())))
            return false;
    }
    return true;
}

bool RegularFileSize(const std::string& os, uint64_t& size) {
    if (!IsRegularFile(os)) return false;
    InputFile f;
    const int64_t n = f.open(os) ? f.size() : -1;
    if (n < 0) return false;
    size = static_cast<uint64_t>(n);
    return true;
}

BackupStore::BackupStore(std::string dataOs) : data_(std::move(dataOs)) {
    if (data_.empty() || data_.back() != '/') data_ += '/';
    store_ = data_ + ".vkbackup/";
}

std::string BackupStore::targetPath(const std::string& rel) const { return ResolvePath(data_, rel); }

std::string BackupStore::markerPath(const std::string& owner) const {
    if (owner.empty() || owner == kRemovedOwner || owner == "*") return {};
    return ResolvePath(data_, owner);
}

BackupStore::Target* BackupStore::find(const std::string& rel) {
    for (auto& t : targets_)
        if (EqualsNoCase(t.rel, rel)) return &t;
    return nullptr;
}

const BackupStore::Target* BackupStore::find(const std::string& rel) const {
    for (const auto& t : targets_)
        if (EqualsNoCase(t.rel, rel)) return &t;
    return nullptr;
}

bool BackupStore::managed(const std::string& rel) const { return find(rel) != nullptr; }

bool BackupStore::hasLayer(const std::string& rel, const std::string& owner) const {
    const Target* t = find(rel);
    if (!t) return false;
    for (size_t i = 1; i < t->stack.size(); ++i)
        if (t->stack[i].owner == owner) return true;
    return false;
}

bool BackupStore::knows(const std::string& owner) const {
    return std::find(owners_.begin(), owners_.end(), owner) != owners_.end();
}

bool BackupStore::load() {
    targets_.clear();
    owners_.clear();
    next_ = 1;
    if (!IsRegularFile(store_ + "manifest")) return true;
    std::string bytes;
    if (!ReadStoreFile(store_ + "manifest", bytes)) return false;
    return loadManifest(bytes);
}

bool BackupStore::loadManifest(std::string_view bytes) {
    targets_.clear();
    owners_.clear();
    next_ = 1;
    std::string line;
    if (!NextLine(bytes, line)) return false;
    // Version 1 wrote names as they were; version 2 escapes them and lists the owners.
    const bool escaped = line == "vkbackup 2";
    if (!escaped && line != "vkbackup 1") return false;
    auto name = [&](const std::string& f) { return escaped ? UnescapeStoreName(f) : f; };
    while (NextLine(bytes, line)) {
        auto f = SplitTabs(line);
        if (f.size() == 2 && f[0] == "next") {
            next_ = static_cast<unsigned>(std::strtoul(f[1].c_str(), nullptr, 10));
        } else if (f.size() == 2 && f[0] == "o") {
            if (!knows(name(f[1]))) owners_.push_back(name(f[1]));
        } else if (f.size() >= 4 && f[0] == "t" && f.size() % 2 == 0) {
            Target t;
            t.rel = name(f[1]);
            for (size_t i = 2; i + 1 < f.size(); i += 2) t.stack.push_back({name(f[i]), f[i + 1]});
            targets_.push_back(std::move(t));
        } else {
            return false;  // a record that cannot be read is not silently dropped
        }
    }
    // Owners that only the stacks name (a version 1 manifest).
    for (const auto& t : targets_)
        for (size_t i = 1; i < t.stack.size(); ++i)
            if (!knows(t.stack[i].owner)) owners_.push_back(t.stack[i].owner);
    return true;
}

bool BackupStore::save() {
    if (empty() && !IsRegularFile(store_ + "manifest")) return true;
    MakeFolder(store_);
    std::ostringstream out;
    out << "vkbackup 2\nnext\t" << next_ << "\n";
    for (const auto& o : owners_) out << "o\t" << EscapeStoreName(o) << '\n';
    for (const auto& t : targets_) {
        out << "t\t" << EscapeStoreName(t.rel);
        for (const auto& e : t.stack) out << '\t' << EscapeStoreName(e.owner) << '\t' << e.state;
        out << '\n';
    }
    return WriteFileDurably(store_ + "manifest", out.str(), &lastError);
}

std::string BackupStore::newBlob() {
    char name[32];
    std::snprintf(name, sizeof name, "b%06u", next_++);
    return name;
}

bool BackupStore::noteOwner(const std::string& owner) {
    owners_.erase(std::remove(owners_.begin(), owners_.end(), owner), owners_.end());
    owners_.push_back(owner);
    return save();
}

void BackupStore::forget(const std::string& owner) {
    owners_.erase(std::remove(owners_.begin(), owners_.end(), owner), owners_.end());
}

// Keeps what the target holds now as a blob (a second name; another file system needs a
// copy). kept is "-" when there is no file.
bool BackupStore::keepCurrent(const std::string& rel, std::string& kept) {
    const std::string target = targetPath(rel);
    kept = "-";
    if (!IsRegularFile(target)) return true;
    MakeFolder(store_);
    kept = newBlob();
    const std::string blob = store_ + kept;
    std::string e;
    if (!Injected("link") && HardLinkFile(target, blob, e)) {
        SyncStoreFolder(store_);
    } else if (!CopyFileDurably(target, blob, &lastError)) {
        return false;
    }
    Step("blob-saved");
    return true;
}

// Keeps what the target holds now under its top entry and puts owner on top, as the live file
// (in memory only: the caller saves the manifest).
bool BackupStore::pushLayer(const std::string& rel, const std::string& owner) {
    std::string kept;
    if (!keepCurrent(rel, kept)) return false;
    Target* cur = find(rel);
    if (!cur) {
        targets_.push_back({rel, {{"*", kept}}});
        cur = &targets_.back();
    } else {
        cur->stack.back().state = kept;
    }
    cur->stack.push_back({owner, "@"});
    return true;
}

bool BackupStore::provide(const std::string& rel, const std::string& owner, const std::string& sourceOs) {
    lastError.clear();
    if (!IsRegularFile(sourceOs)) {
        lastError = std::strerror(ENOENT);
        return false;
    }
    MakeFolder(store_);
    const std::string target = targetPath(rel);
    // A folder (or anything but a file) of that name is not replaced by a patch file.
    const EntryKind kind = KindOfEntry(target);
    if (kind != EntryKind::None && kind != EntryKind::File && !IsSymbolicLink(target)) {
        lastError = std::strerror(EISDIR);
        return false;
    }
    if (!knows(owner)) owners_.push_back(owner);
    Target* t = find(rel);
    if (t && !t->stack.empty() && t->stack.back().owner == owner && t->stack.size() > 1) {
        // Already on top: only the content is renewed.
        if (!CopyFileDurably(sourceOs, target, &lastError, onBytes, !deferSync)) return false;
        if (deferSync) unsynced_.push_back(target);
        return true;
    }
    if (t && hasLayer(rel, owner)) {
        // Provided lower down: moves to the top, so its old layer and blob go.
        for (size_t i = 1; i < t->stack.size(); ++i) {
            if (t->stack[i].owner != owner) continue;
            const std::string blob = t->stack[i].state;
            t->stack.erase(t->stack.begin() + static_cast<long>(i));
            if (!save()) return false;
            if (blob != "-" && blob != "@") RemoveFileDurably(store_ + blob);
            break;
        }
    }
    if (!pushLayer(rel, owner)) return false;
    if (!save()) {
        // The manifest on disk still describes the file as it is; the blob is a stray.
        const std::string why = lastError;
        load();
        collectGarbage();
        lastError = why;
        return false;
    }
    Step("manifest-pushed");
    if (!CopyFileDurably(sourceOs, target, &lastError, onBytes, !deferSync)) {
        const std::string why = lastError;
        withdraw(rel, owner);  // the file was not touched; the layer goes again
        lastError = why;
        return false;
    }
    if (deferSync) unsynced_.push_back(target);
    Step("file-copied");
    return true;
}

bool BackupStore::removeKept(const std::string& rel) {
    lastError.clear();
    const std::string target = targetPath(rel);
    if (!IsRegularFile(target)) return true;
    if (!knows(kRemovedOwner)) owners_.push_back(kRemovedOwner);
    if (!pushLayer(rel, kRemovedOwner)) return false;
    if (!save()) return false;
    Step("manifest-pushed");
    if (!RemoveFileDurably(target)) {
        lastError = LastErrorText();
        withdraw(rel, kRemovedOwner);
        return false;
    }
    return true;
}

std::vector<std::string> BackupStore::takeTrash() {
    std::vector<std::string> paths;
    for (const auto& t : trash_) paths.push_back(store_ + t);
    trash_.clear();
    return paths;
}

void EmptyTrash(const std::vector<std::string>& paths) {
    for (const auto& p : paths) RemoveFile(p);
    // The store folder goes with them when nothing else is left in it.
    if (!paths.empty()) RemoveFolder(FolderOf(paths.front()));
}

void BackupStore::flush() {
    if (g_patchSyncToDisk) {
        std::vector<std::string> folders;
        for (const auto& f : unsynced_) {
            SyncFileToDisk(f);
            if (std::find(folders.begin(), folders.end(), FolderOf(f)) == folders.end()) folders.push_back(FolderOf(f));
        }
        for (const auto& f : folders) SyncFolder(f);
    }
    unsynced_.clear();
}

// Takes owner's layer of rel off in memory, putting the file back first when it is the top.
// What must follow once the manifest no longer names them (blobs to delete) and what must be
// on the disk before it is saved (folders) go into batch.
BackupStore::Withdrawn BackupStore::takeOff(const std::string& rel, const std::string& owner, Batch& batch) {
    lastError.clear();
    Target* t = find(rel);
    if (!t) return Withdrawn::NoLayer;
    size_t i = 1;
    while (i < t->stack.size() && t->stack[i].owner != owner) ++i;
    if (i >= t->stack.size()) return Withdrawn::NoLayer;
    if (i + 1 < t->stack.size()) {
        // A lower layer: the file keeps showing the layer above it.
        const std::string blob = t->stack[i].state;
        t->stack.erase(t->stack.begin() + static_cast<long>(i));
        if (blob != "-" && blob != "@") batch.blobs.push_back(blob);
        return Withdrawn::Done;
    }
    // The top: the layer below comes back into the file, by renaming its blob over it (no
    // space needed, no time taken). The manifest names the blob until the file holds it, so
    // this can run again after an interruption: a blob already renamed back is missing.
    const std::string target = targetPath(rel);
    const std::string below = t->stack[i - 1].state;
    // The outgoing content leaves by a rename into the store, so that freeing its blocks (a
    // big file takes a while) comes after the switch, in emptyTrash().
    if (below != "@" && Exists(target) && (below == "-" || Exists(store_ + below))) {
        const std::string trash = "trash-" + std::to_string(ProcessId()) + "-" + std::to_string(trash_.size() + 1);
        bool crossDevice = false;
        std::string e;
        if (Rename(target, store_ + trash, &e, &crossDevice)) {
            trash_.push_back(trash);
        } else if (!crossDevice) {
            lastError = e;
            return Withdrawn::Failed;
        }
    }
    if (below == "-") {
        if (Exists(target) && Injected("remove")) {
            lastError = std::strerror(errno);
            return Withdrawn::Failed;
        }
        if (Exists(target) && !RemoveFile(target)) {
            lastError = LastErrorText();
            return Withdrawn::Failed;
        }
    } else if (below != "@" && Exists(store_ + below)) {
        bool crossDevice = false;
        if (Rename(store_ + below, target, &lastError, &crossDevice)) {
            batch.folders.push_back(store_);
        } else if (!crossDevice || !CopyFileDurably(store_ + below, target, &lastError)) {
            return Withdrawn::Failed;
        } else {
            batch.blobs.push_back(below);
        }
    }
    batch.folders.push_back(FolderOf(target));
    Step("file-restored");
    t->stack.pop_back();
    t->stack.back().state = "@";
    if (t->stack.size() == 1) {
        for (size_t k = 0; k < targets_.size(); ++k)
            if (&targets_[k] == t) {
                targets_.erase(targets_.begin() + static_cast<long>(k));
                break;
            }
    }
    return Withdrawn::Done;
}

// Makes a batch of withdrawals durable: the files' folders, then the manifest, then the blobs
// it no longer names go.
bool BackupStore::commit(Batch& batch) {
    std::sort(batch.folders.begin(), batch.folders.end());
    batch.folders.erase(std::unique(batch.folders.begin(), batch.folders.end()), batch.folders.end());
    for (const auto& f : batch.folders) SyncStoreFolder(f);
    if (!save()) {
        // The files are back; the manifest still names their layers, so the next run pops them.
        const std::string why = lastError;
        load();
        lastError = why;
        return false;
    }
    Step("manifest-popped");
    for (const auto& b : batch.blobs) RemoveFileDurably(store_ + b);
    return true;
}

BackupStore::Withdrawn BackupStore::withdraw(const std::string& rel, const std::string& owner) {
    Batch batch;
    const Withdrawn w = takeOff(rel, owner, batch);
    if (w != Withdrawn::Done) return w;
    return commit(batch) ? Withdrawn::Done : Withdrawn::Failed;
}

bool BackupStore::withdrawAll(const std::string& owner, std::vector<StoreFailure>* failures) {
    std::vector<std::string> rels;
    for (const auto& t : targets_)
        for (size_t i = 1; i < t.stack.size(); ++i)
            if (t.stack[i].owner == owner) rels.push_back(t.rel);
    bool all = true;
    Batch batch;
    for (const auto& rel : rels) {
        if (takeOff(rel, owner, batch) == Withdrawn::Failed) {
            all = false;
            if (failures) failures->push_back({rel, lastError});
        }
    }
    if (all) forget(owner);
    if (!commit(batch)) {
        all = false;
        if (failures) failures->push_back({store_ + "manifest", lastError});
    }
    return all;
}

bool BackupStore::restoreAll(std::vector<StoreFailure>* failures) {
    bool all = true;
    const std::vector<std::string> owners(owners_.rbegin(), owners_.rend());
    for (const auto& owner : owners) {
        if (!withdrawAll(owner, failures)) {
            all = false;
            continue;
        }
        const std::string marker = markerPath(owner);
        if (!marker.empty()) RemoveFileDurably(marker);
    }
    return all;
}

bool BackupStore::begin(const SwitchJournal& j) {
    MakeFolder(store_);
    const std::string kind = j.all ? "all" : j.on ? "on" : "off";
    const std::string text = std::string(kJournalHeader) + "\n" + kind + "\n" + EscapeStoreName(j.owner) + "\n" +
                             EscapeStoreName(j.markerPath) + "\n" + EscapeStoreName(j.listPath) + "\n";
    const bool ok = WriteFileDurably(store_ + "journal", text, &lastError);
    Step("journal-written");
    return ok;
}

void BackupStore::end(bool keep) {
    Step("before-journal-end");
    if (!keep) RemoveFileDurably(store_ + "journal");
    if (empty() && !keep) {
        // Nothing kept: the store leaves no trace in the game folder.
        RemoveFileDurably(store_ + "manifest");
        RemoveFolder(store_);
    }
}

std::optional<SwitchJournal> BackupStore::pending() const {
    std::string bytes;
    if (!ReadStoreFile(store_ + "journal", bytes)) return std::nullopt;
    return ParseSwitchJournal(bytes);
}

SwitchJournal ParseSwitchJournal(std::string_view bytes) {
    SwitchJournal j;
    // Lines a short journal lacks read as empty.
    std::string first, dir, owner, marker, list;
    NextLine(bytes, first);
    const bool escaped = first == kJournalHeader;
    if (escaped) NextLine(bytes, dir);
    else dir = first;
    NextLine(bytes, owner);
    NextLine(bytes, marker);
    NextLine(bytes, list);
    j.owner = escaped ? UnescapeStoreName(owner) : owner;
    j.markerPath = escaped ? UnescapeStoreName(marker) : marker;
    j.listPath = escaped ? UnescapeStoreName(list) : list;
    j.on = dir == "on";
    j.all = dir == "all";
    return j;
}

BackupStore::Recovery BackupStore::recover() {
    Recovery r;
    // A manifest that cannot be read is left for the player to see rather than overwritten.
    if (!load()) {
        r.readable = false;
        r.journal = pending();
        return r;
    }
    r.journal = pending();
    bool done = true;
    if (r.journal) {
        const auto& j = *r.journal;
        if (j.all) {
            done = restoreAll(&r.failures);
        } else {
            if (!j.owner.empty()) done = withdrawAll(j.owner, &r.failures);
            // The journal only ever names the marker and list of the switch it was written for.
            if (done && !j.markerPath.empty() && j.markerPath.rfind(data_, 0) == 0) RemoveFileDurably(j.markerPath);
        }
        if (!j.listPath.empty() && j.listPath.rfind(data_, 0) == 0) RemoveFileDurably(j.listPath);
    }
    r.swept = collectGarbage();
    if (r.journal) end(!done);
    return r;
}

int BackupStore::collectGarbage() {
    int swept = 0;
    std::vector<std::string> named;
    for (const auto& t : targets_)
        for (const auto& e : t.stack) named.push_back(e.state);
    {
        std::vector<std::string> stray;
        for (const auto& e : FindFiles(store_, "*")) {
            const std::string& n = e.name;
            if (n == "manifest" || n == "journal") continue;
            bool keep = false;
            for (const auto& s : named) keep = keep || s == n;
            if (!keep) stray.push_back(n);
        }
        for (const auto& n : stray) RemoveFile(store_ + n);
    }
    // Temporary files of a switch, at any depth below the data folder; and the temporary
    // markers and lists that older versions left beside them.
    // (A depth bound keeps a folder link that points upwards from looping.)
    std::vector<std::pair<std::string, int>> folders{{data_, 0}};
    for (size_t k = 0; k < folders.size(); ++k) {
        const auto [f, depth] = folders[k];
        for (const auto& e : FindFiles(f, "*")) {
            if (e.attributes & kAttrDirectory) {
                if (e.name != ".vkbackup" && depth < 24) folders.push_back({f + e.name + "/", depth + 1});
                continue;
            }
            const bool ours = DirectoryNameMatch(kTempPattern, e.name) || DirectoryNameMatch("*.act.tmp", e.name) ||
                              DirectoryNameMatch("*.abp.tmp", e.name) ||
                              DirectoryNameMatch("patchfilelist.txt.tmp", e.name);
            if (ours && RemoveFile(f + e.name)) ++swept;
        }
    }
    if (empty()) {
        RemoveFileDurably(store_ + "manifest");
        RemoveFolder(store_);
    }
    return swept;
}

}  // namespace vk
