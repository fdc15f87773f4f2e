// Drives the Windows port mapper against whatever UPnP NAT service the system has, for the
// network-namespace test under Wine: portmap_win_probe ADDRESS STEP..., each STEP one of
//   leftovers   remove what an earlier run left
//   map         map 50961/TCP and 40998/UDP
//   unmap       remove them
//   die         end at once without removing anything, as a killed client does
// Each event is printed on one line as the client's log would tell it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "client/portmap/port_mapper.h"

namespace {

class FixedResolver final : public vk::NameResolver {
public:
    explicit FixedResolver(uint32_t a) : a_(a) {}
    bool hostByName(const std::string&, uint32_t&, int& error) override { return (error = 11001), false; }
    bool hostByAddr(uint32_t, std::string&, int& error) override { return (error = 11001), false; }
    std::string hostName() override { return "player"; }
    std::vector<uint32_t> interfaceAddresses() override { return {0x0100007Fu, a_}; }

private:
    uint32_t a_;
};

uint32_t Parse(const char* dotted) {
    unsigned b[4] = {0, 0, 0, 0};
    std::sscanf(dotted, "%u.%u.%u.%u", &b[0], &b[1], &b[2], &b[3]);
    return b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24;  // network order in memory
}

const char* KindName(vk::PortMapEvent::Kind k) {
    switch (k) {
    case vk::PortMapEvent::Mapped: return "mapped";
    case vk::PortMapEvent::Refused: return "refused";
    case vk::PortMapEvent::NoRouter: return "norouter";
    case vk::PortMapEvent::Removed: return "removed";
    case vk::PortMapEvent::Leftovers: return "leftovers";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    FixedResolver resolver(Parse(argv[1]));
    vk::RouterPortMapper mapper(resolver);
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "die") {
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (step == "leftovers") mapper.removeLeftovers();
        else if (step == "map") mapper.map(50961, 40998);
        else if (step == "unmap") mapper.unmap();
        else return 2;
        // Every step ends in an event, except a removal of leftovers that found none.
        for (int waited = 0; waited < 300; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto events = mapper.take();
            if (events.empty()) continue;
            for (const auto& e : events) {
                std::printf("%s %s %s", KindName(e.kind), e.method.c_str(), e.externalAddress.c_str());
                for (const auto& r : e.removed) std::printf(" %s", r.c_str());
                if (!e.error.empty()) std::printf(" error=%s", e.error.c_str());
                std::printf("\n");
            }
            break;
        }
        std::fflush(stdout);
    }
    mapper.stop();
    for (const auto& e : mapper.take()) std::printf("%s at stop\n", KindName(e.kind));
    return 0;
}
