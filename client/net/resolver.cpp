/*
 * Answers the program's name lookups from the system resolver and reports failures as Winsock
 * error codes; system() returns one shared function-local instance.
 */
#include "client/net/resolver.h"

#include "client/net/resolver_calls.h"
#include "client/net/winsock_errors.h"
#include "platform/socket_probe.h"

namespace vk {

namespace {

class SystemResolver final : public NameResolver {
public:
    bool hostByName(const std::string& name, uint32_t& address, int& error) override {
        StartSockets();
        // An empty name, or one with an embedded NUL, is refused without a lookup, since the C
        // string would end early.
        if (name.empty() || name.find('\0') != std::string::npos) {
            error = WSAHOST_NOT_FOUND;
            return false;
        }
        int code = 0;
        if (resolve::AddressOf(name, address, code)) return true;
        // A lookup that worked but found no address gives WSANO_DATA.
        error = code != 0 ? WinsockResolverError(code) : WSANO_DATA;
        return false;
    }

    bool hostByAddr(uint32_t address, std::string& name, int& error) override {
        StartSockets();
        int code = 0;
        if (resolve::NameOf(address, name, code)) return true;
        error = WinsockResolverError(code);
        return false;
    }

    std::string hostName() override {
        StartSockets();
        return resolve::HostName();
    }

    std::vector<uint32_t> interfaceAddresses() override { return resolve::InterfaceAddresses(); }
};

}  // namespace

NameResolver& NameResolver::system() {
    static SystemResolver resolver;
    return resolver;
}

}  // namespace vk
