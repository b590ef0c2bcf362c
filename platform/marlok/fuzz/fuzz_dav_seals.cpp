// The seal and watermark-descriptor parsers, and the seal check walking a
// byte view as a pushed stream (split in two at a point the input chooses);
// the same stream taken over in the two parts gives the same events. Then a
// property of the seal check: a signed recording with a run of records
// between its first and last seal removed, moved or stored twice (as the
// input chooses) never checks free of errors.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "marlok/davseal.h"
#include "marlok/davstreamparser.h"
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
  CDavStreamParser parser;
  std::vector<WatermarkReport> reports;
  const size_t split = size > 0 ? data[0] % (size + 1) : 0;
  DavStreamEvent ev;
  std::vector<std::string> copied, adopted;
  auto note = [](std::vector<std::string>* out, const DavStreamEvent& e) {
    out->push_back(std::to_string(static_cast<int>(e.kind)) + ":" +
                   std::string(reinterpret_cast<const char*>(e.bytes), e.size));
  };
  parser.Append(data, split);
  while (parser.Next(&ev)) {
    note(&copied, ev);
    verifier.Feed(ev, &reports);
  }
  parser.Append(data + split, size - split);
  while (parser.Next(&ev)) {
    note(&copied, ev);
    verifier.Feed(ev, &reports);
  }
  if (parser.Finish(&ev)) {
    note(&copied, ev);
    verifier.Feed(ev, &reports);
  }
  verifier.Finish(&reports);
  for (const WatermarkReport& r : reports)
    if (r.kind != 1 && r.kind != 2 && r.kind != 3 && r.kind != 4) __builtin_trap();

  CDavStreamParser taker;
  std::vector<uint8_t> part(data, data + split);
  taker.Adopt(&part);
  while (taker.Next(&ev)) note(&adopted, ev);
  part.assign(data + split, data + size);
  taker.Adopt(&part);
  while (taker.Next(&ev)) note(&adopted, ev);
  if (taker.Finish(&ev)) note(&adopted, ev);
  if (adopted != copied) __builtin_trap();

  static const sealmut::SealedRecording sealed = sealmut::MakeSealedRecording();
  if (size >= 4 && !sealed.records.empty()) {
    const size_t n = sealed.records.size();
    const auto op = static_cast<sealmut::Op>(data[0] % 3);
    const size_t from = data[1] % n, to = from + 1 + data[2] % n, at = data[3] % (n + 1);
    std::vector<sealmut::Record> mutated;
    if (sealmut::Mutate(sealed, op, from, to, at, &mutated) &&
        sealmut::ErrorFree(sealmut::CheckRecords(sealed.keys, mutated)))
      __builtin_trap();
  }
  return 0;
}
