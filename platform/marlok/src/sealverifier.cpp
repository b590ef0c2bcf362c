#include "marlok/sealverifier.h"

#include <openssl/evp.h>

#include <cstring>

namespace MARLOK {

CSealVerifier::CSealVerifier(DavKeySet keys) : m_keys(std::move(keys)) {
  m_before = EVP_MD_CTX_new();
  m_from = EVP_MD_CTX_new();
  ResetSpan();
}

CSealVerifier::~CSealVerifier() {
  EVP_MD_CTX_free(m_before);
  EVP_MD_CTX_free(m_from);
}

void CSealVerifier::ResetSpan() {
  EVP_DigestInit_ex(m_before, EVP_sha256(), nullptr);
  EVP_DigestInit_ex(m_from, EVP_sha256(), nullptr);
  m_count = 0;
  m_validCount = 0;
  m_desc = kDavNoSequence;
  m_damaged = false;
  m_gap = false;
  m_timeSet = false;
}

EVP_PKEY* CSealVerifier::KeyFor(const uint8_t id[kDavKeyIdSize]) const {
  if (!m_keys) return nullptr;
  for (const DavPKey& k : *m_keys) {
    uint8_t kid[kDavKeyIdSize];
    if (DavKeyId(k.get(), kid) && std::memcmp(kid, id, kDavKeyIdSize) == 0) return k.get();
  }
  return nullptr;
}

void CSealVerifier::Report(int kind, std::vector<WatermarkReport>* out) {
  WatermarkReport r;
  r.kind = kind;
  const int64_t ms = m_timeSet ? m_timeMs : m_lastTimeMs;
  r.time = static_cast<int>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  if (kind == 1) r.text = m_watermark.text;
  out->push_back(std::move(r));
}

void CSealVerifier::CloseSpan(int kind, std::vector<WatermarkReport>* out) {
  if (kind != 0) Report(kind, out);
  ResetSpan();
}

void CSealVerifier::Feed(const DavStreamEvent& ev, std::vector<WatermarkReport>* out) {
  switch (ev.kind) {
    case DavStreamEvent::Padding:
      return;
    case DavStreamEvent::Record:
      OnRecord(ev, out);
      return;
    case DavStreamEvent::Damaged:
    case DavStreamEvent::Truncated:
      break;
  }
  if (ev.headerSound) m_lastTimeMs = ev.header.timeMs;
  if (ev.kind == DavStreamEvent::Damaged && ev.headerSound && ev.header.type == kDavWatermarkSeal) {
    // A damaged seal: its span cannot be checked.
    if (!m_unsigned) Report(2, out);
    ResetSpan();
    m_chainKnown = false;
    m_partial = false;
    m_expect = ev.header.sequence + 1;
    m_expectValid = true;
    m_lastWasSeal = true;
    return;
  }
  m_damaged = true;
  ++m_count;
  if (ev.headerSound) {
    if (IsDavVideoType(ev.header.type) && !m_timeSet) {
      m_timeMs = ev.header.timeMs;
      m_timeSet = true;
    }
    m_expect = ev.header.sequence + 1;
    m_expectValid = true;
  } else {
    m_expectValid = false;
  }
  m_lastWasSeal = false;
}

void CSealVerifier::OnRecord(const DavStreamEvent& ev, std::vector<WatermarkReport>* out) {
  const DavRecordHeader& h = ev.record.header;
  const uint32_t seq = h.sequence;
  if (seq == 0) {
    // A new recording starts: what is left of the previous one was never sealed.
    if (m_validCount > 0 && !m_unsigned) CloseSpan(m_damaged ? 3 : 2, out);
    else if (m_count > 0) CloseSpan(m_damaged ? 3 : 0, out);
    m_partial = false;
    m_chainKnown = true;
    std::memset(m_prev, 0, sizeof(m_prev));
  } else if (!m_expectValid) {
    if (!m_started) m_partial = true;
  } else if (seq != m_expect) {
    if (m_lastWasSeal && h.type == kDavStreamDesc) {
      // Another download joined on: it is checked from its stream description.
      m_partial = true;
      m_chainKnown = false;
    } else if (seq > m_expect) {
      m_gap = true;
    } else {
      m_damaged = true;
    }
  }
  m_started = true;
  m_expect = seq + 1;
  m_expectValid = true;
  m_lastTimeMs = h.timeMs;
  if (h.type == kDavWatermarkSeal) {
    OnSeal(ev.record, out);
    m_lastWasSeal = true;
    return;
  }
  m_lastWasSeal = false;
  if (h.type == kDavStreamDesc) {
    DavStreamDesc desc;
    if (ParseDavStreamDesc(ev.record.payload, h.payloadLength, &desc)) {
      DavWatermark wm;
      bool bad = false;
      if (FindDavWatermark(desc, &wm, &bad)) {
        m_watermark = std::move(wm);
        m_haveWatermark = true;
        m_unsigned = false;
      } else {
        m_haveWatermark = false;
        if (!bad) {
          m_unsigned = true;
          if (!m_unsignedReported) {
            m_unsignedReported = true;
            WatermarkReport r;
            r.kind = 2;
            r.time = static_cast<int>(h.timeMs / 1000);
            out->push_back(r);
          }
        }
      }
    } else {
      m_damaged = true;
    }
    if (m_desc == kDavNoSequence) m_desc = seq;
  }
  if (m_count == 0) {
    m_first = seq;
    m_timeMs = h.timeMs;
  }
  if (!m_timeSet && IsDavVideoType(h.type)) {
    m_timeMs = h.timeMs;
    m_timeSet = true;
  }
  ++m_count;
  ++m_validCount;
  m_last = seq;
  EVP_DigestUpdate(m_desc == kDavNoSequence ? m_before : m_from, ev.bytes, ev.size);
}

void CSealVerifier::OnSeal(const DavRecordView& rec, std::vector<WatermarkReport>* out) {
  DavSeal s;
  const bool parsed = ParseDavSeal(rec.payload, rec.header.payloadLength, &s);
  if (m_unsigned) {
    ResetSpan();
    return;
  }
  EVP_PKEY* key = parsed && m_haveWatermark ? KeyFor(m_watermark.keyId) : nullptr;
  if (!key || !DavVerify(key, DavSealMessage(m_watermark, s), s.signature)) {
    CloseSpan(2, out);
    m_chainKnown = false;
    m_partial = false;
    return;
  }
  uint8_t before[kDavSha256Size] = {}, from[kDavSha256Size] = {};
  unsigned len = 0;
  EVP_DigestFinal_ex(m_before, before, &len);
  if (m_desc != kDavNoSequence) EVP_DigestFinal_ex(m_from, from, &len);
  int kind = 0;
  bool verified = false;
  if (m_gap) {
    kind = 4;
  } else if (m_damaged) {
    kind = 3;
  } else if (!m_partial) {
    const bool same = m_count > 0 && s.firstSequence == m_first && s.lastSequence == m_last &&
                      s.descSequence == m_desc && std::memcmp(before, s.hashBefore, sizeof(before)) == 0 &&
                      std::memcmp(from, s.hashFrom, sizeof(from)) == 0;
    if (!same) kind = 3;
    else if (m_chainKnown && std::memcmp(m_prev, s.prevSealHash, sizeof(m_prev)) != 0) kind = 2;
    else verified = true;
  } else if (m_desc != kDavNoSequence) {
    const bool same = s.descSequence == m_desc && s.lastSequence == m_last &&
                      std::memcmp(from, s.hashFrom, sizeof(from)) == 0;
    if (same) verified = true;
    else kind = 3;
  }
  // (A stream that starts after its span's stream description cannot check
  // its first seal: it reports nothing for it.)
  if (verified && (!m_textReported || m_lastText != m_watermark.text)) {
    Report(1, out);
    m_textReported = true;
    m_lastText = m_watermark.text;
  }
  CloseSpan(kind, out);
  DavSha256(rec.payload, rec.header.payloadLength, m_prev);
  m_chainKnown = true;
  m_partial = false;
}

void CSealVerifier::Finish(std::vector<WatermarkReport>* out) {
  if (m_damaged) Report(3, out);
  if (m_validCount > 0 && !m_unsigned) Report(2, out);
  ResetSpan();
}

}  // namespace MARLOK
