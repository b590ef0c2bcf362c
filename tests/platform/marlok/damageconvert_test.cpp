// Damage a recorder leaves in a recording costs the stream converter's
// exports (AVI, the picture series) the pictures it costs play and the MP4:
// a record whose stated length runs past the bytes after it, and a P or a
// reference B picture zeroed or cut out (a gap in the records' numbers).
// The AVI keeps the places of the pictures lost as frames skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "convertengine.h"
#include "convertsupport.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "marlok/playsdkwrapper.h"
#include "mediagen.h"
#include "recordershapes.h"
#include "testmedia.h"

using namespace MARLOK;

namespace {

// 12 s of H.264 at 25 fps, a key frame each second, three B pictures in a
// pyramid (the middle one referred to).
const std::vector<uint8_t>& Recording() {
  static const std::vector<uint8_t> bytes = [] {
    const std::string d = mediagen::TempDir() + "/damageconvert";
    const std::string args =
        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=12 -c:v libx264 -preset veryfast -g 25 "
        "-sc_threshold 0 -bf 3 -x264-params b-adapt=0:b-pyramid=normal -pix_fmt yuv420p -an";
    if (!mediagen::Run(mediagen::Ffmpeg(args, d + ".mkv")) ||
        !mediagen::Run(mediagen::Davwrite(d + ".mkv", d + ".dav")))
      return std::vector<uint8_t>();
    return mediagen::ReadFile(d + ".dav");
  }();
  return bytes;
}

// How many pictures play shows of the file.
size_t PlayCount(const std::string& path) {
  marloktest::RecordingListener l;
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Virtual);
  if (obj.Open(path.c_str(), nullptr) != 1) {
    ADD_FAILURE() << "open: " << obj.GetLastErrorEx();
    return 0;
  }
  EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  EXPECT_EQ(obj.Play(nullptr), 1);
  EXPECT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
  obj.Pause();
  obj.Close();
  return l.FrameCount();
}

size_t Mp4Count(const std::string& path, const std::string& target) {
  ConvertRequest req;
  req.sources = {path};
  req.type = kConvertMp4;
  req.target = target;
  ConvertReport report;
  EXPECT_EQ(RunConvertJob(&req, nullptr, nullptr, &report), kConvertDone) << report.error;
  return mediagen::FrameDigests(target).size();
}

enum class Damage { LengthPastEnd, Zeroed, CutOut };
enum class Picture { LastPBeforeKey, ReferenceB };

struct Case {
  const char* what;
  Damage damage;
  Picture picture;
};

// The video records' indices among recs: the P record last before the key
// frame of 3 s, or the reference B of the second second's group (in decode
// order P, then the B it and its neighbours refer to, earlier than both).
size_t Target(const std::vector<recordershapes::Record>& recs, Picture p) {
  std::vector<size_t> video;
  for (size_t i = 0; i < recs.size(); ++i)
    if (IsDavVideoType(recs[i].view.header.type)) video.push_back(i);
  const auto time = [&](size_t k) { return recs[video[k]].view.header.timeMs; };
  const auto key = [&](size_t k) { return (recs[video[k]].view.header.flags & kDavFlagKey) != 0; };
  const int64_t t0 = time(0);
  size_t found = SIZE_MAX;
  for (size_t k = 1; k + 1 < video.size(); ++k) {
    if (key(k) || time(k) < t0 + 1000) continue;
    if (p == Picture::LastPBeforeKey && time(k) < t0 + 3000 && time(k) > time(k - 1) && !key(k - 1) &&
        time(k + 1) < time(k))
      found = video[k];
    if (p == Picture::ReferenceB && time(k) < time(k - 1) && time(k + 1) < time(k) && !key(k - 1))
      return video[k];
  }
  return found;
}

std::vector<uint8_t> Damaged(const std::vector<uint8_t>& clean, const Case& c) {
  const std::vector<recordershapes::Record> recs = recordershapes::RecordsOf(clean);
  const size_t i = Target(recs, c.picture);
  if (i == SIZE_MAX) return {};
  const size_t at = recs[i].at;
  const size_t size = recs[i].view.totalSize;
  std::vector<uint8_t> bytes = clean;
  switch (c.damage) {
    case Damage::LengthPastEnd: {
      DavRecordHeader h = recs[i].view.header;
      // The stated length 16 MiB, the header check made anew for it.
      h.payloadLength = 16u << 20;
      std::vector<uint8_t> stated;
      std::vector<uint8_t> filler(h.payloadLength, 0);
      AppendDavRecord(&stated, h.type, h.flags, h.sequence, h.timeMs, filler.data(), h.payloadLength);
      std::copy(stated.begin(), stated.begin() + kDavHeaderSize, bytes.begin() + static_cast<std::ptrdiff_t>(at));
      break;
    }
    case Damage::Zeroed:
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + size), 0);
      break;
    case Damage::CutOut:
      bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
      break;
  }
  return bytes;
}

}  // namespace

TEST(DamageConvertTest, TheAviAndThePicturesHoldThePicturesPlayAndTheMp4Hold) {
  const std::vector<uint8_t>& clean = Recording();
  ASSERT_FALSE(clean.empty());
  const Case cases[] = {
      {"stated length past the end on a P record", Damage::LengthPastEnd, Picture::LastPBeforeKey},
      {"a P record zeroed", Damage::Zeroed, Picture::LastPBeforeKey},
      {"a P record cut out", Damage::CutOut, Picture::LastPBeforeKey},
      {"a reference B zeroed", Damage::Zeroed, Picture::ReferenceB},
      {"a reference B cut out", Damage::CutOut, Picture::ReferenceB},
  };
  const std::string dir = converttest::NewFolder("damageconvert");
  // The AVI keeps the places of the pictures a loss hides as frames
  // skipped: its last picture stands where the whole recording's does.
  ASSERT_TRUE(converttest::ToAvi(clean, dir + "/clean.avi"));
  const converttest::MediaFacts whole = converttest::ReadBack(dir + "/clean.avi");
  ASSERT_FALSE(whole.videoTimes.empty());
  const double end = *std::max_element(whole.videoTimes.begin(), whole.videoTimes.end());
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = Damaged(clean, c);
    ASSERT_FALSE(bytes.empty());
    const std::string base = dir + "/case" + std::to_string(n);
    mediagen::WriteFile(base + ".dav", bytes);
    const size_t play = PlayCount(base + ".dav");
    // The loss costs play a picture at least, and no more than its group.
    EXPECT_LT(play, 300u);
    EXPECT_GT(play, 300u - 25u);
    EXPECT_EQ(Mp4Count(base + ".dav", base + ".mp4"), play);
    ASSERT_TRUE(converttest::ToAvi(bytes, base + ".avi"));
    EXPECT_EQ(mediagen::FrameDigests(base + ".avi").size(), play);
    const converttest::MediaFacts avi = converttest::ReadBack(base + ".avi");
    ASSERT_FALSE(avi.videoTimes.empty());
    EXPECT_NEAR(*std::max_element(avi.videoTimes.begin(), avi.videoTimes.end()), end, 0.001);
    EXPECT_EQ(converttest::SeriesPictures(bytes).size(), play);
  }
}
