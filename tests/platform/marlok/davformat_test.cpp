#include "marlok/davformat.h"
#include "marlok/davstreamwalk.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// An event of the walk as text: what a consumer sees, whatever the chunking.
std::string Describe(const DavStreamEvent& ev) {
  std::string s = std::to_string(static_cast<int>(ev.kind)) + ":" + std::to_string(ev.size);
  if (ev.kind == DavStreamEvent::Record)
    s += ":" + std::to_string(ev.record.header.sequence) + ":" +
         std::string(reinterpret_cast<const char*>(ev.record.payload), ev.record.header.payloadLength);
  else
    s += ":" + std::string(reinterpret_cast<const char*>(ev.bytes), ev.size);
  return s;
}

// Feeds the bytes in chunks of `chunk` (0: one Append) and lists the events,
// the end included.
std::vector<std::string> Events(const std::vector<uint8_t>& bytes, size_t chunk, bool adopt) {
  CDavStreamWalk walk;
  std::vector<std::string> out;
  DavStreamEvent ev;
  std::vector<uint8_t> spare;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t n = chunk == 0 ? bytes.size() : std::min(chunk, bytes.size() - pos);
    if (adopt) {
      spare.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                   bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
      walk.Adopt(&spare);
      EXPECT_TRUE(spare.empty());
    } else {
      walk.Append(bytes.data() + pos, n);
    }
    pos += n;
    while (walk.Next(&ev)) out.push_back(Describe(ev));
  }
  while (walk.Finish(&ev)) out.push_back(Describe(ev));
  EXPECT_EQ(walk.Held(), 0u);
  return out;
}

}  // namespace

// Bytes taken over in chunks give the same events as one copy: records
// split anywhere, padding, a record with a sound header and a bad payload,
// bytes with no record, and a record cut short at the end.
TEST(DavStreamWalk, AdoptedChunksGiveTheSameEvents) {
  std::vector<uint8_t> bytes;
  const std::string big(3000, 'v');
  for (uint32_t seq = 0; seq < 6; ++seq) {
    const std::string payload = seq % 2 ? big + std::to_string(seq) : "frame" + std::to_string(seq);
    AppendDavRecord(&bytes, kDavVideoH264, seq == 0 ? kDavFlagKey : 0, seq, 1000 + 40 * seq,
                    reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    if (seq == 1) bytes.insert(bytes.end(), 5, 0);  // padding
    if (seq == 2) bytes.back() ^= 0x5A;             // bad payload, sound header
    if (seq == 3) {
      const std::string junk = "no record here MR";
      bytes.insert(bytes.end(), junk.begin(), junk.end());
    }
  }
  AppendDavRecord(&bytes, kDavVideoH264, 0, 6, 2000, reinterpret_cast<const uint8_t*>(big.data()), big.size());
  bytes.resize(bytes.size() - 10);  // the last record ends early

  const std::vector<std::string> whole = Events(bytes, 0, false);
  ASSERT_GE(whole.size(), 9u);
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{31}, size_t{32}, size_t{33}, size_t{1000}, size_t{2999},
                       size_t{4096}, bytes.size()}) {
    SCOPED_TRACE(chunk);
    // Events may split differently at chunk ends (padding, bytes without a
    // record); joined by kind they carry the same bytes.
    const std::vector<std::string> appended = Events(bytes, chunk, false);
    EXPECT_EQ(Events(bytes, chunk, true), appended);
    std::vector<std::string> records;
    for (const std::string& e : appended)
      if (e[0] == '0') records.push_back(e);
    std::vector<std::string> wholeRecords;
    for (const std::string& e : whole)
      if (e[0] == '0') wholeRecords.push_back(e);
    EXPECT_EQ(records, wholeRecords);
  }
}

// A record cut off a fifth of the way in and written over by another
// recording's records (a reused recorder file): its sound header declares
// more bytes than were written of it, and the records written over the rest
// of it come out after it, whatever pieces the bytes come in; only the
// bytes written of it are its own.
TEST(DavStreamWalk, ARecordCutOffAndWrittenOverIsReadPastAtTheNextRecordInIt) {
  const std::string big(5000, 'k');
  std::vector<uint8_t> cut;
  AppendDavRecord(&cut, kDavVideoH264, kDavFlagKey, 7, 5000, reinterpret_cast<const uint8_t*>(big.data()),
                  big.size());
  const size_t kept = cut.size() / 5;
  cut.resize(kept);
  std::vector<uint8_t> bytes;
  AppendDavRecord(&bytes, kDavVideoH264, 0, 6, 4960, reinterpret_cast<const uint8_t*>("before"), 6);
  bytes.insert(bytes.end(), cut.begin(), cut.end());
  for (uint32_t seq = 0; seq < 4; ++seq) {
    const std::string payload = "older" + std::to_string(seq);
    AppendDavRecord(&bytes, kDavVideoH264, seq == 0 ? kDavFlagKey : 0, seq, 1000 + 40 * seq,
                    reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
  }
  bytes.resize(bytes.size() + 4000, 0);  // a recorder file's zeros after the records
  for (size_t chunk : {size_t{1}, size_t{33}, size_t{1000}, bytes.size()}) {
    SCOPED_TRACE(chunk);
    CDavStreamWalk walk;
    std::vector<std::string> records;
    size_t lost = 0, lostSize = 0;
    DavStreamEvent ev;
    const auto take = [&] {
      const auto* payload = reinterpret_cast<const char*>(ev.record.payload);
      if (ev.kind == DavStreamEvent::Record) records.emplace_back(payload, ev.record.header.payloadLength);
      if (ev.kind == DavStreamEvent::Damaged && ev.headerSound && ev.header.sequence == 7) {
        ++lost;
        lostSize = ev.size;
      }
    };
    for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
      walk.Append(bytes.data() + pos, std::min(chunk, bytes.size() - pos));
      while (walk.Next(&ev)) take();
    }
    while (walk.Finish(&ev)) take();
    EXPECT_EQ(records, (std::vector<std::string>{"before", "older0", "older1", "older2", "older3"}));
    EXPECT_EQ(lost, 1u);
    EXPECT_EQ(lostSize, kept);
    EXPECT_EQ(walk.Held(), 0u);
  }
}
