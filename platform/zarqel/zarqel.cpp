/*
 * Checks the options, keeps the IV and padding choice in a heap object, and runs each decryption
 * in a fresh OpenSSL context. The plain text goes first to a private buffer and is copied out only
 * once the final step has passed and it fits. The stored IV is not advanced, so each call on one
 * object starts from the same IV.
 */
#include "zarqel/zarqel.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <new>
#include <vector>

struct ZarqelAesCipher {
    unsigned char iv[16];
    bool padding;
};

namespace {

constexpr unsigned int kIvLength = 16;
constexpr unsigned int kKeyLength = 32;
constexpr unsigned int kBlockSize = 16;
// Input is capped so a caller's length cannot make us allocate without bound.
constexpr unsigned int kMaxInput = 1u << 20;

}  // namespace

extern "C" ZarqelAesCipherPtr Zarqel_SetAesOption(int mode, int padding, int keyBits,
                                                  const unsigned char* iv, unsigned int ivLen,
                                                  int direction)
{
    if (mode != 0 || (padding != 0 && padding != 1) || keyBits != 256 || !iv ||
        ivLen != kIvLength || direction != 2)
        return nullptr;
    // Failed allocation becomes a null result, so no exception from new crosses the C interface.
    auto* cipher = new (std::nothrow) ZarqelAesCipher;
    if (!cipher)
        return nullptr;
    std::memcpy(cipher->iv, iv, kIvLength);
    cipher->padding = padding == 1;
    return cipher;
}

extern "C" int Zarqel_AesDecrypt1(ZarqelAesCipherPtr cipher, const unsigned char* in,
                                  unsigned int inLen, const unsigned char* key,
                                  unsigned int keyLen, unsigned char* out,
                                  unsigned int outCapacity)
{
    // CBC input must be whole 16-byte blocks; the size cap also keeps the later casts to int in
    // range.
    if (!cipher || !in || !key || !out || keyLen != kKeyLength || inLen == 0 ||
        inLen % kBlockSize != 0 || inLen > kMaxInput)
        return -1;

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return -1;
    // The extra block is spare room for OpenSSL's output: 32 bytes in gives a 48-byte buffer.
    std::vector<unsigned char> plain(inLen + kBlockSize);
    int result = -1;
    int written = 0;
    int finalWritten = 0;
    // The first failing step ends the chain with result still -1. With padding on, the final step
    // checks and strips it, so 32 bytes in give 16 to 31 out; with it off, 32.
    if (EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, cipher->iv) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, cipher->padding ? 1 : 0) == 1 &&
        EVP_DecryptUpdate(ctx, plain.data(), &written, in, static_cast<int>(inLen)) == 1 &&
        EVP_DecryptFinal_ex(ctx, plain.data() + written, &finalWritten) == 1) {
        const unsigned int total = static_cast<unsigned int>(written + finalWritten);
        if (total <= outCapacity) {
            std::memcpy(out, plain.data(), total);
            result = static_cast<int>(total);
        }
    }
    // Runs on failure too, as decrypted blocks may already be in the buffer.
    OPENSSL_cleanse(plain.data(), plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return result;
}

extern "C" void Zarqel_DestoryAesCipher(ZarqelAesCipherPtr cipher)
{
    if (!cipher)
        return;
    OPENSSL_cleanse(cipher, sizeof(*cipher));
    delete cipher;
}
