#pragma once
// The block cipher under EncipherText/DecipherText, one implementation per system: OpenSSL's
// libcrypto on Linux, CNG (bcrypt) on Windows.
#include <string>

#include "common/aes.h"

namespace vk {

// Runs the blocks of buf (a multiple of 16 bytes) through AES-256-ECB in place; throws
// std::runtime_error when the library fails.
void RunAesBlocks(std::string& buf, const AesKey& key, bool encipher);

}  // namespace vk
