/*
 * Runs the connectivity self-test behind the self-test window and reports into its memo.
 * GeneralInformation logs the install and version facts, takes the router's outside address when
 * one is given, runs the interface, routing and route-ping tools, and each tool's output passes
 * through ReadBack into kept_. DetectAddress then fills InetIP from the router or from those kept
 * lines. TestRun restarts the main listener and connects testsocket to it through the local or
 * Internet address. The shared selfTestRunning flag is set while a test runs and cleared when the
 * window closes or hides.
 */
#include "client/selftest/selftest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "client/core/app_box.h"
#include "client/core/cipher_names.h"
#include "client/selftest/route_detect.h"
#include "common/text.h"
#include "platform/file_write.h"
#include "platform/paths.h"

namespace vk {

namespace {

// Set as the main window's caption during every test; FormHide puts the listening caption back.
constexpr const char* kTestCaption = "VK3d secplayer = Self testing mode, do NOT enter a VK server!!";
constexpr const char* kRule = "_____________________________________________";
// A tool's output is a page or two; more than this is not read.
constexpr size_t kMaxToolOutput = 1 << 20;

// An empty path is refused without asking the file system.
bool FileExists(const std::string& path) {
    return !path.empty() && EntryExists(path, true);
}

// A file that is missing or unreadable gives gcount 0 and so no lines; output past kMaxToolOutput
// bytes is cut off, possibly in the middle of a line.
std::vector<std::string> ReadToolOutput(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(kMaxToolOutput, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return SplitLines(text);
}

// Only spaces and tabs are trimmed, so "  host.example\t" gives "host.example"; an all-blank text
// gives "".
std::string TrimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The memo's entries as the rows of a text file: an entry holding line breaks (CR LF, LF or a
// lone CR) gives several rows.
std::string MemoFileText(const std::vector<std::string>& entries) {
    // Example: the entries "a\r\nb" and "c\rd" give "a\r\nb\r\nc\r\nd\r\n". An empty entry still
    // gives one empty row, and an entry ending in a break gives a trailing empty row.
    std::string out;
    for (const auto& entry : entries) {
        std::string row;
        for (size_t i = 0; i < entry.size(); ++i) {
            const char c = entry[i];
            if (c == '\r' || c == '\n') {
                out += row + "\r\n";
                row.clear();
                // A CR followed by LF is one break, not two, so CR LF text is not doubled into
                // blank rows.
                if (c == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n') ++i;
            } else {
                row += c;
            }
        }
        out += row + "\r\n";
    }
    return out;
}

// Writes the text beside the old file and replaces it only once complete, so a failed save
// never costs the log saved before.
}  // namespace

std::string SelfTestMessage(const std::string& label) {
    // With label "Local IP" the first record reads "srvinf:==>From WDNplyr Self-Testing: Local
    // IP=OK".
    return "srvinf:==>From WDNplyr Self-Testing: " + label + "=OK" + '\xC8' + "srvinf:EOT" + '\xC8';
}

bool BehindRouter(const std::string& address) {
    return address.rfind("192.168.", 0) == 0 || address.rfind("10.", 0) == 0;
}

SelfTest::SelfTest(ClientState& state, SelfTestWindows windows, SelfTestPorts ports)
    : testsocket(ports.reactor, ports.resolver),
      CheckSocket(ports.reactor, ports.resolver),
      state_(state),
      w_(windows),
      p_(std::move(ports)) {
    testsocket.MaximumReceiveLength = 8192;
    // Only testsocket reports its errors into the memo; CheckSocket is used just to read the local
    // address.
    testsocket.OnErrorOccurred = [this](TSockets&, int socket, int error, const std::string& msg) {
        testsocketErrorOccurred(socket, error, msg);
    };
    CheckSocket.MaximumReceiveLength = 8192;
}

WindowDef SelfTest::SelfTestWindow() {
    Tselftest& f = w_.selftest;
    // The window is 660 by 540 and every control gets a fixed x, y, width and height.
    WindowDef w("selftest", f.Caption, f.visible, {0, 0, 660, 540});
    w.add("Label1", f.Label1, {8, 12, 64, 17});
    w.add("locIP", f.locIP, {76, 8, 130, 23});
    w.add("Label2", f.Label2, {220, 12, 76, 17});
    w.add("InetIP", f.InetIP, {300, 8, 170, 23});
    w.add("Label3", f.Label3, {486, 12, 34, 17});
    w.add("wdnports", f.wdnports, {524, 8, 124, 23});
    w.add("Label4", f.Label4, {8, 40, 440, 50}, Style{.wordWrap = true});
    w.add("pingsite", f.pingsite, {456, 52, 192, 23});
    w.add("testLocalnow", f.testLocalnow, {8, 98, 150, 27});
    w.add("testINnow", f.testINnow, {166, 98, 150, 27});
    w.add("cleartest", f.cleartest, {324, 98, 150, 27});
    w.add("Memo", f.Memo, {8, 134, 640, 356}).printAs = "[self test] ";
    w.add("savelog", f.savelog, {8, 500, 640, 29});
    w.on("", Event::Create, [this] { FormCreate(); });
    w.on("", Event::Hide, [this] { FormHide(); });
    w.onCloseQuery([this] { return FormCloseQuery(); });
    w.on("testLocalnow", Event::Click, [this] { testLocalNowClick(); });
    w.on("testINnow", Event::Click, [this] { testINnowClick(); });
    w.on("cleartest", Event::Click, [this] { cleartestClick(); });
    w.on("savelog", Event::Click, [this] { savelogClick(); });
    return w;
}

// ---- start, creation, clearing -----------------------------------------------------------

void SelfTest::dotestClick() {
    // The box comes first, so the player is warned before the caption changes and the tools run.
    ShowBox(p_.dialogs, BoxKind::Information,
            "Self test: VK3dSecPlayer will now test your setup. \rDo not enter a server while testing!",
            {BoxButton::Ok}, BoxButton::Ok, 100, 100);
    w_.main.Caption = kTestCaption;
    // The flag is set before StatusGreen, which is handed it.
    state_.selfTestRunning = true;
    StatusGreen(w_.main, state_.selfTestRunning, "Self-test....");
    w_.selftest.visible = true;
    GeneralInformation();
}

void SelfTest::LocalAddress() {
    w_.selftest.locIP.text = CheckSocket.GetLocalIPAddr();
    // Behind a router the player is asked for the Internet address; a computer that seems to be
    // on the Internet itself gets it from the route ping.
    if (!BehindRouter(w_.selftest.locIP.text)) w_.selftest.InetIP.text.clear();
}

void SelfTest::FormCreate() {
    w_.selftest.wdnports.itemIndex = 0;
    // items[0] is read unchecked, so the port list must hold at least one entry when the form is
    // created.
    w_.selftest.wdnports.text = w_.selftest.wdnports.items[0];
    LocalAddress();
}

void SelfTest::cleartestClick() {
    w_.selftest.Memo.Clear();
    // The local address is read again, and the general information is gathered again from scratch,
    // including the router's answer.
    LocalAddress();
    GeneralInformation();
}

// ---- general information -----------------------------------------------------------------

void SelfTest::GeneralInformation() {
    std::string folder = state_.gameFolder;
    // A trailing slash is dropped for display, but a bare "/" is kept because it has only one
    // character.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string own = ResolvePath(state_.gameFolder, BareName(OwnExecutablePattern()));
    const std::string volkar = ResolvePath(state_.gameFolder, "volkarmmp.exe");
    // Without a fileVersion port both version lines read "No info.".
    auto version = [this](const std::string& path) { return p_.fileVersion ? p_.fileVersion(path) : "No info."; };

    Log("SecPlayer File Version: " + version(own));
    Log("is Installed in: " + folder);
    Log(std::string("VolkarMMP.exe found: ") + (PathExists(state_.gameFolder, "volkarmmp.exe") ? "Yes" : "NO!!"));
    Log("VolkarMMP.exe version: " + version(volkar));
    Log("Local IP:" + w_.selftest.locIP.text);
    if (BehindRouter(w_.selftest.locIP.text))
        Log("\r==> IMPORTANT! PC seems to be behind Modem/Router, \r\nportforwarding is necessary ");
    else
        Log(" PC seems to be directly connected to Internet");
    // The router's own word on the outside address beats any guess from the route ping.
    routerAddress_ = false;
    // The flag is reset above, so a router answer from an earlier run cannot outlive a run in
    // which the router gives no address.
    if (p_.router) {
        const RouterAnswer r = p_.router();
        if (!r.answer.empty()) Log("Router: " + r.answer);
        if (!r.externalAddress.empty()) {
            w_.selftest.InetIP.text = r.externalAddress;
            routerAddress_ = true;
        }
    }
    ShowBox(p_.dialogs, BoxKind::Information, "About to gather generic TCP/IP info of your PC...");

    Log("========Interface information=========");
    ReadBack(p_.tools.Start({"ip", "addr"}));
    Log("========Routing information=========");
    ReadBack(p_.tools.Start({"ip", "route"}));
    // The route ping comes after the router query, so DetectAddress can prefer the router's
    // address.
    RoutePing();

    ShowBox(p_.dialogs, BoxKind::Information, "Now click on \"Test Local IP\" and after that on \"Test Internet IP\"");
}

void SelfTest::RoutePing() {
    Log("========Ping route information=========");
    const std::string site = TrimBlanks(w_.selftest.pingsite.text);
    if (IsPingTarget(site)) {
        // Numeric output (-n): the route is read by address, and no name lookups leave the PC
        // for every hop. -W 2 ends a ping that gets no answer before the read-back.
        ReadBack(p_.tools.Start({"ping", "-n", "-c", "1", "-W", "2", "-R", site}), true);
    } else {
        // Cleared so that DetectAddress does not read the "ip route" output still kept from the
        // previous ReadBack.
        kept_.clear();
        Log("==> Ping site \"" + w_.selftest.pingsite.text + "\" is not a host name or IP address, no route ping");
    }
    DetectAddress();
}

void SelfTest::ReadBack(const std::string& path, bool routePing) {
    kept_.clear();
    // Polls up to 10 times at 500 ms, about 5 s, for the file to appear.
    for (int i = 0; i < 10; ++i) {
        p_.clock.sleep(500);
        if (FileExists(path)) break;
    }
    // The extra 3 s always follows the poll, giving the tool time to finish writing, so a
    // read-back can block for up to 8 s.
    p_.clock.sleep(3000);
    if (!FileExists(path)) {
        Log("Can not getTCP/IP information :( ");
        return;
    }
    kept_ = ReadToolOutput(path);
    // Only the route ping's lines are rewritten, with this computer's addresses, so the memo shows
    // the form DetectInternetIP reads.
    if (routePing) kept_ = RewriteRecordRoute(kept_, p_.tools.OwnAddresses());
    for (const auto& line : kept_) Log(line);
    p_.tools.Remove(path);
}

void SelfTest::DetectAddress() {
    std::optional<std::string> ip;
    // A router-given address is shown again as it is; the route ping is read only when the router
    // gave none.
    if (routerAddress_) ip = w_.selftest.InetIP.text;
    else ip = DetectInternetIP(kept_);
    if (ip) {
        w_.selftest.InetIP.text = *ip;
        ShowBox(p_.dialogs, BoxKind::Information,
                "Your Internet IP seems to be:" + *ip + "\r\n" + "You can check it with a web browser at " +
                    kAddressCheckSite);
    } else {
        ShowBox(p_.dialogs, BoxKind::Warning,
                std::string("Your Internet IP could not be determined, fill it in manually !!\r\n"
                            "at many sites on the Internet you can see your real Internet IP,\r\nsuch as ") +
                    kAddressCheckSite);
    }
}

// ---- test runs ---------------------------------------------------------------------------

void SelfTest::testLocalNowClick() {
    // Each button runs an async (non-blocking) pass and then a sync pass against the same address.
    TestRun(false, true);
    TestRun(false, false);
}

void SelfTest::testINnowClick() {
    TestRun(true, true);
    TestRun(true, false);
}

std::string SelfTest::SelectedPort() const {
    const ComboBox& c = w_.selftest.wdnports;
    // Typed text wins over the selected index; with neither, the port is empty.
    if (!c.text.empty()) return c.text;
    if (c.itemIndex >= 0 && c.itemIndex < static_cast<int>(c.items.size())) return c.items[static_cast<size_t>(c.itemIndex)];
    return {};
}

void SelfTest::TestRun(bool internet, bool async) {
    Memo& main = w_.main.Memo1;
    main.Clear();
    state_.selfTestRunning = true;
    // The listener is cancelled and restarted, with 400 ms pauses, so the test connects to a
    // freshly listening socket.
    p_.connection.CancelListenClick();
    p_.clock.sleep(400);
    p_.connection.ListenClick();
    w_.main.Caption = kTestCaption;
    p_.clock.sleep(400);

    const std::string& address = internet ? w_.selftest.InetIP.text : w_.selftest.locIP.text;
    if (internet && (address.empty() || address[0] < '1' || address[0] > '9')) {
        Log("ATN!==>" + address + " is not an IP address!");
    } else {
        Log(async ? "========= Async Mode ======================" : "=========  Sync Mode ======================");
        const std::string label = internet ? "Inet IP" : "Local IP";
        // At most 20 characters are used; a dotted IPv4 address has at most 15.
        const std::string target = address.substr(0, 20);
        try {
            Log(kRule);
            Log("Start of " + label + " = " + target + " test............");
            for (int i = 0; i < 4; ++i) main.Add(kRule);
            main.Add("Start of " + label + " test............");

            // The port is cleared and, 200 ms later, set again, with the blocking mode set in
            // between.
            testsocket.Port.clear();
            p_.clock.sleep(200);
            testsocket.NonBlocking = async;
            testsocket.Port = SelectedPort();
            testsocket.IPAddr = target;

            Log("Connecting to " + label + " WDN secure player...");
            testsocket.SConnect();
            Log("About to send: \"Self-Testing " + label + "=OK\" test message...");
            if (testsocket.SocketDead()) {
                Log("Diagnostic: socket not OK, before start of Self-Testing " + label);
            } else {
                testsocket.SetText(SelfTestMessage(label));
                p_.clock.sleep(400);
                // An async send gets 1.4 s in total before its result is read, a sync send 400 ms.
                if (async) p_.clock.sleep(1000);
                // A send that failed is never reported as OK, also where the error flag is
                // cleared for the rest of the run.
                const bool failed = testsocket.SocketDead();
                if (!internet && failed) {
                    Log("Diagnostic: Socket error while sending, " + label);
                    testsocket.ErrorOccurred = false;
                }
                if (!failed) Log(label + " test seems to be OK...");
            }
            Log("Closing test socket again....");
            // The error flag is cleared before closing on every path, so the next run starts
            // without it.
            testsocket.ErrorOccurred = false;
            testsocket.SClose();
        } catch (...) {
            // Any exception from connecting, sending or closing ends only this run; the closing
            // rule is still logged.
            Log("Exception occurred.... restart Secure Player...");
        }
    }
    Log("===============================");
}

void SelfTest::testsocketErrorOccurred(int /*socket*/, int error, const std::string& msg) {
    // The socket number is not shown; the error code and message are written on two lines.
    Log(" Diagnostics: (not necessarily correct!):" + std::to_string(error) + "\r\n" + msg);
}

// ---- saving and closing ------------------------------------------------------------------

void SelfTest::savelogClick() {
    // Logged before saving, so this line is part of the saved file.
    Log(std::string("In case of problems, please send this file (") + kSelfTestLogFile + ") to: " + kSupportAddress);
    const std::string path = ResolvePath(state_.gameFolder, kSelfTestLogFile);
    std::string error;
    // The memo's entries are saved with CR LF line ends, an entry holding line breaks giving
    // several rows; a failure only shows a warning with the error text.
    if (!WriteFileWhole(path, MemoFileText(w_.selftest.Memo.lines), error))
        ShowBox(p_.dialogs, BoxKind::Warning, std::string("Could not save ") + kSelfTestLogFile + ": " + error);
}

bool SelfTest::FormCloseQuery() {
    // Closing is never refused; the test simply stops counting as running.
    state_.selfTestRunning = false;
    return true;
}

void SelfTest::FormHide() {
    w_.main.Caption = "VK3d Secure Player Listening!!";
    // The flag is cleared before StatusGreen is handed it, just as dotestClick sets it first.
    state_.selfTestRunning = false;
    StatusGreen(w_.main, state_.selfTestRunning, "Self test ended..");
}

}  // namespace vk
