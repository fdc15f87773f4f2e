#pragma once
// The self-test's diagnostics: the system's network tools, each run without a window and
// without waiting for it, with its output going into a file that the program made for itself
// in the temporary folder.
#include <set>
#include <string>
#include <vector>

#include "client/net/resolver.h"

namespace vk {

// One system's diagnostics, and how the route ping's output becomes the "Route: A ->" lines
// that the Internet address is read from.
struct Diagnostics {
    std::vector<std::string> interfaces;  // the interface information
    std::vector<std::string> routes;      // the routing information
    std::vector<std::string> (*routePing)(const std::string& site);
    std::vector<std::string> (*routeLines)(const std::vector<std::string>& output,
                                           const std::vector<std::string>& own);
};

// ip addr, ip route, and ping -c 1 -R with its record-route list rewritten.
extern const Diagnostics kLinuxDiagnostics;
// The command interpreter with ipconfig /all, route print and ping -n 1 -r 9 SITE, the
// route that ping prints read past this computer's own addresses.
extern const Diagnostics kWindowsDiagnostics;
// Those of the system the program runs on.
const Diagnostics& SystemDiagnostics();

class NetTools {
public:
    virtual ~NetTools() = default;
    // Starts the tool argv[0] with the arguments and returns at once, without waiting for it.
    // Its standard output and errors go into a new private file whose path is returned. When
    // the tool cannot be started no file is left, so a read-back does not find one; "" then.
    virtual std::string Start(const std::vector<std::string>& argv) = 0;
    // Removes a file that Start made, once it has been read.
    virtual void Remove(const std::string& path) = 0;
    // This computer's own IPv4 addresses, dotted.
    virtual std::vector<std::string> OwnAddresses() = 0;
    // Which tools to run and how to read their output.
    virtual const Diagnostics& diagnostics() const { return SystemDiagnostics(); }
};

// The system's own tools, started hidden and without a shell, each with its output in a new
// private file of the temporary folder. A file not yet removed when this object ends is
// removed then.
class SystemNetTools final : public NetTools {
public:
    explicit SystemNetTools(NameResolver& resolver = NameResolver::system()) : resolver_(resolver) {}
    ~SystemNetTools() override;
    SystemNetTools(const SystemNetTools&) = delete;
    SystemNetTools& operator=(const SystemNetTools&) = delete;

    std::string Start(const std::vector<std::string>& argv) override;
    void Remove(const std::string& path) override;
    std::vector<std::string> OwnAddresses() override;

    // The full path of a tool by name ("" when there is none), as FindSystemProgram finds it.
    static std::string FindProgram(const std::string& name);

private:
    NameResolver& resolver_;
    std::set<std::string> files_;  // made and not yet removed
};

}  // namespace vk
