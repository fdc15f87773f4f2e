/*
 * Connects the main window to the router port mapper. It reads and writes the on/off choice in the
 * game folder's settings file, asks the mapper to map or unmap as listening starts and stops, and
 * turns the mapper's queued events into log lines. Mapper requests only queue events; a 200 ms
 * reactor timer, started once on first need, drains them through Poll, which also records the last
 * answer and the outside address. Shutdown stops the mapper and polls once more, so the last
 * queued events still reach the log.
 */
#include "client/portmap/port_mapping.h"

#include <cstdio>
#include <fstream>

#include "common/text.h"
#include "platform/file_write.h"
#include "platform/paths.h"

namespace vk {

// Every line is read, so the last PortMapping line wins. The value after the 12-character key is
// compared without case, and anything but "off" means on. A missing file ends the loop at once and
// gives on.
bool PortMappingSetting(const std::string& gameFolder) {
    std::ifstream in(ResolvePath(gameFolder, kClientSettingsFile), std::ios::binary);
    std::string line;
    bool on = true;
    while (std::getline(in, line)) {
        // Strips the carriage return that Save writes, so "PortMapping=off\r" still reads as off.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (StartsWithNoCase(line, "PortMapping=")) on = !EqualsNoCase(line.substr(12), "off");
    }
    return on;
}

PortMapping::~PortMapping() {
    // Stops the timer only when one was started, since its callback captures this.
    if (timing_) reactor_.stopTimer(timer_);
}

void PortMapping::FormCreate() {
    f_.Mportmap.checked = PortMappingSetting(state_.gameFolder);
    // Where mappings have no lease, a run that was killed left its ports open on the router.
    // Only asked when the player lets the client talk to the router at all.
    if (f_.Mportmap.checked) {
        StartPolling();
        mapper_.removeLeftovers();
    }
}

void PortMapping::StartPolling() {
    // Prevents a second timer when both FormCreate and Listening start polling.
    if (timing_) return;
    timer_ = reactor_.startTimer(200, [this] { Poll(); });
    timing_ = true;
}

void PortMapping::Save() {
    // Written whole beside the old one and renamed over it, so a failed write keeps the choice.
    const std::string path = ResolvePath(state_.gameFolder, kClientSettingsFile);
    WriteFileWhole(path, std::string("PortMapping=") + (f_.Mportmap.checked ? "on" : "off") + "\r\n");
}

void PortMapping::MportmapClick() {
    f_.Mportmap.checked = !f_.Mportmap.checked;
    Save();
    // While not listening, the saved choice takes effect at the next Listening call.
    if (!listening_) return;
    if (f_.Mportmap.checked) {
        // Reuses the ports kept from the last Listening call.
        Listening(tcp_, udp_);
    } else {
        mapper_.unmap();
    }
}

void PortMapping::Listening(uint16_t tcpPort, uint16_t udpPort) {
    listening_ = true;
    tcp_ = tcpPort;
    udp_ = udpPort;
    if (!f_.Mportmap.checked) return;
    StartPolling();
    mapper_.map(tcpPort, udpPort);
}

void PortMapping::NotListening() {
    listening_ = false;
    mapper_.unmap();
    external_.clear();
}

void PortMapping::Shutdown() {
    listening_ = false;
    mapper_.stop();
    // Drains any events still queued into the log before the program ends.
    Poll();
}

void PortMapping::Poll() {
    for (const PortMapEvent& e : mapper_.take()) {
        // For example, tcpPort 2300 and udpPort 2301 give "2300/TCP and 2301/UDP".
        const std::string ports = std::to_string(e.tcpPort) + "/TCP and " + std::to_string(e.udpPort) + "/UDP";
        switch (e.kind) {
        case PortMapEvent::Mapped:
            external_ = e.externalAddress;
            answer_ = "Router opened port " + ports + " for you (" + e.method + ")" +
                      (external_.empty() ? "" : ": Internet address " + external_ + ":" + std::to_string(e.tcpPort));
            // The caption keeps the last address it was given; a refusal or removal does not clear
            // it.
            if (!external_.empty()) f_.URIP.caption = "Your Internet IP : " + external_ + ":" + std::to_string(e.tcpPort);
            break;
        case PortMapEvent::Refused:
            external_.clear();
            answer_ = "Router refused to open port " + ports + " (" + e.method + "): " + e.error;
            break;
        case PortMapEvent::NoRouter:
            external_.clear();
            // An empty method means the mapper tried every method it knows, so the message names
            // both.
            answer_ = "No router that opens ports was found (" + (e.method.empty() ? "UPnP IGD, NAT-PMP" : e.method) +
                      "): forward port " + std::to_string(e.tcpPort) + " yourself or use Kickstart";
            break;
        case PortMapEvent::Leftovers: {
            std::string ports;
            for (const auto& p : e.removed) ports += (ports.empty() ? "" : ", ") + p;
            // Not the router's answer to this run: only the log tells it.
            f_.Memo1.Add("==> Router: removed port " + ports + ", left open by an earlier run of WDNplyr (" +
                         e.method + ")");
            // Skips the shared log line below and leaves answer_ as it was.
            continue;
        }
        case PortMapEvent::Removed:
            answer_ = "Router closed port " + ports + " again (" + e.method + ")";
            break;
        }
        f_.Memo1.Add("==> " + answer_);
    }
}

}  // namespace vk
