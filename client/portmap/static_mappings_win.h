#pragma once
// What the port mapper does with the static mappings of Windows' UPnP NAT service: add the
// client's two ports, remove them again, and remove what an earlier run left. The service's
// mappings have no lease, so one that a killed client left stays open until it is removed.
// Plain functions over the collection interface, so that tests can hand them one of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "client/portmap/upnp_nat_win.h"

namespace vk {

struct StaticMapping {
    long externalPort = 0;
    std::string protocol;  // "TCP" or "UDP"
    std::string internalClient;
    std::string description;
};

std::vector<StaticMapping> ListStaticMappings(IStaticPortMappingCollection& c);

// Maps the TCP and the UDP port to the same ports of client, enabled, under the description.
// A mapping of ours in the way (the description and one of own as its client) is replaced;
// another computer's or program's is left alone, and the add then fails. On failure nothing
// of ours stays mapped and the failure is returned; on success S_OK and the router's outside
// address, when it tells it.
HRESULT AddStaticMappings(IStaticPortMappingCollection& c, uint16_t tcp, uint16_t udp, const std::string& client,
                          const std::string& description, const std::vector<std::string>& own,
                          std::string& externalAddress);

// Removes the two mappings when they are ours.
void RemoveStaticMappings(IStaticPortMappingCollection& c, uint16_t tcp, uint16_t udp, const std::string& description,
                          const std::vector<std::string>& own);

// Removes every mapping with the description whose client is one of own, and returns them.
std::vector<StaticMapping> RemoveLeftoverMappings(IStaticPortMappingCollection& c, const std::string& description,
                                                  const std::vector<std::string>& own);

// The address of this computer that the router should forward to: the first private one of
// own (10.x, 172.16-31.x, 192.168.x), else the first that is not 127.x; "" when there is none.
std::string MappingClient(const std::vector<std::string>& own);

// A failure of the service as the log shows it: "0x80040154 Class not registered".
std::string HresultText(HRESULT hr);

}  // namespace vk
