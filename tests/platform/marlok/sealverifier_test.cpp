// The seal check against records missing, moved or stored twice between the
// first and the last seal: every such recording has an error, and two
// downloads joined at the same key frame do not. Recordings started again
// inside a file, signed recordings with footage without a watermark after
// them, seals under stream descriptions that describe no watermark, and
// input that holds no recording.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sealmutations.h"

using sealmut::Op;

namespace {

const sealmut::SealedRecording& Sealed() {
  static const sealmut::SealedRecording rec = sealmut::MakeSealedRecording();
  return rec;
}

std::string Kinds(const std::vector<MARLOK::WatermarkReport>& reports) {
  std::string s;
  for (const MARLOK::WatermarkReport& r : reports) s += std::to_string(r.kind) + " ";
  return s;
}

const sealmut::SpliceSet& Splices() {
  static const sealmut::SpliceSet set = sealmut::MakeSpliceSet();
  return set;
}

bool IsSeal(size_t i) { return Sealed().types[i] == MARLOK::kDavWatermarkSeal; }
bool IsDesc(size_t i) { return Sealed().types[i] == MARLOK::kDavStreamDesc; }

// The record stored again with its payload changed by edit (checks made anew).
sealmut::Record Rewritten(const sealmut::Record& rec, const std::function<void(std::vector<uint8_t>*)>& edit) {
  MARLOK::DavRecordView r;
  if (MARLOK::ParseDavRecord(rec.data(), rec.size(), &r) != MARLOK::DavParse::Ok) return rec;
  std::vector<uint8_t> payload(r.payload, r.payload + r.header.payloadLength);
  edit(&payload);
  sealmut::Record out;
  MARLOK::AppendDavRecord(&out, r.header.type, r.header.flags, r.header.sequence, r.header.timeMs, payload.data(),
                          payload.size());
  return out;
}

// Every stream description without its watermark descriptor.
std::vector<sealmut::Record> WatermarkStripped(std::vector<sealmut::Record> records) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (Sealed().types[i] != MARLOK::kDavStreamDesc) continue;
    records[i] = Rewritten(records[i], [](std::vector<uint8_t>* payload) {
      MARLOK::DavStreamDesc desc;
      if (!MARLOK::ParseDavStreamDesc(payload->data(), payload->size(), &desc)) return;
      desc.descriptors.clear();
      *payload = MARLOK::EncodeDavStreamDesc(desc);
    });
  }
  return records;
}

}  // namespace

TEST(SealVerifier, IntactRecordingAndDownloadsJoinedAtAKeyFrame) {
  const sealmut::SealedRecording& rec = Sealed();
  ASSERT_GT(rec.records.size(), 30u);
  const auto whole = sealmut::CheckRecords(rec.keys, rec.records);
  ASSERT_EQ(Kinds(whole), "1 ");
  // Every span from its stream description through its seal, stored again
  // right after that seal: the second download starts where the first ended.
  int joins = 0;
  for (size_t from = rec.firstSeal + 1; from < rec.lastSeal; ++from) {
    if (!IsDesc(from)) continue;
    size_t to = from;
    while (!IsSeal(to)) ++to;
    std::vector<sealmut::Record> joined = rec.records;
    joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(to + 1),
                  rec.records.begin() + static_cast<std::ptrdiff_t>(from),
                  rec.records.begin() + static_cast<std::ptrdiff_t>(to + 1));
    EXPECT_EQ(Kinds(sealmut::CheckRecords(rec.keys, joined)), "1 ") << "joined at record " << from;
    ++joins;
  }
  EXPECT_GE(joins, 5);
}

TEST(SealVerifier, NoRecordRemovedMovedOrReplayedChecksClean) {
  const sealmut::SealedRecording& rec = Sealed();
  const size_t n = rec.records.size();
  int tried = 0;
  auto expectCaught = [&](Op op, size_t from, size_t to, size_t at) {
    std::vector<sealmut::Record> mutated;
    if (!sealmut::Mutate(rec, op, from, to, at, &mutated)) return;
    ++tried;
    const auto reports = sealmut::CheckRecords(rec.keys, mutated);
    EXPECT_TRUE(sealmut::Tampered(reports)) << "op " << static_cast<int>(op) << " [" << from << ", " << to
                                              << ") at " << at << ": " << Kinds(reports);
  };
  // Every run removed.
  for (size_t from = 0; from < n; ++from)
    for (size_t to = from + 1; to <= n; ++to) expectCaught(Op::Remove, from, to, 0);
  // Runs that start at a stream description or after a seal and end on a
  // seal (what downloads and key-frame cuts are made of), moved or stored
  // again after any seal or before any stream description.
  for (size_t from = 1; from < n; ++from) {
    if (!IsDesc(from) && !IsSeal(from - 1)) continue;
    for (size_t to = from + 1; to <= n; ++to) {
      if (!IsSeal(to - 1)) continue;
      for (size_t at = 1; at <= n; ++at) {
        if (!IsSeal(at - 1) && (at == n || !IsDesc(at))) continue;
        expectCaught(Op::Move, from, to, at);
        expectCaught(Op::Duplicate, from, to, at);
      }
    }
  }
  // Single records swapped with a neighbour or stored twice anywhere.
  for (size_t from = 0; from + 1 < n; ++from) {
    expectCaught(Op::Move, from, from + 1, from + 1);
    for (size_t at = 0; at <= n; ++at) expectCaught(Op::Duplicate, from, from + 1, at);
  }
  EXPECT_GT(tried, 1000);
}

TEST(SealVerifier, RestartsAndUnsignedTailsAreTampering) {
  using sealmut::Record;
  using sealmut::Second;
  const sealmut::SpliceSet& set = Splices();
  const std::vector<Record>& rec = set.main.records;
  ASSERT_GT(rec.size(), 30u);
  ASSERT_EQ(Kinds(sealmut::CheckRecords(set.later.keys, set.later.records)), "1 ");
  std::vector<size_t> seals;
  for (size_t i = 0; i < rec.size(); ++i)
    if (IsSeal(i)) seals.push_back(i);
  ASSERT_GE(seals.size(), 5u);
  auto upTo = [&](size_t seal) { return std::vector<Record>(rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(seal + 1)); };
  auto from = [&](size_t i) { return std::vector<Record>(rec.begin() + static_cast<std::ptrdiff_t>(i), rec.end()); };
  auto join = [](std::vector<std::vector<Record>> parts) {
    std::vector<Record> out;
    for (const std::vector<Record>& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto repeated = [](const std::vector<Record>& part, int times) {
    std::vector<Record> out;
    for (int t = 0; t < times; ++t) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  // The span of the third key frame from its stream description through its
  // seal: what two downloads cut at that key frame both hold.
  size_t desc = seals[2];
  while (Sealed().types[desc] != MARLOK::kDavStreamDesc) --desc;
  const std::vector<Record> overlap(rec.begin() + static_cast<std::ptrdiff_t>(desc),
                                    rec.begin() + static_cast<std::ptrdiff_t>(seals[2] + 1));
  const std::vector<Record> unsignedOn = sealmut::UnsignedFootage(sealmut::kRecordingStartMs + 30000,
                                                                  static_cast<uint32_t>(seals[2] + 1), 2);
  const std::vector<Record> unsignedNew = sealmut::UnsignedFootage(sealmut::kRecordingStartMs + 60000, 0, 2);
  std::vector<uint8_t> noise(64 * 1024);
  uint32_t x = 12345;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);

  struct Case {
    const char* name;
    std::vector<Record> records;
    int kind;  // the finding the check must make
  };
  const std::vector<Case> cases = {
      {"recording twice", join({rec, rec}), 3},
      {"replayed head", join({upTo(seals[1]), rec}), 3},
      {"replayed tail", join({rec, upTo(seals[1])}), 3},
      {"same-signer splice, earlier recording", join({rec, set.earlier.records}), 3},
      {"a later recording appended", join({rec, set.later.records}), 4},
      {"seal-aligned splice", join({upTo(seals[2]), set.later.records}), 4},
      {"first span repeated once", join({upTo(seals[0]), upTo(seals[0]), from(seals[0] + 1)}), 3},
      {"first span repeated twenty times", join({upTo(seals[0]), repeated(upTo(seals[0]), 20), from(seals[0] + 1)}), 3},
      {"join overlap repeated twenty times", join({upTo(seals[2]), repeated(overlap, 20), from(seals[2] + 1)}), 3},
      {"signed, then an unsigned tail numbered on", join({upTo(seals[2]), unsignedOn}), 2},
      {"signed records after the last seal, then unsigned ones",
       join({upTo(seals[2] + 3), sealmut::UnsignedFootage(sealmut::kRecordingStartMs + 30000,
                                                          static_cast<uint32_t>(seals[2] + 4), 2)}),
       2},
      {"an unsigned recording appended", join({rec, unsignedNew}), 2},
  };
  for (const Case& c : cases) {
    const auto reports = sealmut::CheckRecords(set.main.keys, c.records);
    const std::string kinds = Kinds(reports);
    EXPECT_NE(kinds.find(std::to_string(c.kind) + " "), std::string::npos) << c.name << ": " << kinds;
    EXPECT_EQ(kinds.find("5 "), std::string::npos) << c.name << ": " << kinds;
    EXPECT_EQ(kinds.find("6 "), std::string::npos) << c.name << ": " << kinds;
  }

  // Input that holds no recording says so, and nothing else.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> empties = {
      {"empty", {}}, {"zero bytes", std::vector<uint8_t>(4096, 0)}, {"random bytes", noise}};
  for (const auto& e : empties) {
    MARLOK::CSealVerifier verifier(set.main.keys);
    MARLOK::CDavStreamWalk walk;
    std::vector<MARLOK::WatermarkReport> reports;
    walk.Append(e.second.data(), e.second.size());
    MARLOK::DavStreamEvent ev;
    while (walk.Next(&ev)) verifier.Feed(ev, &reports);
    while (walk.Finish(&ev)) verifier.Feed(ev, &reports);
    verifier.Finish(&reports);
    EXPECT_EQ(Kinds(reports), "6 ") << e.first;
  }
  // A recording that is only damaged is still one.
  std::vector<uint8_t> damaged;
  for (const Record& r : rec) damaged.insert(damaged.end(), r.begin(), r.end());
  damaged[40] ^= 0xFF;
  EXPECT_EQ(Kinds(sealmut::CheckRecords(set.main.keys, {damaged})).find("6 "), std::string::npos);
}

TEST(SealVerifier, NoSpliceAfterASealChecksClean) {
  const sealmut::SpliceSet& set = Splices();
  int tried = 0;
  for (size_t cut = 0; cut < set.main.records.size(); ++cut) {
    for (int second = 0; second < static_cast<int>(sealmut::Second::kCount); ++second) {
      for (size_t length = 1; length <= set.main.records.size(); ++length) {
        for (size_t times = 1; times <= 2; ++times) {
          std::vector<sealmut::Record> spliced;
          if (!sealmut::Splice(set, cut, static_cast<sealmut::Second>(second), length, times, &spliced)) continue;
          ++tried;
          const auto reports = sealmut::CheckRecords(set.main.keys, spliced);
          EXPECT_TRUE(sealmut::Tampered(reports)) << "cut " << cut << ", second part " << second << ", " << length
                                                  << " records, " << times << " times: " << Kinds(reports);
        }
      }
    }
  }
  EXPECT_GT(tried, 500);
}

// Honest unsigned footage holds no seals and is only said to be unsigned. A
// seal where no watermark is described is a seal error, whatever else holds:
// a signed recording whose watermark was taken out of its stream
// descriptions, also with a picture changed, and unsigned footage with seals
// copied in (also one damaged on the way).
TEST(SealVerifier, SealsWhereNoWatermarkIsDescribedAreSealErrors) {
  using sealmut::Record;
  const sealmut::SealedRecording& rec = Sealed();
  const std::vector<Record> plain = sealmut::UnsignedFootage(sealmut::kRecordingStartMs, 0, 4);
  ASSERT_EQ(Kinds(sealmut::CheckRecords(rec.keys, plain)), "5 ");

  std::vector<Record> seals;
  for (size_t i = 0; i < rec.records.size(); ++i)
    if (IsSeal(i)) seals.push_back(rec.records[i]);
  ASSERT_GE(seals.size(), 4u);
  const std::vector<Record> stripped = WatermarkStripped(rec.records);
  std::vector<Record> frameChanged = stripped;
  size_t p = rec.firstSeal + 1;
  while (rec.types[p] != MARLOK::kDavVideoH264) ++p;
  frameChanged[p] = Rewritten(frameChanged[p], [](std::vector<uint8_t>* payload) { (*payload)[3] ^= 0x40; });
  // The seals after each second of the footage (five records a second).
  std::vector<Record> copiedIn;
  for (size_t i = 0; i < plain.size(); ++i) {
    copiedIn.push_back(plain[i]);
    if (i % 5 == 4) copiedIn.push_back(seals[i / 5]);
  }
  std::vector<Record> damagedCopy = plain;
  Record damagedSeal = seals[1];
  damagedSeal[MARLOK::kDavHeaderSize + 140] ^= 0x01;  // payload check no longer holds
  damagedCopy.insert(damagedCopy.begin() + 5, damagedSeal);

  struct Case {
    const char* name;
    std::vector<Record> records;
  };
  const std::vector<Case> cases = {
      {"watermark stripped", stripped},
      {"watermark stripped, a frame changed", frameChanged},
      {"seals copied into unsigned footage", copiedIn},
      {"a damaged seal copied into unsigned footage", damagedCopy},
  };
  for (const Case& c : cases) {
    const std::string kinds = Kinds(sealmut::CheckRecords(rec.keys, c.records));
    EXPECT_NE(kinds.find("2 "), std::string::npos) << c.name << ": " << kinds;
    EXPECT_EQ(kinds.find("1 "), std::string::npos) << c.name << ": " << kinds;
  }
}
