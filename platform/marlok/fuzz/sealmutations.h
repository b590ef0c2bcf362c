// A small signed recording held as its records, and the record mutations the
// seal check must catch: a run of records between the first and the last seal
// removed, moved elsewhere or stored twice; and splices after one of its
// seals: a recording from its start again (the same one, another of its
// signer) or footage without a watermark. Shared by the seal fuzzer and the
// seal check's tests.
//
// The recording: a key-frame group a second with P frames and audio, and a
// stretch of key frames only (spans that start at their stream description).
// Seals as the writer tool stores them (davsealer.h).
//
// Threading: every function is pure; the fixture is built once and shared
// read-only.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "marlok/davformat.h"
#include "marlok/davseal.h"
#include "marlok/davsealer.h"
#include "marlok/davstreamwalk.h"
#include "marlok/sealverifier.h"

namespace sealmut {

using Record = std::vector<uint8_t>;

struct SealedRecording {
  MARLOK::DavKeySet keys;  // the signer's public key
  std::vector<Record> records;
  std::vector<uint8_t> types;  // record type of each record
  size_t firstSeal = 0;        // index of the first and the last seal
  size_t lastSeal = 0;
};

// The recording above, signed with priv (whose public key is in keys), its
// first record at startMs (ms since 1970 UTC).
inline SealedRecording SealRecording(EVP_PKEY* priv, const MARLOK::DavKeySet& keys, int64_t startMs) {
  using namespace MARLOK;
  SealedRecording out;
  out.keys = keys;
  DavWatermark wm;
  DavKeyId(priv, wm.keyId);
  wm.text = "Depot 4 / Bus 9";
  EVP_PKEY_up_ref(priv);
  CDavSealer sealer(DavPKey(priv), wm);

  DavStreamDesc desc;
  desc.videoCodec = kDavVH264;
  desc.audioCodec = kDavAAlaw;
  desc.width = 64;
  desc.height = 48;
  desc.frameRateMilli = 25000;
  desc.sampleRate = 8000;
  desc.audioChannels = 1;
  desc.bitsPerSample = 16;
  desc.descriptors.push_back(DavDescriptor{kDavTagWatermark, sealer.Descriptor()});
  const std::vector<uint8_t> descBytes = EncodeDavStreamDesc(desc);

  uint32_t sequence = 0;
  int64_t timeMs = startMs;
  auto store = [&](uint8_t type, uint8_t flags, const uint8_t* p, size_t n) {
    Record rec;
    AppendDavRecord(&rec, type, flags, sequence, timeMs, p, n);
    if (type != kDavWatermarkSeal) sealer.Add(rec.data(), rec.size(), type, flags, sequence);
    ++sequence;
    out.types.push_back(type);
    out.records.push_back(std::move(rec));
  };
  auto seal = [&]() {
    const std::vector<uint8_t> payload = sealer.Close();
    store(kDavWatermarkSeal, 0, payload.data(), payload.size());
  };
  auto write = [&](uint8_t type, uint8_t flags, uint8_t fill) {
    if (sealer.SealDue(type)) seal();
    if (type == kDavStreamDesc) {
      store(type, flags, descBytes.data(), descBytes.size());
      return;
    }
    const std::vector<uint8_t> payload(24, fill);
    store(type, flags, payload.data(), payload.size());
  };
  // The pictures differ from one recording to the next.
  uint8_t fill = static_cast<uint8_t>(1 + (startMs / 1000) % 97);
  for (int group = 0; group < 4; ++group) {
    write(kDavStreamDesc, 0, 0);
    write(kDavVideoH264, kDavFlagKey, fill++);
    write(kDavAudioAlaw, 0, fill++);
    for (int p = 0; p < 3; ++p) {
      timeMs += 40;
      write(kDavVideoH264, 0, fill++);
    }
    write(kDavAudioAlaw, 0, fill++);
    timeMs += 880;
  }
  for (int k = 0; k < 3; ++k) {
    write(kDavStreamDesc, 0, 0);
    write(kDavVideoH264, kDavFlagKey, fill++);
    timeMs += 40;
  }
  write(kDavVideoH264, 0, fill++);
  if (sealer.Pending()) seal();
  for (size_t i = 0; i < out.types.size(); ++i) {
    if (out.types[i] != kDavWatermarkSeal) continue;
    if (out.lastSeal == 0) out.firstSeal = i;
    out.lastSeal = i;
  }
  return out;
}

constexpr int64_t kRecordingStartMs = 1714564800000;

// Recordings of one signer, one from each start time.
inline std::vector<SealedRecording> MakeSealedRecordings(const std::vector<int64_t>& startsMs) {
  using namespace MARLOK;
  std::vector<SealedRecording> out;
  EVP_PKEY* priv = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!priv) return out;
  uint8_t raw[32];
  size_t rawLen = sizeof(raw);
  EVP_PKEY_get_raw_public_key(priv, raw, &rawLen);
  auto keys = std::make_shared<std::vector<DavPKey>>();
  keys->emplace_back(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, rawLen));
  for (int64_t start : startsMs) out.push_back(SealRecording(priv, keys, start));
  EVP_PKEY_free(priv);
  return out;
}

inline SealedRecording MakeSealedRecording() {
  std::vector<SealedRecording> v = MakeSealedRecordings({kRecordingStartMs});
  return v.empty() ? SealedRecording{} : std::move(v[0]);
}

// Footage without a watermark: a stream description and a group of pictures a
// second, for seconds seconds from startMs, numbered from sequence on.
inline std::vector<Record> UnsignedFootage(int64_t startMs, uint32_t sequence, int seconds) {
  using namespace MARLOK;
  DavStreamDesc desc;
  desc.videoCodec = kDavVH264;
  desc.width = 64;
  desc.height = 48;
  desc.frameRateMilli = 25000;
  const std::vector<uint8_t> descBytes = EncodeDavStreamDesc(desc);
  std::vector<Record> out;
  int64_t timeMs = startMs;
  auto store = [&](uint8_t type, uint8_t flags, const std::vector<uint8_t>& p) {
    Record rec;
    AppendDavRecord(&rec, type, flags, sequence++, timeMs, p.data(), p.size());
    out.push_back(std::move(rec));
  };
  for (int s = 0; s < seconds; ++s) {
    store(kDavStreamDesc, 0, descBytes);
    for (int p = 0; p < 4; ++p) {
      store(kDavVideoH264, p == 0 ? kDavFlagKey : 0, std::vector<uint8_t>(24, static_cast<uint8_t>(0xA0 + p)));
      timeMs += p == 3 ? 880 : 40;
    }
  }
  return out;
}

enum class Op { Remove, Move, Duplicate };

// The records with every span that is stored again right after itself, from
// its stream description through its seal, stored once: what two downloads
// joined at the same key frame hold twice.
inline std::vector<Record> WithoutJoinOverlaps(const std::vector<Record>& records) {
  auto typeOf = [](const Record& r) {
    MARLOK::DavRecordHeader h;
    return MARLOK::ParseDavRecordHeader(r.data(), r.size(), &h) ? h.type : 0;
  };
  std::vector<Record> out;
  size_t i = 0;
  while (i < records.size()) {
    if (!out.empty() && typeOf(out.back()) == MARLOK::kDavWatermarkSeal) {
      // The last span's part from its stream description on.
      size_t d = out.size() - 1;
      while (d > 0 && typeOf(out[d - 1]) != MARLOK::kDavWatermarkSeal && typeOf(out[d]) != MARLOK::kDavStreamDesc) --d;
      const size_t len = out.size() - d;
      if (typeOf(out[d]) == MARLOK::kDavStreamDesc && i + len <= records.size() &&
          std::equal(out.begin() + static_cast<std::ptrdiff_t>(d), out.end(),
                     records.begin() + static_cast<std::ptrdiff_t>(i))) {
        i += len;
        continue;
      }
    }
    out.push_back(records[i++]);
  }
  return out;
}

// The records with [from, to) removed, moved to stand before position at of
// what is left, or stored again before position at. False when the mutation
// is out of bounds, touches the first or the last seal or anything outside
// them, or leaves the recording as it was once the spans that two downloads
// joined at a key frame hold twice are taken once (nothing is missing and
// nothing new is shown).
inline bool Mutate(const SealedRecording& rec, Op op, size_t from, size_t to, size_t at, std::vector<Record>* out) {
  const size_t first = rec.firstSeal, last = rec.lastSeal;
  if (!(first < from && from < to && to <= last)) return false;
  const std::vector<Record> run(rec.records.begin() + static_cast<std::ptrdiff_t>(from),
                                rec.records.begin() + static_cast<std::ptrdiff_t>(to));
  std::vector<Record> r = rec.records;
  if (op != Op::Duplicate) {
    r.erase(r.begin() + static_cast<std::ptrdiff_t>(from), r.begin() + static_cast<std::ptrdiff_t>(to));
    if (op == Op::Remove) {
      *out = std::move(r);
      return true;
    }
  }
  const size_t lastLeft = op == Op::Move ? last - (to - from) : last;
  if (!(first < at && at <= lastLeft)) return false;
  r.insert(r.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
  if (WithoutJoinOverlaps(r) == rec.records) return false;
  *out = std::move(r);
  return true;
}

// Recordings for splices: the one mutated above and two more of its signer,
// one started a minute later and one a minute earlier.
struct SpliceSet {
  SealedRecording main, later, earlier;
};

inline SpliceSet MakeSpliceSet() {
  std::vector<SealedRecording> v =
      MakeSealedRecordings({kRecordingStartMs, kRecordingStartMs + 60000, kRecordingStartMs - 60000});
  if (v.size() != 3) return SpliceSet{};
  return SpliceSet{std::move(v[0]), std::move(v[1]), std::move(v[2])};
}

// What follows the first part of a splice: a recording from its start (the
// same one, a later or an earlier one of its signer, footage without a
// watermark), or footage without a watermark numbered on from the first part.
enum class Second { Same, Later, Earlier, Unsigned, UnsignedNumberedOn, kCount };

// The main recording up to and with its record cut (a seal), then the first
// length records of the second part, stored times times. False when cut is
// no seal or length is not within the second part.
inline bool Splice(const SpliceSet& set, size_t cut, Second second, size_t length, size_t times,
                   std::vector<Record>* out) {
  const SealedRecording& main = set.main;
  if (cut >= main.types.size() || main.types[cut] != MARLOK::kDavWatermarkSeal || times == 0) return false;
  std::vector<Record> part;
  switch (second) {
    case Second::Same: part = main.records; break;
    case Second::Later: part = set.later.records; break;
    case Second::Earlier: part = set.earlier.records; break;
    case Second::Unsigned: part = UnsignedFootage(kRecordingStartMs + 60000, 0, 3); break;
    default: part = UnsignedFootage(kRecordingStartMs + 30000, static_cast<uint32_t>(cut + 1), 3); break;
  }
  if (length == 0 || length > part.size()) return false;
  out->assign(main.records.begin(), main.records.begin() + static_cast<std::ptrdiff_t>(cut + 1));
  for (size_t t = 0; t < times; ++t) out->insert(out->end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(length));
  return true;
}

// The seal check's findings for the records stored one after the other.
inline std::vector<MARLOK::WatermarkReport> CheckRecords(const MARLOK::DavKeySet& keys,
                                                         const std::vector<Record>& records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  MARLOK::CSealVerifier verifier(keys);
  MARLOK::CDavStreamWalk walk;
  std::vector<MARLOK::WatermarkReport> reports;
  walk.Append(bytes.data(), bytes.size());
  MARLOK::DavStreamEvent ev;
  while (walk.Next(&ev)) verifier.Feed(ev, &reports);
  while (walk.Finish(&ev)) verifier.Feed(ev, &reports);
  verifier.Finish(&reports);
  return reports;
}

// A seal, data or frame-loss error among the findings: what makes a signed
// recording falsified (an unsigned one is only said to be unsigned).
inline bool Tampered(const std::vector<MARLOK::WatermarkReport>& reports) {
  for (const MARLOK::WatermarkReport& r : reports)
    if (r.kind == 2 || r.kind == 3 || r.kind == 4) return true;
  return false;
}

}  // namespace sealmut
