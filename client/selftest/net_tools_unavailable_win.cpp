// The diagnostics of a Windows build without the system's tools wired in: no tool starts (so
// the self-test reports it as not available), and the own addresses come from the resolver.
#include "client/net/socket_calls.h"
#include "client/selftest/net_tools.h"

namespace vk {

PosixNetTools::~PosixNetTools() = default;

std::string PosixNetTools::FindProgram(const std::string&) { return {}; }

std::string PosixNetTools::Start(const std::vector<std::string>&) { return {}; }

void PosixNetTools::Remove(const std::string&) {}

std::vector<std::string> PosixNetTools::OwnAddresses() {
    std::vector<std::string> out;
    for (uint32_t a : resolver_.interfaceAddresses()) out.push_back(sock::Dotted(a));
    return out;
}

}  // namespace vk
