// Signed watermark seals of the own recording format (davformat.h).
//
// A signed recording carries a watermark descriptor (tag kDavTagWatermark) in
// every stream description. Value, little endian:
//
//   off size field
//     0    1  version (1)
//     1    1  reserved, 0
//     2    2  text length T (1..kDavMaxWatermarkText)
//     4    8  signer key id: the first 8 bytes of SHA-256 of the signer's raw
//             32-byte Ed25519 public key
//    12    T  watermark text, UTF-8
//
// Seal records (type kDavWatermarkSeal, never encrypted) close the span of
// every key frame, that is they are written just before the next video record
// or stream description after a key frame, so every byte range the key-frame
// lookups give ends on one; another seal ends the file. A seal covers the
// records stored since the previous seal (or the recording's start). Payload,
// little endian:
//
//   off size field
//     0    2  version (1)
//     2    2  length of the signed fixed part (112)
//     4    4  first sequence number covered
//     8    4  last sequence number covered (the record before the seal)
//    12    4  sequence number of the span's stream description, or
//             0xFFFFFFFF when the span holds none
//    16   32  SHA-256 of the stored records (header and payload bytes) of the
//             span before its stream description (all of them when none)
//    48   32  SHA-256 of the stored records from the stream description on
//             (zero when none)
//    80   32  SHA-256 of the previous seal's payload; zero for the first seal
//             of a recording
//   112   64  Ed25519 signature of kDavSealDomain | key id | u16 text length |
//             text | payload bytes 0..111
//
// The split at the stream description lets a stream cut at a key frame check
// its first seal from there on. Zero bytes between records are padding.
//
// Threading: every function here is pure and thread-safe. Key objects are
// OpenSSL's; private keys are only read by the writer tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "marlok/davformat.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace MARLOK {

constexpr size_t kDavKeyIdSize = 8;
constexpr size_t kDavMaxWatermarkText = 1024;
constexpr size_t kDavSealSignedSize = 112;
constexpr size_t kDavSealSize = 176;
constexpr size_t kDavSha256Size = 32;
constexpr uint32_t kDavNoSequence = 0xFFFFFFFFu;
constexpr char kDavSealDomain[] = "MRLK-SEAL-1";

struct DavWatermark {
  uint8_t keyId[kDavKeyIdSize] = {};
  std::string text;
};

struct DavSeal {
  uint32_t firstSequence = 0;
  uint32_t lastSequence = 0;
  uint32_t descSequence = kDavNoSequence;
  uint8_t hashBefore[kDavSha256Size] = {};
  uint8_t hashFrom[kDavSha256Size] = {};
  uint8_t prevSealHash[kDavSha256Size] = {};
  uint8_t signature[64] = {};
};

// Descriptor value and seal payload codecs; false on any length or field out
// of range.
bool ParseDavWatermark(const uint8_t* data, size_t size, DavWatermark* out);
std::vector<uint8_t> EncodeDavWatermark(const DavWatermark& wm);
bool ParseDavSeal(const uint8_t* data, size_t size, DavSeal* out);
std::vector<uint8_t> EncodeDavSeal(const DavSeal& seal);
// The watermark descriptor of a stream description: true with *out filled
// when one is present and valid; *bad is set when present but unreadable.
bool FindDavWatermark(const DavStreamDesc& desc, DavWatermark* out, bool* bad);

// The message a seal's signature covers.
std::vector<uint8_t> DavSealMessage(const DavWatermark& wm, const DavSeal& seal);

// Ed25519 keys. Loaded keys are owned by the returned pointers.
struct DavPKeyFree {
  void operator()(EVP_PKEY* k) const;
};
using DavPKey = std::unique_ptr<EVP_PKEY, DavPKeyFree>;
// Every Ed25519 public key of a PEM file (other keys are skipped); empty when
// none is readable.
std::vector<DavPKey> LoadDavPublicKeys(const std::string& pemPath);
// The Ed25519 private key of a PEM file; null when unreadable.
DavPKey LoadDavPrivateKey(const std::string& pemPath);
// Key id of a key (public, or the public half of a private key).
bool DavKeyId(EVP_PKEY* key, uint8_t out[kDavKeyIdSize]);
bool DavSign(EVP_PKEY* privateKey, const std::vector<uint8_t>& message, uint8_t signature[64]);
bool DavVerify(EVP_PKEY* publicKey, const std::vector<uint8_t>& message, const uint8_t signature[64]);
void DavSha256(const uint8_t* data, size_t size, uint8_t out[kDavSha256Size]);

}  // namespace MARLOK
