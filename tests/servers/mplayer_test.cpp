// mplayer.ini: the meta-server toggle, the known-server listing, the adding of browsed servers
// and the manual editor, in fixture game folders with scripted boxes.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/servers/mplayer_ini.h"
#include "client/servers/mplayer_servers.h"
#include "tests/core_checks/game_folder.h"
#include "tests/support/file_access.h"
#include "tests/support/table_resolver.h"

namespace vk {
namespace {

using test::GameFolder;

// Each test builds its own fixture: mplayer.ini is written into a fresh game folder, the client
// state is pointed at that folder, and boxes are answered by a script and recorded. Members are
// constructed in declaration order, so main, editor, dialogs, state and resolver all exist before
// ini is built from them.
struct IniFixture {
    explicit IniFixture(const std::string& ini) {
        game.file("mplayer.ini", ini);
        state.gameFolder = game.root();
    }
    // Reads the file back as raw bytes, so the checks below see every CR LF, missing line end and
    // odd byte exactly.
    std::string file() const { return game.read("mplayer.ini"); }
    // Collects the text of every box shown, in the order shown, so a test can check the whole
    // conversation at once.
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& b : dialogs.shown) t.push_back(b.text);
        return t;
    }
    GameFolder game;
    ClientState state;
    MainForm main;
    Tmplayeredit editor;
    ScriptedDialogs dialogs;
    // Names of browsed servers, answered without a name server.
    test::TableResolver resolver = test::TableResolver().knows("gamehost.example", "192.0.2.40").knows("lan.example", "192.168.1.9");
    // The last pair gives the two meta hosts that the toggle writes back when meta servers are
    // switched on; kMeta1 and kMeta2 are built from these two hosts, in this order.
    MplayerServers ini{{main, editor}, {dialogs, state, resolver}, {"192.0.2.61", "meta2.volkar.example"}};
};

// The exact lines a switch to meta servers writes, each ending in CR LF, whatever meta lines the
// file held before.
const std::string kMeta1 = "Server=TCP:192.0.2.61:6001\r\n";
const std::string kMeta2 = "Server=TCP:meta2.volkar.example:6001\r\n";

TEST(MetaToggle, TwoTogglesRestoreTheMetaLinesInTheirOrder) {
    // Lines the toggle does not mean to touch: odd bytes, tabs, trailing blanks, an LF-only end.
    const std::string head = "[Game]\r\nName=\xE9t\xE9 \t \r\nudp: in a comment\r\n[metaservers]\r\n";
    const std::string tail = "; after\r\n[KnownServers]\r\nserver= UDP:192.0.2.9:2300 ;  Nine\r\n";
    // The two meta lines differ from kMeta1 and kMeta2 and from each other: one is in upper case
    // and one ends in LF only, so both have to be found without regard to case or line end.
    IniFixture f(head + "server=TCP:old.example:6001\r\nSERVER=TCP:older.example:6001\n" + tail);
    // StartupState sets the check and caption from the file, without clicking: a Server line under
    // [MetaServers] here means checked.
    f.ini.StartupState();
    EXPECT_TRUE(f.main.Meta_toggle.checked);
    EXPECT_EQ(f.main.Meta_toggle.caption, "Using KAL meta servers");

    f.ini.Meta_toggleClick();
    EXPECT_FALSE(f.main.Meta_toggle.checked);
    EXPECT_EQ(f.main.Meta_toggle.caption, "Using [Known Servers] of mplayer.ini");
    // The first click drops both meta lines, LF-only ending included, and leaves every other byte
    // of head and tail as it was.
    EXPECT_EQ(f.file(), head + tail);

    f.ini.Meta_toggleClick();
    EXPECT_TRUE(f.main.Meta_toggle.checked);
    EXPECT_EQ(f.main.Meta_toggle.caption, "Using KAL meta servers");
    // The second click writes the two standard lines right after the header, not the two lines
    // that were removed.
    EXPECT_EQ(f.file(), head + kMeta1 + kMeta2 + tail);

    // Each click shows exactly one box, placed at 100,100.
    ASSERT_EQ(f.dialogs.shown.size(), 2u);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Using Mplayer.ini [Known Servers] now....", "Using Meta servers now...."}));
    for (const auto& b : f.dialogs.shown) {
        EXPECT_EQ(b.x, 100);
        EXPECT_EQ(b.y, 100);
    }
}

// The toggle flips what the file says, whatever the check showed, and the check follows.
TEST(MetaToggle, FlipsTheStateTheFileHas) {
    const std::string head = "[MetaServers]\r\n";
    const std::string tail = "[KnownServers]\r\n";
    struct Case {
        const char* name;
        std::string file;
        bool checkBefore;
        std::string fileAfter;
        bool checkAfter;
    } cases[] = {
        {"meta in the file, the check stale", head + "Server=TCP:a:6001\r\n" + tail, false, head + tail, false},
        {"known servers in the file, the check stale", head + tail, true, head + kMeta1 + kMeta2 + tail, true},
    };
    // In both cases the file wins over the stale check: the click toggles whatever the file says,
    // then sets the check to the new state, so a meta line with the check off still ends
    // unchecked.
    for (const auto& c : cases) {
        IniFixture f(c.file);
        f.main.Meta_toggle.checked = c.checkBefore;
        f.ini.Meta_toggleClick();
        EXPECT_EQ(f.file(), c.fileAfter) << c.name;
        EXPECT_EQ(f.main.Meta_toggle.checked, c.checkAfter) << c.name;
    }
}

TEST(MetaToggle, HeaderOnTheLastLineAndMissingHeader) {
    // The header is the last line and has no line end; with no Server line after it, StartupState
    // leaves the check off.
    IniFixture last("[Game]\r\n[MetaServers]");
    last.ini.StartupState();
    EXPECT_FALSE(last.main.Meta_toggle.checked);
    last.ini.Meta_toggleClick();
    // Switching on first ends the header line with CR LF, then appends both meta lines.
    EXPECT_EQ(last.file(), "[Game]\r\n[MetaServers]\r\n" + kMeta1 + kMeta2);

    // This file has a Server line but no [MetaServers] header; the click must change neither the
    // file nor the check, and show one box.
    const std::string none = "[Game]\r\nServer=TCP:x:6001\r\n";
    IniFixture missing(none);
    missing.main.Meta_toggle.checked = true;
    missing.ini.Meta_toggleClick();
    EXPECT_EQ(missing.file(), none);
    EXPECT_TRUE(missing.main.Meta_toggle.checked);
    ASSERT_EQ(missing.texts(), std::vector<std::string>{"[MetaServers] section not found, plz correct.."});
    EXPECT_EQ(missing.dialogs.shown[0].x, 100);
}

// The file holds a meta line followed by a 200-byte comment, so a 16-byte size limit makes the
// rewrite fail partway.
TEST(MetaToggle, AFileThatCannotBeWrittenChangesNothing) {
    const std::string ini = "[MetaServers]\r\nServer=TCP:a:6001\r\n" + std::string(200, ';') + "\r\n";
    IniFixture f(ini);
    f.ini.StartupState();
    {
        // A full disk: the file size limit stops the temporary file's write.
        test::FileSizeLimit full(16);
        // Skipped when the platform cannot set a size limit, before any click is made.
        if (!full.active()) GTEST_SKIP() << "no file size limit to stand for a full disk here";
        f.ini.Meta_toggleClick();
    }

    EXPECT_EQ(f.file(), ini);
    EXPECT_TRUE(f.main.Meta_toggle.checked);
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks that the text begins with
    // the prefix while allowing any reason after it.
    EXPECT_EQ(f.dialogs.shown[0].text.rfind("Cannot write mplayer.ini", 0), 0u) << f.dialogs.shown[0].text;
    // No temporary file is left behind.
    std::vector<std::string> names;
    // After the failed write, only mplayer.ini remains in the folder, so the temporary file has
    // been removed.
    for (const auto& e : std::filesystem::directory_iterator(f.game.root())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"mplayer.ini"});
}

TEST(MetaToggle, AReadOnlyFileIsLeftAlone) {
    const std::string ini = "[MetaServers]\r\nServer=TCP:a:6001\r\n";
    IniFixture f(ini);
    f.ini.StartupState();
    test::ReadOnly readOnly(f.game.osPath("mplayer.ini"));
    f.ini.Meta_toggleClick();
    EXPECT_EQ(f.file(), ini);
    EXPECT_TRUE(f.main.Meta_toggle.checked);
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    // The box quotes the system's refusal for a read-only file, as test::ReadOnlyRefusal gives it.
    EXPECT_EQ(f.dialogs.shown[0].text, "Cannot write mplayer.ini (" + test::ReadOnlyRefusal() + "), nothing changed....");

    // The editor keeps what was typed when it cannot save.
    f.ini.editmplyr();
    f.editor.Memo1.lines.push_back("typed");
    // The failed save keeps the editor open with the typed line in place, so nothing typed is
    // lost.
    f.ini.savmplyr();
    EXPECT_TRUE(f.editor.visible);
    EXPECT_EQ(f.editor.Memo1.lines.back(), "typed");
    EXPECT_EQ(f.file(), ini);
}

TEST(MetaToggle, AMissingFileGivesABoxAndCreatesNothing) {
    IniFixture f("x");
    // The fixture file is removed before the click, so the read fails.
    std::remove(f.game.osPath("mplayer.ini").c_str());
    f.ini.Meta_toggleClick();
    EXPECT_FALSE(f.game.exists("mplayer.ini"));
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].text.rfind("Cannot read mplayer.ini", 0), 0u);
    // KnownServers does not return an empty list on a missing file; it throws IniReadError.
    EXPECT_THROW(f.ini.KnownServers(), IniReadError);
}

// Any line containing "udp" in any case is returned, whatever its section and even inside a
// comment. Each returned line is lowered whole and gets the prefix shown; the TCP line under
// [Other] is left out.
TEST(KnownServers, EveryLineWithUdpInAnyCaseLowered) {
    IniFixture f("[KnownServers]\r\nserver= UDP:192.0.2.9:2300 ;  Nine Squadron\r\n// uDp: in a comment\r\n"
                 "[Other]\r\nTCP:1.2.3.4\r\n");
    EXPECT_EQ(f.ini.KnownServers(), (std::vector<std::string>{"\xFEKnown server = server= udp:192.0.2.9:2300 ;  nine squadron",
                                                              "\xFEKnown server = // udp: in a comment"}));
}

// Browser lines as the meta directory gives them.
std::string Line(const std::string& name, const std::string& address) {
    // The line has three parts: the name, then the name with " field", then the address after
    // "UDP:".
    return name + " |__| " + name + " field |__| UDP:" + address;
}

TEST(AddServers, OffersPublicNewServersAndInsertsNewestFirst) {
    const std::string head = "[Game]\r\n[knownservers]\r\n[KnownServers]\r\n";
    const std::string tail = "server= UDP:192.0.2.9:2300 ;  Old name\r\nPort=27998\r\n";
    IniFixture f(head + tail);
    f.ini.AddServers({
        Line("A", "192.0.2.20:2300"),
        "\xFEKnown server = server= udp:192.0.2.30:2300 ;  k",  // known servers are never offered
        Line("Lan", "192.168.1.5:2300"),
        Line("Ten", "10.0.0.7:2300"),
        Line("Again", "192.0.2.9:2300"),   // already a line, whatever its name
        "Connection refused",              // an error line of the socket
        Line("Junk", "192.0.2.300:2300"),  // not an address, nor a name that resolves
        Line("B", "172.16.0.1:2400"),
        Line("Named", "gamehost.example:2300"),  // a host name, resolved
        Line("LanName", "lan.example:2300"),     // a name on the player's own network
        Line("Unknown", "nohost.example:2300"),  // a name that does not resolve
        Line("Blank", "game host:2300"),
    });
    // One question per offered server, then one final question with the count of accepted servers.
    EXPECT_EQ(f.texts(), (std::vector<std::string>{
                             "Add this server ? \r\nserver= UDP:192.0.2.20:2300 ;  A field",
                             "Add this server ? \r\nserver= UDP:172.16.0.1:2400 ;  B field",
                             "Add this server ? \r\nserver= UDP:gamehost.example:2300 ;  Named field",
                             "Add the selected 3 new servers to mplayer.ini ?",
                         }));
    // Every box, per server and final, offers No and Ok.
    for (const auto& b : f.dialogs.shown) EXPECT_EQ(b.buttons, (std::vector<BoxButton>{BoxButton::No, BoxButton::Ok}));
    // Servers go after the first line that is exactly "[KnownServers]", not after the lower-case
    // header. The newest accepted server comes first, and each one is preceded by a "//" line
    // holding its name.
    EXPECT_EQ(f.file(), head +
                            "//  Named field\r\nserver= UDP:gamehost.example:2300 ;  Named field\r\n"
                            "//  B field\r\nserver= UDP:172.16.0.1:2400 ;  B field\r\n"
                            "//  A field\r\nserver= UDP:192.0.2.20:2300 ;  A field\r\n" +
                            tail);
}

// The file mixes LF and CR LF endings, holds an 0xFF byte and has no final line end, so any
// rewrite shows up in the bytes.
TEST(AddServers, DecliningLeavesTheFileByteIdentical) {
    const std::string ini = "[KnownServers]\n\xFF odd\r\nlast line without end";
    struct Case {
        const char* name;
        std::deque<BoxButton> answers;
        std::string file;
        std::string question;
    } cases[] = {
        {"final question declined", {BoxButton::Ok, BoxButton::No}, ini, "Add the selected 1 new servers to mplayer.ini ?"},
        // Saved even with nothing added: the whole file comes back with CR LF line ends.
        {"server declined, final accepted", {BoxButton::No, BoxButton::Ok},
         "[KnownServers]\r\n\xFF odd\r\nlast line without end\r\n", "Add the selected 0 new servers to mplayer.ini ?"},
    };
    for (auto& c : cases) {
        IniFixture f(ini);
        // Answers are consumed in order: first the one server's question, then the final question.
        f.dialogs.answers = c.answers;
        f.ini.AddServers({Line("A", "192.0.2.20:2300")});
        EXPECT_EQ(f.file(), c.file) << c.name;
        EXPECT_EQ(f.dialogs.shown.back().text, c.question) << c.name;
    }
}

TEST(AddServers, HeaderMustStartALineInItsOwnCase) {
    // Neither line matches: one is in lower case and the other is indented. The error comes before
    // any server is offered.
    const std::string ini = "[knownservers]\r\n  [KnownServers]\r\n";
    IniFixture f(ini);
    f.ini.AddServers({Line("A", "192.0.2.20:2300")});
    EXPECT_EQ(f.file(), ini);
    EXPECT_EQ(f.texts(), std::vector<std::string>{
                             "cannot find \"[KnownServers]\" line in your mplayer.ini\r\nplease correct and try again"});
}

TEST(Editor, RoundTripAndSave) {
    const std::string ini = "[Game]\r\nName=x\r\n[KnownServers]\r\n";
    IniFixture f(ini);
    f.ini.editmplyr();
    EXPECT_TRUE(f.editor.visible);
    // The editor holds the lines without their line ends.
    EXPECT_EQ(f.editor.Memo1.lines, (std::vector<std::string>{"[Game]", "Name=x", "[KnownServers]"}));
    f.ini.savmplyr();
    EXPECT_FALSE(f.editor.visible);
    // Saving an unchanged memo writes the same bytes, each line ending in CR LF.
    EXPECT_EQ(f.file(), ini);

    f.ini.editmplyr();
    f.editor.Memo1.lines[1] = "Name=changed";
    f.editor.Memo1.lines.push_back("Port=27961");
    f.ini.savmplyr();
    EXPECT_EQ(f.file(), "[Game]\r\nName=changed\r\n[KnownServers]\r\nPort=27961\r\n");

    // The window's definition binds its button.
    f.ini.editmplyr();
    // The window's savmplyr control is bound to the same save, so firing its click hides the
    // editor.
    WindowDef w = f.ini.EditorWindow();
    EXPECT_EQ(w.name(), "mplayeredit");
    ASSERT_NE(w.control("savmplyr"), nullptr);
    EXPECT_TRUE(w.fire("savmplyr", Event::Click));
    EXPECT_FALSE(f.editor.visible);
}

// The editor never saves what it did not read: not after a failed load, and not over a file
// changed since it was opened, where a box offers to load it again.
TEST(Editor, NothingSavedOverChangesOrAfterAFailedLoad) {
    const std::string ini = "[Game]\r\nName=x\r\n";
    const std::string changed = "[Game]\r\nName=x\r\n[KnownServers]\r\nserver= UDP:192.0.2.9:2300 ;  Nine\r\n";
    const std::string question =
        "mplayer.ini was changed since it was opened, nothing saved....\r\nLoad it again? (your edits are lost)";
    struct Case {
        const char* name;
        BoxButton answer;
        std::vector<std::string> memoAfter;
    } cases[] = {
        {"kept editing", BoxButton::No, {"[Game]", "Name=typed"}},
        {"loaded again", BoxButton::Yes, {"[Game]", "Name=x", "[KnownServers]", "server= UDP:192.0.2.9:2300 ;  Nine"}},
    };
    for (const auto& c : cases) {
        IniFixture f(ini);
        f.ini.editmplyr();
        f.editor.Memo1.lines[1] = "Name=typed";
        // The file on disk now differs from what the editor loaded, so the save must not write the
        // memo.
        f.game.file("mplayer.ini", changed);  // the browser added a server meanwhile
        f.dialogs.answers = {c.answer};
        f.ini.savmplyr();
        EXPECT_EQ(f.file(), changed) << c.name;
        EXPECT_EQ(f.texts(), std::vector<std::string>{question}) << c.name;
        EXPECT_TRUE(f.editor.visible) << c.name;
        // Answering No keeps the typed memo, while Yes reloads the file's current lines and drops
        // the edit; in both cases the editor stays open.
        EXPECT_EQ(f.editor.Memo1.lines, c.memoAfter) << c.name;
    }

    IniFixture gone(ini);
    std::remove(gone.game.osPath("mplayer.ini").c_str());
    // Opening the editor on a missing file shows the first box and loads nothing.
    gone.ini.editmplyr();
    gone.game.file("mplayer.ini", ini);  // back, but the editor holds nothing of it
    gone.ini.savmplyr();
    EXPECT_EQ(gone.file(), ini);
    ASSERT_EQ(gone.dialogs.shown.size(), 2u);
    // Even though the file is back, the save refuses because the editor never read it.
    EXPECT_EQ(gone.dialogs.shown[1].text, "mplayer.ini could not be read, nothing saved....");
    EXPECT_TRUE(gone.editor.visible);
}

TEST(IniFile, SplitServerLine) {
    struct Case {
        std::string line, address, name;
        bool ok;
    } cases[] = {
        {"A |__| B |__| UDP:1.2.3.4:5", " UDP:1.2.3.4:5", " B", true},
        {"A |__| UDP:1.2.3.4:5", " UDP:1.2.3.4:5", "A", true},
        {"x |__| A |__| B |__| UDP:1.2.3.4:5", " UDP:1.2.3.4:5", " B", true},
        {"no separator", "", "", false},
    };
    for (const auto& c : cases) {
        std::string a, n;
        // A line with no separator returns false; the outputs are not checked then.
        EXPECT_EQ(SplitServerLine(c.line, a, n), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(a, c.address) << c.line;
            EXPECT_EQ(n, c.name) << c.line;
        }
    }
}

}  // namespace
}  // namespace vk
