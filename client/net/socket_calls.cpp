/*
 * Byte-order conversion for ports and IPv4 addresses, and the dotted text of an address.
 */
#include "client/net/socket_calls.h"

#include <bit>

namespace vk::sock {

// Network order is big-endian.
uint16_t ToNet16(uint16_t value) {
    // On a little-endian host the two bytes swap, so 0x1234 becomes 0x3412; a swap undoes itself,
    // which is why FromNet16 just calls it.
    return std::endian::native == std::endian::big ? value : static_cast<uint16_t>((value << 8) | (value >> 8));
}
uint16_t FromNet16(uint16_t value) { return ToNet16(value); }

uint32_t ToNet32(uint32_t value) {
    if constexpr (std::endian::native == std::endian::big) return value;
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
uint32_t FromNet32(uint32_t value) { return ToNet32(value); }

std::string Dotted(uint32_t addr) {
    const uint32_t a = FromNet32(addr);
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

}  // namespace vk::sock
