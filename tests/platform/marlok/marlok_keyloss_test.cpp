// A key frame lost in the middle of a recording, in streams with no B
// pictures between references (a recorder's usual stream) and with one, two
// and three, the record lost in each way a card or a recorder loses one:
// zeroed whole, cut out of the file, its payload broken, one byte of it
// flipped, or its head (its first 32 bytes) gone. A key frame starts the
// stream's reference numbers afresh, so the pictures after a lost one can
// read as unbroken: every picture up to the next key frame is lost with it,
// in play, in the MP4 and in the AVI alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "convertengine.h"
#include "convertsupport.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "marlok/playsdkwrapper.h"
#include "mediagen.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

constexpr int kFrames = 299;  // 12 s at 25 fps
constexpr int kGroup = 50;    // a key frame every 2 s: the fourth, at picture 150, is lost

enum class Damage { Zeroed, CutOut, PayloadBroken, ByteFlipped, HeadGone };

struct Case {
  int bframes;
  Damage damage;
};

std::string Name(const Case& c) {
  static const char* const kinds[] = {"Zeroed", "CutOut", "PayloadBroken", "ByteFlipped", "HeadGone"};
  return std::to_string(c.bframes) + "BFrames" + kinds[static_cast<int>(c.damage)];
}

void PrintTo(const Case& c, std::ostream* os) { *os << Name(c); }

// A 160x120 H.264 recording with `bframes` B pictures between references
// (the middle one a reference too from two on).
struct Source {
  std::vector<uint8_t> bytes;
  std::vector<std::string> digests;  // picture n as recorded (presentation order)
  std::vector<size_t> video;         // offsets of the video records, file order
  std::vector<int> number;           // presentation number of each video record
};

const Source& SourceWith(int bframes) {
  static std::map<int, Source> made;
  auto it = made.find(bframes);
  if (it != made.end()) return it->second;
  Source s;
  const std::string base = mediagen::TempDir() + "/keyloss-" + std::to_string(bframes);
  const std::string pyramid = bframes >= 2 ? "normal" : "none";
  if (mediagen::Run(mediagen::Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v " + std::to_string(kFrames) +
                                         " -c:v libx264 -preset veryfast -g " + std::to_string(kGroup) +
                                         " -keyint_min " + std::to_string(kGroup) +
                                         " -sc_threshold 0 -crf 4 -x264-params bframes=" + std::to_string(bframes) +
                                         ":b-pyramid=" + pyramid + " -pix_fmt yuv420p -an",
                                     base + ".mkv")) &&
      mediagen::Run(mediagen::Davwrite(base + ".mkv", base + ".dav"))) {
    s.bytes = mediagen::ReadFile(base + ".dav");
    s.digests = mediagen::FrameDigests(base + ".mkv");
    std::vector<int64_t> times;
    DavRecordView rec;
    for (size_t at = 0;
         at < s.bytes.size() && ParseDavRecord(s.bytes.data() + at, s.bytes.size() - at, &rec) == DavParse::Ok;
         at += rec.totalSize) {
      if (!IsDavVideoType(rec.header.type)) continue;
      s.video.push_back(at);
      times.push_back(rec.header.timeMs);
    }
    std::vector<int64_t> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    for (int64_t t : times)
      s.number.push_back(static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), t) - sorted.begin()));
  }
  return made.emplace(bframes, std::move(s)).first->second;
}

bool IsKey(const Source& s, size_t record) { return (s.bytes[s.video[record] + 5] & kDavFlagKey) != 0; }

class KeyFrameLost : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Source& s = SourceWith(GetParam().bframes);
    ASSERT_EQ(s.digests.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(s.video.size(), static_cast<size_t>(kFrames));
    // The fourth key frame, and the pictures of its group: those up to the
    // next key frame in file order.
    size_t key = SIZE_MAX;
    for (size_t i = 0, keys = 0; i < s.video.size() && key == SIZE_MAX; ++i)
      if (IsKey(s, i) && ++keys == 4) key = i;
    ASSERT_NE(key, SIZE_MAX);
    ASSERT_EQ(s.number[key], 3 * kGroup);
    std::vector<bool> lost(kFrames, false);
    for (size_t i = key; i < s.video.size() && (i == key || !IsKey(s, i)); ++i)
      lost[static_cast<size_t>(s.number[i])] = true;
    for (int n = 0; n < kFrames; ++n)
      if (!lost[static_cast<size_t>(n)]) expected.push_back(s.digests[static_cast<size_t>(n)]);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kFrames - kGroup));

    bytes = s.bytes;
    const size_t at = s.video[key];
    DavRecordView rec;
    ASSERT_EQ(ParseDavRecord(bytes.data() + at, bytes.size() - at, &rec), DavParse::Ok);
    const size_t payload = at + rec.header.headerLength;
    const size_t length = rec.header.payloadLength;
    ASSERT_GT(length, 1024u);
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    switch (GetParam().damage) {
      case Damage::Zeroed: std::fill_n(from, rec.totalSize, 0); break;
      case Damage::CutOut: bytes.erase(from, from + static_cast<std::ptrdiff_t>(rec.totalSize)); break;
      case Damage::PayloadBroken:
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(payload + length / 2), 256, 0x5a);
        break;
      case Damage::ByteFlipped: bytes[payload + length / 3] ^= 0x01; break;
      case Damage::HeadGone: std::fill_n(from, kDavHeaderSize, 0); break;
    }
    path = mediagen::TempDir() + "/keyloss-" + Name(GetParam()) + ".dav";
    mediagen::WriteFile(path, bytes);
  }

  std::vector<std::string> expected;  // the pictures that can be shown, as recorded
  std::vector<uint8_t> bytes;
  std::string path;
};

// Play shows every picture but the lost key frame's group; the MP4 of the
// whole recording and its AVI hold exactly the pictures play shows.
TEST_P(KeyFrameLost, PlayAndEveryExportHideItsGroup) {
  std::vector<std::string> played;
  {
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    l.keepPictures = true;
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    ASSERT_EQ(obj.Play(nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
    std::lock_guard<std::mutex> lk(l.m);
    for (const std::vector<uint8_t>& p : l.pictures) played.push_back(mediagen::Md5Hex(p.data(), p.size()));
  }
  EXPECT_TRUE(played == expected) << played.size() << " pictures played, " << expected.size() << " expected";

  const std::string mp4 = path + ".mp4";
  std::remove(mp4.c_str());
  ConvertRequest request;
  request.sources = {path};
  request.type = kConvertMp4;
  request.target = mp4;
  ConvertReport report;
  ASSERT_EQ(RunConvertJob(&request, nullptr, nullptr, &report), kConvertDone) << report.error;
  const std::vector<std::string> inMp4 = mediagen::FrameDigests(mp4);
  EXPECT_TRUE(inMp4 == expected) << inMp4.size() << " pictures in the MP4, " << expected.size() << " expected";

  const std::string avi = path + ".avi";
  std::remove(avi.c_str());
  ASSERT_TRUE(converttest::ToAvi(bytes, avi));
  const std::vector<std::string> inAvi = mediagen::FrameDigests(avi);
  EXPECT_TRUE(inAvi == expected) << inAvi.size() << " pictures in the AVI, " << expected.size() << " expected";
}

std::vector<Case> Cases() {
  std::vector<Case> all;
  for (int b : {0, 1, 2, 3})
    for (Damage d : {Damage::Zeroed, Damage::CutOut, Damage::PayloadBroken, Damage::ByteFlipped, Damage::HeadGone})
      all.push_back(Case{b, d});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Streams, KeyFrameLost, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return Name(p.param); });

}  // namespace
