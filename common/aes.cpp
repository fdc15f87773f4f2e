/*
 * Enciphers and deciphers text with AES-256 by padding it with zero bytes to whole 16-byte blocks
 * and running RunAesBlocks over it in place, and reads a key from 64 hex digits.
 */
#include "common/aes.h"

#include "common/aes_blocks.h"

namespace vk {
namespace {

void PadToBlocks(std::string& s) {
    // 20 bytes get 12 zeros, to 32; a multiple of 16, empty included, stays as it is.
    if (s.size() % 16 != 0) s.append(16 - s.size() % 16, '\0');
}

}  // namespace

std::string EncipherText(std::string_view plain, const AesKey& key) {
    std::string buf(plain);
    PadToBlocks(buf);
    RunAesBlocks(buf, key, true);
    return buf;
}

std::string DecipherText(std::string_view cipher, const AesKey& key) {
    std::string buf(cipher);
    PadToBlocks(buf);
    RunAesBlocks(buf, key, false);
    // The padding is removed by cutting at the first zero byte, so a plain text holding a zero
    // byte also comes back ending there.
    auto z = buf.find('\0');
    if (z != std::string::npos) buf.resize(z);
    return buf;
}

bool ParseAesKeyHex(std::string_view hex, AesKey& key) {
    if (hex.size() != 64) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    AesKey k{};
    for (size_t i = 0; i < 32; ++i) {
        int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        k[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    // The key is built aside and stored only after all 64 digits are valid, so a failed parse
    // leaves the caller's key unchanged; "1f" gives 1 * 16 + 15 = 31.
    key = k;
    return true;
}

}  // namespace vk
