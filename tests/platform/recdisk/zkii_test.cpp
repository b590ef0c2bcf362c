// Picture container headers, sound and damaged.
#include <gtest/gtest.h>

#include <cstring>

#include "zorbin_screenshot/zkii.h"

namespace {

void Put32(std::vector<uint8_t>* v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) (*v)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}
void Put16(std::vector<uint8_t>* v, size_t at, uint16_t x) {
  (*v)[at] = static_cast<uint8_t>(x);
  (*v)[at + 1] = static_cast<uint8_t>(x >> 8);
}

std::vector<uint8_t> Container() {
  return zkii::Build({{111, std::vector<uint8_t>(100, 1)}, {222, std::vector<uint8_t>(50, 2)}});
}

size_t Count(const std::vector<uint8_t>& c, uint64_t size) {
  std::vector<zkii::Picture> p;
  zkii::Parse(c.data(), c.size(), size, &p);
  return p.size();
}

}  // namespace

TEST(Zkii, ListsTheBuiltPictures) {
  const std::vector<uint8_t> c = Container();
  std::vector<zkii::Picture> p;
  ASSERT_EQ(zkii::Parse(c.data(), c.size(), c.size(), &p), zkii::Status::Ok);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].offset, 65536u);
  EXPECT_EQ(p[0].length, 100u);
  EXPECT_EQ(p[0].time, 111u);
  EXPECT_EQ(p[1].offset, 65636u);
  EXPECT_EQ(c[p[1].offset], 2);
}

TEST(Zkii, DamagedHeaders) {
  std::vector<zkii::Picture> p;
  std::vector<uint8_t> c = Container();
  c[0] = 'X';
  EXPECT_EQ(zkii::Parse(c.data(), c.size(), c.size(), &p), zkii::Status::BadMagic);
  c = Container();
  Put32(&c, 12, 5);
  EXPECT_EQ(zkii::Parse(c.data(), c.size(), c.size(), &p), zkii::Status::BadType);
  EXPECT_EQ(zkii::Parse(c.data(), 10, c.size(), &p), zkii::Status::TooShort);
  EXPECT_TRUE(p.empty());

  // Ragged table length: whole entries only.
  c = Container();
  Put32(&c, 20, 23);
  EXPECT_EQ(Count(c, c.size()), 1u);
  // Huge table length: bounded by the 64 KiB header, offset 0 ends it.
  c = Container();
  Put32(&c, 20, 0xFFFFFFF0u);
  Put32(&c, 16, 0xFFFFFFF0u);
  EXPECT_EQ(Count(c, c.size()), 2u);
  // Offset 0 ends the listing.
  c = Container();
  Put32(&c, 64, 0);
  EXPECT_EQ(Count(c, c.size()), 0u);
  // Offset + length past the container (and overflowing 32 bits) is left out.
  c = Container();
  Put32(&c, 68, 0xFFFFFFFFu);
  EXPECT_EQ(Count(c, c.size()), 1u);
  c = Container();
  EXPECT_EQ(Count(c, c.size() - 1), 1u);
  // Entries reaching byte 65536 are not read.
  c = std::vector<uint8_t>(zkii::kHeaderSize + 10, 0);
  std::memcpy(c.data(), "ZKII", 4);
  Put32(&c, 12, 3);
  Put32(&c, 20, 0x7FFFFFFF);
  for (size_t pos = 64; pos + 12 <= zkii::kHeaderSize; pos += 12) {
    Put32(&c, pos, 65536);
    Put32(&c, pos + 4, 1);
  }
  EXPECT_EQ(Count(c, c.size()), (zkii::kHeaderSize - 1 - 64) / 12);
  // Type 4: 22-byte entries with 16-bit offset and length.
  c = std::vector<uint8_t>(zkii::kHeaderSize, 0);
  std::memcpy(c.data(), "ZKII", 4);
  Put32(&c, 12, 4);
  Put32(&c, 16, 64);
  Put32(&c, 20, 44);
  Put16(&c, 64 + 2, 1000);
  Put16(&c, 64 + 4, 200);
  Put32(&c, 64 + 6, 77);
  Put16(&c, 86 + 2, 60000);
  Put16(&c, 86 + 4, 6000);  // past the container's end
  std::vector<zkii::Picture> q;
  ASSERT_EQ(zkii::Parse(c.data(), c.size(), 65536, &q), zkii::Status::Ok);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].offset, 1000u);
  EXPECT_EQ(q[0].length, 200u);
  EXPECT_EQ(q[0].time, 77u);
}
