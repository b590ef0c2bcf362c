// Recordings from the field: clocks that jump, times at the ends of the
// 64-bit range, backward play at the frame rate, stop after fast play,
// full-range and odd-sized pictures, sparse key frames, large files.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "marlok/davformat.h"
#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "mediagen.h"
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
std::string Retimed(const std::string& name, const std::function<int64_t(int, int64_t)>& retime) {
  const std::vector<uint8_t> in = ReadFile(PlainClip());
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
  explicit Opened(const std::string& path, PacingMode pacing = PacingMode::Virtual) {
    obj.SetPacingModeForTest(pacing);
    EXPECT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  }
  Delivered Last() {
    std::lock_guard<std::mutex> lk(l.m);
    return l.frames.empty() ? Delivered{-1, 0, 0, 0, 0} : l.frames.back();
  }
  bool WaitFrames(size_t n) { return l.WaitFor([&] { return l.frames.size() >= n; }); }
  bool WaitEnd() { return l.WaitFor([&] { return l.fileEnds > 0; }, 120); }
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
  Opened o(path);
  EXPECT_EQ(o.obj.GetFileLengthOfTime(), 10u);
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
      // The first key frame is lost with its time: play starts at the next.
      {"first at the smallest time", [](int n, int64_t t) { return n < 2 ? INT64_MIN : t; }, 9, 225},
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
