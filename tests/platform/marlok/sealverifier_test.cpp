// The seal check against records missing, moved or stored twice between the
// first and the last seal: every such recording has an error, and two
// downloads joined at the same key frame do not.
#include <gtest/gtest.h>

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

bool IsSeal(size_t i) { return Sealed().types[i] == MARLOK::kDavWatermarkSeal; }
bool IsDesc(size_t i) { return Sealed().types[i] == MARLOK::kDavStreamDesc; }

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
    EXPECT_FALSE(sealmut::ErrorFree(reports)) << "op " << static_cast<int>(op) << " [" << from << ", " << to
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
