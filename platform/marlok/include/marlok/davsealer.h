// Writer side of watermark seals (davseal.h): follows the records a writer
// stores and builds the seal records that close each key frame's span.
//
// Use: before storing a record, ask SealDue(type); when true, store a seal
// record built by Close(sequence) first. Hand every stored record (seals
// included) to Add. At the end, when Pending(), store a last seal.
//
// Threading: not thread-safe. Owns the private key (freed with the object).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "marlok/davseal.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace MARLOK {

class CDavSealer {
 public:
  CDavSealer(DavPKey key, DavWatermark watermark);
  ~CDavSealer();
  CDavSealer(const CDavSealer&) = delete;
  CDavSealer& operator=(const CDavSealer&) = delete;

  // The watermark descriptor to put into every stream description.
  std::vector<uint8_t> Descriptor() const { return EncodeDavWatermark(m_watermark); }
  bool SealDue(uint8_t type) const;
  bool Pending() const { return m_count > 0; }
  // A stored record (header and payload bytes).
  void Add(const uint8_t* record, size_t size, uint8_t type, uint8_t flags, uint32_t sequence);
  // The payload of the seal closing the current span; empty on a signing failure.
  std::vector<uint8_t> Close();

 private:
  void Restart();
  DavPKey m_key;
  DavWatermark m_watermark;
  EVP_MD_CTX* m_before = nullptr;
  EVP_MD_CTX* m_from = nullptr;
  size_t m_count = 0;
  uint32_t m_first = 0;
  uint32_t m_last = 0;
  uint32_t m_desc = kDavNoSequence;
  bool m_keySpanOpen = false;
  uint8_t m_prev[kDavSha256Size] = {};
};

}  // namespace MARLOK
