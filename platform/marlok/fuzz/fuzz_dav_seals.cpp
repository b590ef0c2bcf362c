// The seal and watermark-descriptor parsers, and the seal check walking a
// byte view as a pushed stream (split in two at a point the input chooses);
// the same stream taken over in the two parts gives the same events. Then a
// property of the seal check: a signed recording with a run of records
// between its first and last seal removed, moved or stored twice, or cut at
// one of its seals and followed by a recording from its start (itself,
// another of its signer, footage without a watermark) or by unsigned footage
// numbered on, stored once or more (as the input chooses), always checks with
// a seal, data or frame-loss error. Input with no record says only that.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "marlok/davseal.h"
#include "marlok/davstreamwalk.h"
#include "marlok/sealverifier.h"
#include "sealmutations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace MARLOK;
  DavSeal seal;
  if (ParseDavSeal(data, size, &seal)) {
    const std::vector<uint8_t> again = EncodeDavSeal(seal);
    DavSeal back;
    if (!ParseDavSeal(again.data(), again.size(), &back)) __builtin_trap();
  }
  DavWatermark wm;
  if (ParseDavWatermark(data, size, &wm)) {
    const std::vector<uint8_t> again = EncodeDavWatermark(wm);
    DavWatermark back;
    if (!ParseDavWatermark(again.data(), again.size(), &back) || back.text != wm.text) __builtin_trap();
    DavSealMessage(wm, seal);
  }
  DavRecordHeader h;
  ParseDavRecordHeader(data, size, &h);

  static const DavKeySet keys = std::make_shared<std::vector<DavPKey>>();
  CSealVerifier verifier(keys);
  CDavStreamWalk walk;
  std::vector<WatermarkReport> reports;
  const size_t split = size > 0 ? data[0] % (size + 1) : 0;
  DavStreamEvent ev;
  std::vector<std::string> copied, adopted;
  auto note = [](std::vector<std::string>* out, const DavStreamEvent& e) {
    out->push_back(std::to_string(static_cast<int>(e.kind)) + ":" +
                   std::string(reinterpret_cast<const char*>(e.bytes), e.size));
  };
  bool anyRecord = false;
  auto feed = [&](const DavStreamEvent& e) {
    note(&copied, e);
    anyRecord = anyRecord || e.kind == DavStreamEvent::Record || e.headerSound;
    verifier.Feed(e, &reports);
  };
  walk.Append(data, split);
  while (walk.Next(&ev)) feed(ev);
  walk.Append(data + split, size - split);
  while (walk.Next(&ev)) feed(ev);
  while (walk.Finish(&ev)) feed(ev);
  verifier.Finish(&reports);
  for (const WatermarkReport& r : reports) {
    if (r.kind < 1 || r.kind > 6) __builtin_trap();
    // "No recording" comes alone, and only when no record was found.
    if ((r.kind == 6) != (reports.size() == 1 && !anyRecord)) __builtin_trap();
  }
  if (!anyRecord && reports.size() != 1) __builtin_trap();

  CDavStreamWalk taker;
  std::vector<uint8_t> part(data, data + split);
  taker.Adopt(&part);
  while (taker.Next(&ev)) note(&adopted, ev);
  part.assign(data + split, data + size);
  taker.Adopt(&part);
  while (taker.Next(&ev)) note(&adopted, ev);
  while (taker.Finish(&ev)) note(&adopted, ev);
  if (adopted != copied) __builtin_trap();

  static const sealmut::SpliceSet set = sealmut::MakeSpliceSet();
  const sealmut::SealedRecording& sealed = set.main;
  if (size >= 4 && !sealed.records.empty()) {
    const size_t n = sealed.records.size();
    const auto op = static_cast<sealmut::Op>(data[0] % 3);
    const size_t from = data[1] % n, to = from + 1 + data[2] % n, at = data[3] % (n + 1);
    std::vector<sealmut::Record> mutated;
    if (sealmut::Mutate(sealed, op, from, to, at, &mutated) &&
        !sealmut::Tampered(sealmut::CheckRecords(sealed.keys, mutated)))
      __builtin_trap();
  }
  if (size >= 8 && !sealed.records.empty()) {
    std::vector<size_t> seals;
    for (size_t i = 0; i < sealed.types.size(); ++i)
      if (sealed.types[i] == kDavWatermarkSeal) seals.push_back(i);
    const auto second = static_cast<sealmut::Second>(data[5] % static_cast<int>(sealmut::Second::kCount));
    std::vector<sealmut::Record> spliced;
    if (sealmut::Splice(set, seals[data[4] % seals.size()], second, 1 + data[6] % sealed.records.size(),
                        1 + data[7] % 3, &spliced) &&
        !sealmut::Tampered(sealmut::CheckRecords(sealed.keys, spliced)))
      __builtin_trap();
  }
  return 0;
}
