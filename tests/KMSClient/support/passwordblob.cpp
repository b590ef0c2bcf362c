/*
 * Builds the encrypted test blob in memory, with zlib supplying the checksum and OpenSSL the
 * cipher.
 */
#include "passwordblob.h"

#include <openssl/evp.h>
#include <zlib.h>

namespace kmstest {

Bytes encryptPasswordBlob(const std::string& password, const Bytes& key, const Bytes& iv)
{
    Bytes plain(password.begin(), password.end());
    const uint32_t crc = static_cast<uint32_t>(::crc32(0L, plain.data(), static_cast<uInt>(plain.size())));
    for (int i = 0; i < 4; ++i)
        plain.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    // Padding adds 1 to 16 bytes, so 16 spare bytes are enough: a 20-byte password with its
    // checksum is 24 bytes and encrypts to 32.
    Bytes out(plain.size() + 16);
    int written = 0, last = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
    EVP_EncryptUpdate(ctx, out.data(), &written, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + written, &last);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(written + last));
    return out;
}

}  // namespace kmstest
