/*
 * Runs AES-256-ECB through Windows CNG over the caller's buffer in place: an AES provider is
 * opened, set to ECB, given the key, and the buffer is ciphered in pieces of at most 2^30 bytes.
 * CngKey closes both handles on every exit, throws included.
 */
#include "common/aes_blocks.h"

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

namespace vk {
namespace {

// Owns the algorithm and key handles of one call.
struct CngKey {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_KEY_HANDLE key = nullptr;
    // The key is destroyed before the provider it was made from.
    ~CngKey() {
        if (key) BCryptDestroyKey(key);
        if (alg) BCryptCloseAlgorithmProvider(alg, 0);
    }
};

// NTSTATUS values of zero and above mean success.
bool Ok(NTSTATUS s) { return s >= 0; }

}  // namespace

void RunAesBlocks(std::string& buf, const AesKey& key, bool encipher) {
    CngKey k;
    if (!Ok(BCryptOpenAlgorithmProvider(&k.alg, BCRYPT_AES_ALGORITHM, nullptr, 0)))
        throw std::runtime_error("AES: no cipher context");
    static const wchar_t kEcb[] = BCRYPT_CHAIN_MODE_ECB;
    // The chaining mode is set on the provider before the key is made, so the key uses ECB; the
    // size counts the closing null of the wide string.
    if (!Ok(BCryptSetProperty(k.alg, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(kEcb)),
                              sizeof kEcb, 0)) ||
        !Ok(BCryptGenerateSymmetricKey(k.alg, &k.key, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                       static_cast<ULONG>(key.size()), 0)))
        throw std::runtime_error("AES: key set-up failed");
    if (buf.empty()) return;
    auto* p = reinterpret_cast<PUCHAR>(buf.data());
    // CNG takes a 32-bit length; blocks are independent, so large buffers go in pieces.
    size_t done = 0;
    while (done < buf.size()) {
        size_t n = buf.size() - done;
        if (n > (1u << 30)) n = 1u << 30;
        ULONG out = 0;
        // With no IV and no padding flag, each call turns n bytes into n bytes in place, so out
        // must equal n.
        const NTSTATUS s = encipher
            ? BCryptEncrypt(k.key, p + done, static_cast<ULONG>(n), nullptr, nullptr, 0, p + done, static_cast<ULONG>(n), &out, 0)
            : BCryptDecrypt(k.key, p + done, static_cast<ULONG>(n), nullptr, nullptr, 0, p + done, static_cast<ULONG>(n), &out, 0);
        if (!Ok(s) || out != n) throw std::runtime_error("AES: cipher failed");
        done += n;
    }
}

}  // namespace vk
