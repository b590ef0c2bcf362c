/*
 * Converts watermark and seal payloads between bytes and structures, and does the key loading,
 * hashing and Ed25519 signing around them. What gets signed is the message of DavSealMessage,
 * which joins the watermark to the leading part of the encoded seal. The signing side fills a
 * seal, builds that message, signs it and encodes the seal again with its signature; DavVerify
 * needs the same message rebuilt byte for byte. The parsers write their result only after every
 * check has passed.
 */
#include "marlok/davseal.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>

#include "byteorder.h"

namespace MARLOK {

// The text length stands at offset 2, the key id at 4 and the text at 12; byte 1 is not looked at
// and bytes after the text are accepted. The size test comes first so that size - 12 cannot wrap:
// a 20-byte payload has room for 8 bytes of text.
bool ParseDavWatermark(const uint8_t* data, size_t size, DavWatermark* out) {
  if (size < 12 || data[0] != 1) return false;
  const size_t len = Get16(data + 2);
  if (len == 0 || len > kDavMaxWatermarkText || len > size - 12) return false;
  DavWatermark wm;
  std::memcpy(wm.keyId, data + 4, kDavKeyIdSize);
  wm.text.assign(reinterpret_cast<const char*>(data + 12), len);
  *out = std::move(wm);
  return true;
}

// The text must hold 1 to kDavMaxWatermarkText bytes, or ParseDavWatermark refuses what is written
// here.
std::vector<uint8_t> EncodeDavWatermark(const DavWatermark& wm) {
  std::vector<uint8_t> v;
  v.push_back(1);
  v.push_back(0);
  Put16(&v, static_cast<uint16_t>(wm.text.size()));
  v.insert(v.end(), wm.keyId, wm.keyId + kDavKeyIdSize);
  v.insert(v.end(), wm.text.begin(), wm.text.end());
  return v;
}

// Bytes beyond kDavSealSize are ignored. The signature is only copied here, not checked.
bool ParseDavSeal(const uint8_t* data, size_t size, DavSeal* out) {
  if (size < kDavSealSize || Get16(data) != 1 || Get16(data + 2) != kDavSealSignedSize) return false;
  DavSeal s;
  s.firstSequence = Get32(data + 4);
  s.lastSequence = Get32(data + 8);
  s.descSequence = Get32(data + 12);
  if (s.lastSequence < s.firstSequence) return false;
  // The description is either marked as absent or lies in the sealed range, both ends included:
  // for records 10 to 50, 10 and 50 pass and 51 is refused.
  if (s.descSequence != kDavNoSequence && (s.descSequence < s.firstSequence || s.descSequence > s.lastSequence))
    return false;
  std::memcpy(s.hashBefore, data + 16, kDavSha256Size);
  std::memcpy(s.hashFrom, data + 48, kDavSha256Size);
  std::memcpy(s.prevSealHash, data + 80, kDavSha256Size);
  std::memcpy(s.signature, data + 112, sizeof(s.signature));
  *out = s;
  return true;
}

// The order of the fields must match the offsets ParseDavSeal reads. The signature stays last
// because DavSealMessage signs the first kDavSealSignedSize bytes of this result.
std::vector<uint8_t> EncodeDavSeal(const DavSeal& s) {
  std::vector<uint8_t> v;
  v.reserve(kDavSealSize);
  Put16(&v, 1);
  Put16(&v, static_cast<uint16_t>(kDavSealSignedSize));
  Put32(&v, s.firstSequence);
  Put32(&v, s.lastSequence);
  Put32(&v, s.descSequence);
  v.insert(v.end(), s.hashBefore, s.hashBefore + kDavSha256Size);
  v.insert(v.end(), s.hashFrom, s.hashFrom + kDavSha256Size);
  v.insert(v.end(), s.prevSealHash, s.prevSealHash + kDavSha256Size);
  v.insert(v.end(), s.signature, s.signature + sizeof(s.signature));
  return v;
}

// The first watermark descriptor decides, and later ones are not tried. When false is returned,
// bad tells a watermark that does not parse from none at all.
bool FindDavWatermark(const DavStreamDesc& desc, DavWatermark* out, bool* bad) {
  *bad = false;
  for (const DavDescriptor& d : desc.descriptors) {
    if (d.tag != kDavTagWatermark) continue;
    if (ParseDavWatermark(d.value.data(), d.value.size(), out)) return true;
    *bad = true;
    return false;
  }
  return false;
}

std::vector<uint8_t> DavSealMessage(const DavWatermark& wm, const DavSeal& seal) {
  // The last byte of the domain array is left out of the message.
  std::vector<uint8_t> m(kDavSealDomain, kDavSealDomain + sizeof(kDavSealDomain) - 1);
  m.insert(m.end(), wm.keyId, wm.keyId + kDavKeyIdSize);
  // The length goes before the text, so that the end of the text and the start of the seal fields
  // cannot be shifted against each other.
  Put16(&m, static_cast<uint16_t>(wm.text.size()));
  m.insert(m.end(), wm.text.begin(), wm.text.end());
  const std::vector<uint8_t> payload = EncodeDavSeal(seal);
  m.insert(m.end(), payload.begin(), payload.begin() + kDavSealSignedSize);
  return m;
}

void DavPKeyFree::operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }

// Reads up to 64 keys and stops at the first read that yields none, keeping those before it. Keys
// of other types are freed and passed over; a file that cannot be opened gives an empty list.
std::vector<DavPKey> LoadDavPublicKeys(const std::string& pemPath) {
  std::vector<DavPKey> keys;
  BIO* bio = BIO_new_file(pemPath.c_str(), "r");
  if (!bio) return keys;
  for (int n = 0; n < 64; ++n) {
    EVP_PKEY* k = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    if (!k) break;
    if (EVP_PKEY_get_id(k) == EVP_PKEY_ED25519) keys.emplace_back(k);
    else EVP_PKEY_free(k);
  }
  BIO_free(bio);
  return keys;
}

DavPKey LoadDavPrivateKey(const std::string& pemPath) {
  BIO* bio = BIO_new_file(pemPath.c_str(), "r");
  if (!bio) return nullptr;
  // An empty passphrase callback: an encrypted key file is refused, never prompted for.
  EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, [](char*, int, int, void*) { return 0; }, nullptr);
  BIO_free(bio);
  // Other key types are refused here, as DavSign counts on the 64-byte signature of Ed25519.
  if (k && EVP_PKEY_get_id(k) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(k);
    k = nullptr;
  }
  return DavPKey(k);
}

// The id is the start of the SHA-256 of the 32 raw public key bytes, so it depends on the key
// alone and not on how its file was written.
bool DavKeyId(EVP_PKEY* key, uint8_t out[kDavKeyIdSize]) {
  uint8_t raw[32];
  size_t len = sizeof(raw);
  if (!key || EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != sizeof(raw)) return false;
  uint8_t h[kDavSha256Size];
  DavSha256(raw, len, h);
  std::memcpy(out, h, kDavKeyIdSize);
  return true;
}

bool DavSign(EVP_PKEY* privateKey, const std::vector<uint8_t>& message, uint8_t signature[64]) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t len = 64;
  // No digest is named because Ed25519 hashes the message itself and takes it in one call. Freeing
  // a null context is allowed, so one exit serves every failure.
  const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, privateKey) == 1 &&
                  EVP_DigestSign(ctx, signature, &len, message.data(), message.size()) == 1 && len == 64;
  EVP_MD_CTX_free(ctx);
  return ok;
}

bool DavVerify(EVP_PKEY* publicKey, const std::vector<uint8_t>& message, const uint8_t signature[64]) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Only 1 means a match: a wrong signature gives 0 and other errors may be negative.
  const bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, publicKey) == 1 &&
                  EVP_DigestVerify(ctx, signature, 64, message.data(), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

void DavSha256(const uint8_t* data, size_t size, uint8_t out[kDavSha256Size]) {
  EVP_Digest(data, size, out, nullptr, EVP_sha256(), nullptr);
}

}  // namespace MARLOK
