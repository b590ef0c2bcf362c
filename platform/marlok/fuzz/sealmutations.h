// A small signed recording held as its records, and the record mutations the
// seal check must catch: a run of records between the first and the last seal
// removed, moved elsewhere or stored twice. Shared by the seal fuzzer and the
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
#include "marlok/davstreamparser.h"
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

inline SealedRecording MakeSealedRecording() {
  using namespace MARLOK;
  SealedRecording out;
  EVP_PKEY* priv = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!priv) return out;
  uint8_t raw[32];
  size_t rawLen = sizeof(raw);
  EVP_PKEY_get_raw_public_key(priv, raw, &rawLen);
  auto keys = std::make_shared<std::vector<DavPKey>>();
  keys->emplace_back(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, rawLen));
  out.keys = keys;
  DavWatermark wm;
  DavKeyId(priv, wm.keyId);
  wm.text = "Depot 4 / Bus 9";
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
  int64_t timeMs = 1714564800000;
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
  uint8_t fill = 1;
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

// The seal check's findings for the records stored one after the other.
inline std::vector<MARLOK::WatermarkReport> CheckRecords(const MARLOK::DavKeySet& keys,
                                                         const std::vector<Record>& records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  MARLOK::CSealVerifier verifier(keys);
  MARLOK::CDavStreamParser parser;
  std::vector<MARLOK::WatermarkReport> reports;
  parser.Append(bytes.data(), bytes.size());
  MARLOK::DavStreamEvent ev;
  while (parser.Next(&ev)) verifier.Feed(ev, &reports);
  if (parser.Finish(&ev)) verifier.Feed(ev, &reports);
  verifier.Finish(&reports);
  return reports;
}

inline bool ErrorFree(const std::vector<MARLOK::WatermarkReport>& reports) {
  for (const MARLOK::WatermarkReport& r : reports)
    if (r.kind != 1) return false;
  return true;
}

}  // namespace sealmut
