// Checks made on intelligent-video blocks and encryption descriptors read
// from a recording: what is refused, and that nothing reads past the input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "marlok/davcrypto.h"
#include "marlok/ivsblock.h"

using namespace MARLOK;

namespace {

// Builds a block of count equal-sized records, all zero except a 4-byte count written at countAt
// in each one, in the machine's byte order. countAt + 4 must not exceed size, or the last copy
// would write past the vector. Records(232, 3, 92, 10) gives 696 bytes with the value 10 at 92,
// 324 and 556.
std::vector<uint8_t> Records(size_t size, size_t count, size_t countAt, int32_t countValue) {
  std::vector<uint8_t> v(size * count, 0);
  for (size_t i = 0; i < count; ++i) std::memcpy(v.data() + i * size + countAt, &countValue, 4);
  return v;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

// Each row pairs a block type with bytes just inside or just outside a limit: for type 6, one
// 232-byte record passes while 231 and 233 bytes fail, ten rectangles pass and eleven fail. The
// passing rows matter as much as the refusals, since a check that refused everything would satisfy
// the others.
TEST(IvsBlock, MalformedBlocksAreRefused) {
  const struct {
    const char* name;
    int type;
    std::vector<uint8_t> block;
    bool ok;
  } cases[] = {
      {"one object", 6, Records(232, 1, 92, 1), true},
      {"objects with ten rectangles", 6, Records(232, 3, 92, 10), true},
      {"eleven rectangles", 6, Records(232, 1, 92, 11), false},
      {"negative rectangle count", 6, Records(232, 1, 92, -1), false},
      {"partial object", 6, std::vector<uint8_t>(231, 0), false},
      {"object and a partial one", 6, std::vector<uint8_t>(233, 0), false},
      {"too many objects", 6, Records(232, 257, 92, 0), false},
      {"polygon of sixteen points", 7, Records(140, 2, 8, 16), true},
      {"polygon of seventeen points", 7, Records(140, 1, 8, 17), false},
      {"lines", 19, std::vector<uint8_t>(48, 0), true},
      {"line cut short", 19, std::vector<uint8_t>(25, 0), false},
      {"rectangles", 21, std::vector<uint8_t>(24, 0), true},
      {"ellipse cut short", 22, std::vector<uint8_t>(23, 0), false},
      {"crowd counts inside", 16, {40, 0, 0, 0, 0, 0, 0, 0, 5, 0, 2, 0, 2, 0, 3, 0}, true},
      {"crowd count past the end", 16, {40, 0, 0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 2, 0, 3, 0}, false},
      {"crowd header cut", 16, {40, 0, 0, 0, 0, 0, 0, 0, 5}, false},
      {"vehicle record", 16, [] { std::vector<uint8_t> v(24, 0); v[0] = 81; v[8] = 16; return v; }(), true},
      {"vehicle record shorter than 16", 16, [] { std::vector<uint8_t> v(24, 0); v[0] = 81; v[8] = 8; return v; }(),
       false},
      {"vehicle record past the end", 16, [] { std::vector<uint8_t> v(24, 0); v[0] = 81; v[8] = 40; return v; }(),
       false},
      {"aider frame shorter than its header", 16, {40, 0, 0}, false},
      {"rule text", 5, Bytes(R"({"VideoAnalyseRule":[{"Config":{"DetectLine":[[1,2],[3,4]]}}]})"), true},
      {"rules switched off", 5, Bytes(R"({"VideoAnalyseRule":null})"), true},
      {"rule text with its NUL and junk after", 5, Bytes(std::string("{}\0junk", 7)), true},
      {"not JSON", 5, Bytes("{\"Video"), false},
      {"root not an object", 5, Bytes("[1,2]"), false},
      {"rules not an array", 5, Bytes(R"({"VideoAnalyseRule":"x"})"), false},
      {"rule not an object", 5, Bytes(R"({"VideoAnalyseRule":[3]})"), false},
      {"config not an object", 5, Bytes(R"({"VideoAnalyseRule":[{"Config":[]}]})"), false},
      {"point with a text", 5, Bytes(R"({"VideoAnalyseRule":[{"Config":{"DetectRegion":[["a",2]]}}]})"), false},
      {"point of three values", 5, Bytes(R"({"VideoAnalyseRule":[{"Config":{"DetectLine":[[1,2,3]]}}]})"), false},
      {"event not an array", 5, Bytes(R"({"Event":{}})"), false},
      {"nesting deeper than allowed", 5, Bytes(std::string(200, '[') + std::string(200, ']')), false},
      {"empty text", 5, Bytes(std::string("\0", 1)), false},
      {"unknown type", 99, std::vector<uint8_t>(24, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A heap copy of exactly the block's size: reading past it is caught.
    std::vector<uint8_t> exact(c.block);
    // Spare capacity would belong to the vector's own allocation, so a small overrun into it could
    // go unnoticed by a memory checker.
    exact.shrink_to_fit();
    EXPECT_EQ(CheckIvsBlock(c.type, exact.data(), exact.size()), c.ok);
  }
  // 232 bytes is a length accepted for type 6 above, so the missing pointer has to be what causes
  // the refusal.
  EXPECT_FALSE(CheckIvsBlock(6, nullptr, 232));
}

// The same three bytes serve twice: taken as a whole payload they are too short to hold the
// header, and wrapped by MakeIvsPayload they become the content. The split must then report 3, the
// content's length without the header, and the type 21 given to the wrapper rather than the
// leading 6.
TEST(IvsBlock, PayloadSplitNeedsItsHeader) {
  int type = 0;
  const uint8_t* block = nullptr;
  size_t length = 0;
  const uint8_t shortOne[3] = {6, 0, 0};
  EXPECT_FALSE(SplitIvsPayload(shortOne, sizeof(shortOne), &type, &block, &length));
  const std::vector<uint8_t> p = MakeIvsPayload(21, shortOne, 3);
  ASSERT_TRUE(SplitIvsPayload(p.data(), p.size(), &type, &block, &length));
  EXPECT_EQ(type, 21);
  EXPECT_EQ(length, 3u);
}

// A valid type 3 descriptor is the baseline. It has to parse first, because the refusals below
// only mean something if the unchanged form is accepted.
TEST(DavEncryptionDescriptor, LengthsAndFieldsAreChecked) {
  DavEncryption t3;
  t3.mode = kDavEncKeyServer;
  t3.type = 3;
  t3.keyId = {'k', '1'};
  t3.iv.assign(16, 7);
  t3.encryptedPassword.assign(32, 9);
  const std::vector<uint8_t> good = EncodeDavEncryption(t3);
  DavEncryption out;
  ASSERT_TRUE(ParseDavEncryption(good.data(), good.size(), &out));
  EXPECT_EQ(out.keyId, t3.keyId);
  EXPECT_EQ(out.encryptedPassword, t3.encryptedPassword);
  // Every cut of a valid descriptor is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    // Starts with the empty input at n = 0 and ends one byte short of the full descriptor.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(ParseDavEncryption(cut.data(), cut.size(), &out)) << n;
  }
  // Each call changes a fresh copy of t3, so no change carries over to the next case and a refusal
  // can be traced to that one change. The altered descriptor is encoded anew, so its bytes come
  // from the encoder and are not patched by hand.
  auto variant = [&](auto change) {
    DavEncryption e = t3;
    change(e);
    const std::vector<uint8_t> v = EncodeDavEncryption(e);
    return ParseDavEncryption(v.data(), v.size(), &out);
  };
  EXPECT_FALSE(variant([](DavEncryption& e) { e.keyId.clear(); }));
  EXPECT_FALSE(variant([](DavEncryption& e) { e.keyId.assign(65, 'k'); }));
  EXPECT_FALSE(variant([](DavEncryption& e) { e.iv.resize(15); }));
  // One byte more than the 32 accepted above, so no longer a whole number of 16-byte units.
  EXPECT_FALSE(variant([](DavEncryption& e) { e.encryptedPassword.resize(33); }));
  // 96 is a multiple of 16, so this refusal cannot come from an uneven length.
  EXPECT_FALSE(variant([](DavEncryption& e) { e.encryptedPassword.resize(96); }));
  EXPECT_FALSE(variant([](DavEncryption& e) { e.type = 4; }));
  EXPECT_FALSE(variant([](DavEncryption& e) { e.mode = kDavEncPassword; }));  // password mode carries no id
  // Type 2 is accepted with both the iv and the encrypted password empty, so those fields are not
  // required for every type.
  EXPECT_TRUE(variant([](DavEncryption& e) {
    e.type = 2;
    e.iv.clear();
    e.encryptedPassword.clear();
  }));
}

TEST(DavEncryptionDescriptor, PayloadCipherDependsOnSequenceAndKey) {
  uint8_t key[32] = {1}, salt[16] = {2};
  // b and c are copied from a before anything is encrypted; c stays untouched as the plain text to
  // compare with.
  std::vector<uint8_t> a(100, 0x55), b = a, c = a;
  ASSERT_TRUE(DavCryptPayload(key, salt, 7, a.data(), a.size()));
  ASSERT_TRUE(DavCryptPayload(key, salt, 8, b.data(), b.size()));
  EXPECT_NE(a, b);
  // The payload is changed in place and the same call undoes itself: a second pass with the same
  // key, salt and sequence number 7 gives back the plain bytes.
  ASSERT_TRUE(DavCryptPayload(key, salt, 7, a.data(), a.size()));
  EXPECT_EQ(a, c);
  DavEncryption e;
  DavKeyCheck(key, e.salt, e.check);
  EXPECT_TRUE(DavKeyFits(e, key));
  // Flips one bit in the last of the 32 key bytes, so a check that looked only at the key's
  // beginning would still accept it and fail the test.
  key[31] ^= 1;
  EXPECT_FALSE(DavKeyFits(e, key));
}
