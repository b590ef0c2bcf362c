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
  if (ev.headerSound) {
    m_lastTimeMs = ev.header.timeMs;
    m_record = true;
  }
  if (ev.kind == DavStreamEvent::Damaged && ev.headerSound && ev.header.type == kDavWatermarkSeal) {
    // A damaged seal: its span cannot be checked (nor, where no watermark
    // is described, should there be a seal at all).
    Report(2, out);
    ResetSpan();
    AfterSeal(false, false);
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

void CSealVerifier::AfterSeal(bool chainKnown, bool overlap) {
  m_chainKnown = chainKnown;
  m_partial = false;
  m_joined = false;
  m_overlap = overlap;
  m_restarted = false;
  m_restartedBack = false;
}

void CSealVerifier::OnRecord(const DavStreamEvent& ev, std::vector<WatermarkReport>* out) {
  const DavRecordHeader& h = ev.record.header;
  const uint32_t seq = h.sequence;
  if (seq == 0) {
    // A new recording starts: what is left of the previous one was never sealed.
    if (m_validCount > 0 && !m_unsigned) CloseSpan(m_damaged ? 3 : 2, out);
    else if (m_count > 0) CloseSpan(m_damaged ? 3 : 0, out);
    // Inside the input nothing ties it to what came before (its first seal
    // names no previous one): its first seal says how it is taken.
    if (m_started) {
      m_restarted = true;
      m_restartedBack = m_reachedSet && h.timeMs < m_reachedMs;
    }
    m_overlap = false;
    m_partial = false;
    m_joined = false;
    m_chainKnown = true;
    std::memset(m_prev, 0, sizeof(m_prev));
  } else if (!m_expectValid) {
    if (!m_started) m_partial = true;
  } else if (seq != m_expect) {
    if (m_lastWasSeal && h.type == kDavStreamDesc && m_chainKnown) {
      // Another download joined on, or records cut out: its first seal must
      // prove that nothing is missing (OnSeal).
      m_partial = true;
      m_joined = true;
    } else if (m_lastWasSeal && h.type == kDavStreamDesc) {
      // After a seal that failed there is no chain to hold the join to.
      m_partial = true;
    } else if (seq > m_expect) {
      m_gap = true;
    } else {
      m_damaged = true;
    }
  }
  m_started = true;
  m_record = true;
  m_expect = seq + 1;
  m_expectValid = true;
  m_lastTimeMs = h.timeMs;
  if (!m_reachedSet || h.timeMs > m_reachedMs) {
    m_reachedMs = h.timeMs;
    m_reachedSet = true;
  }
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
        if (!bad) OnUnsignedDesc(h.timeMs, out);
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

void CSealVerifier::OnUnsignedDesc(int64_t timeMs, std::vector<WatermarkReport>* out) {
  if (m_verifiedSeal) {
    // Content without a watermark where a signed recording was: what it
    // replaces or adds is sealed by nobody. Said once for each such part,
    // with the signed records it cuts short after the last seal.
    if (!m_unsigned) CloseSpan(m_damaged ? 3 : 2, out);
  } else if (!m_unsignedReported) {
    m_unsignedReported = true;
    WatermarkReport r;
    r.kind = 5;
    r.time = static_cast<int>(timeMs / 1000);
    out->push_back(r);
  }
  m_unsigned = true;
}

void CSealVerifier::OnSeal(const DavRecordView& rec, std::vector<WatermarkReport>* out) {
  DavSeal s;
  const bool parsed = ParseDavSeal(rec.payload, rec.header.payloadLength, &s);
  // Under a stream description that describes no watermark there is nothing
  // to check a seal against: an unsigned recording holds none, so the
  // watermark was taken out or the seal copied in. It fails like a bad one.
  EVP_PKEY* key = parsed && m_haveWatermark ? KeyFor(m_watermark.keyId) : nullptr;
  if (!key || !DavVerify(key, DavSealMessage(m_watermark, s), s.signature)) {
    CloseSpan(2, out);
    AfterSeal(false, false);
    return;
  }
  m_verifiedSeal = true;
  uint8_t before[kDavSha256Size] = {}, from[kDavSha256Size] = {};
  unsigned len = 0;
  EVP_DigestFinal_ex(m_before, before, &len);
  if (m_desc != kDavNoSequence) EVP_DigestFinal_ex(m_from, from, &len);
  std::array<uint8_t, kDavSha256Size> sealHash;
  DavSha256(rec.payload, rec.header.payloadLength, sealHash.data());
  const bool seen = m_seenSeals.count(sealHash) > 0;
  // A joined download that starts with the very span the one before ended on
  // (two cuts at the same key frame).
  const bool overlap = m_joined && std::memcmp(sealHash.data(), m_prev, sizeof(m_prev)) == 0;
  // Every record the seal covers is here, or the span starts at its stream
  // description (a cut at a key frame).
  const bool whole = m_count > 0 && s.firstSequence == m_first;
  const bool fromDesc = m_count > 0 && m_desc != kDavNoSequence && m_first == m_desc;
  int kind = 0;
  bool verified = false;
  if (m_gap) {
    kind = 4;
  } else if (m_damaged) {
    kind = 3;
  } else if (m_joined && !overlap) {
    // Only the span the part before ended on proves that nothing is missing.
    // A later span means records are gone; an earlier one, replayed or moved.
    kind = s.firstSequence > m_sealSequence ? 4 : 3;
  } else if (overlap && m_overlap) {
    // The repeat of a join stored once more: the span is replayed.
    kind = 3;
  } else if (!m_partial || whole) {
    const bool same = whole && s.lastSequence == m_last && s.descSequence == m_desc &&
                      std::memcmp(before, s.hashBefore, sizeof(before)) == 0 &&
                      std::memcmp(from, s.hashFrom, sizeof(from)) == 0;
    if (!same) kind = 3;
    else if (!m_partial && m_chainKnown && std::memcmp(m_prev, s.prevSealHash, sizeof(m_prev)) != 0) kind = 2;
    else verified = true;
  } else if (fromDesc) {
    const bool same = s.descSequence == m_desc && s.lastSequence == m_last &&
                      std::memcmp(from, s.hashFrom, sizeof(from)) == 0;
    if (same) verified = true;
    else kind = 3;
  } else {
    // The stream starts inside the span, neither at its first record nor at
    // its stream description: part of what the seal covers is missing.
    kind = 4;
  }
  if (verified && seen && !overlap) {
    // A span shown before, shown again.
    kind = 3;
  } else if (verified && m_restarted) {
    // A recording's start inside the input: going back is a replay; going
    // on, the seam may hide anything (nothing names the seal before it).
    kind = m_restartedBack ? 3 : 4;
  }
  if (kind != 0) verified = false;
  if (verified && (!m_textReported || m_lastText != m_watermark.text)) {
    Report(1, out);
    m_textReported = true;
    m_lastText = m_watermark.text;
  }
  CloseSpan(kind, out);
  if (!seen && m_seenSeals.size() < kMaxSealsKept) m_seenSeals.insert(sealHash);
  std::memcpy(m_prev, sealHash.data(), sizeof(m_prev));
  m_sealSequence = rec.header.sequence;
  AfterSeal(true, overlap);
}

void CSealVerifier::Finish(std::vector<WatermarkReport>* out) {
  if (!m_record) {
    // Not one record: there is no recording to say anything about.
    Report(6, out);
    ResetSpan();
    return;
  }
  if (m_damaged) Report(3, out);
  if (m_validCount > 0 && !m_unsigned) Report(2, out);
  ResetSpan();
}

}  // namespace MARLOK
