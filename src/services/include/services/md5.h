// MD5 (RFC 1321) over an open context, for the seal of the custom-layout
// file. The context is cleared by Md5Final.
//
// Threading: a context belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MD5_CONTEXT {
    void* md = nullptr;  // the library's digest context
};

bool Md5Init(MD5_CONTEXT* ctx);
void Md5Update(MD5_CONTEXT* ctx, const void* data, size_t length);
// Writes the 16-byte digest and clears the context.
void Md5Final(MD5_CONTEXT* ctx, uint8_t digest[16]);

// The digest of a whole buffer.
std::string Md5Digest(const void* data, size_t length);
