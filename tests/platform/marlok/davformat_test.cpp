#include "marlok/davformat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MARLOK;

namespace {

std::vector<uint8_t> ThreeRecords() {
  DavStreamDesc d;
  d.videoCodec = kDavVH264;
  d.width = 320;
  d.height = 240;
  d.frameRateMilli = 25000;
  d.tzOffsetMinutes = -300;
  d.videoSetup = {0, 0, 0, 1, 0x67};
  d.descriptors.push_back({kDavTagFisheye, {1, 2, 3}});
  const std::vector<uint8_t> desc = EncodeDavStreamDesc(d);
  std::vector<uint8_t> out;
  AppendDavRecord(&out, kDavStreamDesc, 0, 0, 1000, desc.data(), desc.size());
  const uint8_t frame[] = {0, 0, 0, 1, 0x65, 1, 2, 3};
  AppendDavRecord(&out, kDavVideoH264, kDavFlagKey, 1, 1000, frame, sizeof frame);
  AppendDavRecord(&out, kDavVideoH264, 0, 2, 1040, frame, sizeof frame);
  return out;
}

// Walks the stream like the reader: resync on damage.
std::vector<uint32_t> Sequences(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> seq;
  size_t pos = 0;
  while (pos < bytes.size()) {
    DavRecordView r;
    const DavParse p = ParseDavRecord(bytes.data() + pos, bytes.size() - pos, &r);
    if (p == DavParse::Ok) {
      seq.push_back(r.header.sequence);
      pos += r.totalSize;
    } else if (p == DavParse::NeedMore) {
      break;
    } else {
      pos = FindDavMagic(bytes.data(), bytes.size(), pos + 1);
    }
  }
  return seq;
}

}  // namespace

TEST(DavFormat, RecordsAndDescriptionRoundTrip) {
  const std::vector<uint8_t> bytes = ThreeRecords();
  ASSERT_TRUE(LooksLikeDav(bytes.data(), bytes.size()));
  DavRecordView r;
  ASSERT_EQ(ParseDavRecord(bytes.data(), bytes.size(), &r), DavParse::Ok);
  EXPECT_EQ(r.header.type, kDavStreamDesc);
  EXPECT_EQ(r.header.timeMs, 1000);
  DavStreamDesc d;
  ASSERT_TRUE(ParseDavStreamDesc(r.payload, r.header.payloadLength, &d));
  EXPECT_EQ(d.width, 320);
  EXPECT_EQ(d.height, 240);
  EXPECT_EQ(d.frameRateMilli, 25000u);
  EXPECT_EQ(d.tzOffsetMinutes, -300);
  EXPECT_EQ(d.videoSetup, (std::vector<uint8_t>{0, 0, 0, 1, 0x67}));
  ASSERT_EQ(d.descriptors.size(), 1u);
  EXPECT_EQ(d.descriptors[0].tag, kDavTagFisheye);
  EXPECT_EQ(Sequences(bytes), (std::vector<uint32_t>{0, 1, 2}));
}

TEST(DavFormat, DamageIsSkippedToTheNextRecord) {
  const std::vector<uint8_t> clean = ThreeRecords();
  DavRecordView first;
  ASSERT_EQ(ParseDavRecord(clean.data(), clean.size(), &first), DavParse::Ok);
  const size_t second = first.totalSize;
  struct Case {
    const char* name;
    size_t at;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"magic of the first record", 1, {1, 2}},
      {"header field of the first record", 9, {1, 2}},
      {"payload of the first record", 40, {1, 2}},
      {"payload of the second record", second + 34, {0, 2}},
      {"time of the second record", second + 17, {0, 2}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = clean;
    bytes[c.at] ^= 0x5A;
    EXPECT_EQ(Sequences(bytes), c.expected) << c.name;
  }
}

TEST(DavFormat, RejectsAbsurdOrInconsistentHeaders) {
  std::vector<uint8_t> out;
  const uint8_t p[4] = {1, 2, 3, 4};
  AppendDavRecord(&out, kDavVideoH264, 0, 0, 0, p, 4);
  // Declared payload length above the cap, with a consistent header check.
  std::vector<uint8_t> big = out;
  big[8] = 0xFF, big[9] = 0xFF, big[10] = 0xFF, big[11] = 0x7F;
  DavRecordView r;
  EXPECT_EQ(ParseDavRecord(big.data(), big.size(), &r), DavParse::Bad);
  // A record cut short needs more bytes, nothing is read past the end.
  EXPECT_EQ(ParseDavRecord(out.data(), out.size() - 1, &r), DavParse::NeedMore);
  EXPECT_EQ(ParseDavRecord(out.data(), 10, &r), DavParse::NeedMore);
  EXPECT_FALSE(LooksLikeDav(p, sizeof p));

  DavStreamDesc d;
  d.videoCodec = kDavVH264;
  d.width = 320;
  d.height = 240;
  d.videoSetup.assign(10, 0);
  std::vector<uint8_t> desc = EncodeDavStreamDesc(d);
  DavStreamDesc parsed;
  EXPECT_TRUE(ParseDavStreamDesc(desc.data(), desc.size(), &parsed));
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"setup length past the payload", 27, 0x10},
      {"unknown video codec", 4, 9},
      {"fixed length too small", 2, 8},
      {"wrong version", 0, 7},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = desc;
    bad[c.at] = c.value;
    EXPECT_FALSE(ParseDavStreamDesc(bad.data(), bad.size(), &parsed)) << c.name;
  }
  EXPECT_FALSE(ParseDavStreamDesc(desc.data(), desc.size() - 1, &parsed)) << "cut setup bytes";
}
