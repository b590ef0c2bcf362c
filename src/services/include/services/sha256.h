// SHA-256 (FIPS 180-4) with an open context, for the key derivation's digest
// chain: after Sha256Final the context may be fed again, its chaining words
// and bit count going on from where the finalisation left them.
//
// Threading: a context belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHA256_CONTEXT {
    uint32_t state[8];
    uint64_t bitCount;
    uint8_t buffer[64];
    size_t fill;
    size_t digestLength;  // 32
};

void Sha256Init(SHA256_CONTEXT* ctx);
void Sha256Update(SHA256_CONTEXT* ctx, const uint8_t* data, size_t length);
// Pads, writes the 32-byte digest and leaves the context with the digest as
// its chaining words, the padded bit count and an empty block buffer.
void Sha256Final(SHA256_CONTEXT* ctx, uint8_t digest[32]);
void Sha256Transform(SHA256_CONTEXT* ctx, const uint8_t block[64]);
// Overwrites the context.
void Sha256Wipe(SHA256_CONTEXT* ctx);
