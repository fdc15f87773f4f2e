#pragma once
// Windows blocks through the IP Helper API: a host route A/32 to the dead gateway, on the
// interface through which the gateway is reached, and its removal. No child process and no
// command text: the call returns with the route in place (or a reason), so the route journal is
// exact, and nothing the settings or the wire hold reaches a command interpreter.
// The calls are a table so that tests can stand in for the system (Wine's IP helper does not
// route).
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <string>

#include "platform/routes.h"

namespace vk {

struct IpHelperCalls {
    DWORD(WINAPI* GetBestInterfaceEx)(struct sockaddr* dest, PDWORD index);
    VOID(WINAPI* InitializeIpForwardEntry)(PMIB_IPFORWARD_ROW2 row);
    DWORD(WINAPI* CreateIpForwardEntry2)(const MIB_IPFORWARD_ROW2* row);
    DWORD(WINAPI* GetIpForwardTable2)(ADDRESS_FAMILY family, PMIB_IPFORWARD_TABLE2* table);
    VOID(WINAPI* FreeMibTable)(PVOID memory);
    DWORD(WINAPI* DeleteIpForwardEntry2)(const MIB_IPFORWARD_ROW2* row);
};

// The system's own calls.
const IpHelperCalls& systemIpHelper();

class IpHelperRoutes final : public RouteRunner {
public:
    explicit IpHelperRoutes(const IpHelperCalls& calls = systemIpHelper()) : calls_(calls) {}
    // A gateway is required: Windows has no blackhole route, so an empty one fails.
    bool add(const std::string& ip, const std::string& gateway) override;
    // Removes every static host route A/32 (the kind add makes); false when there was none.
    bool del(const std::string& ip) override;
    // Why the last call failed (the system's error number and text), for the console.
    std::string lastError() const override { return lastError_; }

private:
    const IpHelperCalls& calls_;
    std::string lastError_;
};

}  // namespace vk
