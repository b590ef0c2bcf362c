// Frames placed for picture records lost whole: only where the records'
// sequence numbers show records missing and the pictures' times leave a
// whole number of frame intervals free, never more than records missing.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "lostpictures.h"

using namespace MARLOK;

namespace {

constexpr int64_t kFrameMs = 40;

// "0 4 2 ! 8": pictures in decode order by their times in frame intervals
// (a fraction is a time off the grid); each "!" is one record missing from
// the sequence before the next picture; "K" before a time marks a key frame
// (without any, the first picture is one), "x" a picture that cannot be
// shown and "L" the first picture of a group whose key frame is lost with
// its header; "R" marks the first picture of a new run of records. Placed
// frames come out as "?n", and a run's start as "|" before its first entry.
// startFrame: where the recording starts when its first bytes are lost.
std::string Place(const std::string& records, size_t maxEntries = 1000, double startFrame = -1) {
  std::vector<IndexEntry> entries;
  std::vector<uint32_t> missing;
  std::vector<LostKeyGroup> groups;
  uint32_t pending = 0;
  const bool keysMarked = records.find('K') != std::string::npos;
  std::istringstream in(records);
  for (std::string t; in >> t;) {
    if (t == "!") {
      ++pending;
      continue;
    }
    uint32_t flags = !keysMarked && entries.empty() ? kIndexKey : 0u;
    for (; !t.empty() && std::isalpha(static_cast<unsigned char>(t[0])); t.erase(0, 1)) {
      if (t[0] == 'R') flags |= kIndexRunStart;
      if (t[0] == 'K') flags = (flags & kIndexRunStart) | kIndexKey;
      if (t[0] == 'x' || t[0] == 'L') flags = (flags & kIndexRunStart) | kIndexNoPicture;
      if (t[0] == 'L') groups.push_back(LostKeyGroup{entries.size(), 0});
    }
    const auto ms = static_cast<int64_t>(std::stod(t) * kFrameMs);
    if ((flags & kIndexKey) != 0 && !groups.empty() && groups.back().end == 0) groups.back().end = entries.size();
    entries.push_back(IndexEntry{100 + entries.size(), ms, 0, flags});
    missing.push_back(pending);
    pending = 0;
  }
  if (!groups.empty() && groups.back().end == 0) groups.back().end = entries.size();
  const int64_t startMs = startFrame < 0 ? kNoStartMs : static_cast<int64_t>(startFrame * kFrameMs);
  PlaceLostPictures(&entries, missing, groups, startMs, static_cast<double>(kFrameMs), maxEntries);
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const IndexEntry& e = entries[i];
    if (!out.empty()) out += ' ';
    if (e.runStart()) out += "| ";
    // A placed frame stands in front of the picture read after the loss and
    // is reached from it; the pictures read keep their order.
    if (i > 0) {
      EXPECT_LE(entries[i - 1].offset, e.offset) << records;
    }
    if (i + 1 < entries.size() && entries[i + 1].offset == e.offset) {
      EXPECT_TRUE(e.noPicture()) << records;
      out += '?';
    }
    out += e.timeMs % kFrameMs == 0 ? std::to_string(e.timeMs / kFrameMs) : std::to_string(e.timeMs) + "ms";
  }
  return out;
}

TEST(PlaceLostPictures, FillsOnlyHolesThatMissingRecordsExplain) {
  struct Case {
    const char* name;
    const char* records;
    const char* placed;
  } cases[] = {
      {"a B-frame", "0 4 2 1 ! 8 6 5 7", "0 4 2 1 ?3 8 6 5 7"},
      {"a P-frame, found after the B-frames that come before it",
       "0 4 2 1 3 ! 6 5 7 12 10 9 11", "0 4 2 1 3 ?8 6 5 7 12 10 9 11"},
      {"two pictures in a row", "0 1 ! ! 4 5", "0 1 ?2 ?3 4 5"},
      {"two losses apart", "0 1 ! 3 4 5 ! 7", "0 1 ?2 3 4 5 ?6 7"},
      {"no record missing: variable frame rate", "0 1 3 4 7", "0 1 3 4 7"},
      {"a record missing but no hole: another kind of record", "0 1 ! 2 3", "0 1 2 3"},
      {"fewer records missing than pictures", "0 1 ! 4 5", "0 1 4 5"},
      {"a hole off the frame grid", "0 1 ! 3.5 4.5", "0 1 140ms 180ms"},
      {"the loss far from the hole", "0 1 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 ! 21",
       "0 1 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21"},
  };
  for (const Case& c : cases) EXPECT_EQ(Place(c.records), c.placed) << c.name;
  // The index does not grow past its bound.
  EXPECT_EQ(Place("0 1 ! ! 4 5", 5), "0 1 4 5");
}

// A recording whose first bytes are lost starts where its open reckoned:
// every free place of the grid from there up to the first key frame read is
// a picture of the lost head, in front of everything read. The first group's
// key frame lost with its header is one of them.
TEST(PlaceLostPictures, FillsTheGridFromTheStartOfARecordingWhoseHeadIsLost) {
  struct Case {
    const char* name;
    const char* records;
    double start;
    const char* placed;
  } cases[] = {
      {"the first key frame and the pictures before the first read", "x5 x3 x4 x7 x6 K8 12 10", 0,
       "?0 ?1 ?2 5 3 4 7 6 8 12 10"},
      {"whole groups: nothing of the first group read", "K4 8 6 5 7", 0, "?0 ?1 ?2 ?3 4 8 6 5 7"},
      {"a hole among the first group's pictures", "x1 x3 x2 K4 8", 0, "?0 1 3 2 4 8"},
      {"a start that is the first picture: nothing lost", "K0 4 2 1 3", 0, "0 4 2 1 3"},
      {"the first group's key frame lost with its header", "Lx4 x2 x1 x3 K5 9", 0, "?0 4 2 1 3 5 9"},
      {"no start: nothing placed before the first picture", "x5 x3 x4 K8 12 10", -1, "5 3 4 8 12 10"},
  };
  for (const Case& c : cases) EXPECT_EQ(Place(c.records, 1000, c.start), c.placed) << c.name;
  // The index does not grow past its bound.
  EXPECT_EQ(Place("K4 8 6 5 7", 7, 0), "?0 ?1 4 8 6 5 7");
}

// A key frame lost with its header, or with the stream description before
// it: it takes the free place where its group starts, in front of the group.
TEST(PlaceLostPictures, PutsAKeyFrameLostWithItsHeaderBeforeItsGroup) {
  EXPECT_EQ(Place("K0 4 2 1 3 ! ! Lx9 x7 x6 x8 K10 14", 1000, 0), "0 4 2 1 3 ?5 9 7 6 8 10 14");
  // Reordered pictures of the group before it around the free place.
  EXPECT_EQ(Place("K0 3 1 2 ! ! Lx6 x5 K7", 1000, 0), "0 3 1 2 ?4 6 5 7");
}

// A frame placed in front of the first picture of a run of records (another
// recording of a reused file, begun mid-group) is reached from that run's
// records: it opens the run, which the picture after it no longer does.
TEST(PlaceLostPictures, AFramePlacedInFrontOfARunOpensIt) {
  struct Case {
    const char* name;
    const char* records;
    const char* placed;
  } cases[] = {
      {"the run's key frame lost", "K0 4 2 1 3 ! ! RLx9 x7 x6 x8 K10 14", "0 4 2 1 3 | ?5 9 7 6 8 10 14"},
      {"a picture lost where the run starts", "K0 1 ! R3 4", "0 1 | ?2 3 4"},
      {"a picture lost inside the run", "K0 1 R2 ! 4", "0 1 | 2 ?3 4"},
      {"nothing placed", "K0 1 R2 3", "0 1 | 2 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Place(c.records, 1000, 0), c.placed) << c.name;
}

}  // namespace
