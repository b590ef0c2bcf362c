/*
 * Handles the password protection of recordings, from the encryption descriptor in a stream
 * description to the encrypted record payloads. To read a protected recording, FindDavEncryption
 * gets the descriptor, DavPasswordKey hashes the password into a key, DavKeyFits tests that key
 * against the descriptor's salt and check value, and DavCryptPayload then takes key, salt and
 * record sequence. The functions share no state. Local buffers that held a key or password are
 * wiped before return.
 */
#include "marlok/davcrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <climits>
#include <cstring>

namespace MARLOK {

// Bytes 2 and 3 are not examined, and bytes after the third variable field are ignored. The least
// size is 39: 36 fixed bytes plus one length byte for each of the three fields. The output is
// written only once every check has passed.
bool ParseDavEncryption(const uint8_t* data, size_t size, DavEncryption* out) {
  if (!data || size < 37 + 2) return false;
  DavEncryption e;
  e.mode = data[0];
  e.type = data[1];
  if (e.mode > kDavEncKeyServer) return false;
  if ((e.mode == kDavEncKeyServer) != (e.type >= 1 && e.type <= 3)) return false;
  if (e.mode != kDavEncKeyServer && e.type != 0) return false;
  std::memcpy(e.salt, data + 4, kDavSaltSize);
  std::memcpy(e.check, data + 20, kDavCheckSize);
  size_t at = 36;
  auto take = [&](std::vector<uint8_t>* v, size_t maxLen) {
    if (at >= size) return false;
    const size_t n = data[at++];
    if (n > maxLen || n > size - at) return false;
    v->assign(data + at, data + at + n);
    at += n;
    return true;
  };
  if (!take(&e.keyId, kDavMaxKeyId) || !take(&e.iv, kDavIvSize) || !take(&e.encryptedPassword, 80)) return false;
  const bool needId = e.mode == kDavEncKeyServer && e.type >= 2;
  // A key id must be present for key-server types 2 and 3 and absent in all other cases.
  if (needId != !e.keyId.empty()) return false;
  const bool t3 = e.mode == kDavEncKeyServer && e.type == 3;
  if (t3) {
    const size_t n = e.encryptedPassword.size();
    // CBC output comes in whole 16-byte blocks, and the limit of 80 above allows five of them.
    if (e.iv.size() != kDavIvSize || n < 16 || n % 16 != 0) return false;
  } else if (!e.iv.empty() || !e.encryptedPassword.empty()) {
    return false;
  }
  *out = std::move(e);
  return true;
}

std::vector<uint8_t> EncodeDavEncryption(const DavEncryption& e) {
  std::vector<uint8_t> v = {e.mode, e.type, 0, 0};
  v.insert(v.end(), e.salt, e.salt + kDavSaltSize);
  v.insert(v.end(), e.check, e.check + kDavCheckSize);
  for (const std::vector<uint8_t>* part : {&e.keyId, &e.iv, &e.encryptedPassword}) {
    // The length prefix is a single byte, so a longer part is cut to 255 bytes to keep prefix and
    // data in step.
    const size_t n = part->size() > 255 ? 255 : part->size();
    v.push_back(static_cast<uint8_t>(n));
    v.insert(v.end(), part->begin(), part->begin() + static_cast<std::ptrdiff_t>(n));
  }
  return v;
}

// The first encryption descriptor decides; later ones are not looked at. False with bad unset
// means no protection, false with bad set means a descriptor that could not be parsed.
bool FindDavEncryption(const DavStreamDesc& desc, DavEncryption* out, bool* bad) {
  *bad = false;
  *out = DavEncryption{};
  for (const DavDescriptor& d : desc.descriptors) {
    if (d.tag != kDavTagEncryption) continue;
    if (!ParseDavEncryption(d.value.data(), d.value.size(), out)) {
      *out = DavEncryption{};
      *bad = true;
      return false;
    }
    return out->mode != kDavEncNone;
  }
  return false;
}

void DavPasswordKey(const uint8_t* password, size_t length, uint8_t key[kDavKeySize]) {
  SHA256(password, length, key);
}

void DavKeyCheck(const uint8_t key[kDavKeySize], const uint8_t salt[kDavSaltSize], uint8_t out[kDavCheckSize]) {
  uint8_t buf[8 + kDavSaltSize + kDavKeySize];
  std::memcpy(buf, "MRLK-KCV", 8);
  std::memcpy(buf + 8, salt, kDavSaltSize);
  std::memcpy(buf + 8 + kDavSaltSize, key, kDavKeySize);
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(buf, sizeof(buf), digest);
  std::memcpy(out, digest, kDavCheckSize);
  OPENSSL_cleanse(buf, sizeof(buf));
  OPENSSL_cleanse(digest, sizeof(digest));
}

bool DavKeyFits(const DavEncryption& enc, const uint8_t key[kDavKeySize]) {
  uint8_t check[kDavCheckSize];
  DavKeyCheck(key, enc.salt, check);
  // The comparison takes the same time wherever the first difference lies.
  const bool fits = CRYPTO_memcmp(check, enc.check, kDavCheckSize) == 0;
  OPENSSL_cleanse(check, sizeof(check));
  return fits;
}

// Counter mode XORs a keystream into the data, so the same call encrypts and decrypts, in place.
// The counter block holds the first 8 salt bytes, the sequence high byte first (258 gives 00 00 01
// 02), then four zero bytes that count 16-byte blocks. Different payloads under one key and salt
// need different sequences, or they share a keystream.
bool DavCryptPayload(const uint8_t key[kDavKeySize], const uint8_t salt[kDavSaltSize], uint32_t sequence,
                     uint8_t* data, size_t length) {
  if (length == 0) return true;
  if (!data || length > INT_MAX) return false;
  uint8_t counter[16] = {};
  std::memcpy(counter, salt, 8);
  counter[8] = static_cast<uint8_t>(sequence >> 24);
  counter[9] = static_cast<uint8_t>(sequence >> 16);
  counter[10] = static_cast<uint8_t>(sequence >> 8);
  counter[11] = static_cast<uint8_t>(sequence);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  int n = 0, fin = 0;
  const bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key, counter) == 1 &&
                  EVP_EncryptUpdate(ctx, data, &n, data, static_cast<int>(length)) == 1 &&
                  EVP_EncryptFinal_ex(ctx, data + n, &fin) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

std::vector<uint8_t> DavEncryptPassword(const uint8_t serverKey[kDavKeySize], const uint8_t iv[kDavIvSize],
                                        const uint8_t* password, size_t length) {
  std::vector<uint8_t> out;
  if (!password || length == 0 || length > kDavMaxPassword) return out;
  uint8_t plain[kDavMaxPassword + 4];
  std::memcpy(plain, password, length);
  const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), password, static_cast<uInt>(length)));
  for (int i = 0; i < 4; ++i) plain[length + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  // CBC padding adds 1 to 16 bytes, hence the extra 16: an 11-byte password with its CRC makes 15
  // bytes and encrypts to 16, a 12-byte one makes 16 and encrypts to 32.
  out.resize(length + 4 + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0, fin = 0;
  const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, serverKey, iv) == 1 &&
                  EVP_EncryptUpdate(ctx, out.data(), &n, plain, static_cast<int>(length + 4)) == 1 &&
                  EVP_EncryptFinal_ex(ctx, out.data() + n, &fin) == 1;
  if (ctx) EVP_CIPHER_CTX_free(ctx);
  OPENSSL_cleanse(plain, sizeof(plain));
  if (!ok) return {};
  out.resize(static_cast<size_t>(n + fin));
  return out;
}

bool DavRandom(uint8_t* out, size_t length) {
  // RAND_bytes takes an int length, so the bound must be tested before the cast.
  return length <= INT_MAX && RAND_bytes(out, static_cast<int>(length)) == 1;
}

}  // namespace MARLOK
