#include "client/selftest/net_tools.h"

#include <cstdint>

#include "client/net/socket_calls.h"
#include "client/selftest/route_detect.h"
#include "platform/tool_output.h"

namespace vk {

namespace {

std::vector<std::string> LinuxRoutePing(const std::string& site) {
    // Numeric output (-n): the route is read by address, and no name lookups leave the PC for
    // every hop. -W 2 ends a ping that gets no answer before the read-back.
    return {"ping", "-n", "-c", "1", "-W", "2", "-R", site};
}

std::vector<std::string> WindowsRoutePing(const std::string& site) {
    return {"cmd", "/c", "ping", "-n", "1", "-r", "9", site};
}

}  // namespace

const Diagnostics kLinuxDiagnostics{{"ip", "addr"}, {"ip", "route"}, LinuxRoutePing, RewriteRecordRoute};
const Diagnostics kWindowsDiagnostics{
    {"cmd", "/c", "ipconfig", "/all"}, {"cmd", "/c", "route", "print"}, WindowsRoutePing, RewriteWindowsRoute};

SystemNetTools::~SystemNetTools() {
    for (const auto& f : files_) RemoveOutputFile(f);
}

std::string SystemNetTools::FindProgram(const std::string& name) { return FindSystemProgram(name); }

std::string SystemNetTools::Start(const std::vector<std::string>& argv) {
    if (argv.empty()) return {};
    std::vector<std::string> args = argv;
    args[0] = FindProgram(argv[0]);
    if (args[0].empty()) return {};
    const std::string file = StartWithOutputFile(args);
    if (!file.empty()) files_.insert(file);
    return file;
}

void SystemNetTools::Remove(const std::string& path) {
    // A file that cannot go yet is tried again at the end.
    if (files_.count(path) != 0 && RemoveOutputFile(path)) files_.erase(path);
}

std::vector<std::string> SystemNetTools::OwnAddresses() {
    std::vector<std::string> out;
    for (uint32_t a : resolver_.interfaceAddresses()) out.push_back(sock::Dotted(a));
    return out;
}

}  // namespace vk
