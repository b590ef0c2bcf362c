/*
 * Hashes records as they are added and closes each span of them with a signed seal. Add feeds one
 * of two running digests, SealDue tells whether a seal belongs before a record of the given type,
 * and Close signs the span and starts the next. Each seal carries the hash of the seal payload
 * before it, which chains the spans.
 */
#include "marlok/davsealer.h"

#include <openssl/evp.h>

#include <cstring>

namespace MARLOK {

CDavSealer::CDavSealer(DavPKey key, DavWatermark watermark)
    : m_key(std::move(key)), m_watermark(std::move(watermark)) {
  m_before = EVP_MD_CTX_new();
  m_from = EVP_MD_CTX_new();
  Restart();
}

CDavSealer::~CDavSealer() {
  EVP_MD_CTX_free(m_before);
  EVP_MD_CTX_free(m_from);
}

void CDavSealer::Restart() {
  EVP_DigestInit_ex(m_before, EVP_sha256(), nullptr);
  EVP_DigestInit_ex(m_from, EVP_sha256(), nullptr);
  m_count = 0;
  m_desc = kDavNoSequence;
}

// Due once the latest video record added was a key frame and another video record or a stream
// description follows.
bool CDavSealer::SealDue(uint8_t type) const {
  return m_keySpanOpen && (type == kDavStreamDesc || IsDavVideoType(type));
}

void CDavSealer::Add(const uint8_t* record, size_t size, uint8_t type, uint8_t flags, uint32_t sequence) {
  if (type == kDavWatermarkSeal) return;
  if (m_count == 0) m_first = sequence;
  m_last = sequence;
  ++m_count;
  if (type == kDavStreamDesc && m_desc == kDavNoSequence) m_desc = sequence;
  // The first description sets m_desc just above and so opens the second digest itself: of records
  // 5, 6 (description) and 7, m_before covers 5 and m_from covers 6 and 7.
  EVP_DigestUpdate(m_desc == kDavNoSequence ? m_before : m_from, record, size);
  if (IsDavVideoType(type)) m_keySpanOpen = (flags & kDavFlagKey) != 0;
}

std::vector<uint8_t> CDavSealer::Close() {
  DavSeal s;
  s.firstSequence = m_first;
  s.lastSequence = m_last;
  s.descSequence = m_desc;
  unsigned len = 0;
  EVP_DigestFinal_ex(m_before, s.hashBefore, &len);
  if (m_desc != kDavNoSequence) EVP_DigestFinal_ex(m_from, s.hashFrom, &len);
  std::memcpy(s.prevSealHash, m_prev, sizeof(m_prev));
  Restart();
  m_keySpanOpen = false;
  if (!DavSign(m_key.get(), DavSealMessage(m_watermark, s), s.signature)) return {};
  std::vector<uint8_t> payload = EncodeDavSeal(s);
  // Reached only after signing succeeded, so a failed seal leaves the chain at the one before.
  DavSha256(payload.data(), payload.size(), m_prev);
  return payload;
}

}  // namespace MARLOK
