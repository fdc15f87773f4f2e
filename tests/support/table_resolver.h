#pragma once
// A name resolver that answers from its own tables, so that no test asks a name server:
//   TableResolver().knows("gamehost.example", "192.0.2.40").knowsBack("127.0.0.1", "localhost")
// Unknown names and addresses fail with 11001 "Host not found".
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/net/resolver.h"
#include "client/net/socket_calls.h"
#include "client/net/winsock_errors.h"

namespace vk::test {

// A dotted IPv4 text in network order (0 when it is none).
inline uint32_t Ip(const std::string& dotted) {
    uint32_t a = 0;
    return sock::ParseDotted(dotted, a) ? a : 0;
}

class TableResolver final : public NameResolver {
public:
    TableResolver& knows(const std::string& name, const std::string& dotted) {
        names[name] = Ip(dotted);
        return *this;
    }
    TableResolver& knowsBack(const std::string& dotted, const std::string& name) {
        addresses[Ip(dotted)] = name;
        return *this;
    }
    TableResolver& called(const std::string& name) {
        host = name;
        return *this;
    }
    // Any other name resolves to this address, and any other address to this name.
    TableResolver& knowsEveryName(const std::string& dotted) {
        everyName = Ip(dotted);
        return *this;
    }
    TableResolver& knowsEveryAddressAs(const std::string& name) {
        everyAddress = name;
        return *this;
    }
    TableResolver& withInterfaces(const std::vector<std::string>& dotted) {
        interfaces.clear();
        for (const std::string& d : dotted) interfaces.push_back(Ip(d));
        return *this;
    }

    bool hostByName(const std::string& name, uint32_t& address, int& error) override {
        ++lookups;
        auto it = names.find(name);
        if (it == names.end() && everyName != 0) {
            address = everyName;
            return true;
        }
        if (it == names.end()) {
            error = WSAHOST_NOT_FOUND;
            return false;
        }
        address = it->second;
        return true;
    }
    bool hostByAddr(uint32_t address, std::string& name, int& error) override {
        ++lookups;
        auto it = addresses.find(address);
        if (it == addresses.end() && !everyAddress.empty()) {
            name = everyAddress;
            return true;
        }
        if (it == addresses.end()) {
            error = WSAHOST_NOT_FOUND;
            return false;
        }
        name = it->second;
        return true;
    }
    std::string hostName() override { return host; }
    std::vector<uint32_t> interfaceAddresses() override { return interfaces; }

    std::map<std::string, uint32_t> names;
    std::map<uint32_t, std::string> addresses;
    std::string host = "testhost";
    std::vector<uint32_t> interfaces;  // none unless a test sets them
    uint32_t everyName = 0;            // 0: unknown names fail
    std::string everyAddress;          // empty: unknown addresses fail
    int lookups = 0;
};

}  // namespace vk::test
