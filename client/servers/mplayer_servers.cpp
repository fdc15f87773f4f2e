/*
 * Ties the main window's meta toggle, the browser's add-servers step and the mplayer.ini editor to
 * the file through the line helpers of mplayer_ini. Each operation reads the file fresh, changes
 * its lines and writes them back whole; when reading or writing fails it shows a warning box and
 * leaves the file as it was. The editor keeps the lines it loaded in editorBase_, so savmplyr can
 * refuse to overwrite a file changed since. It also keeps editorLoaded_, so that a failed load is
 * never saved as an empty file.
 */
#include "client/servers/mplayer_servers.h"

#include "client/core/app_box.h"
#include "client/net/udp_socket.h"
#include "client/servers/address_text.h"
#include "client/servers/mplayer_ini.h"
#include "common/text.h"
#include "platform/paths.h"

#ifndef VK_MPLAYER_META_ADDRESS
// The two meta-server lines the toggle writes, one by address and one by name; a build can define
// either macro to replace them.
#define VK_MPLAYER_META_ADDRESS "192.0.2.61"
#endif
#ifndef VK_MPLAYER_META_HOST
#define VK_MPLAYER_META_HOST "meta2.volkar.example"
#endif

namespace vk {

MetaServerPair DeployedMetaServers() { return {VK_MPLAYER_META_ADDRESS, VK_MPLAYER_META_HOST}; }

MplayerServers::MplayerServers(MplayerServersForms forms, MplayerServersPorts ports, MetaServerPair meta)
    : f_(forms), p_(ports), meta_(std::move(meta)) {}

std::string MplayerServers::Path() const { return ResolvePath(p_.state.gameFolder, kMplayerIni); }

BoxButton MplayerServers::Box(BoxKind kind, const std::string& text, std::vector<BoxButton> buttons, BoxButton def,
                              int x, int y) {
    return ShowBox(p_.dialogs, kind, text, std::move(buttons), def, x, y);
}

bool MplayerServers::Load(std::vector<std::string>& lines) {
    std::string error;
    if (LoadIniLines(Path(), lines, error)) return true;
    Box(BoxKind::Warning, "Cannot read mplayer.ini (" + error + "), nothing changed....");
    return false;
}

bool MplayerServers::Save(const std::vector<std::string>& lines) {
    std::string error;
    if (SaveIniLines(Path(), lines, error)) return true;
    Box(BoxKind::Warning, "Cannot write mplayer.ini (" + error + "), nothing changed....");
    return false;
}

// An unreadable file leaves the toggle as it is, with no box.
void MplayerServers::StartupState() {
    std::vector<std::string> lines;
    std::string error;
    if (!LoadIniLines(Path(), lines, error)) return;  // Listen reports a missing file itself
    const bool meta = UsingMetaServers(lines);
    f_.main.Meta_toggle.checked = meta;
    f_.main.Meta_toggle.caption = meta ? "Using KAL meta servers" : "Using [Known Servers] of mplayer.ini";
}

void MplayerServers::Meta_toggleClick() {
    std::vector<std::string> lines;
    if (!Load(lines)) return;
    const int header = FindMetaHeader(lines);
    if (header < 0) {
        Box(BoxKind::Information, "[MetaServers] section not found, plz correct..", {BoxButton::Ok}, BoxButton::Ok, 100,
            100);
        return;
    }
    // The file's own state is flipped, and the check shows it: the game, the editor or another
    // program may have changed the file since the check was set.
    const bool was = UsingMetaServers(lines);
    const bool meta = !was;
    // The check first shows the file's present state, so it stays right when the save below fails.
    f_.main.Meta_toggle.checked = was;
    SetMetaServerLines(lines, header, meta, MetaServerLine(meta_.byAddress), MetaServerLine(meta_.byName));
    if (!Save(lines)) return;
    f_.main.Meta_toggle.checked = meta;
    if (meta) {
        f_.main.Meta_toggle.caption = "Using KAL meta servers";
        Box(BoxKind::Information, "Using Meta servers now....", {BoxButton::Ok}, BoxButton::Ok, 100, 100);
    } else {
        Box(BoxKind::Information, "Using Mplayer.ini [Known Servers] now....", {BoxButton::Ok}, BoxButton::Ok, 100, 100);
        f_.main.Meta_toggle.caption = "Using [Known Servers] of mplayer.ini";
    }
}

std::vector<std::string> MplayerServers::KnownServers() {
    std::vector<std::string> lines;
    std::string error;
    if (!LoadIniLines(Path(), lines, error)) throw IniReadError(error);
    return KnownServerEntries(lines);
}

void MplayerServers::AddServers(const std::vector<std::string>& listLines) {
    std::vector<std::string> lines;
    if (!Load(lines)) return;
    const int header = FindKnownHeader(lines);
    if (header < 0) {
        Box(BoxKind::Information,
            "cannot find \"[KnownServers]\" line in your mplayer.ini\r\nplease correct and try again");
        return;
    }
    int count = 0;
    for (const auto& item : listLines) {
        // Entries of KnownServerEntries are already in the file and are passed over.
        if (Contains(LowerAscii(item), "known server")) continue;
        std::string address, name, host;
        // Error lines of the socket and entries without a game server address are not servers.
        if (!SplitServerLine(item, address, name) || !SplitUdpAddressPart(address, host)) continue;
        // A host name must resolve, and counts as private by its address.
        if (!IsDottedIPv4(host)) {
            uint32_t found = 0;
            int error = 0;
            // A name that does not resolve is skipped; the dotted result is only used for the
            // private-range test, and the line keeps the name.
            if (!p_.resolver.hostByName(host, found, error)) continue;
            host = TudpSocket::IPToText(found);
        }
        bool known = false;
        for (const auto& line : lines)
            if (line.rfind("server=" + address, 0) == 0) known = true;
        // The private-range test is a prefix test on dotted text, covering 192.168. and 10. only.
        if (known || host.rfind("192.168.", 0) == 0 || host.rfind("10.", 0) == 0) continue;
        if (Box(BoxKind::Confirmation, "Add this server ? \r\nserver=" + address + " ; " + name,
                {BoxButton::No, BoxButton::Ok}, BoxButton::Ok) == BoxButton::No)
            continue;
        // Each accepted server goes right under the header, its "// name" line above its "server="
        // line, so later picks end up above earlier ones.
        const auto at = lines.begin() + header + 1;
        const auto inserted = lines.insert(at, "server=" + address + " ; " + name);
        lines.insert(inserted, "// " + name);
        ++count;
    }
    // Nothing is written before this confirmation, so No drops every accepted pick; it is asked
    // even when count is 0.
    if (Box(BoxKind::Confirmation, "Add the selected " + std::to_string(count) + " new servers to mplayer.ini ?",
            {BoxButton::No, BoxButton::Ok}, BoxButton::Ok) == BoxButton::No)
        return;
    Save(lines);
}

void MplayerServers::editmplyr() {
    // The window opens before loading, so a failed load shows an empty editor with editorLoaded_
    // false.
    f_.mplayeredit.visible = true;
    std::vector<std::string> lines;
    f_.mplayeredit.Memo1.Clear();
    editorLoaded_ = false;
    editorBase_.clear();
    if (!Load(lines)) return;
    editorLoaded_ = true;
    editorBase_ = lines;
    f_.mplayeredit.Memo1.lines = std::move(lines);
}

void MplayerServers::savmplyr() {
    // An editor that could not read the file holds nothing of it: saving would empty the file.
    if (!editorLoaded_) {
        Box(BoxKind::Warning, "mplayer.ini could not be read, nothing saved....");
        return;
    }
    std::vector<std::string> now;
    std::string error;
    const bool readable = LoadIniLines(Path(), now, error);
    // Changes made meanwhile (by the game, the toggle, the browser) are not overwritten.
    if (!readable || now != editorBase_) {
        if (Box(BoxKind::Confirmation,
                "mplayer.ini was changed since it was opened, nothing saved....\r\nLoad it again? (your edits are lost)",
                {BoxButton::Yes, BoxButton::No}, BoxButton::No) == BoxButton::Yes)
            editmplyr();
        return;
    }
    // A file that could not be written stays open in the editor, so nothing typed is lost.
    if (!Save(f_.mplayeredit.Memo1.lines)) return;
    // The saved lines become the new base, so a later save compares against them.
    editorBase_ = f_.mplayeredit.Memo1.lines;
    f_.mplayeredit.visible = false;
}

// Lists the editor's controls with their rectangles and binds the save button to savmplyr.
WindowDef MplayerServers::EditorWindow() {
    auto& m = f_.mplayeredit;
    WindowDef w("mplayeredit", m.Caption, m.visible, {0, 0, 560, 460});
    w.add("Label1", m.Label1, {8, 8, 200, 17});
    w.add("Memo1", m.Memo1, {8, 30, 544, 380});
    w.add("savmplyr", m.savmplyr, {8, 420, 140, 28});
    w.on("savmplyr", Event::Click, [this] { savmplyr(); });
    return w;
}

}  // namespace vk
