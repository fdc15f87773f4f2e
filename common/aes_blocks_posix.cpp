/*
 * Runs AES-256-ECB through OpenSSL's EVP interface over the caller's buffer in place, without
 * padding, in pieces of at most 2^30 bytes; the context is freed on every exit, throws included.
 */
#include "common/aes_blocks.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace vk {
namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

void RunAesBlocks(std::string& buf, const AesKey& key, bool encipher) {
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::runtime_error("AES: no cipher context");
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr, encipher ? 1 : 0) != 1)
        throw std::runtime_error("AES: key set-up failed");
    // The caller has already padded to whole blocks; with EVP's own padding on, enciphering would
    // add a block in the final step.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    if (buf.empty()) return;
    auto* p = reinterpret_cast<unsigned char*>(buf.data());
    // EVP takes an int length; blocks are independent, so large buffers go in pieces.
    size_t done = 0;
    while (done < buf.size()) {
        size_t n = buf.size() - done;
        // 2^30 is a multiple of 16, so every piece holds whole blocks and its length fits an int.
        if (n > (1u << 30)) n = 1u << 30;
        int out = 0;
        if (EVP_CipherUpdate(ctx.get(), p + done, &out, p + done, static_cast<int>(n)) != 1 ||
            static_cast<size_t>(out) != n)
            throw std::runtime_error("AES: cipher failed");
        done += n;
    }
    int tail = 0;
    unsigned char scratch[32];
    // With padding off and only whole blocks in, the final step must produce no bytes; anything
    // else counts as failure.
    if (EVP_CipherFinal_ex(ctx.get(), scratch, &tail) != 1 || tail != 0)
        throw std::runtime_error("AES: cipher failed");
}

}  // namespace vk
