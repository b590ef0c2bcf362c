#include "marlok/indexblob.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace MARLOK;

namespace {

FrameIndex Sample() {
  FrameIndex idx;
  idx.sourceSize = 100000;
  idx.containerKind = 3;
  // decode order with a reordered frame: times 0, 80, 40 (no picture), 120
  // (key, starting another run of records)
  idx.entries = {{0, 0, 0, 1}, {1000, 80, 0, 0}, {2000, 40, 0, 2}, {3000, 120, 0, kIndexKey | kIndexRunStart}};
  NumberFrames(&idx);
  return idx;
}

// The blob with another version number, its check made anew.
std::vector<uint8_t> OfVersion(std::vector<uint8_t> v, uint8_t version) {
  v[4] = version;
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), v.data(), static_cast<uInt>(v.size() - 4));
  for (int i = 0; i < 4; ++i) v[v.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return v;
}

}  // namespace

TEST(IndexBlob, RoundTripKeepsEntriesAndNumbersInPresentationOrder) {
  const FrameIndex idx = Sample();
  EXPECT_EQ(idx.entries[1].frameNumber, 2u);
  EXPECT_EQ(idx.entries[2].frameNumber, 1u);
  const std::vector<uint8_t> blob = SerializeIndex(idx);
  FrameIndex back;
  ASSERT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &back));
  EXPECT_EQ(back.sourceSize, idx.sourceSize);
  EXPECT_EQ(back.containerKind, 3u);
  ASSERT_EQ(back.entries.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back.entries[i].offset, idx.entries[i].offset);
    EXPECT_EQ(back.entries[i].timeMs, idx.entries[i].timeMs);
    EXPECT_EQ(back.entries[i].frameNumber, idx.entries[i].frameNumber);
    EXPECT_EQ(back.entries[i].flags, idx.entries[i].flags);
  }
  EXPECT_EQ(SerializeIndex(back), blob);
}

// A recording whose first key frame is lost starts with the frames of its
// group, without picture, before the first key frame.
TEST(IndexBlob, FramesWithoutPictureMayLeadTheFirstKeyFrame) {
  FrameIndex idx = Sample();
  idx.entries.insert(idx.entries.begin(), {{0, -80, 0, kIndexNoPicture}, {0, -40, 0, kIndexNoPicture}});
  NumberFrames(&idx);
  const std::vector<uint8_t> blob = SerializeIndex(idx);
  FrameIndex back;
  ASSERT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &back));
  ASSERT_EQ(back.entries.size(), 6u);
  EXPECT_EQ(back.entries[0].frameNumber, 0u);
  EXPECT_EQ(back.entries[2].frameNumber, 2u);
  EXPECT_TRUE(back.entries[2].key());
}

TEST(IndexBlob, DamagedBlobsAreRejected) {
  const std::vector<uint8_t> good = SerializeIndex(Sample());
  FrameIndex out;
  auto withCrc = [](FrameIndex idx) { return SerializeIndex(idx); };
  FrameIndex offsetPastEnd = Sample();
  offsetPastEnd.entries[2].offset = 200000;
  FrameIndex duplicateNumber = Sample();
  duplicateNumber.entries[3].frameNumber = 0;
  FrameIndex firstNotKey = Sample();
  firstNotKey.entries[0].flags = 0;
  FrameIndex unknownFlags = Sample();
  unknownFlags.entries[1].flags = 8;
  FrameIndex keyWithoutPicture = Sample();
  keyWithoutPicture.entries[3].flags = 3;
  FrameIndex noKey = Sample();
  for (IndexEntry& e : noKey.entries) e.flags = kIndexNoPicture;
  FrameIndex empty = Sample();
  empty.entries.clear();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24)},
      {"cut by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"one extra byte", [&] { auto v = good; v.push_back(0); return v; }()},
      {"bad magic", [&] { auto v = good; v[0] = 'X'; return v; }()},
      // Of a version before, whose pictures after a lost key frame or a lost
      // record may be numbered one off: indexed again rather than trusted.
      {"version 4", OfVersion(good, 4)},
      // Without the marks of where a run of records starts: a key-frame
      // search would run from one recording into another.
      {"version 5", OfVersion(good, 5)},
      {"flipped entry byte", [&] { auto v = good; v[40] ^= 1; return v; }()},
      {"count larger than the data", [&] { auto v = good; v[20] = 9; return v; }()},
      {"offset past the source", withCrc(offsetPastEnd)},
      {"frame numbers not a permutation", withCrc(duplicateNumber)},
      {"first entry not a key frame", withCrc(firstNotKey)},
      {"unknown flags", withCrc(unknownFlags)},
      {"key frame without picture", withCrc(keyWithoutPicture)},
      {"no key frame", withCrc(noKey)},
      {"no entries", withCrc(empty)},
  };
  for (const Case& c : cases) EXPECT_FALSE(ParseIndexBlob(c.bytes.data(), c.bytes.size(), &out)) << c.name;
  EXPECT_FALSE(ParseIndexBlob(nullptr, 100, &out));
}
