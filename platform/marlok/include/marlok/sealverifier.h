// Checks the watermark seals (davseal.h) of a recording read as the events of
// the walk over its records (davstreamwalk.h) and says what it finds:
//   kind 1  the watermark text, from a verified seal: the first time and
//           whenever the text changes;
//   kind 2  seal error: bad signature, unknown signer, a missing or damaged
//           seal, records after the last seal, a broken seal chain, content
//           without a watermark after a verified seal, a seal where the
//           stream description describes no watermark;
//   kind 3  data error: damaged bytes, a span whose hash differs, records
//           replayed or out of order;
//   kind 4  frame loss: records missing (no 3 for that span);
//   kind 5  the recording is not signed (a stream description without a
//           watermark before any verified seal), once; an unsigned recording
//           holds no seals, so any seal after it is still a 2;
//   kind 6  the input holds no recording at all (not a single record), at
//           the end and alone.
// At most one error per span (2 before 4 before 3). The time of a report is
// the UTC second of the span's first video record.
//
// A stream that starts inside a recording checks its first seal from its
// stream description on (a cut at a key frame) or whole; one that starts
// anywhere else in a span misses part of it (4). A seal followed by a stream
// description out of sequence is a join of two downloads: it holds only when
// the joined part starts with the span the part before ended on, the same
// seal again, and that span was not itself such a repeat; anything else is a
// cut (4) or a replay or move (3).
//
// Sequence 0 starts a recording. Inside the input it proves nothing about
// the seam: a part whose seals were already seen, or that starts before the
// latest recorder time already reached, is a replay (3); any other is a join
// whose gap nothing rules out (4). A seal seen before is a replay wherever it
// comes again, except as the one repeat of a join above.
//
// Threading: not thread-safe. The key set is shared and never changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "marlok/davseal.h"
#include "marlok/davstreamwalk.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace MARLOK {

struct WatermarkReport {
  int kind = 0;
  int time = 0;
  std::string text;  // kind 1 only
};

using DavKeySet = std::shared_ptr<const std::vector<DavPKey>>;

class CSealVerifier {
 public:
  explicit CSealVerifier(DavKeySet keys);
  ~CSealVerifier();
  CSealVerifier(const CSealVerifier&) = delete;
  CSealVerifier& operator=(const CSealVerifier&) = delete;

  void Feed(const DavStreamEvent& ev, std::vector<WatermarkReport>* out);
  // End of a drained stream: records after the last seal, or none sealed.
  void Finish(std::vector<WatermarkReport>* out);

 private:
  void OnRecord(const DavStreamEvent& ev, std::vector<WatermarkReport>* out);
  void OnSeal(const DavRecordView& rec, std::vector<WatermarkReport>* out);
  void CloseSpan(int kind, std::vector<WatermarkReport>* out);
  void ResetSpan();
  void Report(int kind, std::vector<WatermarkReport>* out);
  void OnUnsignedDesc(int64_t timeMs, std::vector<WatermarkReport>* out);
  // The state a seal leaves: the chain known to go on from it (a good seal)
  // or not (a failed or damaged one); overlap: it closed the repeat of a join.
  void AfterSeal(bool chainKnown, bool overlap);
  EVP_PKEY* KeyFor(const uint8_t id[kDavKeyIdSize]) const;

  DavKeySet m_keys;
  bool m_haveWatermark = false;
  DavWatermark m_watermark;
  bool m_unsigned = false;          // a stream description without a watermark was met
  bool m_unsignedReported = false;
  std::string m_lastText;
  bool m_textReported = false;
  // Sequence tracking.
  bool m_expectValid = false;
  uint32_t m_expect = 0;
  bool m_lastWasSeal = false;
  bool m_partial = true;            // the current span started inside a recording
  bool m_chainKnown = false;
  bool m_joined = false;            // the current span follows a join (see above)
  uint8_t m_prev[kDavSha256Size] = {};  // SHA-256 of the last seal's payload
  uint32_t m_sealSequence = 0;      // sequence number of the last seal
  bool m_overlap = false;           // the last seal closed the repeat of a join
  bool m_record = false;            // a record (or a sound record header) was met
  bool m_verifiedSeal = false;      // a seal with a good signature was met
  // Restart at sequence 0 inside the input (see above), until the next seal.
  bool m_restarted = false;
  bool m_restartedBack = false;     // ... before the latest time already reached
  bool m_reachedSet = false;
  int64_t m_reachedMs = 0;          // latest recorder time met
  // SHA-256 of every verified seal's payload met so far (at most kMaxSealsKept).
  static constexpr size_t kMaxSealsKept = size_t{1} << 20;
  std::set<std::array<uint8_t, kDavSha256Size>> m_seenSeals;
  // The open span.
  EVP_MD_CTX* m_before = nullptr;
  EVP_MD_CTX* m_from = nullptr;
  size_t m_count = 0;       // records and damaged runs
  size_t m_validCount = 0;  // records
  bool m_started = false;
  int64_t m_lastTimeMs = 0;
  uint32_t m_first = 0;
  uint32_t m_last = 0;
  uint32_t m_desc = kDavNoSequence;
  bool m_damaged = false;
  bool m_gap = false;
  bool m_timeSet = false;
  int64_t m_timeMs = 0;
};

}  // namespace MARLOK
