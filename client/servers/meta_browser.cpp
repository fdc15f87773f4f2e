/*
 * Fetches the game's server list for the browser window. getemClick keeps the previous reply as
 * prev-meta.txt and looks up the meta server named in the text box, using a fixed address when the
 * name does not resolve. DirectoryQuery then connects Sockets1, sends MetaRequest, copies the
 * reply into meta100.txt and parses it back with ParseMetaReply. The known-server lines of
 * mplayer.ini are appended, and srvrs is filled from serverList_, so an index in srvrs picks the
 * matching serverList_ entry. srvrsDblClick hands that entry to onKick, and modMPiniClick hands
 * the shown list to mplayer.ini.
 */
#include "client/servers/meta_browser.h"

#include <cstdio>
#include <stdexcept>

#include "client/core/app_box.h"
#include "client/servers/address_text.h"
#include "client/servers/meta_reply.h"
#include "platform/file_ops.h"
#include "platform/paths.h"

#ifndef VK_META_DEFAULT_SERVER
// Compile-time defaults for the server name put in the text box and the address used when that
// name does not resolve; a build can define either macro to replace them.
#define VK_META_DEFAULT_SERVER "meta.volkar.example"
#endif
#ifndef VK_META_FALLBACK_ADDRESS
#define VK_META_FALLBACK_ADDRESS "192.0.2.60"
#endif

namespace vk {

namespace {

// Pads the decimal text with leading spaces up to width and returns a longer number whole, e.g.
// 1234 at width 5 gives " 1234" and 123456 gives "123456".
std::string RightAligned(int value, size_t width) {
    std::string s = std::to_string(value);
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// "host" or "host:port": a meta server that listens elsewhere than on 6001 (a test stub, a
// private directory) is named with its port.
void SplitHostPort(const std::string& text, std::string& host, std::string& port) {
    // Only the last colon counts, and only when ParsePortText gives more than zero for the text
    // after it; otherwise the whole text, colon included, is looked up as the host on kMetaPort.
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos && ParsePortText(text.substr(colon + 1)) > 0) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    } else {
        host = text;
        port = kMetaPort;
    }
}

}  // namespace

MetaDefaults DeployedMetaDefaults() { return {VK_META_DEFAULT_SERVER, VK_META_FALLBACK_ADDRESS}; }

MetaBrowser::MetaBrowser(Tmetabrws& form, MetaBrowserPorts ports, MetaDefaults defaults)
    : Sockets1(ports.reactor, ports.resolver),
      udpbrws(ports.reactor, ports.dialogs, ports.resolver),
      f_(form),
      p_(ports),
      defaults_(std::move(defaults)) {
    f_.metabrwser.text = defaults_.server;
    // Sockets1 is set to blocking; DirectoryQuery drives it by direct calls with fixed pauses
    // rather than through its events.
    Sockets1.Port = kMetaPort;
    Sockets1.NonBlocking = false;
    Sockets1.MaximumReceiveLength = 8192;
    Sockets1.OnSessionConnected = [this](TSockets& s, int socket) {
        f_.srvrs.items.push_back("session connected..." + s.GetPeerIPAddr(socket));
    };
    Sockets1.OnSessionClosed = [this](TSockets&, int) { f_.srvrs.items.push_back("sess closed..."); };
    Sockets1.OnErrorOccurred = [this](TSockets&, int, int, const std::string& msg) { f_.srvrs.items.push_back(msg); };
    // The reply is read by the SReceive loop in DirectoryQuery, so this event has nothing to do.
    Sockets1.OnDataAvailable = [](TSockets&, int) {};
    // Only used to look names up; a failure there shows as the fallback address.
    udpbrws.OnError = [](const std::string&, int) {};
}

std::string MetaBrowser::Path(const std::string& name) const { return ResolvePath(p_.state.gameFolder, name); }

void MetaBrowser::CloseRawFile() { raw_.reset(); }

// The three try blocks are independent: a failed directory query still lets the known servers be
// listed, and each failure only changes the caption.
void MetaBrowser::getemClick() {
    f_.srvrs.items.clear();
    f_.srvrs.itemIndex = -1;
    serverList_.clear();
    const std::string meta = f_.metabrwser.text;
    try {
        Show("Trying meta..." + meta);
        // An existing prev-meta.txt is removed first so the rename of meta.txt has no file in its
        // way.
        if (PathExists(p_.state.gameFolder, "prev-meta.txt")) RemoveFile(Path("prev-meta.txt"));
        if (PathExists(p_.state.gameFolder, "meta.txt"))
            ::rename(Path("meta.txt").c_str(), Path("prev-meta.txt").c_str());
        std::string host, port;
        SplitHostPort(meta, host, port);
        const TudpAddress found = udpbrws.Resolve(host);
        // A name that does not resolve leaves IPText empty and the fallback address is used;
        // udpbrws's OnError is silenced for this.
        Sockets1.IPAddr = found.IPText.empty() ? defaults_.fallbackAddress : found.IPText;
        Sockets1.Port = port;
        Show("getting meta " + meta);
        DirectoryQuery();
    } catch (...) {
        f_.Caption = "Exception Getting ..." + meta;
    }
    try {
        Show("getting Known servers.....");
        p_.clock.sleep(200);
        // KnownServers throws when mplayer.ini cannot be read; the catch below then leaves only
        // the meta entries in serverList_.
        for (auto& entry : p_.mplayer.KnownServers()) serverList_.add(std::move(entry));
    } catch (...) {
        f_.Caption = "Exception Getting Known servers...";
    }
    try {
        Show("clearing srvrs.items.....");
        p_.clock.sleep(200);
        f_.srvrs.items.clear();
        Show("adding Known servers.....");
        p_.clock.sleep(200);
        f_.srvrs.items = serverList_.lines();
        Show("Ready.....");
        // After a query the reply file is still open and is closed here; with skipmeta checked
        // DirectoryQuery did nothing, and raw_ is left as it was.
        if (!f_.skipmeta.checked) CloseRawFile();
    } catch (...) {
        f_.Caption = "Exception creating result...";
    }
}

// Returns at once with skipmeta checked. Both meta100.txt and the empty no-0meta.txt must be
// created, or the query ends in the catch.
void MetaBrowser::DirectoryQuery() {
    if (f_.skipmeta.checked) return;
    // Closes no-0meta.txt through fclose on every return and exception path.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> empty{nullptr, &std::fclose};
    try {
        raw_.reset(std::fopen(Path("meta100.txt").c_str(), "wb"));
        empty.reset(std::fopen(Path("no-0meta.txt").c_str(), "wb"));
        if (!raw_ || !empty) throw std::runtime_error("cannot create the reply files");

        Show("about to connect");
        bool dead = true;
        // At most 10 attempts, 500 ms apart, so about 5 s before the server counts as silent.
        for (int attempt = 0; attempt < 10 && dead; ++attempt) {
            // A failed attempt marks the component; only this attempt's outcome counts.
            Sockets1.ErrorOccurred = false;
            Sockets1.SConnect();
            p_.clock.sleep(500);
            dead = Sockets1.SocketDead();
        }
        if (dead) {
            ShowBox(p_.dialogs, BoxKind::Information, "Meta server did not respond....");
            Show("Meta did not respond...");
            CloseRawFile();
            empty.reset();
            return;
        }

        Show("about to request ");
        Sockets1.SetText(MetaRequest());
        Show("request send...");
        // A fixed 2 s wait gives the server time to answer before reading starts.
        p_.clock.sleep(2000);

        Show("about to receive meta info...");
        int total = 0;
        int got = -1;
        // At most 100 reads of up to 255 bytes, so 25500 bytes at most, ending early at the first
        // read that returns 0; a negative result or a short write ends in the catch.
        for (int block = 0; block < 100 && got != 0; ++block) {
            char buffer[255];
            got = Sockets1.SReceive(Sockets1.FSocket, buffer, sizeof buffer);
            if (got < 0) throw std::runtime_error("receive failed");
            if (std::fwrite(buffer, 1, static_cast<size_t>(got), raw_.get()) != static_cast<size_t>(got))
                throw std::runtime_error("cannot write the reply file");
            total += got;
            f_.bcount.caption = RightAligned(total, 5);
            Show("receiving ...");
            p_.clock.sleep(200);
        }
        Sockets1.SClose();
        // The buffered bytes must reach the file before it is opened again for reading below.
        std::fflush(raw_.get());

        std::string reply;
        // At most kMetaBufferSize bytes are read back; a file that cannot be opened gives an empty
        // reply and adds no entries.
        if (std::FILE* in = std::fopen(Path("meta100.txt").c_str(), "rb")) {
            reply.resize(kMetaBufferSize);
            reply.resize(std::fread(reply.data(), 1, reply.size(), in));
            std::fclose(in);
        }
        const MetaReply parsed = ParseMetaReply(reply);
        for (const auto& entry : parsed.entries) serverList_.add(entry);
        if (parsed.badEntry) Show("Exception getrbserv");
        // release hands the handle to fclose here so its result can be checked; the deleter then
        // holds nothing.
        if (std::fclose(empty.release()) != 0) Show("Exception error closing XF");
    } catch (...) {
        if (Sockets1.FSocket >= 0) Sockets1.SClose();
        f_.Caption = "Exception occurred in getmetas";
    }
}

// Closes the reply file and hides the window.
void MetaBrowser::stopitClick() {
    CloseRawFile();
    f_.visible = false;
}

// The shown lines are passed on unfiltered; AddServers skips those that are not servers.
void MetaBrowser::modMPiniClick() {
    if (f_.srvrs.items.empty()) {
        ShowBox(p_.dialogs, BoxKind::Information, "No servers listed.... You must click \"Refresh\" first....");
        return;
    }
    p_.mplayer.AddServers(f_.srvrs.items);
}

// An index outside serverList_, such as -1 with nothing selected, hands onKick an empty optional;
// onKick may be unset.
void MetaBrowser::srvrsDblClick() {
    const int i = f_.srvrs.itemIndex;
    std::optional<std::string> entry;
    if (i >= 0 && static_cast<size_t>(i) < serverList_.size()) entry = serverList_[static_cast<size_t>(i)];
    if (onKick) onKick(entry);
}

// Lists the browser's controls with their rectangles and binds the click and double-click events
// to the handlers above.
WindowDef MetaBrowser::Window() {
    WindowDef w("metabrws", f_.Caption, f_.visible, {0, 0, 640, 480});
    w.add("Label1", f_.Label1, {8, 12, 130, 17});
    w.add("metabrwser", f_.metabrwser, {140, 8, 250, 24});
    w.add("skipmeta", f_.skipmeta, {400, 10, 150, 20});
    w.add("getem", f_.getem, {8, 40, 100, 28});
    w.add("stopit", f_.stopit, {116, 40, 100, 28});
    w.add("modMPini", f_.modMPini, {224, 40, 200, 28});
    w.add("metainfo", f_.metainfo, {8, 76, 420, 17});
    w.add("Label2", f_.Label2, {440, 76, 100, 17});
    w.add("bcount", f_.bcount, {548, 76, 80, 17});
    w.add("srvrs", f_.srvrs, {8, 100, 624, 372});
    w.on("getem", Event::Click, [this] { getemClick(); });
    w.on("stopit", Event::Click, [this] { stopitClick(); });
    w.on("modMPini", Event::Click, [this] { modMPiniClick(); });
    w.on("srvrs", Event::DblClick, [this] { srvrsDblClick(); });
    return w;
}

}  // namespace vk
