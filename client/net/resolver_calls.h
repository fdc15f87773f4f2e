#pragma once
// The system's own lookups behind NameResolver::system(), one file per system. Results that
// fail are the system's getaddrinfo()/getnameinfo() codes, for WinsockResolverError.
#include <cstdint>
#include <string>
#include <vector>

namespace vk::resolve {

// The first IPv4 address of a host name (network order). False on failure, with code 0 when
// the lookup worked but gave no address.
bool AddressOf(const std::string& name, uint32_t& address, int& code);
// The registered name of an IPv4 address (network order); false with code on failure.
bool NameOf(uint32_t address, std::string& name, int& code);
// This computer's host name; empty when it cannot be read.
std::string HostName();
// IPv4 addresses (network order) of the interfaces that are up, in the system's order.
std::vector<uint32_t> InterfaceAddresses();

}  // namespace vk::resolve
