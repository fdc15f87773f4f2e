#pragma once
// Kickstart mode: for players who cannot forward the listening port. The client sends a UDP
// kick to the secure server beside a game server; the secure server answers with a TCP port
// ("goport:") and the client connects out to it, after which the usual conversation runs.
// Everything goes through the main window's kick socket (udpkick) on the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/core/conversation_ports.h"
#include "client/core/main_form.h"
#include "client/net/udp_socket.h"
#include "client/servers/sender_rate.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace vk {

// The operations of the kick socket (TudpSocket) that kickstart uses, under its own names.
class KickSocket {
public:
    virtual ~KickSocket() = default;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    virtual void SetPort(uint16_t port) = 0;  // local port of the next Open
    virtual void SetLocation(const std::string& address) = 0;
    virtual void SetSendport(int port) = 0;
    virtual void SendText(const std::string& text) = 0;
    virtual std::string ReceiveText(TudpAddress& sender) = 0;  // sender's Port in host order
    // A host name or dotted text as Location resolves it: dotted text, or "" when it does not.
    virtual std::string Resolve(const std::string& host) = 0;
};

// The main window's udpkick as the kick socket.
class TudpKickSocket final : public KickSocket {
public:
    explicit TudpKickSocket(TudpSocket& s) : s_(s) {}
    void Open() override { s_.Open(); }
    void Close() override { s_.Close(); }
    bool IsOpen() override { return s_.IsOpen(); }
    void SetPort(uint16_t port) override { s_.SetPort(port); }
    void SetLocation(const std::string& address) override { s_.SetLocation(address); }
    void SetSendport(int port) override { s_.SetSendport(port); }
    void SendText(const std::string& text) override { s_.SendText(text); }
    std::string ReceiveText(TudpAddress& sender) override { return s_.ReceiveText(sender); }
    std::string Resolve(const std::string& host) override {
        const TudpAddress a = s_.Resolve(host);
        return a.Addr != 0 ? a.IPText : std::string();
    }

private:
    TudpSocket& s_;
};

struct KickstartPorts {
    Clock& clock;
    Dialogs& dialogs;
    ConnectionActions& connection;  // Listen / Cancel listen of the main window
    KickSocket& udpkick;
    // Connects the main window's TCP socket out to address:port (non-blocking) with address as
    // the conversation's current server.
    std::function<void(const std::string& address, const std::string& port)> connectOut;
    // Whether a conversation runs (or is being connected): a "goport:" must not cut it.
    std::function<bool()> conversationRunning;
};

class Kickstart {
public:
    Kickstart(MainForm& main, KickstartPorts ports);

    // OnClick of cantforward, after the front end has set its check.
    void cannotforward();
    // The browser's double-click: the selected entry's text, or none.
    void SendKick(const std::optional<std::string>& entry);
    // Events of udpkick.
    void udpkickReceive();
    void udpkickError(const std::string& msg, int num);
    void udpkickCloseSocket();
    // Binds udpkick's events to the handlers above.
    void Attach(TudpSocket& udpkick);
    // The main window calls it every kPollMs: connects out once the pause after a "goport:" is
    // over, and tells how many information lines were left out.
    void Poll();
    static constexpr uint32_t kPollMs = 100;
    // The pause between the probe and the connect, which gives the server time to listen.
    static constexpr uint32_t kConnectPauseMs = 3000;
    // How long a kick waits for its "goport:".
    static constexpr uint32_t kKickAnswerMs = 30000;
    // Information lines shown per second and sender.
    static constexpr int kSrvinfPerSecond = 5;

    bool kickPending();       // a kick went out at most kKickAnswerMs ago and is not answered
    bool connectPending() const { return connectPending_; }

    int kickPort = 40998;              // the local UDP port of udpkick
    std::string expectedServer;        // dotted address of the secure server last kicked
    std::string kickServerPort;        // its UDP port (game port - 1000), decimal text
    uint32_t lastKickTime = 0;
    bool kicked = false;               // lastKickTime holds an attempt
    bool privateWarningPending = true;

private:
    void Log(std::string line) { main_.Memo1.Add(std::move(line)); }
    void Reopen();
    void Send(const std::string& address, int port, const std::string& text);
    void Goport(const std::string& text, const std::string& sender, int senderPort);
    void Ignore(const std::string& sender, const std::string& line);
    void Srvinf(const std::string& text, const std::string& sender);

    MainForm& main_;
    KickstartPorts p_;
    bool reopening_ = false;
    bool kickOut_ = false;        // a kick went out and has had no "goport:" acted on
    uint32_t kickSentTick_ = 0;
    bool connectPending_ = false; // the pause before the connect runs
    uint32_t connectDue_ = 0;
    std::string connectAddress_, connectPort_;
    SenderRate ignoredLog_{1000, 1};
    SenderRate srvinfLines_{1000, kSrvinfPerSecond};
    SenderRate greetings_{1000, 1};
};

// The game server's address and port in a browser entry: the text from its "UDP:" (found in
// any case) on; the address between the first and the last ':' after it, the port the digits
// that start the text after the last ':'. False when the entry has no "UDP:".
bool KickTarget(const std::string& entry, std::string& address, std::string& portDigits);

// A datagram's text as one line of the log: control bytes as \xHH.
std::string OneLine(const std::string& text);

}  // namespace vk
