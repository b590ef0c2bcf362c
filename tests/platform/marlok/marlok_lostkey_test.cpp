// A recording with reordered pictures whose key-frame record is lost (its
// payload fails its check): the pictures that need that key frame are not
// shown, and every picture shown keeps its place, its number and its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "mediagen.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

constexpr int kFrames = 299;       // 0 .. 298: the middle of the recording is frame 149
constexpr int kLostKey = 150;      // the key frame whose record is damaged
constexpr int kNextKey = 200;      // groups of 50
constexpr size_t kPictureBytes = 160u * 120u * 3u / 2u;

struct LostKeyClip {
  std::string path;                      // the recording with the damaged record
  std::vector<int64_t> times;            // recorded time of picture n
  std::vector<std::vector<uint8_t>> reference;  // picture n, decoded from the undamaged source
};

// A 160x120 25 fps H.264 recording with three B-frames between references,
// the middle one a reference too (file order is not presentation order), a
// key frame every 50 pictures; the payload of the key frame of picture 150
// is changed, so its check fails.
const LostKeyClip& Clip() {
  static const LostKeyClip clip = [] {
    LostKeyClip c;
    const std::string d = TempDir() + "/";
    if (!Run(mediagen::Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v " + std::to_string(kFrames) +
                                  " -c:v libx264 -preset veryfast -g 50 -keyint_min 50 -sc_threshold 0 -x264-params "
                                  "bframes=3:b-pyramid=normal -pix_fmt yuv420p -an",
                              d + "lostkey.mkv")) ||
        !Run(mediagen::Davwrite(d + "lostkey.mkv", d + "lostkey-source.dav")) ||
        !Run(mediagen::Ffmpeg("-i '" + d + "lostkey.mkv' -f rawvideo -pix_fmt yuv420p", d + "lostkey.yuv")))
      return c;
    const std::vector<uint8_t> all = ReadFile(d + "lostkey.yuv");
    for (size_t at = 0; at + kPictureBytes <= all.size(); at += kPictureBytes)
      c.reference.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                               all.begin() + static_cast<std::ptrdiff_t>(at + kPictureBytes));
    std::vector<uint8_t> bytes = ReadFile(d + "lostkey-source.dav");
    std::vector<size_t> keys;  // offsets of the key-frame records
    DavRecordView rec;
    for (size_t at = 0; at < bytes.size() && ParseDavRecord(bytes.data() + at, bytes.size() - at, &rec) == DavParse::Ok;
         at += rec.totalSize) {
      if (!IsDavVideoType(rec.header.type)) continue;
      c.times.push_back(rec.header.timeMs);
      if (rec.header.flags & kDavFlagKey) keys.push_back(at);
    }
    std::sort(c.times.begin(), c.times.end());
    if (keys.size() != 6) return c;
    bytes[keys[3] + kDavHeaderSize + 8] ^= 0x5a;  // the header stays sound, the payload check fails
    c.path = d + "lostkey.dav";
    WriteFile(c.path, bytes);
    return c;
  }();
  return clip;
}

struct Opened {
  RecordingListener l;
  CMarlok obj{&l};
  explicit Opened(const std::string& path) {
    obj.SetPacingModeForTest(PacingMode::Virtual);
    l.keepPictures = true;
    EXPECT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  }
};

// Presentation number of a picture in the undamaged recording, -1 if none.
int PictureNumber(const std::vector<uint8_t>& picture) {
  const auto& ref = Clip().reference;
  const auto it = std::find(ref.begin(), ref.end(), picture);
  return it == ref.end() ? -1 : static_cast<int>(it - ref.begin());
}

// Every picture delivered since the last check is the recording's picture of
// its frame number, at that picture's recorded time; returns their numbers.
std::vector<int> Shown(Opened& o) {
  std::lock_guard<std::mutex> lk(o.l.m);
  std::vector<int> numbers;
  for (size_t i = 0; i < o.l.frames.size(); ++i) {
    const Delivered& f = o.l.frames[i];
    const int picture = PictureNumber(o.l.pictures[i]);
    EXPECT_EQ(f.frameNumber, picture) << "delivery " << i;
    if (picture >= 0) {
      EXPECT_EQ(f.timeMs, Clip().times[static_cast<size_t>(picture)]) << "picture " << picture;
    }
    numbers.push_back(picture);
  }
  o.l.frames.clear();
  o.l.pictures.clear();
  return numbers;
}

std::string Text(const std::vector<int>& numbers) {
  std::string s;
  for (int n : numbers) s += (s.empty() ? "" : " ") + std::to_string(n);
  return s;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int n = from; n <= to; ++n) v.push_back(n);
  return v;
}

}  // namespace

// Played through, forward and back, the pictures come in recorded order: all
// of them but the group that lost its key frame, each with its own number
// and time; the pacing clock goes on over the lost pictures at their time.
TEST(LostKeyFrame, PlayShowsEveryDecodablePictureInOrderWithItsNumberAndTime) {
  ASSERT_FALSE(Clip().path.empty());
  ASSERT_EQ(Clip().reference.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(Clip().times.size(), static_cast<size_t>(kFrames));
  Opened o(Clip().path);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.fileEnds > 0; }));
  const std::vector<Delivered> played = o.l.Frames();
  std::vector<int> expected = Range(0, kLostKey - 1);
  const std::vector<int> after = Range(kNextKey, kFrames - 1);
  expected.insert(expected.end(), after.begin(), after.end());
  EXPECT_EQ(Text(Shown(o)), Text(expected));
  std::string unpaced;  // pairs of frames shown further apart or closer than their times
  for (size_t i = 1; i < played.size(); ++i) {
    EXPECT_LT(played[i - 1].timeMs, played[i].timeMs) << "delivery " << i;
    if (played[i].clockMs - played[i - 1].clockMs != played[i].timeMs - played[i - 1].timeMs)
      unpaced += std::to_string(played[i - 1].frameNumber) + "-" + std::to_string(played[i].frameNumber) + " ";
  }
  EXPECT_EQ(unpaced, "");

  ASSERT_EQ(o.obj.PlayBackward(), 1);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.fileEnds > 1; }));
  expected.pop_back();
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Text(Shown(o)), Text(expected));
}

// Seeks and steps around the lost group land on the recorded pictures: the
// middle of the recording is picture 149, Next Frame from it is the next
// picture that can be shown, and steps on either side of the group go one
// picture at a time.
TEST(LostKeyFrame, SeeksAndStepsLandOnTheRecordedPictures) {
  ASSERT_FALSE(Clip().path.empty());
  Opened o(Clip().path);
  const auto percentOf = [](int n) { return static_cast<float>(n * 100.0 / (kFrames - 1)); };

  ASSERT_EQ(o.obj.Seek(50.0f), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.frames.size() >= 1; }));
  EXPECT_EQ(Shown(o), std::vector<int>{kLostKey - 1});

  for (int step : {+1, +1, +1, -1, -1, -1, -1, +1, +1, +1})
    ASSERT_EQ(step > 0 ? o.obj.StepForward() : o.obj.StepBackward(), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.frames.size() >= 10; }));
  EXPECT_EQ(Shown(o), (std::vector<int>{kNextKey, kNextKey + 1, kNextKey + 2, kNextKey + 1, kNextKey, kLostKey - 1,
                                        kLostKey - 2, kLostKey - 1, kNextKey, kNextKey + 1}));

  // A seek into the lost group shows the first picture after it.
  ASSERT_EQ(o.obj.Seek(percentOf(170)), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.frames.size() >= 1; }));
  EXPECT_EQ(Shown(o), std::vector<int>{kNextKey});

  // Further on, the numbers are those of the recording.
  ASSERT_EQ(o.obj.Seek(percentOf(249)), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.frames.size() >= 1; }));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(o.obj.StepForward(), 1);
  ASSERT_EQ(o.obj.StepBackward(), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.frames.size() >= 5; }));
  EXPECT_EQ(Shown(o), (std::vector<int>{249, 250, 251, 252, 251}));
}
