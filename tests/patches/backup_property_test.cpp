// The backup invariant over random sequences of Turn ON, Turn OFF (of patches on or not, with
// the player agreeing to deletions or not), folders removed or reclassified while on,
// operations failing at a random step, and "Restore the game": after every step each managed
// file holds the content of the newest entry still in force that covers it (a patch that
// provides it, or a deletion the player agreed to), or the game's original; "Restore the game"
// always gives the folder back as it was at the start.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "common/text.h"
#include "tests/patches/patch_rig.h"
#include "tests/patches/small_fs.h"
#include "tests/patches/store_view.h"

namespace vk::test {
namespace {

struct Patch {
    std::string name;
    bool fmdm;
    std::vector<std::string> files;  // vk.vol goes to data, the rest into data\multi
    std::vector<std::string> same;   // files it ships as the game has them
};

// Names with every byte a file name can hold, except '/' (the separator) and '\' (the game's
// separator, which Windows names cannot hold either); split in two to stay within 255 bytes.
std::string OddName(int from, int to) {
    std::string n = "x";
    for (int c = from; c <= to; ++c)
        if (c != '/' && c != '\\') n += static_cast<char>(c);
    return n;
}

const std::vector<Patch>& Patches() {
    static const std::vector<Patch> p = {
        {"fmA", true, {"fmparam3.dat", "acspecs1.dat", "shared.bmp", "vk.vol", "readme.txt", "big.dat"}, {}},
        {"fmB", true, {"fmparam3.dat", "wingj1.dat", "shared.bmp", "readme.txt"}, {}},
        {"nx", false, {"shared.bmp", "plane.bmp", "action.bmp", "vk.vol"}, {}},
        {"ny", false, {"plane.bmp", "action.bmp", "new.txt", "readme.txt"}, {}},
        {"stock", false, {"own.dat"}, {"plane.bmp", "readme.txt", "action.bmp"}},
        {OddName(1, 127), false, {"plane.bmp", "odd.dat"}, {}},
        {OddName(128, 255), true, {"fmparam3.dat", "wingj2.dat"}, {"vk.vol"}},
    };
    return p;
}

std::string Target(const std::string& file) { return file == "vk.vol" ? "data/vk.vol" : "data/multi/" + file; }
std::string File(const std::string& target) { return target.substr(target.rfind('/') + 1); }

// What is in force over the game's files, oldest first: a patch that is on, or the deletion of
// some files the player agreed to.
struct Entry {
    int patch = -1;
    std::vector<std::string> removed;
};

struct Model {
    std::map<std::string, std::string> original;  // target -> content ("" none)
    std::map<std::string, std::string> content;   // target -> what each patch ships
    std::vector<Entry> entries;

    bool on(int i) const {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.patch == i; });
    }
    bool covers(const Entry& e, const std::string& target) const {
        if (e.patch < 0) return std::find(e.removed.begin(), e.removed.end(), target) != e.removed.end();
        const auto& p = Patches()[static_cast<size_t>(e.patch)];
        const std::string f = File(target);
        return std::count(p.files.begin(), p.files.end(), f) + std::count(p.same.begin(), p.same.end(), f) > 0 &&
               Target(f) == target;
    }
    std::string want(const std::string& target) const {
        std::string w = original.at(target);
        for (const auto& e : entries)
            if (covers(e, target)) w = e.patch < 0 ? "" : content.at(Patches()[static_cast<size_t>(e.patch)].name + "|" + target);
        return w;
    }
    bool managed(const std::string& target) const {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return covers(e, target); });
    }
    void turnOn(int i) {
        if (Patches()[static_cast<size_t>(i)].fmdm)
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [](const Entry& e) { return e.patch >= 0 && Patches()[static_cast<size_t>(e.patch)].fmdm; }),
                          entries.end());
        turnOff(i);
        entries.push_back({i, {}});
    }
    void turnOff(int i) {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.patch == i; }),
                      entries.end());
    }
    // A Turn OFF of a patch that is not on, with the player's Yes: every file of its names that
    // is there and that no entry covers goes (and is kept).
    void removeOf(int i) {
        Entry e;
        const auto& p = Patches()[static_cast<size_t>(i)];
        std::vector<std::string> names = p.files;
        names.insert(names.end(), p.same.begin(), p.same.end());
        for (const auto& f : names)
            if (!want(Target(f)).empty() && !managed(Target(f))) e.removed.push_back(Target(f));
        if (!e.removed.empty()) entries.push_back(e);
    }
};

// bigBytes: the size of fmA's big.dat (0: a line like every other file).
void ShipPatches(PatchRig& r, Model& m, size_t bigBytes) {
    r.g.file("data\\multi\\readme.txt", "the game's own readme").file("data\\multi\\plane.bmp", "original plane");
    for (const auto& p : Patches()) {
        for (const auto& f : p.files) {
            const std::string c =
                f == "big.dat" && bigBytes > 0 ? std::string(bigBytes, 'B') : p.name.substr(0, 8) + " " + f + " content";
            r.g.file("data\\multi\\" + p.name + "\\" + f, c);
            m.content[p.name + "|" + Target(f)] = c;
        }
        for (const auto& f : p.same) {
            const std::string c = r.g.read(Target(f));
            r.g.file("data\\multi\\" + p.name + "\\" + f, c);
            m.content[p.name + "|" + Target(f)] = c;
        }
    }
    for (const auto& p : Patches()) {
        for (const auto& f : p.files) m.original[Target(f)] = r.g.exists(Target(f)) ? r.g.read(Target(f)) : "";
        for (const auto& f : p.same) m.original[Target(f)] = r.g.read(Target(f));
    }
}

// Selects the patch's marker row in the active grid, with nothing selected in the catalogue.
void OffViaGrid(PatchRig& r, const Patch& p) {
    r.ps->FormClick();
    r.sw.patchav.itemIndex = -1;
    r.sw.actpat.row = -1;
    const std::string marker = p.name + (p.fmdm ? ".act" : ".abp");
    for (size_t i = 0; i < r.sw.actpat.cells.size(); ++i)
        if (!r.sw.actpat.cells[i].empty() && EqualsNoCase(r.sw.actpat.cells[i][0], marker))
            r.sw.actpat.row = static_cast<int>(i);
    ASSERT_GE(r.sw.actpat.row, 0) << "no active row";
    r.ps->turnoffClick();
}

// tmpfs: the size of a file system of its own for data\multi ("" none), so that Turn ON is
// refused when it does not fit and the originals are kept and restored by copy.
void RunSequence(unsigned seed, int steps, bool failures, const std::string& tmpfs = "") {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PatchRig r;
    Model m;
    ShipPatches(r, m, tmpfs.empty() ? 0 : 3 << 20);
    std::optional<SmallFileSystem> fs;
    if (!tmpfs.empty()) {
        fs.emplace(r.g.osPath("data/multi"), tmpfs);
        if (!fs->skipReason().empty()) GTEST_SKIP() << fs->skipReason();
    }
    const uint64_t startHash = FolderHash(r.g.root());
    r.open();
    std::mt19937 rng(seed);
    const int n = static_cast<int>(Patches().size());

    auto check = [&](const std::string& what) {
        for (const auto& [target, orig] : m.original) {
            const std::string got = r.g.exists(target) ? r.g.read(target) : "";
            ASSERT_EQ(got, m.want(target)) << what << ": " << target << "\nboxes:\n" << ::testing::PrintToString(r.boxes());
        }
        for (int i = 0; i < n; ++i) {
            const auto& p = Patches()[static_cast<size_t>(i)];
            const std::string marker = "data/multi/" + p.name + (p.fmdm ? ".act" : ".abp");
            ASSERT_EQ(r.g.exists(marker), m.on(i)) << what << ": marker of patch " << i;
        }
        std::string fault;
        StoreView(r.g.root(), &fault);
        ASSERT_EQ(fault, "") << what;
        ASSERT_FALSE(r.g.exists("data/.vkbackup/journal")) << what;
    };
    auto restart = [&] {
        PatchSwitcher restarted({r.sw, r.st, r.info, r.main}, {r.clock, r.dialogs, r.shell, r.processes, r.state, {}, {}});
        restarted.RecoverAtStart();
    };
    auto restoreGame = [&](const std::string& what) {
        r.ps->RestoreGameClick();
        m.entries.clear();
        check(what);
        ASSERT_EQ(FolderHash(r.g.root()), startHash) << what;
    };

    for (int stepNo = 0; stepNo < steps; ++stepNo) {
        const int i = static_cast<int>(rng() % static_cast<unsigned>(n));
        const Patch& p = Patches()[static_cast<size_t>(i)];
        const unsigned kind = rng() % 20;
        std::string what = std::to_string(stepNo) + " patch " + std::to_string(i) + " ";
        r.dialogs.answers.clear();
        if (kind == 0) {
            what += "restore the game";
            restoreGame(what);
        } else if (kind == 1 && m.on(i)) {
            // Its folder goes while it is on; the active grid turns it off.
            what += "folder removed, off";
            const std::string folder = r.g.osPath("data/multi/" + p.name), away = r.g.osPath("data/multi/.away");  // a dot name: no catalogue lists it
            std::filesystem::rename(folder, away);
            OffViaGrid(r, p);
            if (::testing::Test::HasFatalFailure()) return;
            std::filesystem::rename(away, folder);
            m.turnOff(i);
        } else if (kind == 2 && m.on(i) && !p.fmdm) {
            // It becomes an FM/DM patch while it is on, and is turned off as one.
            what += "reclassified, off";
            r.g.file("data\\multi\\" + p.name + "\\wingj9.dat", "now an FM patch");
            r.off(p.name, 0, true);
            std::filesystem::remove(r.g.osPath("data/multi/" + p.name + "/wingj9.dat"));
            m.turnOff(i);
        } else if (kind == 3 && failures) {
            // A write, rename, link or restoring delete fails at a random operation; the
            // start-up recovery that follows and the same command again bring the model's state.
            const bool on = rng() % 2 == 0;
            const int k = 1 + static_cast<int>(rng() % 40);
            what += std::string(on ? "on" : "off") + " failing at operation " + std::to_string(k);
            g_patchFault = [k, count = 0](const char*) mutable { return ++count == k; };
            if (on) r.on(p.name, 0, p.fmdm);
            else r.off(p.name, 0, p.fmdm);
            g_patchFault = nullptr;
            restart();
            r.dialogs.answers.clear();  // a patch now off is not asked about: nothing goes
            if (on) r.on(p.name, 0, p.fmdm);
            else r.off(p.name, 0, p.fmdm);
            if (on) m.turnOn(i);
            else m.turnOff(i);
        } else if (kind % 3 == 0 && kind != 3) {
            bool yes = rng() % 2 == 0;
            // Without vk.vol the game reads as running and every switch of a VOL patch is
            // refused, so the player keeps it.
            Model probe = m;
            probe.removeOf(i);
            if (!m.on(i) && !probe.entries.empty() && probe.covers(probe.entries.back(), "data/vk.vol") &&
                probe.entries.size() > m.entries.size())
                yes = false;
            what += std::string("off, ") + (yes ? "yes" : "no");
            r.dialogs.answers = {yes ? BoxButton::Yes : BoxButton::No};
            const bool wasOn = m.on(i);
            r.off(p.name, 0, p.fmdm);
            if (wasOn) m.turnOff(i);
            else if (yes) m.removeOf(i);
        } else {
            what += "on";
            const size_t before = r.dialogs.shown.size();
            r.on(p.name, 0, p.fmdm);
            bool refused = false;
            for (size_t b = before; b < r.dialogs.shown.size(); ++b)
                refused = refused || r.dialogs.shown[b].text.find("Not enough free space") != std::string::npos;
            if (!refused) m.turnOn(i);
        }
        check(what);
        if (::testing::Test::HasFatalFailure()) return;
    }
    restoreGame("the end");
    EXPECT_FALSE(r.g.exists("data/.vkbackup"));
}

TEST(BackupInvariant, RandomSequences) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        RunSequence(seed, 60, false);
        if (HasFatalFailure()) return;
    }
}

TEST(BackupInvariant, RandomSequencesWithFailingOperations) {
    for (unsigned seed = 101; seed <= 106; ++seed) {
        RunSequence(seed, 60, true);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

TEST(BackupInvariant, RandomSequencesOnASmallFileSystem) {
    // fmA brings 3 MiB; the area's 6 MiB hold the patch folders and leave it too little room
    // whenever much else is on.
    for (unsigned seed = 201; seed <= 204; ++seed) {
        RunSequence(seed, 60, true, "6m");
        if (HasFatalFailure() || IsSkipped()) return;
    }
}

}  // namespace
}  // namespace vk::test
