// Frames placed for picture records lost whole: only where the records'
// sequence numbers show records missing and the pictures' times leave a
// whole number of frame intervals free, never more than records missing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lostpictures.h"

using namespace MARLOK;

namespace {

constexpr int64_t kFrameMs = 40;

// "0 4 2 ! 8": pictures in decode order by their times in frame intervals
// (a fraction is a time off the grid); each "!" is one record missing from
// the sequence before the next picture. Placed frames come out as "?n".
std::string Place(const std::string& records, size_t maxEntries = 1000) {
  std::vector<IndexEntry> entries;
  std::vector<uint32_t> missing;
  uint32_t pending = 0;
  std::istringstream in(records);
  for (std::string t; in >> t;) {
    if (t == "!") {
      ++pending;
      continue;
    }
    const auto ms = static_cast<int64_t>(std::stod(t) * kFrameMs);
    entries.push_back(IndexEntry{100 + entries.size(), ms, 0, entries.empty() ? kIndexKey : 0u});
    missing.push_back(pending);
    pending = 0;
  }
  PlaceLostPictures(&entries, missing, static_cast<double>(kFrameMs), maxEntries);
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const IndexEntry& e = entries[i];
    if (!out.empty()) out += ' ';
    if (e.noPicture()) {
      out += '?';
      // Placed in front of the picture read after the loss, reached from it.
      EXPECT_EQ(e.offset, i + 1 < entries.size() ? entries[i + 1].offset : 0) << records;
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

}  // namespace
