/*
 * Computes MD5 through OpenSSL. Md5Init allocates the context that Md5Final frees, so each
 * successful start needs its Md5Final. After a failed start ctx->md is null: updates do nothing
 * and the digest is sixteen zero bytes.
 */
#include "services/md5.h"

#include <cstring>
#include <openssl/evp.h>

bool Md5Init(MD5_CONTEXT* ctx) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    if (md == nullptr || EVP_DigestInit_ex(md, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(md);
        ctx->md = nullptr;
        return false;
    }
    ctx->md = md;
    return true;
}

void Md5Update(MD5_CONTEXT* ctx, const void* data, size_t length) {
    if (ctx->md != nullptr) {
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx->md), data, length);
    }
}

void Md5Final(MD5_CONTEXT* ctx, uint8_t digest[16]) {
    std::memset(digest, 0, 16);
    if (ctx->md != nullptr) {
        unsigned int len = 0;
        EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx->md), digest, &len);
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx->md));
        ctx->md = nullptr;
    }
}

std::string Md5Digest(const void* data, size_t length) {
    MD5_CONTEXT ctx;
    uint8_t digest[16];
    Md5Init(&ctx);
    Md5Update(&ctx, data, length);
    Md5Final(&ctx, digest);
    // Raw bytes, not hex; the explicit length keeps zero bytes inside the digest.
    return std::string(reinterpret_cast<const char*>(digest), 16);
}
