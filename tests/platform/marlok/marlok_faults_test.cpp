// Recordings from the field: clocks that jump, times at the ends of the
// 64-bit range, backward play at the frame rate, stop after fast play,
// full-range and odd-sized pictures, sparse key frames, large files, seeks
// that start at the key frame they land on.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "demuxer.h"
#include "marlok/davformat.h"
#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "mediagen.h"
#include "picture.h"
#include "testmedia.h"


using namespace MARLOK;
using namespace marloktest;

namespace {

const int64_t kStartMs = LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
constexpr int64_t kHourMs = 3600 * 1000;
constexpr int64_t kTenYearsMs = int64_t{10} * 365 * 24 * kHourMs;

// A 10 s 160x120 25 fps H.264 recording without B-frames (GOP 25), so that
// file order is presentation order: frame n is record n.
std::string PlainClip() {
  static const std::string path = [] {
    const std::string d = TempDir() + "/";
    const bool ok = Run(mediagen::Ffmpeg(mediagen::TestClipArgs(160, 120, 25, 10) + " -bf 0 -an", d + "plain.mkv")) &&
                    Run(mediagen::Davwrite(d + "plain.mkv", d + "plain.dav"));
    return ok ? d + "plain.dav" : std::string();
  }();
  return path;
}

// Copies a recording record by record; retime gives a video record's new
// time from its index (file order) and old time. Checks are recomputed.
std::string Retimed(const std::string& name, const std::function<int64_t(int, int64_t)>& retime,
                    const std::string& source = PlainClip()) {
  const std::vector<uint8_t> in = ReadFile(source);
  std::vector<uint8_t> out;
  size_t at = 0;
  int video = 0;
  while (at < in.size()) {
    DavRecordView rec;
    if (ParseDavRecord(in.data() + at, in.size() - at, &rec) != DavParse::Ok) break;
    int64_t t = rec.header.timeMs;
    if (IsDavVideoType(rec.header.type)) t = retime(video++, t);
    AppendDavRecord(&out, rec.header.type, rec.header.flags, rec.header.sequence, t, rec.payload,
                    rec.header.payloadLength);
    at += rec.totalSize;
  }
  EXPECT_EQ(at, in.size());
  const std::string path = TempDir() + "/" + name;
  WriteFile(path, out);
  return path;
}

struct Opened {
  RecordingListener l;
  CMarlok obj{&l};
  // prepare, when given, sets the listener up before the open.
  explicit Opened(const std::string& path, PacingMode pacing = PacingMode::Virtual,
                  const std::function<void(RecordingListener&)>& prepare = nullptr) {
    if (prepare) prepare(l);
    obj.SetPacingModeForTest(pacing);
    EXPECT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  }
  Delivered Last() {
    std::lock_guard<std::mutex> lk(l.m);
    return l.frames.empty() ? Delivered{-1, 0, 0, 0, 0} : l.frames.back();
  }
  bool WaitFrames(size_t n) { return l.WaitFor([&] { return l.frames.size() >= n; }); }
  bool WaitEnd() { return l.WaitFor([&] { return l.fileEnds > 0; }, 180); }
};

}  // namespace

// The recorder's clock steps forward an hour at 3 s, back an hour and a half
// at 6 s, and one picture at 8.48 s is dated ten years ahead.
TEST(Faults, ClockStepsAndAnOutlierNeitherStallNorStretch) {
  ASSERT_FALSE(PlainClip().empty());
  const std::string path = Retimed("steps.dav", [](int n, int64_t t) {
    if (n == 212) return t + kTenYearsMs;
    if (n >= 150) return t - kHourMs / 2;
    if (n >= 75) return t + kHourMs;
    return t;
  });
  // The open first reports an estimate of the times that the steps make
  // wrong, and the index scan the real extent after it. A decoding thread
  // slow to start (a loaded machine) makes its report only once the scan
  // has found the extent: the real one still comes last.
  Opened o(path, PacingMode::Virtual, [](RecordingListener& l) {
    l.onFileType = [](CMarlok* obj) {
      const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(180);
      while (obj->IsFileAnalyzeDone() == 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  });
  EXPECT_EQ(o.obj.GetFileLengthOfTime(), 10u);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.timeReports == 2; }));  // the estimate and the real extent
  {
    std::lock_guard<std::mutex> lk(o.l.m);
    EXPECT_EQ(o.l.timeStart, kStartMs / 1000);
    EXPECT_EQ(o.l.timeEnd, kStartMs / 1000 + 10);  // the last report counts
  }
  EXPECT_EQ(o.obj.GetFileEndTime(), kStartMs / 1000 + 10);

  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.WaitEnd());
  EXPECT_EQ(o.obj.IsPlaying(), 0);
  o.obj.Pause();
  std::vector<Delivered> f = o.l.Frames();
  ASSERT_EQ(f.size(), 250u);
  for (size_t i = 1; i < f.size(); ++i) {
    EXPECT_EQ(f[i].frameNumber, static_cast<int>(i));
    EXPECT_LE(f[i].clockMs - f[i - 1].clockMs, 40) << "waited at frame " << i;
  }

  // Seeks by percent cover the real extent.
  o.l.ClearFrames();
  ASSERT_EQ(o.obj.Seek(50.0f), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  EXPECT_EQ(o.Last().frameNumber, 125);
  ASSERT_EQ(o.obj.Seek(100.0f), 1);
  ASSERT_TRUE(o.WaitFrames(2));
  EXPECT_EQ(o.Last().frameNumber, 249);
  // Seeks by the recorder's time: into a stretch, and into the gap the
  // forward step left, which lands on the first frame after it.
  struct Case {
    int64_t absMs;
    int frame;
  } cases[] = {{kStartMs + 1000, 25}, {kStartMs + kHourMs / 2, 75}, {kStartMs + kHourMs + 4000, 100},
               {kStartMs - kHourMs / 2 + 7000, 175}};
  size_t n = 2;
  for (const Case& c : cases) {
    ASSERT_EQ(o.obj.Seek(static_cast<unsigned>(c.absMs / 1000), 1), 1);
    ASSERT_TRUE(o.WaitFrames(++n));
    EXPECT_EQ(o.Last().frameNumber, c.frame) << c.absMs - kStartMs;
  }
  int valid = 0;
  EXPECT_EQ(o.obj.GetCurrentPlayTime(&valid), (kStartMs - kHourMs / 2 + 7000) / 1000);
  EXPECT_EQ(valid, 1);
}

// Records dated at the ends of the 64-bit range are damaged: skipped, and
// no time sum overflows (the sanitizers abort on one).
TEST(Faults, RecordTimesAtTheEndsOfTheRangeAreSkipped) {
  ASSERT_FALSE(PlainClip().empty());
  struct Case {
    const char* name;
    std::function<int64_t(int, int64_t)> retime;
    unsigned lengthS;
    size_t frames;  // at least
  } cases[] = {
      {"last at the largest time", [](int n, int64_t t) { return n == 249 ? INT64_MAX : t; }, 10, 249},
      // The first two pictures lose their times: the pictures after them
      // place them, and play starts at the first.
      {"first at the smallest time", [](int n, int64_t t) { return n < 2 ? INT64_MIN : t; }, 10, 250},
      {"near the largest time", [](int n, int64_t t) { return n == 200 ? INT64_MAX - 5 : t; }, 10, 240},
      {"before 1970", [](int n, int64_t t) { return n == 100 ? -1 : t; }, 10, 240},
  };
  for (const Case& c : cases) {
    Opened o(Retimed("range.dav", c.retime));
    EXPECT_NEAR(o.obj.GetFileLengthOfTime(), c.lengthS, 0u) << c.name;
    ASSERT_EQ(o.obj.Seek(100.0f), 1);
    ASSERT_TRUE(o.WaitFrames(1));
    o.l.ClearFrames();
    ASSERT_EQ(o.obj.Seek(0, 0), 1);
    ASSERT_TRUE(o.WaitFrames(1));
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitEnd()) << c.name;
    const std::vector<Delivered> f = o.l.Frames();
    EXPECT_GE(f.size(), c.frames) << c.name;
    for (size_t i = 1; i < f.size(); ++i) EXPECT_LE(f[i].clockMs - f[i - 1].clockMs, 80) << c.name << " " << i;
  }
  // An index blob with such times is refused and rebuilt.
  std::vector<uint8_t> blob;
  {
    Opened o(PlainClip());
    unsigned len = 0;
    ASSERT_EQ(o.obj.GetRefValue(nullptr, &len), 1);
    blob.resize(len);
    ASSERT_EQ(o.obj.GetRefValue(blob.data(), &len), 1);
  }
  for (int64_t bad : {INT64_MAX, INT64_MIN, INT64_MAX - 5}) {
    FrameIndex x;
    ASSERT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &x));
    x.entries.back().timeMs = bad;
    const std::vector<uint8_t> b = SerializeIndex(x);
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    EXPECT_EQ(obj.SetRefValue(b.data(), static_cast<unsigned>(b.size())), 0);
    EXPECT_EQ(obj.GetLastErrorEx(), kErrBadIndex);
    ASSERT_EQ(obj.Open(PlainClip().c_str(), nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    EXPECT_EQ(obj.GetFileLengthOfTime(), 10u);
    ASSERT_EQ(obj.Seek(100.0f), 1);
    ASSERT_TRUE(l.WaitFor([&] { return !l.frames.empty(); }));
    EXPECT_EQ(l.Frames().back().frameNumber, 249);
  }
}

namespace {

// A recording generated from fixed ffmpeg arguments through davwrite.
std::string Generated(const std::string& name, const std::string& args) {
  static std::mutex lock;
  static std::map<std::string, std::string> made;
  std::lock_guard<std::mutex> lk(lock);
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const std::string d = TempDir() + "/";
  const std::string src = d + name + ".mkv";
  if (!Run(mediagen::Ffmpeg(args + " -an", src)) || !Run(mediagen::Davwrite(src, d + name))) return std::string();
  made[name] = d + name;
  return d + name;
}

std::string Clip720() {
  return Generated("hd720.dav", "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=2 -c:v libx264 -preset "
                                "ultrafast -g 25 -pix_fmt yuv420p");
}

}  // namespace

TEST(Faults, BackwardPlayOfA720pRecordingShowsEveryFrameOrSkipsBackward) {
  ASSERT_FALSE(Clip720().empty());
  for (bool slowDraw : {false, true}) {
    Opened o(Clip720());
    ASSERT_EQ(o.obj.Seek(100.0f), 1);
    ASSERT_TRUE(o.WaitFrames(1));
    ASSERT_EQ(o.Last().frameNumber, 49);
    if (slowDraw) {
      o.l.onFrame = [](CMarlok* obj, size_t count) {
        if (count == 5) obj->AdvancePacingClockForTest(1000);  // drawing one frame took a second
      };
    }
    ASSERT_EQ(o.obj.PlayBackward(), 1);
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitEnd()) << "backward play stalled";
    o.obj.Pause();
    const std::vector<Delivered> f = o.l.Frames();
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f.back().frameNumber, 0);
    EXPECT_EQ(f.front().width, 1280);
    if (!slowDraw) {
      ASSERT_EQ(f.size(), 50u);  // the seek's frame 49, then 48 .. 0
      for (size_t i = 1; i < f.size(); ++i) EXPECT_EQ(f[i].frameNumber, 49 - static_cast<int>(i));
      for (size_t i = 2; i < f.size(); ++i) EXPECT_EQ(f[i].clockMs - f[i - 1].clockMs, 40);
      continue;
    }
    // Frame 45 drew for a second: 44 comes at once, then the frames late by
    // more than 120 ms are skipped, in reverse order, and play goes on from
    // the one due then.
    int jumps = 0;
    for (size_t i = 2; i < f.size(); ++i) {
      EXPECT_LT(f[i].frameNumber, f[i - 1].frameNumber) << i;
      if (f[i - 1].frameNumber - f[i].frameNumber > 1) ++jumps;
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_LT(f.size(), 40u);
  }
}

// Drawing a picture near the end takes a second: the pictures after it come
// late and are skipped, but play still ends on the recording's last picture,
// not on the one before the skipped run.
TEST(Faults, PlayEndsOnTheLastPictureAfterLateOnesAreSkipped) {
  ASSERT_FALSE(Clip720().empty());
  for (bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "backward" : "forward");
    Opened o(Clip720());
    if (backward) {
      ASSERT_EQ(o.obj.Seek(100.0f), 1);
      ASSERT_TRUE(o.WaitFrames(1));
      ASSERT_EQ(o.obj.PlayBackward(), 1);
    }
    const size_t before = o.l.Frames().size();
    o.l.onFrame = [before](CMarlok* obj, size_t count) {
      if (count == before + 44) obj->AdvancePacingClockForTest(1000);
    };
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitEnd()) << "play stalled";
    o.obj.Pause();
    const std::vector<Delivered> f = o.l.Frames();
    ASSERT_GE(f.size(), before + 45);
    EXPECT_LT(f.size(), before + 50) << "nothing was skipped";
    EXPECT_EQ(f.back().frameNumber, backward ? 0 : 49);
    for (size_t i = before + 1; i < f.size(); ++i) {
      if (backward) EXPECT_LT(f[i].frameNumber, f[i - 1].frameNumber) << i;
      else EXPECT_GT(f[i].frameNumber, f[i - 1].frameNumber) << i;
    }
  }
}

TEST(Faults, StopAfterFastPlayRewindsFromEverySpeedAndDirection) {
  struct Case {
    const char* file;
    int direction;
    float speedAfterStop;
  } cases[] = {{"h264.dav", 1, 64.0f}, {"h264.dav", 1, 1.0f}, {"h264.dav", -1, 1.0f}, {"h264.dav", -1, 64.0f},
               {"mjpeg.dav", 1, 1.0f},  {"mjpeg.dav", 1, 64.0f}, {"mjpeg.dav", -1, 1.0f}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + (c.direction > 0 ? " forward" : " backward") + " then " +
                             std::to_string(c.speedAfterStop) + "x";
    Opened o(Media(c.file));
    ASSERT_EQ(o.obj.Seek(5, 0), 1);
    ASSERT_TRUE(o.WaitFrames(1));
    if (c.direction < 0) {
      ASSERT_EQ(o.obj.PlayBackward(), 1);
    }
    ASSERT_EQ(o.obj.SetSpeed(64.0f), 1);
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitFrames(4)) << what;
    ASSERT_EQ(o.obj.Stop(), 1);
    EXPECT_EQ(o.obj.IsPlaying(), 0);
    ASSERT_EQ(o.obj.SetSpeed(c.speedAfterStop), 1);
    o.l.ClearFrames();
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitFrames(3)) << what;
    o.obj.Pause();
    const std::vector<Delivered> f = o.l.Frames();
    EXPECT_EQ(f[0].frameNumber, 0) << what;
    EXPECT_GT(f[1].frameNumber, 0) << what;
    std::lock_guard<std::mutex> lk(o.l.m);
    EXPECT_EQ(o.l.fileEnds, 0) << what;
  }
}

TEST(Faults, SingleKeyFrameRecordingPlaysWholeAtEightTimesAndMore) {
  const std::string path = Generated("onekey.dav", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=10 -c:v libx264 "
                                                   "-preset veryfast -g 1000 -sc_threshold 0 -bf 0 -pix_fmt yuv420p");
  ASSERT_FALSE(path.empty());
  for (float speed : {8.0f, 64.0f}) {
    Opened o(path);
    ASSERT_EQ(o.obj.SetSpeed(speed), 1);
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitEnd());
    const std::vector<Delivered> f = o.l.Frames();
    ASSERT_EQ(f.size(), 250u) << speed;
    EXPECT_EQ(f.back().frameNumber, 249);
    // Paced at the requested speed: ten seconds in 10 / speed.
    EXPECT_NEAR(static_cast<double>(f.back().clockMs - f.front().clockMs), 9960.0 / speed, 1.0) << speed;
  }
}

// Full-range pictures reach the renderer in limited range, converted as
// FFmpeg's own scaler converts the same decoded frame.
TEST(Faults, FullRangePicturesAreDeliveredInLimitedRange) {
  const std::string fullH264 = Generated("fullrange.dav", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                                                         "-c:v libx264 -preset veryfast -g 25 -pix_fmt yuvj420p");
  ASSERT_FALSE(fullH264.empty());
  ASSERT_FALSE(Media("mjpeg.dav").empty());
  const std::pair<std::string, std::string> cases[] = {{Media("mjpeg.dav"), TempDir() + "/mjpeg.avi"},
                                                       {fullH264, fullH264 + ".mkv"}};
  for (const auto& c : cases) {
    Opened o(c.first);
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitFrames(1));
    o.obj.Pause();
    const std::vector<uint8_t> limited = ReferenceFirstFrame(c.second, "yuv420p");
    const std::vector<uint8_t> full = ReferenceFirstFrame(c.second, "yuvj420p");
    ASSERT_EQ(limited.size(), 320u * 240u * 3u / 2u);
    std::lock_guard<std::mutex> lk(o.l.m);
    ASSERT_EQ(o.l.firstFrame.size(), limited.size());
    size_t differing = 0, fromFull = 0;
    for (size_t i = 0; i < limited.size(); ++i) {
      differing += std::abs(o.l.firstFrame[i] - limited[i]) > 1;
      fromFull += o.l.firstFrame[i] != full[i];
    }
    EXPECT_EQ(differing, 0u) << c.first;
    EXPECT_GT(fromFull, limited.size() / 2) << c.first << ": handed over in full range";
    const auto [lo, hi] = std::minmax_element(o.l.firstFrame.begin(), o.l.firstFrame.begin() + 320 * 240);
    EXPECT_GE(*lo, 16) << c.first;
    EXPECT_LE(*hi, 235) << c.first;
  }
}

// Empty records, 128 MiB of them, before the first stream description and
// after the pictures: the open reads up to the first key frame, and the
// index holds the pictures only.
TEST(Faults, EmptyRecordsNeitherBlockTheOpenNorFillTheIndex) {
  ASSERT_FALSE(PlainClip().empty());
  const std::vector<uint8_t> clip = ReadFile(PlainClip());
  DavRecordView first;
  ASSERT_EQ(ParseDavRecord(clip.data(), clip.size(), &first), DavParse::Ok);
  const int64_t t0 = first.header.timeMs;
  auto empties = [&](size_t bytes, uint32_t seq) {
    std::vector<uint8_t> one;
    AppendDavRecord(&one, kDavVideoH264, 0, seq, t0, nullptr, 0);
    std::vector<uint8_t> v(bytes / one.size() * one.size());
    for (size_t at = 0; at < v.size(); at += one.size()) std::memcpy(v.data() + at, one.data(), one.size());
    return v;
  };
  std::vector<uint8_t> file = empties(1u << 20, 1000000);  // 32768 records before the description
  file.insert(file.end(), clip.begin(), clip.end());
  const std::vector<uint8_t> tail = empties(128u << 20, 2000000);
  file.insert(file.end(), tail.begin(), tail.end());
  const std::string path = TempDir() + "/empties.dav";
  WriteFile(path, file);
  file = {};

  Opened o(path);
  unsigned len = 0;
  ASSERT_EQ(o.obj.GetRefValue(nullptr, &len), 1);
  EXPECT_EQ(len, 24u + 250u * 24u + 4u);  // one entry per picture
  EXPECT_EQ(o.obj.GetFileLengthOfTime(), 10u);
  ASSERT_EQ(o.obj.Seek(100.0f), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  EXPECT_EQ(o.Last().frameNumber, 249);
  std::remove(path.c_str());
}

// A 353x289 picture is delivered whole, chroma rounded up, and stays whole
// turned, split and in snapshots.
TEST(Faults, OddSizedPicturesAreDeliveredWhole) {
  const std::string src = TempDir() + "/odd.avi";
  ASSERT_TRUE(marloktest::Run(mediagen::Ffmpeg(
      "-f lavfi -i testsrc=size=353x289:rate=25:duration=1 -c:v mjpeg -pix_fmt yuvj420p -q:v 3", src)));
  const std::string path = TempDir() + "/odd.dav";
  ASSERT_TRUE(marloktest::Run(mediagen::Davwrite(src, path)));
  const size_t whole = 353u * 289u + 2u * 177u * 145u;
  Opened o(path);
  o.l.captureFrame = 0;
  ASSERT_EQ(o.obj.Seek(0, 0), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  {
    const Delivered d = o.Last();
    EXPECT_EQ(d.width, 353);
    EXPECT_EQ(d.height, 289);
    const std::vector<uint8_t> expected = ReferenceFirstFrame(src, "yuv420p");
    ASSERT_EQ(expected.size(), whole);
    std::lock_guard<std::mutex> lk(o.l.m);
    ASSERT_EQ(o.l.captured.size(), whole);
    size_t differing = 0;
    for (size_t i = 0; i < whole; ++i) differing += std::abs(o.l.captured[i] - expected[i]) > 1;
    EXPECT_EQ(differing, 0u);
  }
  const std::string snap = TempDir() + "/odd.jpg";
  ASSERT_EQ(o.obj.SnapPicture(snap.c_str(), PM_IMAGE_JPEG), 1);
  const std::string bmp = TempDir() + "/odd.bmp";
  ASSERT_EQ(o.obj.SnapPicture(bmp.c_str(), PM_IMAGE_BMP), 1);
  // The snapshot decodes back to the picture (JPEG loses a little).
  const std::vector<uint8_t> back = ReferenceFirstFrame(snap, "yuv420p");
  ASSERT_EQ(back.size(), whole);
  {
    std::lock_guard<std::mutex> lk(o.l.m);
    double err = 0;
    for (size_t i = 0; i < whole; ++i) err += std::abs(o.l.captured[i] - back[i]);
    EXPECT_LT(err / whole, 3.0);
  }
  // Turned and split pictures keep the whole size.
  ASSERT_EQ(o.obj.SetRotateAngle(90), 1);
  ASSERT_EQ(o.obj.StepForward(), 1);
  ASSERT_TRUE(o.WaitFrames(2));
  EXPECT_EQ(o.Last().width, 289);
  EXPECT_EQ(o.Last().height, 353);
  ASSERT_EQ(o.obj.SetRotateAngle(0), 1);
  ASSERT_EQ(o.obj.SetSplitMode(1), 1);
  ASSERT_TRUE(o.WaitFrames(3));
  EXPECT_EQ(o.Last().width, 353);
  EXPECT_EQ(o.Last().height, 289);
}

// Ten-bit pictures reach eight bits as FFmpeg's scaler brings them there
// (within its dither of one step).
TEST(Faults, TenBitPicturesMatchTheScalersConversion) {
  const std::string path = Generated("hevc10.dav", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -c:v libx265 "
                                                   "-x265-params log-level=none:keyint=25 -pix_fmt yuv420p10le");
  ASSERT_FALSE(path.empty());
  Opened o(path);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  o.obj.Pause();
  const std::vector<uint8_t> expected = ReferenceFirstFrame(path + ".mkv", "yuv420p");
  ASSERT_EQ(expected.size(), 320u * 240u * 3u / 2u);
  std::lock_guard<std::mutex> lk(o.l.m);
  ASSERT_EQ(o.l.firstFrame.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) differing += std::abs(o.l.firstFrame[i] - expected[i]) > 1;
  EXPECT_EQ(differing, 0u);
}

// Stepping back through a long key-frame group of large pictures, which the
// layer decodes ahead in windows of the frames before the cached ones: every
// step lands on the frame before, with its own picture.
TEST(Faults, StepsBackThroughALongGroupOfLargePicturesShowTheRightFrames) {
  const std::string path = Generated("long1080.dav", "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=4 -c:v "
                                                     "libx264 -preset ultrafast -g 100 -keyint_min 100 "
                                                     "-sc_threshold 0 -bf 0 -pix_fmt yuv420p");
  ASSERT_FALSE(path.empty());
  Opened o(path);
  o.l.captureFrame = 35;  // two windows of cached frames before the end
  ASSERT_EQ(o.obj.Seek(100.0f), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  ASSERT_EQ(o.Last().frameNumber, 99);
  for (int n = 98; n >= 0; --n) {
    ASSERT_EQ(o.obj.StepBackward(), 1) << n;
    ASSERT_TRUE(o.WaitFrames(static_cast<size_t>(100 - n)));
    ASSERT_EQ(o.Last().frameNumber, n);
  }
  EXPECT_EQ(o.obj.StepBackward(), 0);
  EXPECT_EQ(o.obj.GetLastErrorEx(), kErrFirstFrame);
  const std::vector<uint8_t> expected = ReferenceFrame(path + ".mkv", 35);
  ASSERT_EQ(expected.size(), 1920u * 1080u * 3u / 2u);
  std::lock_guard<std::mutex> lk(o.l.m);
  EXPECT_TRUE(o.l.captured == expected) << "frame 35 differs from the reference decode";
}

// A seek that lands on a key frame while paused has nothing kept before it:
// the group before is decoded ahead from the frame shown, and the steps back
// into it show the reference decoder's pictures.
TEST(Faults, StepsBackFromAKeyFrameReachedBySeekShowTheGroupBefore) {
  const std::string path = Generated("keysteps.dav", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -c:v "
                                                     "libx264 -preset veryfast -g 50 -keyint_min 50 "
                                                     "-sc_threshold 0 -pix_fmt yuv420p");
  ASSERT_FALSE(path.empty());
  Opened o(path);
  o.l.captureFrame = 44;
  ASSERT_EQ(o.obj.Seek(2, 0), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  ASSERT_EQ(o.Last().frameNumber, 50);
  for (int n = 49; n >= 44; --n) {
    ASSERT_EQ(o.obj.StepBackward(), 1) << n;
    ASSERT_TRUE(o.WaitFrames(static_cast<size_t>(51 - n)));
    ASSERT_EQ(o.Last().frameNumber, n);
  }
  const std::vector<uint8_t> expected = ReferenceFrame(path + ".mkv", 44);
  std::lock_guard<std::mutex> lk(o.l.m);
  EXPECT_TRUE(!expected.empty() && o.l.captured == expected) << "frame 44 differs from the reference decode";
}

// Picture blocks of several sizes taken and given back in mixed order, past
// the bytes the pool keeps idle: no block overlaps another, and a block taken
// again (kept, or with its pages handed back) holds what is written to it.
TEST(Faults, PictureBlocksNeverOverlapAcrossReuse) {
  const size_t sizes[] = {100 * 1024, 1280 * 720 * 3 / 2, 1920 * 1080 * 3 / 2 + 1};
  struct Held {
    uint8_t* p;
    size_t n;
    uint8_t mark;
  };
  std::vector<Held> held;
  uint8_t next = 0;
  auto take = [&](size_t n) {
    auto* p = static_cast<uint8_t*>(TakePictureBlock(n));
    const uint8_t mark = ++next;
    for (size_t at : {size_t{0}, n / 2, n - 1}) p[at] = mark;
    held.push_back(Held{p, n, mark});
  };
  auto intact = [&] {
    for (const Held& h : held)
      for (size_t at : {size_t{0}, h.n / 2, h.n - 1})
        if (h.p[at] != h.mark) return false;
    return true;
  };
  // 50 of each: more than the idle bound when all are given back.
  for (int i = 0; i < 50; ++i)
    for (size_t n : sizes) take(n);
  ASSERT_TRUE(intact());
  for (int round = 0; round < 3; ++round) {
    // Every other block back (all of them in the last round), the largest
    // first, then as many taken again.
    std::vector<Held> kept;
    std::vector<Held> back;
    for (size_t i = 0; i < held.size(); ++i)
      (round == 2 || i % 2 == static_cast<size_t>(round) ? back : kept).push_back(held[i]);
    std::sort(back.begin(), back.end(), [](const Held& a, const Held& b) { return a.n > b.n; });
    for (const Held& h : back) GivePictureBlock(h.p, h.n);
    held = kept;
    ASSERT_TRUE(intact()) << round;
    for (const Held& h : back) take(h.n);
    ASSERT_TRUE(intact()) << round;
  }
  std::vector<std::pair<uint8_t*, size_t>> spans;
  for (const Held& h : held) spans.emplace_back(h.p, h.n);
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) ASSERT_GE(spans[i].first, spans[i - 1].first + spans[i - 1].second);
  for (const Held& h : held) GivePictureBlock(h.p, h.n);
}

// A decoder's picture and the I420 copy of it differ by the decoder's padding
// only: a block of one given back serves the other, whole, in either order.
// (A picture size no other test uses; a block held keeps the slab mapped.)
TEST(Faults, PictureBlocksServeNearbySizes) {
  const size_t copy = 1000 * 1000 * 3 / 2, padded = copy + 7000;
  void* holder = TakePictureBlock(copy);
  for (const auto& [first, then] : {std::pair{copy, padded}, std::pair{padded, copy}}) {
    auto* a = static_cast<uint8_t*>(TakePictureBlock(first));
    a[first - 1] = 1;
    GivePictureBlock(a, first);
    auto* b = static_cast<uint8_t*>(TakePictureBlock(then));
    EXPECT_EQ(b, a) << first << " then " << then;
    std::memset(b, 2, then);  // all of it writable
    GivePictureBlock(b, then);
  }
  GivePictureBlock(holder, copy);
}

// Times of packets read through libavformat are whole milliseconds: a key
// frame whose own stamp is not one must still be the first packet read after
// a seek to it, not the key frame a group before it.
TEST(Faults, SeekToAKeyFrameOfAnMp4ReadsThatKeyFrameFirst) {
  for (const std::string rate : {"30", "30000/1001"}) {
    const std::string path = TempDir() + "/keys" + std::to_string(rate.size()) + ".mp4";
    ASSERT_TRUE(marloktest::Run(mediagen::Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=" + rate +
                                         ":duration=4 -c:v libx264 -preset ultrafast -g 25 -an",
                                     path)));
    int err = 0;
    std::unique_ptr<CDemuxer> d = CDemuxer::Open(path, &err);
    ASSERT_TRUE(d) << err;
    std::vector<DemuxPacket> keys;
    DemuxPacket p;
    while (d->Read(&p) > 0) {
      if (p.kind == PacketKind::Video && p.key) keys.push_back(DemuxPacket{p.kind, p.timeMs, p.rawTimeMs, true, p.offset});
      FreePacket(&p);
    }
    ASSERT_GE(keys.size(), 4u) << rate;
    for (const DemuxPacket& key : keys) {
      const int64_t timeMs = key.timeMs;
      ASSERT_TRUE(d->SeekTo(key.offset, timeMs, key.rawTimeMs));
      int64_t first = INT64_MIN;
      while (first == INT64_MIN && d->Read(&p) > 0) {
        if (p.kind == PacketKind::Video) first = p.timeMs;
        FreePacket(&p);
      }
      EXPECT_EQ(first, timeMs) << rate;
    }
  }
}

namespace {

struct ReadPacket {
  PacketKind kind;
  int64_t timeMs;
  int64_t rawTimeMs;
  bool key;
  uint64_t offset;
  bool operator==(const ReadPacket& o) const {
    return kind == o.kind && timeMs == o.timeMs && rawTimeMs == o.rawTimeMs && key == o.key && offset == o.offset;
  }
};

std::ostream& operator<<(std::ostream& os, const ReadPacket& p) {
  return os << (p.kind == PacketKind::Video ? "video" : "other") << '@' << p.timeMs << '/' << p.rawTimeMs
            << (p.key ? " key" : "") << " at " << p.offset;
}

std::vector<ReadPacket> ReadAll(CDemuxer* d) {
  std::vector<ReadPacket> all;
  DemuxPacket p;
  while (d->Read(&p) > 0) {
    all.push_back(ReadPacket{p.kind, p.timeMs, p.rawTimeMs, p.key, p.offset});
    FreePacket(&p);
  }
  return all;
}

}  // namespace

// The index scan and the group reader of a playing file are further readers
// made from the first: an MP4 is not analysed again, and every packet they
// read carries the time, key flag and position the first reader gives it, for
// B-frames with audio, a cut whose edit list starts inside a group, and a
// start 3 s in; other containers are opened in full. Their seeks land on the
// key frame sought, and a file replaced after the open is read as it now is.
TEST(Faults, FurtherReadersOfARecordingReadThePacketsTheFirstReads) {
  const std::string d = TempDir() + "/";
  const std::string src = d + "readers.mp4", cut = d + "readers-cut.mp4", later = d + "readers-later.mp4";
  ASSERT_TRUE(marloktest::Run(mediagen::Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i "
                                               "sine=duration=4 -c:v libx264 -preset veryfast -g 20 -keyint_min 20 "
                                               "-sc_threshold 0 -bf 2 -pix_fmt yuv420p -c:a aac",
                                               src)));
  ASSERT_TRUE(marloktest::Run("ffmpeg -nostdin -v error -y -ss 1.3 -i '" + src + "' -c copy '" + cut + "'"));
  ASSERT_TRUE(
      marloktest::Run("ffmpeg -nostdin -v error -y -i '" + src + "' -c copy -output_ts_offset 3 '" + later + "'"));
  for (const std::string& path : {src, cut, later, Media("h264.mov"), Media("h264.mkv"), Media("h264.dav")}) {
    SCOPED_TRACE(path);
    int err = 0;
    std::unique_ptr<CDemuxer> first = CDemuxer::Open(path, &err);
    ASSERT_TRUE(first) << err;
    const DemuxerOpener open = first->Reopener(path);
    std::unique_ptr<CDemuxer> further = open(&err);
    ASSERT_TRUE(further) << err;
    const std::vector<ReadPacket> expected = ReadAll(first.get());
    ASSERT_GT(expected.size(), 80u);
    ASSERT_EQ(ReadAll(further.get()), expected);
    for (const ReadPacket& key : expected) {
      if (key.kind != PacketKind::Video || !key.key) continue;
      ASSERT_TRUE(further->SeekTo(key.offset, key.timeMs, key.rawTimeMs));
      DemuxPacket p;
      int64_t firstVideo = INT64_MIN;
      while (firstVideo == INT64_MIN && further->Read(&p) > 0) {
        if (p.kind == PacketKind::Video) firstVideo = p.timeMs;
        FreePacket(&p);
      }
      EXPECT_EQ(firstVideo, key.timeMs);
    }
  }
  const std::string replaced = d + "readers-replaced.mp4";
  WriteFile(replaced, ReadFile(src));
  int err = 0;
  std::unique_ptr<CDemuxer> first = CDemuxer::Open(replaced, &err);
  ASSERT_TRUE(first) << err;
  const DemuxerOpener open = first->Reopener(replaced);
  WriteFile(replaced, ReadFile(later));  // the same streams, starting later
  std::unique_ptr<CDemuxer> further = open(&err);
  std::unique_ptr<CDemuxer> fresh = CDemuxer::Open(replaced, &err);
  ASSERT_TRUE(further && fresh);
  EXPECT_EQ(ReadAll(further.get()), ReadAll(fresh.get()));
}

// Pictures that precede the first one wanted and that no other picture refers
// to are not decoded on the way to a seek's target: the 1080p group of 150
// frames is longer than the frames kept at that size, so the seek to its end
// wants only its last frames; they are the reference decoder's.
TEST(Faults, FramesReachedPastUndecodedPicturesMatchTheReference) {
  const std::string path = Generated("bframes1080.dav", "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=6 -c:v "
                                                        "libx264 -preset ultrafast -g 150 -keyint_min 150 "
                                                        "-sc_threshold 0 -x264-params bframes=3:b-pyramid=none "
                                                        "-pix_fmt yuv420p");
  ASSERT_FALSE(path.empty());
  Opened o(path);
  o.l.captureFrame = 148;
  ASSERT_EQ(o.obj.Seek(100.0f), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  ASSERT_EQ(o.Last().frameNumber, 149);
  ASSERT_EQ(o.obj.StepBackward(), 1);  // kept by the seek
  ASSERT_TRUE(o.WaitFrames(2));
  ASSERT_EQ(o.Last().frameNumber, 148);
  const std::vector<uint8_t> expected = ReferenceFrame(path + ".mkv", 148);
  std::lock_guard<std::mutex> lk(o.l.m);
  EXPECT_TRUE(!expected.empty() && o.l.captured == expected) << "frame 148 differs from the reference decode";
}

// Backward play of a 1080p recording with B-frames across a key-frame group
// boundary: the group before is decoded whole, ahead; every frame comes, in
// reverse, one frame interval apart, with the reference decoder's picture.
TEST(Faults, BackwardPlayOfA1080pRecordingShowsEveryFrame) {
  const std::string path = Generated("hd1080g60.dav", "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=4 -c:v "
                                                      "libx264 -preset veryfast -g 60 -keyint_min 60 "
                                                      "-sc_threshold 0 -pix_fmt yuv420p");
  ASSERT_FALSE(path.empty());
  Opened o(path);
  o.l.captureFrame = 30;
  ASSERT_EQ(o.obj.Seek(100.0f), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  ASSERT_EQ(o.Last().frameNumber, 99);
  ASSERT_EQ(o.obj.PlayBackward(), 1);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.WaitEnd()) << "backward play stalled";
  const std::vector<Delivered> f = o.l.Frames();
  ASSERT_EQ(f.size(), 100u);
  for (size_t i = 1; i < f.size(); ++i) EXPECT_EQ(f[i].frameNumber, 99 - static_cast<int>(i));
  for (size_t i = 2; i < f.size(); ++i) EXPECT_EQ(f[i].clockMs - f[i - 1].clockMs, 40);
  const std::vector<uint8_t> expected = ReferenceFrame(path + ".mkv", 30);
  std::lock_guard<std::mutex> lk(o.l.m);
  EXPECT_TRUE(!expected.empty() && o.l.captured == expected) << "frame 30 differs from the reference decode";
}

namespace {

// Plays a recording to its end and back to its start: every picture shown
// is expected[its frame number], in order.
void PlayForwardAndBackAgainst(const std::string& path, const std::vector<std::string>& expected) {
  const int count = static_cast<int>(expected.size());
  Opened o(path);
  std::mutex m;
  std::vector<std::pair<int, std::string>> shown;  // frame number, digest
  o.l.onPicture = [&](const unsigned char* frame, int size, int number) {
    std::string digest = mediagen::Md5Hex(frame, static_cast<size_t>(size));
    std::lock_guard<std::mutex> lk(m);
    shown.emplace_back(number, std::move(digest));
  };
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.WaitEnd());
  ASSERT_EQ(o.l.FrameCount(), expected.size());
  ASSERT_EQ(o.obj.PlayBackward(), 1);  // from the last picture, through the groups before
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.fileEnds >= 2; }));
  o.obj.Pause();
  std::lock_guard<std::mutex> lk(m);
  ASSERT_EQ(shown.size(), 2 * expected.size() - 1);  // 0 .. last, then back to 0
  size_t wrong = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    const int n = shown[i].first;
    ASSERT_TRUE(n >= 0 && n < count) << i;
    wrong += shown[i].second != expected[static_cast<size_t>(n)];
    const int at = static_cast<int>(i);
    EXPECT_EQ(n, at < count ? at : 2 * (count - 1) - at) << i;
  }
  EXPECT_EQ(wrong, 0u) << "of " << shown.size() << " pictures";
}

}  // namespace

// Pictures are shown straight from the decoder's memory where their rows
// allow it, else copied: every picture of forward play and of backward play
// across key-frame groups with B-frames is the reference decoder's, at sizes
// whose decoder pads rows below the picture (1080) or not (720, and 720 in
// H.265), and at one that is copied (704x576).
TEST(Faults, EveryPictureShownMatchesTheReferenceDecode) {
  struct Case {
    const char* name;
    const char* args;
  };
  const Case cases[] = {
      {"md5-1080.dav", "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=2 -c:v libx264 -preset veryfast "
                       "-g 20 -keyint_min 20 -sc_threshold 0 -bf 2 -pix_fmt yuv420p"},
      {"md5-720.dav", "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=2 -c:v libx264 -preset veryfast "
                      "-g 20 -keyint_min 20 -sc_threshold 0 -bf 2 -pix_fmt yuv420p"},
      {"md5-720-hevc.dav", "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=2 -c:v libx265 -preset ultrafast "
                           "-x265-params log-level=none:keyint=20:min-keyint=20:bframes=2 -pix_fmt yuv420p"},
      {"md5-d1.dav", "-f lavfi -i testsrc2=size=704x576:rate=25:duration=2 -c:v libx264 -preset veryfast "
                     "-g 20 -keyint_min 20 -sc_threshold 0 -bf 2 -pix_fmt yuv420p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Generated(c.name, c.args);
    ASSERT_FALSE(path.empty());
    const std::vector<std::string> expected = mediagen::FrameDigests(path + ".mkv");
    ASSERT_EQ(expected.size(), 50u);
    PlayForwardAndBackAgainst(path, expected);
  }
}

// A recorder set to another picture size in the middle of a recording:
// 720p, then 640x360, then 720p again, each a second. Every picture, forward
// and backward across both changes, is the reference decoder's.
TEST(Faults, PicturesAcrossSizeChangesInARecordingMatchTheReference) {
  const std::string d = TempDir() + "/";
  const struct {
    const char* size;
    const char* start;
  } parts[] = {{"1280x720", "2024-05-01 12:00:00"}, {"640x360", "2024-05-01 12:00:01"},
               {"1280x720", "2024-05-01 12:00:02"}};
  std::vector<uint8_t> joined;
  std::vector<std::string> expected;
  int k = 0;
  for (const auto& part : parts) {
    const std::string name = d + "sizes" + std::to_string(++k);
    const std::string args = std::string("-f lavfi -i testsrc2=size=") + part.size +
                             ":rate=25:duration=1 -c:v libx264 -preset veryfast -g 10 -keyint_min 10 "
                             "-sc_threshold 0 -bf 2 -pix_fmt yuv420p -an";
    ASSERT_TRUE(marloktest::Run(mediagen::Ffmpeg(args, name + ".mkv")));
    ASSERT_TRUE(marloktest::Run(mediagen::Davwrite(name + ".mkv", name + ".dav", std::string(), part.start)));
    const std::vector<uint8_t> bytes = ReadFile(name + ".dav");
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    const std::vector<std::string> digests = mediagen::FrameDigests(name + ".mkv");
    ASSERT_EQ(digests.size(), 25u);
    expected.insert(expected.end(), digests.begin(), digests.end());
  }
  const std::string path = d + "sizes.dav";
  WriteFile(path, joined);
  PlayForwardAndBackAgainst(path, expected);
}

// MP4s with B-frames and audio, whole and cut inside a key-frame group (its
// edit list leaves out the group's first pictures), played forward and back:
// their index and the group reader come from further readers of the file,
// the pictures left out get no frame number, and every picture shown is the
// reference decoder's.
TEST(Faults, EveryPictureOfAnMp4MatchesTheReferenceDecode) {
  const std::string whole = TempDir() + "/md5-720.mp4", cut = TempDir() + "/md5-720-cut.mp4";
  ASSERT_TRUE(marloktest::Run(mediagen::Ffmpeg("-f lavfi -i testsrc2=size=1280x720:rate=25:duration=3 -f lavfi -i "
                                               "sine=duration=3 -c:v libx264 -preset veryfast -g 20 -keyint_min 20 "
                                               "-sc_threshold 0 -bf 2 -pix_fmt yuv420p -c:a aac",
                                               whole)));
  ASSERT_TRUE(marloktest::Run("ffmpeg -nostdin -v error -y -ss 1.3 -i '" + whole + "' -c copy '" + cut + "'"));
  for (const auto& c : {std::make_pair(whole, 75u), std::make_pair(cut, 42u)}) {
    SCOPED_TRACE(c.first);
    const std::vector<std::string> expected = mediagen::FrameDigests(c.first);
    ASSERT_EQ(expected.size(), c.second);
    PlayForwardAndBackAgainst(c.first, expected);
  }
}

namespace {

// The plain clip's records up to its first picture (with it when withPicture
// is set), then `count` video records that carry bytes but no picture (an
// H.264 access-unit delimiter each), every keyEvery-th flagged as a key frame
// (0: none).
std::string WithoutPictures(const std::string& name, bool withPicture, int count, int keyEvery) {
  const std::vector<uint8_t> clip = ReadFile(PlainClip());
  std::vector<uint8_t> file;
  size_t at = 0;
  int64_t t0 = 0;
  uint32_t seq = 0;
  while (at < clip.size()) {
    DavRecordView rec;
    if (ParseDavRecord(clip.data() + at, clip.size() - at, &rec) != DavParse::Ok) return std::string();
    const bool video = IsDavVideoType(rec.header.type);
    t0 = rec.header.timeMs;
    seq = rec.header.sequence;
    if (video && !withPicture) break;
    file.insert(file.end(), clip.begin() + static_cast<std::ptrdiff_t>(at),
                clip.begin() + static_cast<std::ptrdiff_t>(at + rec.totalSize));
    at += rec.totalSize;
    if (video) break;
  }
  const uint8_t aud[] = {0, 0, 0, 1, 9, 0xF0};
  for (int i = 1; i <= count; ++i) {
    const uint8_t flags = keyEvery > 0 && (i - 1) % keyEvery == 0 ? kDavFlagKey : 0;
    AppendDavRecord(&file, kDavVideoH264, flags, seq + static_cast<uint32_t>(i), t0 + 40 * i, aud, sizeof(aud));
  }
  const std::string path = TempDir() + "/" + name;
  WriteFile(path, file);
  return path;
}

}  // namespace

// Records that carry bytes but no picture (an H.264 access-unit delimiter
// each) after the first key frame: a step gives up on them as damaged after a
// bounded number instead of reading the file to its end, and FFmpeg's
// complaints about them reach stderr at a bounded rate.
TEST(Faults, RecordsWithoutPicturesEndAStepAsDamagedWithBoundedLog) {
  ASSERT_FALSE(PlainClip().empty());
  const std::string path = WithoutPictures("delimiters.dav", true, 40000, 0);
  ASSERT_FALSE(path.empty());

  Opened o(path);
  ASSERT_EQ(o.obj.Seek(0, 0), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  // stderr into a file for the length of the step.
  const std::string log = TempDir() + "/delimiters.log";
  const int saved = ::dup(2);
  const int to = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(to, 0);
  ::dup2(to, 2);
  ::close(to);
  const int stepped = o.obj.StepForward();
  const int error = o.obj.GetLastErrorEx();
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_EQ(stepped, 0);
  EXPECT_EQ(error, kErrDamaged);
  const std::vector<uint8_t> text = ReadFile(log);
  const auto lines = std::count(text.begin(), text.end(), '\n');
  EXPECT_LT(lines, 200) << "FFmpeg lines on stderr";
  // The file stays usable: a seek back shows the first picture again.
  o.l.ClearFrames();
  ASSERT_EQ(o.obj.Seek(0, 0), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  EXPECT_EQ(o.Last().frameNumber, 0);
  std::remove(path.c_str());
  std::remove(log.c_str());
}

// A FIFO in place of a recording is refused at once instead of waiting for a
// writer, by the open and by the time query alike.
TEST(Faults, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = TempDir() + "/pipe.dav";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto calls = std::async(std::launch::async, [&] {
    RecordingListener l;
    CMarlok obj(&l);
    const int opened = obj.Open(fifo.c_str(), nullptr);
    const int openError = obj.GetLastErrorEx();
    const int time = obj.GetTimePicture(fifo.c_str(), 0);
    return std::vector<int>{opened, openError, time, obj.GetLastErrorEx()};
  });
  // The bound is reached only by a hang; writers then let the blocked opens go.
  if (calls.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    ADD_FAILURE() << "an open waits for a writer";
    while (calls.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (w >= 0) ::close(w);
    }
  }
  EXPECT_EQ(calls.get(), (std::vector<int>{0, kErrFileOpen, 0, kErrFileOpen}));
  std::remove(fifo.c_str());
}

namespace {

// A 6 s 160x120 25 fps H.264 recording with B-frames (GOP 50): file order is
// not presentation order.
std::string BFrameClip() {
  return Generated("bframes.dav", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -c:v libx264 -preset "
                                  "veryfast -g 50 -keyint_min 50 -sc_threshold 0 -x264-params bframes=3:b-pyramid=none "
                                  "-pix_fmt yuv420p");
}

// Every picture of a file in presentation order, decoded by the ffmpeg command.
std::vector<std::vector<uint8_t>> ReferencePictures(const std::string& path, size_t pictureBytes) {
  const std::string out = TempDir() + "/all.yuv";
  if (!Run(mediagen::Ffmpeg("-i '" + path + "' -f rawvideo -pix_fmt yuv420p", out))) return {};
  const std::vector<uint8_t> all = ReadFile(out);
  std::vector<std::vector<uint8_t>> pictures;
  for (size_t at = 0; at + pictureBytes <= all.size(); at += pictureBytes)
    pictures.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                          all.begin() + static_cast<std::ptrdiff_t>(at + pictureBytes));
  return pictures;
}

// Presentation index of a picture among the reference pictures, -1 if none.
int PictureIndex(const std::vector<std::vector<uint8_t>>& reference, const std::vector<uint8_t>& picture) {
  const auto it = std::find(reference.begin(), reference.end(), picture);
  return it == reference.end() ? -1 : static_cast<int>(it - reference.begin());
}

}  // namespace

// One record of a stream with reordered pictures dated ten years ahead (or
// behind), a picture shown after others in the stream, one shown before them
// or a key frame: it takes its place among its neighbours. Play, steps forward
// and steps back give every picture in stream order with its own frame number.
TEST(Faults, ALoneDamagedTimeInAReorderedStreamKeepsStreamOrder) {
  const std::string clip = BFrameClip();
  ASSERT_FALSE(clip.empty());
  const std::vector<std::vector<uint8_t>> reference = ReferencePictures(clip + ".mkv", 160u * 120u * 3u / 2u);
  ASSERT_EQ(reference.size(), 150u);
  // Video records in file order: time and key flag.
  std::vector<std::pair<int64_t, bool>> records;
  {
    const std::vector<uint8_t> in = ReadFile(clip);
    DavRecordView rec;
    for (size_t at = 0; at < in.size() && ParseDavRecord(in.data() + at, in.size() - at, &rec) == DavParse::Ok;
         at += rec.totalSize)
      if (IsDavVideoType(rec.header.type))
        records.emplace_back(rec.header.timeMs, (rec.header.flags & kDavFlagKey) != 0);
  }
  ASSERT_EQ(records.size(), 150u);
  // From record 100 on: the first shown before the record ahead of it, and
  // the first shown after it that is no key frame; from record 60 on, the
  // first key frame (the stream goes on from the group before it, which a
  // seek or a step back into its group does not read).
  int shownEarlier = -1, shownLater = -1, key = -1;
  for (int n = 100; n < 140 && (shownEarlier < 0 || shownLater < 0); ++n) {
    const bool earlier = records[n].first < records[n - 1].first;
    if (earlier && shownEarlier < 0) shownEarlier = n;
    if (!earlier && !records[n].second && shownLater < 0) shownLater = n;
  }
  for (int n = 60; n < 140 && key < 0; ++n)
    if (records[n].second) key = n;
  ASSERT_GE(shownEarlier, 0);
  ASSERT_GE(shownLater, 0);
  ASSERT_GE(key, 0);
  struct Case {
    int record;
    int64_t shift;
  } cases[] = {{shownEarlier, kTenYearsMs}, {shownLater, kTenYearsMs}, {shownEarlier, -kTenYearsMs},
               {key, kTenYearsMs},          {key, -kTenYearsMs}};
  for (const Case& c : cases) {
    const std::string what = "record " + std::to_string(c.record) + (c.shift > 0 ? " ahead" : " behind");
    const std::string path = Retimed("damagedtime.dav", [&](int n, int64_t t) { return n == c.record ? t + c.shift : t; },
                                     clip);
    const int shown = static_cast<int>(
        std::count_if(records.begin(), records.end(), [&](const auto& r) { return r.first < records[c.record].first; }));
    Opened o(path);
    o.l.keepPictures = true;
    EXPECT_EQ(o.obj.GetFileLengthOfTime(), 6u) << what;
    // Play from the start to the end.
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitEnd()) << what;
    o.obj.Pause();
    {
      std::lock_guard<std::mutex> lk(o.l.m);
      ASSERT_EQ(o.l.frames.size(), 150u) << what;
      for (size_t i = 0; i < o.l.frames.size(); ++i) {
        EXPECT_EQ(o.l.frames[i].frameNumber, static_cast<int>(i)) << what;
        EXPECT_EQ(PictureIndex(reference, o.l.pictures[i]), static_cast<int>(i)) << what;
      }
    }
    // Steps back and forward across the damaged picture, from a seek past it.
    o.l.ClearFrames();
    ASSERT_EQ(o.obj.Seek(static_cast<float>((shown + 5.5) * 100.0 / 149.0)), 1);
    ASSERT_TRUE(o.WaitFrames(1)) << what;
    int expected = o.Last().frameNumber;
    ASSERT_EQ(expected, shown + 6) << what;
    std::vector<int> wanted{expected};
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(o.obj.StepBackward(), 1) << what;
      wanted.push_back(--expected);
    }
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(o.obj.StepForward(), 1) << what;
      wanted.push_back(++expected);
    }
    ASSERT_TRUE(o.WaitFrames(wanted.size())) << what;
    std::lock_guard<std::mutex> lk(o.l.m);
    for (size_t i = 0; i < wanted.size(); ++i) {
      EXPECT_EQ(o.l.frames[i].frameNumber, wanted[i]) << what << " step " << i;
      EXPECT_EQ(PictureIndex(reference, o.l.pictures[i]), wanted[i]) << what << " step " << i;
    }
  }
}

// Paused while playing at the recording's pace, the frame after the one shown
// may already have been decoded and be waiting for its time: Next Frame shows
// that frame, never the one after it. Five pauses at different places.
TEST(Faults, NextFrameAfterAPauseShowsTheFrameAfterTheOneShown) {
  ASSERT_FALSE(PlainClip().empty());
  Opened o(PlainClip(), PacingMode::WallClock);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const size_t before = o.l.FrameCount();
    ASSERT_TRUE(o.WaitFrames(before + 3 + 5 * static_cast<size_t>(round)));
    ASSERT_EQ(o.obj.Pause(), 1);
    ASSERT_EQ(o.obj.StepForward(), 1);
    // The step returns before its frame is delivered. The decoding thread
    // takes requests in order: the frame of a seek to the start, delivered
    // last, marks that the step's frame has come before it.
    ASSERT_EQ(o.obj.Seek(0, 0), 1);
    ASSERT_TRUE(o.l.WaitFor([&] { return o.l.frames.size() > before + 3 && o.l.frames.back().frameNumber == 0; }));
    const std::vector<Delivered> frames = o.l.Frames();
    EXPECT_EQ(frames[frames.size() - 2].frameNumber, frames[frames.size() - 3].frameNumber + 1);
    ASSERT_EQ(o.obj.Resume(), 1);
  }
}

// Steps back through frames still decoded leave the decoder where the steps
// forward before them took it: Next Frame after them shows the frame after
// the one shown, not the one the decoder would give next.
TEST(Faults, NextFrameAfterStepsBackShowsTheFrameAfterTheOneShown) {
  const std::string clip = BFrameClip();
  ASSERT_FALSE(clip.empty());
  Opened o(clip);
  ASSERT_EQ(o.obj.Seek(static_cast<float>(59.75 * 100.0 / 149.0)), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  ASSERT_EQ(o.Last().frameNumber, 60);
  const int steps[] = {+1, +1, +1, -1, -1, -1, -1, +1, +1};
  for (int step : steps) ASSERT_EQ(step > 0 ? o.obj.StepForward() : o.obj.StepBackward(), 1);
  ASSERT_TRUE(o.WaitFrames(10));
  std::vector<int> shown;
  for (const Delivered& f : o.l.Frames()) shown.push_back(f.frameNumber);
  EXPECT_EQ(shown, (std::vector<int>{60, 61, 62, 63, 62, 61, 60, 59, 60, 61}));
}

// Key frames ten seconds apart with sound between them: from 32x only key
// frames are decoded, and the records play skips between two of them (250
// pictures and some 470 of sound) are no sign of damage while the decoder
// holds back its first pictures (sixteen decoder threads hold back fifteen).
// Every key frame is shown, to the last, and the end is no damaged one.
TEST(Faults, FastPlayOverKeyFramesFarApartShowsEveryKeyFrame) {
  const std::string src = TempDir() + "/sparse.mkv", path = TempDir() + "/sparse.dav";
  ASSERT_TRUE(marloktest::Run(mediagen::Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=100 -f lavfi -i "
                                               "sine=duration=100 -c:v libx264 -preset ultrafast -g 250 "
                                               "-keyint_min 250 -sc_threshold 0 -bf 0 -pix_fmt yuv420p -c:a aac",
                                               src)));
  ASSERT_TRUE(marloktest::Run(mediagen::Davwrite(src, path)));
  for (float speed : {32.0f, 64.0f}) {
    SCOPED_TRACE(speed);
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    obj.SetDecoderThreadsForTest(16);
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    ASSERT_EQ(obj.SetSpeed(speed), 1);
    ASSERT_EQ(obj.Play(nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
    EXPECT_NE(obj.GetLastErrorEx(), kErrDamaged);
    std::vector<int> shown;
    for (const Delivered& d : l.Frames()) shown.push_back(d.frameNumber);
    EXPECT_EQ(shown, (std::vector<int>{0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250}));
  }
}

// A recording whose video records carry no picture at all (access-unit
// delimiters, a key frame flag on every 25th): play at every speed ends
// without reading for ever, shows nothing, and the end is a damaged one.
TEST(Faults, PlayOfARecordingWithoutPicturesEndsAsDamaged) {
  ASSERT_FALSE(PlainClip().empty());
  const std::string path = WithoutPictures("nopictures.dav", false, 20000, 25);
  ASSERT_FALSE(path.empty());
  for (float speed : {1.0f, 64.0f}) {
    SCOPED_TRACE(speed);
    Opened o(path);
    ASSERT_EQ(o.obj.SetSpeed(speed), 1);
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitEnd());
    EXPECT_EQ(o.l.FrameCount(), 0u);
    EXPECT_EQ(o.obj.GetLastErrorEx(), kErrDamaged);
    // A seek starts over: the damage is no longer the last word.
    ASSERT_EQ(o.obj.Seek(0, 0), 1);
    EXPECT_NE(o.obj.GetLastErrorEx(), kErrDamaged);
  }
}

// One damaged record time in a stream with reordered pictures (B-frames in a
// pyramid: the last record is a picture shown before the one ahead of it):
// the first or the last video record dated ten years off, or the record of
// the key frame in the middle dated outside any real recording. The
// recording's times are those of its other records: it starts at its own
// start and lasts 6 s, plays every picture once in order with its own frame
// number, and the 50 % seek shows the middle picture. The undamaged clip is
// the reference.
TEST(Faults, ADamagedTimeAtTheEndsOrOfAKeyFrameTakesTheMajoritysTimes) {
  const std::string clip = Generated("pyramid.dav", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -c:v libx264 "
                                                    "-preset veryfast -g 25 -keyint_min 25 -sc_threshold 0 "
                                                    "-pix_fmt yuv420p");
  ASSERT_FALSE(clip.empty());
  const std::vector<std::vector<uint8_t>> reference = ReferencePictures(clip + ".mkv", 160u * 120u * 3u / 2u);
  ASSERT_EQ(reference.size(), 150u);
  // The video records in file order; the key frame of the middle picture.
  std::vector<int64_t> times;
  int key = -1;
  {
    const std::vector<uint8_t> in = ReadFile(clip);
    DavRecordView rec;
    for (size_t at = 0; at < in.size() && ParseDavRecord(in.data() + at, in.size() - at, &rec) == DavParse::Ok;
         at += rec.totalSize) {
      if (!IsDavVideoType(rec.header.type)) continue;
      if ((rec.header.flags & kDavFlagKey) != 0 && rec.header.timeMs == kStartMs + 75 * 40)
        key = static_cast<int>(times.size());
      times.push_back(rec.header.timeMs);
    }
  }
  ASSERT_EQ(times.size(), 150u);
  ASSERT_LT(times[149], times[148]) << "the last record is no reordered picture";
  ASSERT_GT(key, 0);
  struct Case {
    const char* what;
    int record;
    std::function<int64_t(int64_t)> retime;
  } cases[] = {
      {"undamaged", -1, nullptr},
      {"first ten years ahead", 0, [](int64_t t) { return t + kTenYearsMs; }},
      {"first ten years behind", 0, [](int64_t t) { return t - kTenYearsMs; }},
      {"last ten years ahead", 149, [](int64_t t) { return t + kTenYearsMs; }},
      {"last ten years behind", 149, [](int64_t t) { return t - kTenYearsMs; }},
      {"key frame before 1970", key, [](int64_t) { return INT64_MIN; }},
      {"key frame in 2200", key, [](int64_t t) { return t + 176 * 365 * 24 * kHourMs; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path =
        Retimed("majority.dav", [&](int n, int64_t t) { return n == c.record ? c.retime(t) : t; }, clip);
    Opened o(path);
    o.l.keepPictures = true;
    ASSERT_TRUE(o.l.WaitFor([&] { return o.l.timeDone; }));
    EXPECT_EQ(o.obj.GetFileStartTime(), kStartMs / 1000);
    EXPECT_EQ(o.obj.GetFileLengthOfTime(), 6u);
    {
      std::lock_guard<std::mutex> lk(o.l.m);
      EXPECT_EQ(o.l.timeStart, kStartMs / 1000);
      EXPECT_EQ(o.l.timeEnd, kStartMs / 1000 + 6);
    }
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitEnd());
    o.obj.Pause();
    {
      std::lock_guard<std::mutex> lk(o.l.m);
      ASSERT_EQ(o.l.frames.size(), 150u);
      for (size_t i = 0; i < o.l.frames.size(); ++i) {
        EXPECT_EQ(o.l.frames[i].frameNumber, static_cast<int>(i));
        EXPECT_EQ(PictureIndex(reference, o.l.pictures[i]), static_cast<int>(i));
      }
    }
    o.l.ClearFrames();
    ASSERT_EQ(o.obj.Seek(50.0f), 1);
    ASSERT_TRUE(o.WaitFrames(1));
    std::lock_guard<std::mutex> lk(o.l.m);
    EXPECT_EQ(o.l.frames.back().frameNumber, 75);
    EXPECT_EQ(PictureIndex(reference, o.l.pictures.back()), 75);
    EXPECT_EQ(o.l.frames.back().timeMs, kStartMs + 75 * 40);
  }
}

// Paused just after a key frame, the last frames play has shown are stepped
// back through without decoding their group again: with the recording
// emptied on the disk after the pause, steps back across the key frame show
// every frame with the reference decoder's picture. Backward play after such
// a pause (the recording whole) shows every frame to the start, in order.
TEST(Faults, StepsAndBackwardPlayAfterAPauseShowTheFramesJustPlayed) {
  const std::string source = Generated("pauseback.dav", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -c:v "
                                                        "libx264 -preset veryfast -g 25 -keyint_min 25 "
                                                        "-sc_threshold 0 -pix_fmt yuv420p");
  ASSERT_FALSE(source.empty());
  const std::vector<std::string> expected = mediagen::FrameDigests(source + ".mkv");
  ASSERT_EQ(expected.size(), 75u);
  for (bool emptied : {true, false}) {
    SCOPED_TRACE(emptied ? "emptied, steps" : "backward play");
    const std::string path = TempDir() + "/pauseback-copy.dav";
    WriteFile(path, ReadFile(source));
    Opened o(path);
    std::mutex m;
    std::vector<std::pair<int, std::string>> shown;  // frame number, digest
    o.l.onFrame = [](CMarlok* obj, size_t count) {
      if (count == 53) obj->Pause();  // at frame 52, two after the key frame at 50
    };
    o.l.onPicture = [&](const unsigned char* frame, int size, int number) {
      std::string digest = mediagen::Md5Hex(frame, static_cast<size_t>(size));
      std::lock_guard<std::mutex> lk(m);
      shown.emplace_back(number, std::move(digest));
    };
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitFrames(53));
    int last = 49;
    if (emptied) {
      ASSERT_EQ(truncate(path.c_str(), 0), 0);
      for (int n = 51; n >= last; --n) ASSERT_EQ(o.obj.StepBackward(), 1) << n;
    } else {
      ASSERT_EQ(o.obj.PlayBackward(), 1);
      ASSERT_EQ(o.obj.Play(nullptr), 1);
      ASSERT_TRUE(o.WaitEnd()) << "backward play stalled";
      last = 0;
    }
    ASSERT_TRUE(o.WaitFrames(53u + static_cast<size_t>(52 - last)));
    std::lock_guard<std::mutex> lk(m);
    ASSERT_EQ(shown.size(), 53u + static_cast<size_t>(52 - last));  // 0 .. 52, then 51 .. last
    for (size_t i = 0; i < shown.size(); ++i) {
      const int at = static_cast<int>(i);
      const int n = at <= 52 ? at : 104 - at;
      ASSERT_EQ(shown[i].first, n) << i;
      EXPECT_EQ(shown[i].second, expected[static_cast<size_t>(n)]) << "frame " << n;
    }
  }
}
