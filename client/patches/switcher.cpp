/*
 * Drives the patch switcher window. It lists the patches of the chosen area and shows which are
 * active. It turns a patch on or off by copying its files into the game through a BackupStore,
 * which records what each patch covered. Turn ON and Turn OFF build SwitchRequest jobs on the
 * window thread and pass them to Run. When a reactor exists, Run executes the jobs on one worker
 * thread and sends every window change back through OnMain. Switch begins a store journal before
 * touching files and ends it once the marker file is written or removed, so Recover and
 * RecoverAtStart can finish or undo an interrupted switch. busy_ keeps a second switch from
 * starting while one runs.
 */
#include "client/patches/switcher.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "client/core/app_box.h"
#include "client/patches/catalogue.h"
#include "common/text.h"
#include "platform/file_ops.h"
#include "platform/paths.h"

namespace vk {

namespace {

constexpr const char* kListModeProtected =
    " vkmulti.vol vkmmulti.vol 3dpatch.vol 3dspring.vol 3dwinter.vol 3dfall.vol 3dspring.vol lowres.vol vk.vol "
    "vkshell.vol mpstring2.dat wait.pal cursors.pba action.bmp volkar0.ted volkar1.ted volkar2.ted volkar3.ted "
    "volkar4.ted ";
// IsProtectedName uses this set when listMode is false, that is, when Switch takes a patch's files
// from a folder listing rather than from a list.
constexpr const char* kListingModeProtected =
    "vkmulti.vol vkmmulti.vol 3dpatch.vol 3dspring.vol 3dwinter.vol 3dfall.vol vk.vol vkshell.vol mpstring2.dat "
    "wait.pal cursors.pba";
// Padded with spaces, as IsArchiveSpecial pads the name it searches for, so only whole names
// match. For example, " k.vol " is not found inside " vk.vol ".
constexpr const char* kArchiveSpecial =
    " lowres.vol vk.vol vkshell.vol volkar0.ted volkar1.ted volkar2.ted volkar3.ted volkar4.ted ";
constexpr Color kHighlight = 0x000080;  // navy, the system's highlight
// Switch appends these two lines to every marker it writes. When a marker is read back as the file
// list, they are skipped.
constexpr const char* kRecordPath = "# patch activated from path:";
constexpr const char* kRecordTime = "# at time:";

// ok only says whether the file opened. A missing file gives ok false and no lines. The CR is
// dropped, so CR LF and LF files read the same.
std::vector<std::string> ReadLines(const std::string& os, bool& ok) {
    std::vector<std::string> lines;
    std::ifstream in(os, std::ios::binary);
    ok = static_cast<bool>(in);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Only ASCII letters are changed.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

// The name is lowered before the search, so case does not matter.
bool IsProtectedName(const std::string& name, bool listMode) {
    return Contains(listMode ? kListModeProtected : kListingModeProtected, LowerAscii(name));
}

bool IsArchiveSpecial(const std::string& name) { return Contains(kArchiveSpecial, " " + LowerAscii(name) + " "); }

void StartGame(Shell& shell, Dialogs& dialogs, const std::string& gameFolder, const std::string& exe) {
    // A ShellExecute result of 32 or less counts as a failure, and its number is shown. The game
    // starts with its own folder as the working folder.
    const int r = shell.ShellExecute("open", ResolvePath(gameFolder, exe), "", gameFolder);
    if (r <= 32) ShowBox(dialogs, BoxKind::Information, "error encountered, DOS exitcode: " + std::to_string(r));
}

PatchSwitcher::PatchSwitcher(PatchWindows windows, PatchPorts ports)
    : w_(windows), p_(std::move(ports)) {
    w_.main.Mfmswitch.hint = "Switch FM's with a click";
}

PatchSwitcher::~PatchSwitcher() {
    if (worker_.joinable()) worker_.join();
}

// The store is created on first use. It is created again whenever its folder no longer equals the
// current game's data path plus ".vkbackup/", for example after the game folder changes.
BackupStore& PatchSwitcher::store() {
    const std::string data = DataPath(p_.state.gameFolder);
    if (!store_ || store_->folder() != data + ".vkbackup/") store_.emplace(data);
    return *store_;
}

void PatchSwitcher::Box(const std::string& text, BoxKind kind) { ShowBox(p_.dialogs, kind, text); }

// An out-of-range combo index, such as -1 with nothing chosen, falls back to area 0.
int PatchSwitcher::areaIndex() const {
    const int i = w_.patchsw.setdir.itemIndex;
    return i >= 0 && i < kAreaCount ? i : 0;
}

std::string PatchSwitcher::areaPath() const { return AreaPath(p_.state.gameFolder, areaIndex()); }

// Returns an empty string when no valid item is chosen. Callers treat that as "nothing selected".
std::string PatchSwitcher::selected() const {
    const auto& lb = w_.patchsw.patchav;
    if (lb.itemIndex < 0 || lb.itemIndex >= static_cast<int>(lb.items.size())) return {};
    return lb.items[static_cast<size_t>(lb.itemIndex)];
}

// ---- catalogue in the window ---------------------------------------------------------------

void PatchSwitcher::FillActiveGrid(bool showAll) {
    auto& g = w_.patchsw.actpat;
    g.cells.clear();
    const std::string game = p_.state.gameFolder;
    std::vector<std::string> names;
    std::vector<int> areaOf;
    // areaOf is grown to match names after each gather, so areaOf[i] is the area whose folder gave
    // names[i].
    auto gather = [&](int a) {
        const std::string area = AreaPath(game, a);
        GatherNames(area, "*.act", names);
        GatherNames(area, "*.abp", names);
        areaOf.resize(names.size(), a);
    };
    const int current = areaIndex();
    gather(current);
    // The row count is fixed from the current area alone, at least 25, before the other areas are
    // gathered. With 30 markers here, rows 0 to 29 exist.
    g.rowCount = std::max<int>(25, static_cast<int>(names.size()));
    if (showAll)
        for (int a = 0; a < kAreaCount; ++a)
            if (a != current) gather(a);
    // Rows beyond the row count stay hidden, as the grid does not grow for the other areas.
    for (size_t i = 0; i < names.size() && static_cast<int>(i) < g.rowCount; ++i) {
        const int r = static_cast<int>(i);
        const std::string& marker = names[i];
        // The marker name minus its four-character extension is the patch folder, so "foo.act"
        // gives "foo". Four characters or fewer give an empty name.
        const std::string patch = marker.size() > 4 ? marker.substr(0, marker.size() - 4) : std::string();
        g.cell(0, r) = marker;
        g.cell(1, r) = IsFmDmPatch(ResolvePath(AreaPath(game, areaOf[i]), patch)) ? "FM/DM" : "non -FM/DM";
        g.cell(2, r) = kPatchAreas[areaOf[i]].folder;
    }
    // A selected row past the visible rows is cleared.
    if (g.row >= g.rowCount) g.row = -1;
    // The patchon list gets every gathered name, including those the grid hides.
    w_.patchsw.patchon.items = names;
}

// Rows run through every area in order. rowCount stays at least 1 even when no patch folder
// exists.
void PatchSwitcher::FillAllGrid() {
    auto& g = w_.patchsw.allpat;
    g.cells.clear();
    g.row = -1;
    int r = 0;
    for (int a = 0; a < kAreaCount; ++a) {
        const std::string area = AreaPath(p_.state.gameFolder, a);
        for (const auto& name : PatchFolders(area)) {
            g.cell(0, r) = name;
            g.cell(1, r) = IsFmDmPatch(area + name) ? "FM/DM" : "Non - FM/DM";
            g.cell(2, r) = kPatchAreas[a].folder;
            ++r;
        }
    }
    g.rowCount = std::max(1, r);
}

// candoit is true unless the folder has vol or ted files while Volkar runs. The return value is
// only whether such files exist.
bool PatchSwitcher::Status(const std::string& folderOs) {
    const bool v = HasVolOrTed(folderOs);
    const bool running = VolkarRunning(p_.state.gameFolder, p_.processes);
    w_.statwin.volsorteds.checked = v;
    w_.statwin.volkarruns.checked = running;
    w_.statwin.candoit.checked = v ? !running : true;
    return v;
}

// ---- window events -------------------------------------------------------------------------

void PatchSwitcher::fmpatcherClick() { w_.patchsw.visible = true; }

// Finishes or undoes a switch whose journal is still in the store, then reports how it ended in a
// box. Skipped while busy_, because the running switch owns the journal.
void PatchSwitcher::Recover() {
    // The journal of a running switch is its own, not something to finish.
    if (busy_ || !store().pending()) return;
    // releaseHeld and takeHeld bracket the recovery, as Held does around archive copies in Switch.
    if (p_.releaseHeld) p_.releaseHeld();
    const auto r = store().recover();
    if (p_.takeHeld) p_.takeHeld();
    // No journal means there was nothing to report.
    if (!r.journal) return;
    const std::string what = r.journal->all ? std::string("\"Restore the game\"")
                                            : "The last patch switch (" + r.journal->owner + ")";
    if (!r.readable) {
        Box(what + " was interrupted, and the patch backup store " + store().folder() +
                "manifest cannot be read; nothing was changed.",
            BoxKind::Error);
    } else if (!r.failures.empty()) {
        std::string text = what + " did not end, and these files still cannot be put back:";
        for (const auto& f : r.failures) text += "\r\n" + f.rel + ": " + f.reason;
        Box(text, BoxKind::Error);
    } else if (r.journal->all) {
        Box(what + " was interrupted; it has been finished.");
    } else if (r.journal->on) {
        Box(what + " was interrupted; its files were put back as they were before it.");
    } else {
        Box(what + " was interrupted; it has been turned off.");
    }
}

// The common refresh path, which most handlers end in. On every activation it first runs any
// pending recovery. On the first activation only, it sets the default area, FM/DM mode and column
// widths. Each time, it rebuilds the catalogue for the area and mode and refills the active grid.
void PatchSwitcher::FormActivate() {
    auto& f = w_.patchsw;
    Recover();
    if (firstActivation) {
        if (!PathExists(p_.state.gameFolder, "data\\multi"))
            Box("Attention! no data\\multi.... not in Orvane VK3d folder ?? ");
        f.setdir.itemIndex = 0;
        f.setdir.text = f.setdir.items[0];
        f.exclus.checked = true;
        fmdmMode = true;
        f.actpat.colWidths = {120, 70, 60};
        f.allpat.colWidths = {120, 70, 60};
        FillAllGrid();
        firstActivation = false;
    }
    // The main window is hidden while the switcher shows. FormHide shows it again.
    w_.main.visible = false;
    catalogue = BuildCatalogue(areaPath(), fmdmMode);
    f.patchav.items = catalogue.lines();
    // The list was just replaced, so any old index would point at a different patch.
    f.patchav.itemIndex = -1;
    f.Caption = "VK3d Patch Switcher for MMP + SP " + areaPath();
    FillActiveGrid(f.showAll.checked);
    if (fmdmMode) {
        f.descr.caption = "Flight-Model patches are Exclusive patches, Only one of these patches can be active in "
                          "the same folder.......";
        f.exclus.caption = "FM/DM patches, click for non - FM/DM patches";
    } else {
        f.descr.caption = "patches without FM/DM can be mixed ..... but, they *may* have (conflicting) files in "
                          "common! ....";
        f.exclus.caption = "Other patches, click to switch to FM/DM patches";
    }
}

void PatchSwitcher::FormClick() {
    FillActiveGrid(w_.patchsw.showAll.checked);
    FormActivate();
    w_.patchsw.patchav.items = catalogue.lines();
    w_.patchsw.Caption = "VK3d Patch Switcher for MMP + SP " + areaPath();
}

void PatchSwitcher::FormHide() { w_.main.visible = true; }

// Writing the clamped index back makes the combo show area 0 when its value was out of range.
void PatchSwitcher::setdirChange() {
    auto& f = w_.patchsw;
    const int i = areaIndex();
    f.setdir.itemIndex = i;
    f.setdir.text = f.setdir.items[static_cast<size_t>(i)];
    f.setdir.hint = kPatchAreas[i].hint;
    f.stat.caption = std::string(kStatusNone) + " ";
    showAllClick();
    FormActivate();
}

void PatchSwitcher::exclusClick() {
    auto& f = w_.patchsw;
    // The checkbox state becomes the catalogue mode that FormActivate builds with.
    fmdmMode = f.exclus.checked;
    // White text (the highlight text of the other mode) sits on the highlight colour, so that
    // it stays readable on a light window.
    f.exclus.color = fmdmMode ? clRed : clWhite;
    f.exclus.background = fmdmMode ? clDefault : kHighlight;
    f.descr.color = fmdmMode ? clRed : clWhite;
    f.descr.background = fmdmMode ? clDefault : kHighlight;
    FormActivate();
}

void PatchSwitcher::showAllClick() {
    auto& f = w_.patchsw;
    // The area folder, in capitals, goes into the caption.
    const std::string area = Upper(kPatchAreas[areaIndex()].folder);
    if (f.showAll.checked) {
        f.showAll.caption = "Active patches in ALL folders, click for " + area;
        f.showAll.color = clGray;
    } else {
        f.showAll.caption = "Active patches in " + area + ", click to show All ";
        f.showAll.color = clOlive;
    }
    f.actpat.hint = f.showAll.caption;
    FormActivate();
}

// Fills the status window for the selected folder. Both Turn ON and Turn OFF are enabled only when
// candoit is set, and the stat line turns red otherwise.
void PatchSwitcher::patchavClick() {
    auto& f = w_.patchsw;
    const std::string name = selected();
    if (name.empty()) return;
    const std::string folder = ResolvePath(areaPath(), name);
    f.viewinfo.caption = PathExists(folder + "/", "readme.txt") ? "View " + name + " info" : "No info for " + name;
    Status(folder);
    const bool can = w_.statwin.candoit.checked;
    f.turnon.enabled = can;
    f.turnoff.enabled = can;
    const std::string text = can ? "Patch " + name + " can be enabled now"
                                 : "Patch " + name + " can NOT be enabled now, close Volkar first!! ";
    f.patchav.hint = text;
    f.turnon.hint = text;
    f.stat.caption = text;
    f.stat.background = can ? clOlive : clRed;
    w_.statwin.batonoff.checked = PathExists(folder + "/", "patchon.bat");
    w_.statwin.patchlistfound.checked = PathExists(folder + "/", "patchfilelist.txt");
}

void PatchSwitcher::patchavDblClick() {
    const std::string name = selected();
    if (name.empty()) return;
    // The "explore" verb opens the patch folder in the file manager.
    p_.shell.ShellExecute("explore", ResolvePath(areaPath(), name), "", "");
}

// Case is ignored. An unknown folder leaves the combo unchanged.
void PatchSwitcher::selectArea(const std::string& folder) {
    auto& f = w_.patchsw;
    for (int a = 0; a < kAreaCount; ++a) {
        if (EqualsNoCase(kPatchAreas[a].folder, folder)) {
            f.setdir.itemIndex = a;
            f.setdir.text = f.setdir.items[static_cast<size_t>(a)];
            return;
        }
    }
}

// If several items match, the last one is selected. With no match the index stays -1.
void PatchSwitcher::selectInCatalogue(const std::string& name) {
    auto& lb = w_.patchsw.patchav;
    lb.itemIndex = -1;
    for (size_t i = 0; i < lb.items.size(); ++i)
        if (EqualsNoCase(lb.items[i], name)) lb.itemIndex = static_cast<int>(i);
}

// Moves the window to the patch of the double-clicked active row: its area, its FM/DM mode and its
// catalogue entry.
void PatchSwitcher::actpatDblClick() {
    auto& f = w_.patchsw;
    const int r = f.actpat.row;
    if (r < 0 || r >= static_cast<int>(f.actpat.cells.size())) return;
    const std::string marker = f.actpat.cell(0, r);
    if (marker.empty()) return;
    const std::string area = f.actpat.cell(2, r);
    // rfind(".a") finds the extension, so "foo.act" gives "foo". With no ".a", npos keeps the
    // whole marker.
    const size_t dot = marker.rfind(".a");
    const std::string name = marker.substr(0, dot);
    selectArea(area);
    f.exclus.checked = IsFmDmPatch(ResolvePath(p_.state.gameFolder, "data\\" + area + "\\" + name));
    exclusClick();
    // exclusClick refills the grid through FormActivate, so the row is found again by its marker.
    for (size_t i = 0; i < f.actpat.cells.size(); ++i)
        if (!f.actpat.cells[i].empty() && f.actpat.cells[i][0] == marker) {
            f.actpat.row = static_cast<int>(i);
            break;
        }
    FormClick();
    selectInCatalogue(name);
}

void PatchSwitcher::allpatDblClick() {
    auto& f = w_.patchsw;
    const int r = f.allpat.row;
    if (r < 0 || r >= static_cast<int>(f.allpat.cells.size())) return;
    const std::string name = f.allpat.cell(0, r);
    if (name.empty()) return;
    const std::string area = f.allpat.cell(2, r);
    selectArea(area);
    f.exclus.checked = IsFmDmPatch(ResolvePath(p_.state.gameFolder, "data\\" + area + "\\" + name));
    exclusClick();
    FormClick();
    // A name missing from the rebuilt catalogue stops here with a warning.
    if (!catalogue.contains(name)) {
        Box("Error finding " + name, BoxKind::Warning);
        return;
    }
    // The catalogue entry is selected only if the combo's area text contains the row's area
    // folder. Otherwise the selection is cleared, and patchavClick then returns at its empty
    // check.
    if (Contains(LowerAscii(f.setdir.items[static_cast<size_t>(areaIndex())]), LowerAscii(area)))
        selectInCatalogue(name);
    else
        f.patchav.itemIndex = -1;
    patchavClick();
}

void PatchSwitcher::viewinfoClick() {
    const std::string name = selected();
    if (name.empty()) return;
    const std::string folder = ResolvePath(areaPath(), name) + "/";
    if (!PathExists(folder, "readme.txt")) return;
    bool ok = false;
    // ok is not looked at, so an unreadable readme shows as an empty view.
    w_.info.view.lines = ReadLines(ResolvePath(folder, "readme.txt"), ok);
    w_.info.visible = true;
}

void PatchSwitcher::statinfClick() { w_.statwin.visible = true; }
void PatchSwitcher::RefreshClick() { FillAllGrid(); }
void PatchSwitcher::runMPPClick() { StartGame(p_.shell, p_.dialogs, p_.state.gameFolder, "volkarmmp.exe"); }
void PatchSwitcher::runSPClick() { StartGame(p_.shell, p_.dialogs, p_.state.gameFolder, "volkar.exe"); }
void PatchSwitcher::wrdoneClick() { w_.patchsw.visible = false; }

// ---- Turn ON / Turn OFF --------------------------------------------------------------------

void PatchSwitcher::OnMain(const std::function<void()>& fn) {
    // With a reactor, fn runs on the main thread and this call waits for it to finish. Without
    // one, fn runs here. Every window change a worker makes goes through this.
    if (p_.reactor) p_.reactor->runOnMainAndWait(fn);
    else fn();
}

// true calls releaseHeld and false calls takeHeld, both on the main thread. Callers pair them
// around work on data-folder archives.
void PatchSwitcher::Held(bool release) {
    const auto& fn = release ? p_.releaseHeld : p_.takeHeld;
    if (fn) OnMain(fn);
}

void PatchSwitcher::Progress(ProgressBar* bar, uint64_t done, uint64_t total) {
    if (!bar || total == 0) return;
    // Clamped at 100. Then the percent is mapped onto min..max: min 0, max 200, done 3 of total 4
    // gives 75 percent and position 150.
    const int percent = static_cast<int>(std::min<uint64_t>(100, done * 100 / total));
    // Only a change is handed to the window, so a big switch costs it a hundred updates.
    if (percent == shownPercent_) return;
    // Switch resets this to -1, so the first call of each switch always reaches the bar.
    shownPercent_ = percent;
    OnMain([bar, percent] { bar->position = bar->min + (bar->max - bar->min) * percent / 100; });
}

// Disables the switching controls and shows the bar. The previous Turn ON, Turn OFF and menu
// states are saved for finish to restore. busy_ is set here on the window thread and cleared only
// in finish, after the job ends.
void PatchSwitcher::Run(std::function<void()> job) {
    auto& f = w_.patchsw;
    busy_ = true;
    const bool onEnabled = f.turnon.enabled, offEnabled = f.turnoff.enabled;
    f.turnon.enabled = false;
    f.turnoff.enabled = false;
    f.restgame.enabled = false;
    const bool menuEnabled = w_.main.Mrestgame.enabled;
    w_.main.Mrestgame.enabled = false;
    f.ProgBar.visible = true;
    f.ProgBar.position = f.ProgBar.min;
    auto finish = [this, onEnabled, offEnabled, menuEnabled] {
        auto& form = w_.patchsw;
        form.turnon.enabled = onEnabled;
        form.turnoff.enabled = offEnabled;
        // Restore the game is always re-enabled. The other controls get back their earlier state.
        form.restgame.enabled = true;
        w_.main.Mrestgame.enabled = menuEnabled;
        form.ProgBar.position = form.ProgBar.min;
        form.ProgBar.visible = false;
        FillActiveGrid(form.showAll.checked);
        busy_ = false;
    };
    // Without a reactor the job runs inline. finish runs before the trash is emptied.
    if (!p_.reactor) {
        job();
        const auto trash = store().takeTrash();
        finish();
        EmptyTrash(trash);
        return;
    }
    if (worker_.joinable()) worker_.join();  // the last one has ended: busy_ was false
    worker_ = std::thread([this, job = std::move(job), finish] {
        // A thrown exception is reported in a box. The trash is still taken and finish still runs,
        // so busy_ is cleared.
        try {
            job();
        } catch (...) {
            OnMain([this] { Box("=>Exception in the patch switch", BoxKind::Error); });
        }
        // What takeTrash hands over is emptied only after finish, so the window is usable sooner.
        const auto trash = store().takeTrash();
        OnMain(finish);
        EmptyTrash(trash);  // the window is free already; the next switch waits for this
    });
}

// pump must run the main thread's queued work. finish, which clears busy_, arrives only through
// OnMain.
void PatchSwitcher::WaitIdle(const std::function<void()>& pump) {
    while (busy_) pump();
    if (worker_.joinable()) worker_.join();
}

// Returns the store name of a patch: its data-relative path in lower case plus .act or .abp, for
// example "<area>/foo.act". A name the store already knows comes first, then a marker file present
// in the area, and last the class the folder's contents suggest.
std::string PatchSwitcher::OwnerOf(int area, const std::string& name) const {
    const std::string base = LowerAscii(dataRel(area, name));
    const std::string areaOs = AreaPath(p_.state.gameFolder, area);
    // The store remembers the name a patch was turned on under, whatever its folder holds now.
    BackupStore s(DataPath(p_.state.gameFolder));
    // If the load fails, the store check is skipped and the marker check decides.
    if (s.load())
        for (const char* ext : {".act", ".abp"})
            if (s.knows(base + ext)) return base + ext;
    for (const char* ext : {".act", ".abp"})
        if (PathExists(areaOs, name + ext)) return base + ext;
    return base + MarkerExtension(IsFmDmPatch(ResolvePath(areaOs, name)));
}

// Checks on the window thread that a patch is selected, the game may be switched and there is
// room, then queues the jobs. In FM/DM mode, every catalogue patch with a .act marker is turned
// off first. Then this patch goes off under its other class name if it is on under it. This patch
// is turned on last.
void PatchSwitcher::turnonClick() {
    auto& f = w_.patchsw;
    if (busy_) return;
    const std::string name = selected();
    if (name.empty()) {
        Box("Select a Patch folder first!!");
        FillActiveGrid(f.showAll.checked);
        return;
    }
    Recover();
    const int area = areaIndex();
    const std::string folder = ResolvePath(areaPath(), name) + "/";
    Status(folder);
    generatedList = false;
    std::optional<std::vector<std::string>> list;
    if (!PathExists(folder, "patchfilelist.txt")) {
        // The generated list lives with the switch (and then in the marker), never in the patch
        // folder: a read-only folder can be turned on, and nothing is left behind.
        generatedList = true;
        std::vector<std::string> found;
        // Without a list file, the folder's names, sorted, become the list. switchAllowed is taken
        // from candoit in this branch.
        GatherNames(folder, "*", found);
        SortedList sorted;
        for (auto& n : found) sorted.add(n);
        list = sorted.lines();
        switchAllowed = w_.statwin.candoit.checked;
    }
    if (VolkarRunning(p_.state.gameFolder, p_.processes) && !switchAllowed) {
        Box("VolkarMMP must be stopped to apply this patch!");
        return;
    }
    // The space the copies take: a replaced file stays as the kept original (a second name).
    uint64_t needed = 0;
    {
        bool ok = true;
        // A list that cannot be read counts as empty here, so the space check passes and Switch
        // reports the read error.
        const std::vector<std::string> lines =
            list ? *list : ReadLines(ResolvePath(folder, "patchfilelist.txt"), ok);
        for (const auto& line : lines) {
            // The lines Switch would skip are not counted: unsafe names, and protected names when
            // cautious is checked.
            if (!IsSafeListName(line) || (f.cautious.checked && IsProtectedName(line, true))) continue;
            uint64_t size = 0;
            if (RegularFileSize(ResolvePath(folder, line), size)) needed += size;
        }
    }
    uint64_t free = 0;
    std::string error;
    // A little room for the store's own records.
    if (needed > 0 && FreeSpace(areaPath(), free, error) && needed + (1u << 20) > free) {
        // Rounds up to whole MiB, so 1,048,577 bytes shows as "2 MB".
        const auto mb = [](uint64_t b) { return std::to_string((b + (1u << 20) - 1) >> 20) + " MB"; };
        Box("Not enough free space to turn on " + name + ": it needs " + mb(needed + (1u << 20)) + " (" +
                std::to_string(needed) + " bytes of patch files), and " + areaPath() + " has " + mb(free) + " free.",
            BoxKind::Error);
        generatedList = false;
        return;
    }
    std::vector<SwitchRequest> jobs;
    const std::string owner = LowerAscii(dataRel(area, name)) + MarkerExtension(IsFmDmPatch(folder));
    if (fmdmMode) {
        const std::string areaOs = areaPath();
        // Any catalogue entry with a .act marker is queued off, which can include the selected
        // patch itself.
        for (const auto& other : catalogue)
            if (PathExists(areaOs, other + ".act"))
                jobs.push_back({area, other, false, f.cautious.checked, OwnerOf(area, other), std::nullopt});
    }
    // On already under its other class's name: that one goes first.
    const std::string known = OwnerOf(area, name);
    // known's last four characters are its extension. The old-name job is added only if that
    // marker exists or the store knows the name.
    if (known != owner && (PathExists(areaPath(), name + known.substr(known.size() - 4)) ||
                           BackupStore(DataPath(p_.state.gameFolder)).knows(known)))
        jobs.push_back({area, name, false, f.cautious.checked, known, std::nullopt});
    jobs.push_back({area, name, true, f.cautious.checked, owner, list});
    // The jobs are copied into the lambda, so the worker does not depend on this frame.
    Run([this, jobs] {
        for (const auto& j : jobs) Switch(j, &w_.patchsw.ProgBar);
    });
    generatedList = false;
}

void PatchSwitcher::turnoffClick() {
    auto& f = w_.patchsw;
    if (busy_) return;
    std::string name = selected();
    int area = areaIndex();
    std::string owner;
    // With nothing chosen in the list, the active grid's row gives the patch: its area from column
    // 2, its name from the marker minus its extension, and the owner from the marker itself.
    if (name.empty()) {
        // A patch chosen in the active grid, whose folder may be gone or changed.
        const int r = f.actpat.row;
        const std::string marker = r >= 0 && r < static_cast<int>(f.actpat.cells.size()) ? f.actpat.cell(0, r) : "";
        int markerArea = -1;
        if (marker.size() > 4)
            for (int a = 0; a < kAreaCount; ++a)
                if (EqualsNoCase(kPatchAreas[a].folder, f.actpat.cell(2, r))) markerArea = a;
        if (markerArea < 0) {
            Box("Double click the patch you want de-activated !!");
            return;
        }
        area = markerArea;
        name = marker.substr(0, marker.size() - 4);
        owner = LowerAscii(dataRel(area, marker));
    }
    Recover();
    Status(ResolvePath(AreaPath(p_.state.gameFolder, area), name));
    // switchAllowed, set in turnonClick, decides whether the switch may run.
    if (!switchAllowed) {
        Box("VolkarMMP must be stopped first!!!");
        FillActiveGrid(f.showAll.checked);
        return;
    }
    if (owner.empty()) owner = OwnerOf(area, name);
    SwitchRequest job{area, name, false, f.cautious.checked, owner, std::nullopt};
    Run([this, job] { Switch(job, &w_.patchsw.ProgBar); });
}

void PatchSwitcher::RestoreGameClick() {
    if (busy_) return;
    Recover();
    Run([this] { RestoreGame(); });
}

// Runs as a Run job, so every box goes through OnMain. A journal with all set is begun before
// restoreAll, so an interruption is finished by Recover. end gets !ok, the same true that Switch
// passes when a turn-off leaves files behind, and the failure box says the restore is tried again
// at the next start.
void PatchSwitcher::RestoreGame() {
    ProgressBar* bar = &w_.patchsw.ProgBar;
    if (!store().load()) {
        OnMain([this] {
            Box("The patch backup store " + store().folder() + "manifest cannot be read; nothing was restored.",
                BoxKind::Error);
        });
        return;
    }
    if (store().empty()) {
        OnMain([this] { Box("No patch has changed the game's files; there is nothing to restore."); });
        return;
    }
    SwitchJournal journal;
    journal.all = true;
    journal.on = false;
    if (!store().begin(journal)) {
        const std::string why = store().lastError;
        OnMain([this, why] { Box("I/O error writing the patch backup journal: " + why, BoxKind::Error); });
        return;
    }
    // The bar goes from 0 to full, as restoreAll reports no progress of its own.
    Progress(bar, 0, 1);
    Held(true);
    std::vector<StoreFailure> failures;
    const bool ok = store().restoreAll(&failures);
    Held(false);
    store().end(!ok);
    Progress(bar, 1, 1);
    OnMain([this, failures] {
        if (failures.empty()) {
            Box("Every patch is off: the game's files are as they were before any patch was turned on.");
            return;
        }
        std::string text = "These game files could not be put back; the patches that hold them stay on, and the "
                           "restore is tried again at the next start:";
        for (const auto& fl : failures) text += "\r\n" + fl.rel + ": " + fl.reason;
        Box(text, BoxKind::Error);
    });
    // The full bar stays on screen for 200 ms before it is hidden.
    p_.clock.sleep(200);
    OnMain([bar] {
        bar->position = bar->min;
        bar->visible = false;
    });
}

// For an area inside the data folder, the result is the area's path after the data folder.
// Otherwise it is the area's folder name and a slash. Backslashes in the name become slashes: area
// "<data>/x/" with "a\\b.txt" gives "x/a/b.txt".
std::string PatchSwitcher::dataRel(int area, const std::string& nameInArea) const {
    const std::string data = DataPath(p_.state.gameFolder);
    const std::string areaOs = AreaPath(p_.state.gameFolder, area);
    std::string rel =
        areaOs.rfind(data, 0) == 0 ? areaOs.substr(data.size()) : std::string(kPatchAreas[area].folder) + "/";
    for (char c : nameInArea) rel += c == '\\' ? '/' : c;
    return rel;
}

// Uses the area chosen in the combo. The owner is computed fresh for a turn-on and taken from the
// store records for a turn-off.
void PatchSwitcher::Switch(const std::string& name, bool on, bool protect, ProgressBar* bar) {
    const int area = areaIndex();
    const std::string owner = on ? LowerAscii(dataRel(area, name)) +
                                       MarkerExtension(IsFmDmPatch(ResolvePath(areaPath(), name)))
                                 : OwnerOf(area, name);
    Switch(SwitchRequest{area, name, on, protect, owner, std::nullopt}, bar);
}

// Does one switch, on the worker thread or inline, and reaches the window only through OnMain.
// Order of steps: load the store and begin a journal; choose the file lines; copy in (on),
// withdraw recorded layers (off and known), or ask before deleting (off and unknown); run the
// patch's batch file; write or remove the marker; end the journal.
void PatchSwitcher::Switch(const SwitchRequest& rq, ProgressBar* bar) {
    const std::string area = AreaPath(p_.state.gameFolder, rq.area);
    const std::string& name = rq.name;
    const bool on = rq.on;
    const std::string folder = ResolvePath(area, name) + "/";
    const std::string owner =
        rq.owner.empty() ? LowerAscii(dataRel(rq.area, name)) + MarkerExtension(IsFmDmPatch(folder)) : rq.owner;
    // The owner's last four characters give the marker extension, so "x/foo.act" gives ".act". An
    // owner of four characters or fewer falls back to ".abp".
    const std::string ext = owner.size() > 4 ? owner.substr(owner.size() - 4) : std::string(".abp");
    const std::string marker = ResolvePath(area, name + ext);
    auto box = [this](std::string text, BoxKind kind = BoxKind::Information) {
        OnMain([this, text, kind] { Box(text, kind); });
    };
    auto hideBar = [this, bar] {
        if (bar) OnMain([bar] {
                bar->position = bar->min;
                bar->visible = false;
            });
    };
    // The reset makes the first Progress call of this switch reach the bar.
    shownPercent_ = -1;
    if (bar) OnMain([bar] { bar->visible = true; });

    if (!store().load()) {
        // Without the record of what is kept, a switch could lose the game's own files.
        box("The patch backup store " + store().folder() + "manifest cannot be read; nothing was switched.",
            BoxKind::Error);
        hideBar();
        return;
    }
    if (!store().begin(SwitchJournal{on, false, owner, marker, std::string()})) {
        box("I/O error writing the patch backup journal: " + store().lastError, BoxKind::Error);
        hideBar();
        return;
    }
    const std::string refusal =
        " uncheck \"Do not overwrite critical VK files if you want this file processed. It may render your game "
        "unusable...";
    // The store's name of a list line: the archives of the data folder by their bare name.
    auto relOf = [&](const std::string& line) { return IsArchiveSpecial(line) ? LowerAscii(line) : dataRel(rq.area, line); };
    std::vector<StoreFailure> failures;

    // The lines that drive the switch: the generated list, the patch's own list, or the marker.
    const bool hasList = rq.list || PathExists(folder, "patchfilelist.txt");
    const bool hasMarker = PathExists(area, name + ext);
    const bool known = store().knows(owner);
    std::vector<std::string> lines;
    bool listing = false;
    if (rq.list) {
        lines = *rq.list;
    } else if (hasList || hasMarker) {
        bool ok = false;
        lines = ReadLines(hasList ? ResolvePath(folder, "patchfilelist.txt") : marker, ok);
        // Turning off a patch the store knows can go on without its list, because the store's
        // records drive that path.
        if (!ok && !(!on && known)) {
            store().end();
            box("I/O error reading the file list of " + name, BoxKind::Error);
            hideBar();
            return;
        }
    } else {
        // With neither a list nor a marker, the folder listing is used. listing then makes
        // IsProtectedName use the listing set.
        listing = true;
        for (const auto& e : FindFiles(folder, "*"))
            if (!(e.attributes & kAttrDirectory)) lines.push_back(e.name);  // a folder is not switched
    }

    if (on) {
        store().noteOwner(owner);
        // deferSync is held until flush below, once every copy is made.
        store().deferSync = true;
        uint64_t total = 0, done = 0;
        // Each file counts its size plus 1, so empty or missing files still move the bar. Sizes 0
        // and 100 give a total of 102.
        std::vector<uint64_t> sizes(lines.size(), 0);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (IsSafeListName(lines[i])) RegularFileSize(ResolvePath(folder, lines[i]), sizes[i]);
            total += sizes[i] + 1;
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line.empty() || line == "." || line == "..") continue;
            // Record lines are skipped only when the lines came from a marker.
            if (!rq.list && !hasList && (line.rfind(kRecordPath, 0) == 0 || line.rfind(kRecordTime, 0) == 0)) continue;
            if (!IsSafeListName(line)) {
                box("Not processing file: " + line + ", its name leads outside the patch folder.", BoxKind::Warning);
                continue;
            }
            if (rq.protect && IsProtectedName(line, !listing)) {
                box("Not processing file: " + line + refusal);
                continue;
            }
            if (PathExists(folder, line)) {
                const bool archive = IsArchiveSpecial(line);
                // Data-folder archives are copied with the held files released, and the files are
                // taken again afterwards.
                if (archive) Held(true);
                const uint64_t base = done;
                // onBytes reports the bytes copied within one file, added to base, so the bar
                // moves during a large copy.
                store().onBytes = [&](uint64_t n) { Progress(bar, base + n, total); };
                if (!store().provide(relOf(line), owner, ResolvePath(folder, line)))
                    failures.push_back({relOf(line), store().lastError});
                store().onBytes = nullptr;
                if (archive) Held(false);
            }
            done += sizes[i] + 1;
            Progress(bar, done, total);
            // When set, g_patchFailpoint is called between files.
            if (g_patchFailpoint) g_patchFailpoint("between-files");
        }
        store().flush();  // the copies are on the disk before the marker says the patch is on
        store().deferSync = false;
        if (!failures.empty()) {
            std::string text = "These files of " + name + " could not be copied; the game's own stay in their place:";
            for (const auto& fl : failures) text += "\r\n" + fl.rel + ": " + fl.reason;
            box(text, BoxKind::Error);
        }
    } else if (known) {
        // Only what the store recorded this patch put there goes, and what it covered comes back.
        bool archives = false;
        size_t layers = 0;
        for (const auto& t : store().targets())
            if (store().hasLayer(t.rel, owner)) {
                ++layers;
                // A store name without a slash is a bare archive name, as relOf gives for those,
                // so Held is needed around the withdraw.
                archives = archives || t.rel.find('/') == std::string::npos;
            }
        if (archives) Held(true);
        // layers + 1 steps, so the bar goes from empty straight to full even with no layers.
        Progress(bar, 0, layers + 1);
        store().withdrawAll(owner, &failures);
        if (archives) Held(false);
        Progress(bar, layers + 1, layers + 1);
    } else {
        // Nothing of this patch is on record (a patch copied in by hand, or turned on by an older
        // version): a file of the patch's names may be the game's own, so the player decides,
        // and whatever goes is kept for "Restore the game".
        std::vector<std::string> candidates;
        for (const auto& line : lines) {
            if (line.empty() || line == "." || line == "..") continue;
            if (line.rfind(kRecordPath, 0) == 0 || line.rfind(kRecordTime, 0) == 0) continue;
            if (!IsSafeListName(line)) {
                box("Not processing file: " + line + ", its name leads outside the patch folder.", BoxKind::Warning);
                continue;
            }
            if (rq.protect && IsProtectedName(line, !listing)) {
                box("Not processing file: " + line + refusal);
                continue;
            }
            const std::string rel = relOf(line);
            // Another patch's file: its content and the original stay in the store.
            if (store().managed(rel)) continue;
            uint64_t size = 0;
            // Only files present at the target are offered, and each name only once.
            if (RegularFileSize(store().targetPath(rel), size) && std::find(candidates.begin(), candidates.end(), rel) == candidates.end())
                candidates.push_back(rel);
        }
        bool yes = false;
        if (!candidates.empty()) {
            std::string text = "Turn OFF of " + name +
                               " would delete these files, which may be the game's own (no record says this patch "
                               "put them there):";
            for (const auto& c : candidates) text += "\r\n" + c;
            text += "\r\nDelete them? They are kept, so \"Restore the game\" brings them back.";
            // The question runs on the main thread while this thread waits, so capturing yes and
            // text by reference holds.
            OnMain([&] {
                yes = ShowBox(p_.dialogs, BoxKind::Confirmation, text, {BoxButton::Yes, BoxButton::No},
                              BoxButton::No) == BoxButton::Yes;
            });
        }
        if (yes) {
            for (size_t i = 0; i < candidates.size(); ++i) {
                // No slash means a data-folder archive, which needs the held files released.
                const bool archive = candidates[i].find('/') == std::string::npos;
                if (archive) Held(true);
                if (!store().removeKept(candidates[i])) failures.push_back({candidates[i], store().lastError});
                if (archive) Held(false);
                Progress(bar, i + 1, candidates.size());
            }
            if (!failures.empty()) {
                std::string text = "These files could not be deleted:";
                for (const auto& fl : failures) text += "\r\n" + fl.rel + ": " + fl.reason;
                box(text, BoxKind::Error);
                // Cleared so the marker is still removed below: a failed delete does not keep the
                // patch on.
                failures.clear();
            }
        }
        store().withdrawAll(owner);  // forgets the name, if the store had it without layers
    }

    const char* batch = on ? "patchon.bat" : "patchoff.bat";
    if (PathExists(folder, batch)) {
        const std::string path = ResolvePath(folder, batch);
        // The batch file is started with the area as its working folder. The switch does not wait
        // for it.
        OnMain([this, path, area] { p_.shell.ShellExecute("open", path, "", area); });
    }

    if (!on) {
        // The journal is ended with true so the failure stays recorded for the next attempt.
        if (!failures.empty()) {
            // The patch stays on, so that the next Turn OFF (or start) tries again.
            std::string text = "Turn OFF of " + name +
                               " could not put these files back; the patch stays on and is turned off again at the "
                               "next Turn OFF or start:";
            for (const auto& fl : failures) text += "\r\n" + fl.rel + ": " + fl.reason;
            box(text, BoxKind::Error);
            store().end(true);
            hideBar();
            return;
        }
        // Removing the marker is what makes the patch count as off.
        RemoveFileDurably(marker);
    } else {
        std::string text;
        // The marker gets the lines used plus new record lines. Lines taken from an old marker
        // lose their old record lines, so records do not pile up.
        for (const auto& l : lines)
            if (rq.list || hasList || (l.rfind(kRecordPath, 0) != 0 && l.rfind(kRecordTime, 0) != 0)) text += l + "\r\n";
        text += kRecordPath + name + "\r\n" + kRecordTime + StampText(p_.clock.now(), p_.clock.tickCount()) + "\r\n";
        std::string why;
        if (!WriteFileDurably(marker, text, &why)) {
            box("I/O error writing " + marker + ": " + why, BoxKind::Error);
            hideBar();
            return;  // the journal stays: recovery undoes this switch
        }
    }
    // The journal ends only after the marker change is on disk.
    store().end();

    if (bar) {
        OnMain([bar] { bar->position = bar->max; });
        // The full bar stays on screen for 200 ms before it is hidden.
        p_.clock.sleep(200);
        hideBar();
    }
}

// The same recovery as Recover, but it runs at start without the busy_ and pending checks. It
// writes to Memo1 instead of showing boxes, and it also reports the temporary files it swept.
void PatchSwitcher::RecoverAtStart() {
    auto log = [this](const std::string& line) { w_.main.Memo1.Add(line); };
    if (p_.releaseHeld) p_.releaseHeld();
    const auto r = store().recover();
    if (p_.takeHeld) p_.takeHeld();
    if (!r.readable) {
        log("Patch switcher: the backup store " + store().folder() + "manifest cannot be read; nothing was changed.");
        return;
    }
    if (r.journal) {
        const auto& j = *r.journal;
        const std::string what = j.all ? std::string("\"Restore the game\"") : "the switch of " + j.owner;
        if (!r.failures.empty()) {
            log("Patch switcher: " + what + " is still not finished; these files could not be put back:");
            for (const auto& f : r.failures) log("  " + f.rel + ": " + f.reason);
        } else if (j.all) {
            log("Patch switcher: " + what + " was interrupted and has been finished.");
        } else if (j.on) {
            log("Patch switcher: " + what + " was interrupted; its files were put back as they were before it.");
        } else {
            log("Patch switcher: " + what + " did not end; it has been turned off.");
        }
    }
    if (r.swept > 0) log("Patch switcher: " + std::to_string(r.swept) + " temporary files of a switch removed.");
}

}  // namespace vk


namespace vk {

// ---- window definitions --------------------------------------------------------------------

WindowDef PatchSwitcher::PatchSwWindow() {
    // hintsTo sends every control's hint to StatBar.
    auto& f = w_.patchsw;
    WindowDef w("patchsw", f.Caption, f.visible, {0, 0, 760, 600});
    w.add("Label2", f.Label2, {8, 10, 100, 20});
    w.add("setdir", f.setdir, {110, 8, 160, 24});
    w.add("exclus", f.exclus, {290, 10, 460, 22});
    w.add("descr", f.descr, {8, 38, 740, 20}, Style{0, true});
    w.add("step1", f.step1, {8, 62, 400, 18});
    w.add("patchav", f.patchav, {8, 82, 262, 196});
    w.add("stat", f.stat, {280, 82, 470, 22}, Style{0, true, false, true});
    w.add("step2", f.step2, {280, 110, 470, 18});
    w.add("turnon", f.turnon, {280, 130, 110, 28});
    w.add("cautious", f.cautious, {400, 134, 350, 22});
    w.add("step3", f.step3, {280, 164, 470, 18});
    w.add("turnoff", f.turnoff, {280, 184, 110, 28});
    w.add("viewinfo", f.viewinfo, {400, 184, 170, 28});
    w.add("statinf", f.statinf, {580, 184, 170, 28});
    w.add("ProgBar", f.ProgBar, {280, 222, 470, 18});
    w.add("patchon", f.patchon, {200, 282, 70, 20});
    w.add("showAll", f.showAll, {8, 282, 360, 22});
    // A smaller font keeps "Non - FM/DM" on one line in its 70-pixel column.
    const Style grid{8};
    w.add("actpat", f.actpat, {8, 306, 370, 226}, grid);
    w.add("allpat", f.allpat, {388, 252, 362, 280}, grid);
    w.add("Refresh", f.Refresh, {640, 538, 110, 28});
    w.add("runMPP", f.runMPP, {8, 538, 180, 28});
    w.add("runSP", f.runSP, {196, 538, 180, 28});
    w.add("wrdone", f.wrdone, {388, 538, 110, 28});
    w.add("restgame", f.restgame, {506, 538, 126, 28});
    w.add("StatBar", f.StatBar, {0, 574, 760, 24}, Style{0, false, false, true});
    w.hintsTo("StatBar");
    w.on("", Event::Activate, [this] { FormActivate(); });
    w.on("", Event::Click, [this] { FormClick(); });
    w.on("", Event::Hide, [this] { FormHide(); });
    w.on("setdir", Event::Change, [this] { setdirChange(); });
    w.on("exclus", Event::Click, [this] { exclusClick(); });
    w.on("showAll", Event::Click, [this] { showAllClick(); });
    w.on("patchav", Event::Click, [this] { patchavClick(); });
    w.on("patchav", Event::DblClick, [this] { patchavDblClick(); });
    w.on("actpat", Event::DblClick, [this] { actpatDblClick(); });
    // A click in allpat reuses patchavClick, which reads patchav's selection, not allpat's row.
    w.on("allpat", Event::Click, [this] { patchavClick(); });
    w.on("allpat", Event::DblClick, [this] { allpatDblClick(); });
    w.on("turnon", Event::Click, [this] { turnonClick(); });
    w.on("turnoff", Event::Click, [this] { turnoffClick(); });
    w.on("restgame", Event::Click, [this] { RestoreGameClick(); });
    w.on("viewinfo", Event::Click, [this] { viewinfoClick(); });
    w.on("statinf", Event::Click, [this] { statinfClick(); });
    w.on("Refresh", Event::Click, [this] { RefreshClick(); });
    w.on("runMPP", Event::Click, [this] { runMPPClick(); });
    w.on("runSP", Event::Click, [this] { runSPClick(); });
    w.on("wrdone", Event::Click, [this] { wrdoneClick(); });
    return w;
}

WindowDef PatchSwitcher::StatWinWindow() {
    auto& s = w_.statwin;
    WindowDef w("statwin", s.Caption, s.visible, {0, 0, 320, 170});
    w.add("Label1", s.Label1, {8, 8, 300, 18}, Style{0, true});
    w.add("candoit", s.candoit, {8, 32, 300, 22});
    w.add("volsorteds", s.volsorteds, {8, 56, 300, 22});
    w.add("volkarruns", s.volkarruns, {8, 80, 300, 22});
    w.add("patchlistfound", s.patchlistfound, {8, 104, 300, 22});
    w.add("batonoff", s.batonoff, {8, 128, 300, 22});
    return w;
}

WindowDef PatchSwitcher::InfoWindow() {
    auto& i = w_.info;
    WindowDef w("info", i.Caption, i.visible, {0, 0, 520, 400});
    w.add("view", i.view, {0, 0, 520, 400});
    return w;
}

}  // namespace vk
