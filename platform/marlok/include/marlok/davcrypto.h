// Protected recordings of the own format: the encryption descriptor of the
// stream description (tag 1) and the payload cipher.
//
// Descriptor value, little endian:
//
//   off size field
//     0    1  mode: 0 none, 1 password, 2 key server
//     1    1  key-server type: 0 with modes 0 and 1; 1, 2 or 3 with mode 2
//     2    2  reserved, 0
//     4   16  random salt
//    20   16  key-check value: the first 16 bytes of
//             SHA-256("MRLK-KCV" | salt | key)
//    36    1  key identifier length K (types 2 and 3: 1..64; else 0)
//    37    K  key identifier
//     .    1  IV length I (type 3: 16; else 0)
//     .    I  IV
//     .    1  encrypted password length E (type 3: 16..80, whole blocks; else 0)
//     .    E  encrypted password: AES-256-CBC (PKCS#7 padding) with the key
//             server's key and the IV, over the password's bytes followed by
//             their CRC-32 (zlib), little endian; passwords of 1..60 bytes
//
// The payload key is SHA-256 of the password's UTF-8 bytes for the password
// mode and types 1 and 3, and the key server's 32-byte key for type 2.
// Payloads of records with the encrypted flag are AES-256-CTR with the
// counter block salt[0..7] | record sequence (big endian, 4 bytes) | 0, so
// every record decrypts on its own and any byte range cut at a stream
// description plays with the key. Record headers and stream descriptions stay
// in the clear.
//
// Threading: every function here is pure and thread-safe. Key buffers handed
// in are not kept; working copies are wiped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "marlok/davformat.h"

namespace MARLOK {

constexpr size_t kDavKeySize = 32;
constexpr size_t kDavSaltSize = 16;
constexpr size_t kDavCheckSize = 16;
constexpr size_t kDavMaxKeyId = 64;
constexpr size_t kDavIvSize = 16;
constexpr size_t kDavMaxPassword = 60;

enum DavEncryptMode : uint8_t { kDavEncNone = 0, kDavEncPassword = 1, kDavEncKeyServer = 2 };

struct DavEncryption {
  uint8_t mode = kDavEncNone;
  uint8_t type = 0;
  uint8_t salt[kDavSaltSize] = {};
  uint8_t check[kDavCheckSize] = {};
  std::vector<uint8_t> keyId;
  std::vector<uint8_t> iv;
  std::vector<uint8_t> encryptedPassword;
};

// Decodes a descriptor value; false on any length or field out of range.
bool ParseDavEncryption(const uint8_t* data, size_t size, DavEncryption* out);
std::vector<uint8_t> EncodeDavEncryption(const DavEncryption& enc);
// The encryption descriptor of a stream description: true with *out filled
// when one is present and valid; false with mode none when there is none.
// *bad is set when a descriptor is present but unreadable.
bool FindDavEncryption(const DavStreamDesc& desc, DavEncryption* out, bool* bad);

// SHA-256 of the bytes: the key of a password.
void DavPasswordKey(const uint8_t* password, size_t length, uint8_t key[kDavKeySize]);
void DavKeyCheck(const uint8_t key[kDavKeySize], const uint8_t salt[kDavSaltSize], uint8_t out[kDavCheckSize]);
// True when key matches the descriptor's key-check value.
bool DavKeyFits(const DavEncryption& enc, const uint8_t key[kDavKeySize]);
// Encrypts or decrypts (the same operation) a payload in place.
bool DavCryptPayload(const uint8_t key[kDavKeySize], const uint8_t salt[kDavSaltSize], uint32_t sequence,
                     uint8_t* data, size_t length);
// The type-3 encrypted password; empty on bad lengths.
std::vector<uint8_t> DavEncryptPassword(const uint8_t serverKey[kDavKeySize], const uint8_t iv[kDavIvSize],
                                        const uint8_t* password, size_t length);
// Fills the buffer with random bytes (OpenSSL); false on failure.
bool DavRandom(uint8_t* out, size_t length);

}  // namespace MARLOK
