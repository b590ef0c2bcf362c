// Watermark seals: davwrite --sign writes them, the stream converter checks
// them and reports what a user must see.
#include <gtest/gtest.h>

#include <algorithm>

#include "convertsupport.h"
#include "marlok/davformat.h"
#include "marlok/playsdkwrapper.h"
#include "mediagen.h"
#include "testmedia.h"

using namespace converttest;
using MARLOK::CPlaySdkWrapper;

namespace {

const char* kText = "Fleet 7 / Bus 12";

std::string SignOpts(const std::string& key, const std::string& text) {
  return "--sign '" + Keys(key).privatePem + "' --watermark '" + text + "'";
}

std::vector<uint8_t> Signed() { return mediagen::ReadFile(Dav("signed.dav", "h264", SignOpts("main", kText))); }

class WatermarkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CPlaySdkWrapper::SetWatermarkKeyPath(Keys("main").publicPem.c_str()), 1); }
};

std::vector<int> KindsOf(const std::vector<WmReport>& r) {
  std::vector<int> k;
  for (const WmReport& x : r) k.push_back(x.kind);
  return k;
}
bool Has(const std::vector<WmReport>& r, int kind) {
  return std::any_of(r.begin(), r.end(), [&](const WmReport& x) { return x.kind == kind; });
}

// Offset of the n-th record of a type (key frames or not, as asked).
RecordInfo Nth(const std::vector<uint8_t>& bytes, uint8_t type, int n, int keyWanted = -1) {
  int k = 0;
  for (const RecordInfo& r : Records(bytes)) {
    if (r.type != type || (keyWanted >= 0 && r.key != (keyWanted == 1))) continue;
    if (k++ == n) return r;
  }
  return RecordInfo{};
}

}  // namespace

TEST_F(WatermarkTest, SignedRecordingsCutsAndJoinsReportOnlyTheText) {
  const std::vector<uint8_t> bytes = Signed();
  ASSERT_FALSE(bytes.empty());
  const int64_t t0 = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  // Every key frame's span ends on a seal; another ends the file.
  const std::vector<RecordInfo> recs = Records(bytes);
  ASSERT_EQ(recs.back().type, MARLOK::kDavWatermarkSeal);
  for (const KeySpan& s : KeySpans(bytes)) {
    const auto last = std::find_if(recs.begin(), recs.end(), [&](const RecordInfo& r) { return r.offset + r.size == s.end; });
    ASSERT_NE(last, recs.end());
    EXPECT_EQ(last->type, MARLOK::kDavWatermarkSeal) << "span at " << s.begin;
  }

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  // Two downloads cut at the same key frame: the second starts with the span
  // the first ended on.
  std::vector<uint8_t> joined = CutBytes(bytes, t0 + 500, t0 + 1200);
  const std::vector<uint8_t> second = CutBytes(bytes, t0 + 2000, t0 + 2700);
  joined.insert(joined.end(), second.begin(), second.end());
  std::vector<uint8_t> padded;
  for (const RecordInfo& r : recs) {
    padded.insert(padded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.offset),
                  bytes.begin() + static_cast<std::ptrdiff_t>(r.offset + r.size));
    if (r.sequence % 7 == 0) padded.insert(padded.end(), 13, 0);  // zero padding between records
  }
  const std::vector<Case> cases = {{"whole", bytes},
                                   {"cut", CutBytes(bytes, t0 + 1100, t0 + 2300)},
                                   {"two downloads joined", joined},
                                   {"padded", padded}};
  for (const Case& c : cases) {
    const std::vector<WmReport> r = Check(c.data);
    ASSERT_EQ(r.size(), 1u) << c.name;
    EXPECT_EQ(r[0].kind, 1) << c.name;
    EXPECT_EQ(r[0].detail, 0) << c.name;
    EXPECT_EQ(r[0].text, kText) << c.name;
  }
  // The text's time is the UTC second of the first checked span's first frame.
  EXPECT_EQ(Check(bytes)[0].time, static_cast<int>(t0 / 1000));
}

TEST_F(WatermarkTest, TamperingIsReportedByKind) {
  const std::vector<uint8_t> bytes = Signed();
  ASSERT_FALSE(bytes.empty());
  const RecordInfo p = Nth(bytes, MARLOK::kDavVideoH264, 30, 0);  // a P frame in the second group
  const RecordInfo seal = Nth(bytes, MARLOK::kDavWatermarkSeal, 3);
  ASSERT_GT(p.size, 40u);
  ASSERT_GT(seal.size, 150u);

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int expected;                // the error kind that must be reported
    std::vector<int> forbidden;  // kinds that must not be
  };
  std::vector<Case> cases;
  for (int fix = 0; fix < 2; ++fix) {
    std::vector<uint8_t> d = bytes;
    d[p.offset + 32 + 20] ^= 0x40;
    if (fix) FixCrc(&d, p.offset);
    cases.push_back({fix ? "payload flipped, CRC fixed" : "payload flipped, CRC kept", d, 3, {2, 4}});
    d = bytes;
    d[seal.offset + 32 + 130] ^= 0x01;  // inside the signature
    if (fix) FixCrc(&d, seal.offset);
    cases.push_back({fix ? "signature changed, CRC fixed" : "signature changed, CRC kept", d, 2, {3, 4}});
  }
  std::vector<uint8_t> removed = bytes;
  removed.erase(removed.begin() + static_cast<std::ptrdiff_t>(p.offset),
                removed.begin() + static_cast<std::ptrdiff_t>(p.offset + p.size));
  cases.push_back({"video record removed", removed, 4, {2, 3}});
  std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 100);
  cases.push_back({"truncated", truncated, 2, {4}});

  for (const Case& c : cases) {
    const std::vector<WmReport> r = Check(c.data);
    EXPECT_TRUE(Has(r, c.expected)) << c.name;
    for (int k : c.forbidden) EXPECT_FALSE(Has(r, k)) << c.name << " reports " << k;
    EXPECT_EQ(std::count_if(r.begin(), r.end(), [&](const WmReport& x) { return x.kind == c.expected; }), 1)
        << c.name;
    for (const WmReport& x : r) {
      if (x.kind != 1) {
        EXPECT_EQ(x.detail, 1) << c.name;
        EXPECT_TRUE(x.text.empty()) << c.name;
      }
    }
  }
}

// Records missing, moved or replayed between the first and the last seal are
// never taken for a join of two downloads.
TEST_F(WatermarkTest, CutsMovesAndReplaysAreNeverOriginal) {
  const std::vector<uint8_t> bytes = Signed();
  ASSERT_FALSE(bytes.empty());
  const std::vector<KeySpan> ks = KeySpans(bytes);
  ASSERT_EQ(ks.size(), 4u);  // a key frame a second
  // A download from the key frame of group a through that of group b, as the
  // player's key-frame ranges give it.
  auto download = [&](size_t a, size_t b) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(ks[a].begin),
                                bytes.begin() + static_cast<std::ptrdiff_t>(ks[b].end));
  };
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto without = [](std::vector<uint8_t> d, const RecordInfo& r) {
    d.erase(d.begin() + static_cast<std::ptrdiff_t>(r.offset),
            d.begin() + static_cast<std::ptrdiff_t>(r.offset + r.size));
    return d;
  };
  const std::vector<uint8_t> firstTwo = download(0, 1);
  std::vector<uint8_t> lastKeyGone = download(0, 2);
  lastKeyGone = without(lastKeyGone, Nth(lastKeyGone, MARLOK::kDavVideoH264, 2, 1));

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int expected;
  };
  const std::vector<Case> cases = {
      // Whole seconds cut out after a seal, up to a stream description.
      {"seconds cut out", join({std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(ks[1].end)),
                                std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(ks[3].begin), bytes.end())}),
       4},
      {"downloads joined over a gap", join({download(0, 1), download(2, 3)}), 4},
      {"groups swapped", join({download(2, 3), download(1, 2)}), 3},
      {"a span replayed", join({download(0, 2), download(1, 3)}), 3},
      // Without its stream description the first seal cannot be checked.
      {"first span cut short", without(download(1, 3), Records(download(1, 3)).front()), 2},
      {"last span cut short", lastKeyGone, 4},
  };
  ASSERT_EQ(KindsOf(Check(firstTwo)), std::vector<int>({1}));
  for (const Case& c : cases) {
    const std::vector<WmReport> r = Check(c.data);
    std::string kinds;
    for (int k : KindsOf(r)) kinds += std::to_string(k) + " ";
    EXPECT_TRUE(Has(r, c.expected)) << c.name << ": " << kinds;
    EXPECT_TRUE(std::any_of(r.begin(), r.end(), [](const WmReport& x) { return x.kind != 1; })) << c.name;
  }
}

TEST_F(WatermarkTest, SignerKeysAndPasswords) {
  // Unknown signer: every seal fails, no text.
  const std::vector<uint8_t> other = mediagen::ReadFile(Dav("other.dav", "h264_noaudio", SignOpts("other", kText)));
  std::vector<WmReport> r = Check(other);
  ASSERT_FALSE(r.empty());
  EXPECT_FALSE(Has(r, 1));
  EXPECT_TRUE(Has(r, 2));

  // Unsigned: said once, and no seal error.
  const std::vector<uint8_t> plain = mediagen::ReadFile(Dav("unsigned.dav", "h264_noaudio", ""));
  EXPECT_EQ(KindsOf(Check(plain)), std::vector<int>({5}));

  // Wrong key for a protected recording: kind 7 once and nothing else.
  const std::vector<uint8_t> prot =
      mediagen::ReadFile(Dav("signed_prot.dav", "h264", SignOpts("main", kText) + " --password pw-right"));
  EXPECT_EQ(KindsOf(Check(prot, "pw-wrong")), std::vector<int>({7}));
  EXPECT_EQ(KindsOf(Check(prot, nullptr)), std::vector<int>({7}));
  r = Check(prot, "pw-right");
  ASSERT_EQ(KindsOf(r), std::vector<int>({1}));

  // No usable public key: the enable fails, every seal reports 2, never a text.
  EXPECT_EQ(CPlaySdkWrapper::SetWatermarkKeyPath((Dir() + "/missing.pem").c_str()), 0);
  int enabled = -1;
  r = Check(Signed(), nullptr, &enabled);
  EXPECT_EQ(enabled, 0);
  EXPECT_FALSE(Has(r, 1));
  EXPECT_GE(r.size(), 4u);
  // A private key is no public key either.
  EXPECT_EQ(CPlaySdkWrapper::SetWatermarkKeyPath(Keys("main").privatePem.c_str()), 0);
}

// Two recordings stored one after the other: both texts, and the seam where
// the second starts, which nothing proves complete.
TEST_F(WatermarkTest, TwoTextsJoinedReportBothAndTheSeam) {
  std::vector<uint8_t> a = mediagen::ReadFile(Dav("text_a.dav", "h264_noaudio", SignOpts("main", "Depot A")));
  const std::vector<uint8_t> b =
      mediagen::ReadFile(Dav("text_b.dav", "h264_noaudio", SignOpts("main", "Depot B"), "2024-05-01 12:00:10"));
  a.insert(a.end(), b.begin(), b.end());
  const std::vector<WmReport> r = Check(a);
  ASSERT_EQ(KindsOf(r), std::vector<int>({1, 4, 1}));
  EXPECT_EQ(r[0].text, "Depot A");
  EXPECT_EQ(r[1].time, static_cast<int>(mediagen::LocalEpoch(2024, 5, 1, 12, 0, 10)));
  EXPECT_EQ(r[2].text, "Depot B");
}

TEST_F(WatermarkTest, CallbackVariantReportsKeyIdsThenType) {
  const std::string key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  struct Case {
    const char* name;
    std::string options;
    std::vector<int> slots;
  };
  const std::vector<Case> cases = {
      {"gdpr1.dav", "--gdpr 1 --password pw", {3}},
      {"gdpr2.dav", "--gdpr 2 --key-id vk-1 --key " + key, {4, 3}},
      {"gdpr3.dav", "--gdpr 3 --password pw --key-id vk-3 --key " + key, {5, 3}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes =
        mediagen::ReadFile(Dav(c.name, "h264_noaudio", SignOpts("main", kText) + " " + c.options));
    ASSERT_FALSE(bytes.empty()) << c.name;
    WatermarkRecorder rec;
    CPlaySdkWrapper w;
    w.SetWatermarkListener(&rec);
    ASSERT_EQ(w.SetStreamOpenMode(1), 1);
    ASSERT_EQ(w.OpenStream(0xE1000, nullptr), 1);
    ASSERT_EQ(w.Play(nullptr), 1);
    ASSERT_TRUE(Feed(&w, bytes, 128 * 1024));
    w.Stop();
    w.CloseStream();
    {
      std::lock_guard<std::mutex> lk(rec.m);
      rec.closed = true;
    }
    std::vector<int> slots;
    for (const SlotCall& s : rec.Slots()) slots.push_back(s.slot);
    EXPECT_EQ(slots, c.slots) << c.name;
    EXPECT_EQ(rec.Slots().back().value, c.name[4] - '0') << c.name;
    EXPECT_EQ(rec.handle, static_cast<void*>(&w));
    EXPECT_TRUE(rec.Reports().empty()) << c.name;
  }
}

TEST_F(WatermarkTest, EndFindingsComeDuringStopAndNeverAfterClose) {
  std::vector<uint8_t> bytes = Signed();
  bytes.resize(bytes.size() - 250);  // the last seal and part of a record are gone
  WatermarkRecorder rec;
  CPlaySdkWrapper w;
  w.SetWatermarkListener(&rec);
  w.SetStreamOpenMode(1);
  ASSERT_EQ(w.OpenStream(0xE1000, nullptr), 1);
  ASSERT_EQ(w.EnableWaterMarkCallBackEx(), 1);
  ASSERT_TRUE(Feed(&w, bytes, 128 * 1024));
  // Drained: the incomplete last record does not hold the buffer values.
  EXPECT_EQ(w.GetBufferValue(3) + w.GetSourceBufferRemain(), 0);
  const std::vector<int> before = rec.Kinds();
  EXPECT_EQ(before, std::vector<int>({1}));
  w.Stop();
  const std::vector<int> after = rec.Kinds();
  EXPECT_GT(after.size(), before.size());
  EXPECT_TRUE(std::count(after.begin(), after.end(), 2) == 1);
  EXPECT_EQ(w.InputData(bytes.data(), 10), -1);  // stopped
  w.CloseStream();
  {
    std::lock_guard<std::mutex> lk(rec.m);
    rec.closed = true;
  }
  EXPECT_EQ(rec.Kinds(), after);
  EXPECT_FALSE(rec.lateCall);
}

TEST_F(WatermarkTest, PlayerSkipsSealsAndItsKeyFrameRangesEndOnOne) {
  const std::string path = Dav("signed.dav", "h264", SignOpts("main", kText));
  const std::vector<uint8_t> bytes = mediagen::ReadFile(path);
  MARLOK::FRAME_POS from{}, to{};
  {
    marloktest::RecordingListener l;
    MARLOK::CMarlok obj(&l);
    obj.SetPacingModeForTest(MARLOK::PacingMode::Off);
    obj.SetDecoderThreadsForTest(1);
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    MARLOK::MARLOK_SYSTEMTIME a{2024, 5, 0, 1, 12, 0, 1, 100}, b{2024, 5, 0, 1, 12, 0, 2, 300};
    ASSERT_EQ(obj.GetKeyFramePosByAbsTime(a, from), 1);
    ASSERT_EQ(obj.GetNextKeyFramePosByAbsTime(b, to), 1);
    ASSERT_EQ(obj.Play(nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
    EXPECT_EQ(l.FrameCount(), 100u);
    obj.Close();
  }
  const size_t end = static_cast<size_t>(to.filePos) + static_cast<size_t>(to.frameLen);
  const std::vector<uint8_t> range(bytes.begin() + from.filePos, bytes.begin() + static_cast<std::ptrdiff_t>(end));
  EXPECT_EQ(Records(range).back().type, MARLOK::kDavWatermarkSeal);
  const std::vector<WmReport> r = Check(range);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, 1);
}
