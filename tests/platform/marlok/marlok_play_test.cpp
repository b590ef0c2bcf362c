// Playing: seeks, steps, backward play, pacing, index blobs, cut ranges, groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "simulatedgroup.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

const int64_t kStartMs = LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;

// An opened recording whose index is complete.
struct Opened {
  RecordingListener l;
  CMarlok obj{&l};
  explicit Opened(const std::string& file, PacingMode pacing = PacingMode::Virtual) {
    obj.SetPacingModeForTest(pacing);
    EXPECT_EQ(obj.Open(Media(file).c_str(), nullptr), 1) << obj.GetLastErrorEx();
    EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  }
  Delivered Last() {
    std::lock_guard<std::mutex> lk(l.m);
    return l.frames.empty() ? Delivered{-1, 0, 0, 0, 0} : l.frames.back();
  }
  // Waits for the n-th delivered frame.
  bool WaitFrames(size_t n) { return l.WaitFor([&] { return l.frames.size() >= n; }); }
};

}  // namespace

TEST(Play, SeekLandsOnTheRequestedSecond) {
  for (const char* file : {"h264.dav", "h264.mp4", "h264.ts", "mpeg.ps", "h264.avi", "wmv.asf"}) {
    Opened o(file);
    const int64_t base = std::string(file).find(".dav") != std::string::npos ? kStartMs : 0;
    size_t n = 0;
    for (unsigned second : {3u, 7u, 1u}) {
      ASSERT_EQ(o.obj.Seek(second, 0), 1);
      ASSERT_TRUE(o.WaitFrames(++n));
      EXPECT_EQ(o.Last().timeMs - base, second * 1000) << file;
      EXPECT_EQ(o.Last().frameNumber, static_cast<int>(second * 25)) << file;
    }
    if (std::string(file) == "mpeg.ps") continue;  // its last packet carries no time of its own
    ASSERT_EQ(o.obj.Seek(50.0f), 1);
    ASSERT_TRUE(o.WaitFrames(++n));
    EXPECT_EQ(o.Last().frameNumber, 125) << file;
    ASSERT_EQ(o.obj.Seek(100.0f), 1);
    ASSERT_TRUE(o.WaitFrames(++n));
    EXPECT_EQ(o.Last().frameNumber, 249) << file;
  }
  // Absolute seek of a recording with its own times.
  Opened o("h264.dav");
  ASSERT_EQ(o.obj.Seek(static_cast<unsigned>(kStartMs / 1000 + 4), 1), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  EXPECT_EQ(o.Last().timeMs, kStartMs + 4000);
  int valid = 0;
  EXPECT_EQ(o.obj.GetCurrentPlayTime(&valid), kStartMs / 1000 + 4);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(o.obj.GetFilePlayedTime(), 4u);
}

TEST(Play, StepsGiveConsecutiveFramesAndStopAtTheFirst) {
  for (const char* file : {"h264.dav", "h265.dav", "mjpeg.dav", "h264.mp4", "h264.ts", "mpeg.ps", "h264.avi"}) {
    Opened o(file);
    o.l.captureFrame = 48;  // reached backwards across a key-frame boundary
    ASSERT_EQ(o.obj.Seek(2, 0), 1);  // frame 50: the first of a key-frame group
    ASSERT_TRUE(o.WaitFrames(1));
    std::vector<int> numbers{o.Last().frameNumber};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(o.obj.StepForward(), 1);
      ASSERT_TRUE(o.WaitFrames(numbers.size() + 1));
      numbers.push_back(o.Last().frameNumber);
    }
    for (int i = 0; i < 6; ++i) {  // back across the group boundary
      ASSERT_EQ(o.obj.StepBackward(), 1) << o.obj.GetLastErrorEx();
      ASSERT_TRUE(o.WaitFrames(numbers.size() + 1));
      numbers.push_back(o.Last().frameNumber);
    }
    ASSERT_EQ(o.obj.StepForward(), 1);
    ASSERT_TRUE(o.WaitFrames(numbers.size() + 1));
    numbers.push_back(o.Last().frameNumber);
    EXPECT_EQ(numbers, (std::vector<int>{50, 51, 52, 53, 52, 51, 50, 49, 48, 47, 48})) << file;
    const std::string f = file;
    const std::string reference = f == "h264.dav" ? Media("h264.mp4")
                                  : f == "h265.dav" ? TempDir() + "/h265.mkv"
                                  : f == "h264.mp4" ? Media("h264.mp4")
                                  : f == "h264.avi" ? Media("h264.avi") : std::string();
    if (!reference.empty()) {
      const std::vector<uint8_t> expected = ReferenceFrame(reference, 48);
      std::lock_guard<std::mutex> lk(o.l.m);
      EXPECT_TRUE(!expected.empty() && o.l.captured == expected) << file << ": frame 48 differs from the reference";
    }

    ASSERT_EQ(o.obj.Seek(0, 0), 1);
    ASSERT_TRUE(o.WaitFrames(numbers.size() + 1));
    EXPECT_EQ(o.Last().frameNumber, 0);
    EXPECT_EQ(o.obj.StepBackward(), 0);
    EXPECT_EQ(o.obj.GetLastErrorEx(), kErrFirstFrame);
  }
}

namespace {

// Seeks by percentage onto frame n of the 525 frames of "longgroup.dav".
void SeekToFrame(CMarlok& obj, int n) { ASSERT_EQ(obj.Seek(static_cast<float>(n * 100.0 / 524.0)), 1); }

}  // namespace

// A seek to a later frame of the group being decoded goes on from the
// decoder's place; the picture shown must still be the recorded frame asked
// for, and so must the steps around it.
TEST(Play, SeeksInsideALongGroupShowTheFrameAskedFor) {
  const std::string reference = Media("longgroup.mp4");
  Opened o("longgroup.dav");
  size_t n = 0;
  auto capture = [&](int frame) {
    std::lock_guard<std::mutex> lk(o.l.m);
    o.l.captureFrame = frame;
  };
  auto expectShown = [&](int frame, const char* how) {
    ASSERT_TRUE(o.WaitFrames(++n)) << how;
    const Delivered d = o.Last();
    EXPECT_EQ(d.frameNumber, frame) << how;
    EXPECT_EQ(d.timeMs, kStartMs + frame * 40) << how;
    std::lock_guard<std::mutex> lk(o.l.m);
    EXPECT_TRUE(o.l.captured == ReferenceFrame(reference, frame)) << how << ": frame " << frame << " differs";
  };
  auto seek = [&](int frame, const char* how) {
    capture(frame);
    SeekToFrame(o.obj, frame);
    expectShown(frame, how);
  };
  auto step = [&](bool forward, int frame, const char* how) {
    capture(frame);
    ASSERT_EQ(forward ? o.obj.StepForward() : o.obj.StepBackward(), 1) << how;
    expectShown(frame, how);
  };
  const struct {
    int from, to;
    const char* how;
  } seeks[] = {
      {300, 499, "from early in the group onto its last frame"},
      {450, 499, "from late in the group onto its last frame"},
      {300, 301, "onto the next frame"},
      {260, 510, "across the next key frame"},
      {499, 300, "back inside the group"},
  };
  for (const auto& c : seeks) {
    seek(c.from, c.how);
    seek(c.to, c.how);
  }
  // Onward from steps forward, then steps both ways around the frame reached.
  seek(300, "steps, then a seek");
  step(true, 301, "step forward");
  step(true, 302, "step forward");
  seek(480, "seek after steps");
  step(false, 479, "step back after the seek");
  step(false, 478, "step back after the seek");
  step(true, 479, "step forward again");
}

// Steps back asked as soon as the one before returns walk through windows of
// the long group read ahead two at a time and across its key frame: every
// frame comes, in order, with the recorded picture.
TEST(Play, StepsBackToBackShowEveryFrameInOrder) {
  const std::string reference = Media("longgroup.mp4");
  Opened o("longgroup.dav");
  const std::vector<int> checked{427, 356, 355, 250, 249, 200};
  std::mutex pm;
  std::map<int, std::vector<uint8_t>> pictures;
  o.l.onPicture = [&](const unsigned char* p, int size, int frame) {
    if (std::find(checked.begin(), checked.end(), frame) == checked.end()) return;
    std::lock_guard<std::mutex> lk(pm);
    pictures[frame].assign(p, p + size);
  };
  SeekToFrame(o.obj, 499);
  ASSERT_TRUE(o.WaitFrames(1));
  ASSERT_EQ(o.Last().frameNumber, 499);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(o.obj.StepBackward(), 1) << "step " << i + 1 << ": " << o.obj.GetLastErrorEx();
  ASSERT_TRUE(o.WaitFrames(301));
  const std::vector<Delivered> f = o.l.Frames();
  ASSERT_EQ(f.size(), 301u);
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].frameNumber, 499 - static_cast<int>(i));
    EXPECT_EQ(f[i].timeMs, kStartMs + (499 - static_cast<int64_t>(i)) * 40);
  }
  std::lock_guard<std::mutex> lk(pm);
  for (int frame : checked)
    EXPECT_TRUE(pictures.count(frame) != 0 && pictures[frame] == ReferenceFrame(reference, frame))
        << "frame " << frame << " differs";
}

// A seek decodes fully only the few frames before the one it shows and
// leaves the rest of the window to the read-ahead; a seek onto a key frame
// leaves the group before to it, its last few frames first and the window
// before them once they are in. Steps back from there walk across both
// parts, in the own format and in MP4: every step shows the recorded picture.
TEST(Play, StepsBackAfterSeeksShowTheRecordedPictures) {
  const struct {
    int from, to;
    const char* how;
  } seeks[] = {
      {100, 250, "onto a key frame"},
      {100, 499, "onto a group's last frame from the group before"},
      {300, 500, "onto a key frame from the group before"},
      {300, 253, "just after a key frame"},
  };
  const int kSteps = 12;  // past the frames decoded first
  std::set<int> wanted;
  for (const auto& c : seeks)
    for (int i = 0; i <= kSteps; ++i) wanted.insert(c.to - i);
  const std::map<int, std::vector<uint8_t>> reference = ReferenceFrames(Media("longgroup.mp4"), wanted);
  ASSERT_EQ(reference.size(), wanted.size());
  for (const char* file : {"longgroup.dav", "longgroup.mp4"}) {
    SCOPED_TRACE(file);
    Opened o(file);
    std::mutex pm;
    std::vector<std::pair<int, std::vector<uint8_t>>> shown;
    o.l.onPicture = [&](const unsigned char* p, int size, int frame) {
      std::lock_guard<std::mutex> lk(pm);
      shown.emplace_back(frame, std::vector<uint8_t>(p, p + size));
    };
    size_t n = 0;
    for (const auto& c : seeks) {
      SCOPED_TRACE(c.how);
      SeekToFrame(o.obj, c.from);
      ASSERT_TRUE(o.WaitFrames(++n));
      {
        std::lock_guard<std::mutex> lk(pm);
        shown.clear();
      }
      SeekToFrame(o.obj, c.to);
      ASSERT_TRUE(o.WaitFrames(++n));
      for (int i = 1; i <= kSteps; ++i) {
        ASSERT_EQ(o.obj.StepBackward(), 1) << "step " << i << ": " << o.obj.GetLastErrorEx();
        ASSERT_TRUE(o.WaitFrames(++n));
      }
      std::lock_guard<std::mutex> lk(pm);
      ASSERT_EQ(shown.size(), static_cast<size_t>(kSteps + 1));
      for (int i = 0; i <= kSteps; ++i) {
        EXPECT_EQ(shown[static_cast<size_t>(i)].first, c.to - i);
        EXPECT_TRUE(shown[static_cast<size_t>(i)].second == reference.at(c.to - i)) << "frame " << c.to - i << " differs";
      }
    }
  }
}

TEST(Play, BackwardPlayPresentsFramesInReverse) {
  Opened o("h264.dav");
  ASSERT_EQ(o.obj.Seek(3, 0), 1);
  ASSERT_TRUE(o.WaitFrames(1));
  ASSERT_EQ(o.obj.PlayBackward(), 1);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.fileEnds > 0; }));
  const std::vector<Delivered> f = o.l.Frames();
  ASSERT_EQ(f.size(), 76u);  // frame 75 and then 74 .. 0
  for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(f[i].frameNumber, 75 - static_cast<int>(i));
  // Pacing runs backwards too: one frame interval per frame.
  for (size_t i = 2; i < f.size(); ++i) EXPECT_EQ(f[i].clockMs - f[i - 1].clockMs, 40);
}

TEST(Play, SpeedPacesFrameTimesAndSkipsToKeyFramesFromEightTimes) {
  struct Case {
    float speed;
    int64_t stepMs;  // clock advance between shown frames
    int frameStep;
  } cases[] = {{1.0f, 40, 1}, {2.0f, 20, 1}, {0.5f, 80, 1}, {0.25f, 160, 1}, {4.0f, 10, 1}, {8.0f, 125, 25}};
  for (const Case& c : cases) {
    Opened o("h264.dav");
    ASSERT_EQ(o.obj.SetSpeed(c.speed), 1);
    ASSERT_EQ(o.obj.Play(nullptr), 1);
    ASSERT_TRUE(o.WaitFrames(8));
    o.obj.Pause();
    const std::vector<Delivered> f = o.l.Frames();
    for (size_t i = 2; i < 8; ++i) {
      EXPECT_EQ(f[i].clockMs - f[i - 1].clockMs, c.stepMs) << "speed " << c.speed;
      EXPECT_EQ(f[i].frameNumber - f[i - 1].frameNumber, c.frameStep) << "speed " << c.speed;
    }
  }
}

TEST(Play, SpeedChangePauseAndResumeKeepFramesConsecutive) {
  Opened o("h264.dav");
  o.l.onFrame = [](CMarlok* obj, size_t count) {
    if (count == 5) obj->SetSpeed(2.0f);
    if (count == 10) obj->Pause();
  };
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.WaitFrames(10));
  EXPECT_EQ(o.obj.IsPlaying(), 0);
  // Set while nothing plays: the decoding thread calls it.
  o.l.onFrame = [](CMarlok* obj, size_t count) {
    if (count == 15) obj->Stop();
  };
  ASSERT_EQ(o.obj.Resume(), 1);
  ASSERT_TRUE(o.WaitFrames(15));
  EXPECT_EQ(o.obj.IsPlaying(), 0);
  o.l.onFrame = nullptr;
  ASSERT_EQ(o.obj.Play(nullptr), 1);  // after Stop, play starts over
  ASSERT_TRUE(o.WaitFrames(16));
  o.obj.Pause();
  EXPECT_EQ(o.l.Frames()[15].frameNumber, 0);
  const std::vector<Delivered> f = o.l.Frames();
  for (size_t i = 1; i < 15; ++i) {
    EXPECT_EQ(f[i].frameNumber, static_cast<int>(i));
    // The new speed counts from the last frame shown; resuming starts afresh.
    const int64_t expected = i < 5 ? 40 : 20;
    if (i != 10) {
      EXPECT_EQ(f[i].clockMs - f[i - 1].clockMs, expected) << i;
    }
  }
}

TEST(Play, LateFramesAreSkippedUntilPlayCatchesUp) {
  Opened o("h264.dav");
  o.l.onFrame = [](CMarlok* obj, size_t count) {
    if (count == 4) obj->AdvancePacingClockForTest(1000);  // drawing frame 3 took a second
  };
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.WaitFrames(14));
  o.obj.Pause();
  const std::vector<Delivered> f = o.l.Frames();
  // Frame 3 is drawn from 120 to 1120 ms. Frame 4 is shown at once (nothing was
  // shown for a second), then frames more than 120 ms late are decoded but not
  // shown: play goes on with frame 25 (due at 1000 ms), frames 28.. are on time.
  EXPECT_EQ(f[4].frameNumber, 4);
  EXPECT_EQ(f[5].frameNumber, 25);
  for (size_t i = 6; i < 14; ++i) EXPECT_EQ(f[i].frameNumber, f[i - 1].frameNumber + 1);
  for (size_t i = 5; i < 14; ++i) {
    const int64_t due = f[0].clockMs + f[i].frameNumber * 40;
    EXPECT_LE(f[i].clockMs - due, 120) << i;
    if (f[i].frameNumber >= 28) {
      EXPECT_EQ(f[i].clockMs, due) << i;
    }
  }
}

TEST(Play, LeavingKeyFrameOnlySpeedDecodesCleanPicturesAgain) {
  Opened o("h264.dav");
  o.l.captureFrame = 53;
  o.l.onFrame = [](CMarlok* obj, size_t count) {
    if (count == 3) obj->SetSpeed(1.0f);  // at key frame 50
  };
  ASSERT_EQ(o.obj.SetSpeed(8.0f), 1);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.WaitFrames(7));
  o.obj.Pause();
  const std::vector<Delivered> f = o.l.Frames();
  EXPECT_EQ(f[2].frameNumber, 50);
  EXPECT_EQ(f[3].frameNumber, 51);
  EXPECT_EQ(f[6].frameNumber, 54);
  const std::vector<uint8_t> expected = ReferenceFrame(Media("h264.mp4"), 53);
  ASSERT_EQ(expected.size(), 320u * 240u * 3u / 2u);
  std::lock_guard<std::mutex> lk(o.l.m);
  EXPECT_TRUE(o.l.captured == expected) << "frame 53 differs from the reference decode";
}

TEST(Play, PlaysToTheEndAndReportsItOnce) {
  Opened o("h264.mp4", PacingMode::Off);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.fileEnds > 0; }));
  const std::vector<Delivered> f = o.l.Frames();
  ASSERT_EQ(f.size(), 250u);
  for (size_t i = 0; i < f.size(); ++i) ASSERT_EQ(f[i].frameNumber, static_cast<int>(i));
  EXPECT_EQ(o.obj.IsPlaying(), 0);
  std::lock_guard<std::mutex> lk(o.l.m);
  EXPECT_EQ(o.l.fileEnds, 1);
}

TEST(Play, IndexBlobRoundTripAndDamagedBlobsAreRebuilt) {
  std::vector<uint8_t> blob;
  {
    Opened o("h264.dav");
    unsigned len = 0;
    ASSERT_EQ(o.obj.GetRefValue(nullptr, &len), 1);
    ASSERT_GT(len, 0u);
    blob.resize(len);
    ASSERT_EQ(o.obj.GetRefValue(blob.data(), &len), 1);
    unsigned small = len - 1;
    EXPECT_EQ(o.obj.GetRefValue(blob.data(), &small), 0);
  }
  std::vector<uint8_t> otherFile;
  {
    Opened o("h265.dav");
    otherFile = IndexBlobOf(o.obj);
    ASSERT_FALSE(otherFile.empty());
  }
  // A valid index of this file with one picture time moved by 1 ms: used as
  // handed in, not rebuilt.
  FrameIndex moved;
  ASSERT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &moved));
  moved.entries[10].timeMs += 1;
  const std::vector<uint8_t> movedBlob = SerializeIndex(moved);
  {
    RecordingListener l;
    CMarlok obj(&l);
    ASSERT_EQ(obj.SetRefValue(movedBlob.data(), static_cast<unsigned>(movedBlob.size())), 1);
    ASSERT_EQ(obj.Open(Media("h264.dav").c_str(), nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    EXPECT_EQ(IndexBlobOf(obj), movedBlob);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int setResult;
  } cases[] = {
      {"valid", blob, 1},
      {"index of another recording", otherFile, 1},
      {"first time moved", [&] {
         FrameIndex x = moved;
         for (IndexEntry& e : x.entries) e.timeMs += 1000;
         return SerializeIndex(x);
       }(), 1},
      {"truncated", std::vector<uint8_t>(blob.begin(), blob.begin() + static_cast<long>(blob.size() / 2)), 0},
      {"flipped byte", [&] { auto v = blob; v[100] ^= 0x10; return v; }(), 0},
      {"random", std::vector<uint8_t>(300, 0xA5), 0},
  };
  for (const Case& c : cases) {
    RecordingListener l;
    CMarlok obj(&l);
    EXPECT_EQ(obj.SetRefValue(c.bytes.data(), static_cast<unsigned>(c.bytes.size())), c.setResult) << c.name;
    if (c.setResult == 0) {
      EXPECT_EQ(obj.GetLastErrorEx(), kErrBadIndex) << c.name;
    }
    ASSERT_EQ(obj.Open(Media("h264.dav").c_str(), nullptr), 1) << c.name;
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; })) << c.name;
    EXPECT_EQ(l.refFinished, 1) << c.name;
    unsigned len = 0;
    ASSERT_EQ(obj.GetRefValue(nullptr, &len), 1) << c.name;
    std::vector<uint8_t> again(len);
    ASSERT_EQ(obj.GetRefValue(again.data(), &len), 1) << c.name;
    EXPECT_EQ(again, blob) << c.name;
  }
}

TEST(Play, ByteRangeCutAtTwoKeyFramesPlaysAlone) {
  FRAME_POS from{}, to{};
  {
    Opened o("alaw.dav");
    MARLOK_SYSTEMTIME t{2024, 5, 0, 1, 12, 0, 3, 500};
    ASSERT_EQ(o.obj.GetKeyFramePosByAbsTime(t, from), 1);
    EXPECT_EQ(from.timeMs, kStartMs + 3000);
    MARLOK_SYSTEMTIME t2{2024, 5, 0, 1, 12, 0, 6, 0};
    ASSERT_EQ(o.obj.GetNextKeyFramePosByAbsTime(t2, to), 1);
    EXPECT_EQ(to.timeMs, kStartMs + 7000);
    EXPECT_GT(to.filePos, from.filePos);
  }
  const std::vector<uint8_t> all = ReadFile(Media("alaw.dav"));
  const std::string cut = TempDir() + "/cut.dav";
  WriteFile(cut, std::vector<uint8_t>(all.begin() + from.filePos, all.begin() + to.filePos));

  RecordingListener l;
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Off);
  ASSERT_EQ(obj.Open(cut.c_str(), nullptr), 1) << obj.GetLastErrorEx();
  ASSERT_EQ(obj.Play(nullptr), 1);
  // The index scan's report of the times, the last, comes before its end.
  ASSERT_TRUE(l.WaitFor([&] { return l.fileEnds > 0 && l.refFinished >= 0; }));
  const std::vector<Delivered> f = l.Frames();
  ASSERT_EQ(f.size(), 100u);
  EXPECT_EQ(f.front().timeMs, kStartMs + 3000);
  EXPECT_EQ(f.back().timeMs, kStartMs + 6960);
  std::lock_guard<std::mutex> lk(l.m);
  EXPECT_EQ(l.timeStart, kStartMs / 1000 + 3);
  EXPECT_EQ(l.timeEnd, kStartMs / 1000 + 7);
}

TEST(Play, GroupOfTwoRecordingsTenSecondsApartFollowsTheGroupClock) {
  RecordingListener la, lb;
  CMarlok a(&la), b(&lb), group(nullptr);
  ASSERT_EQ(a.Open(Media("groupA.dav").c_str(), nullptr), 1);
  ASSERT_EQ(b.Open(Media("groupB.dav").c_str(), nullptr), 1);
  ASSERT_TRUE(la.WaitFor([&] { return la.refFinished >= 0; }));
  ASSERT_TRUE(lb.WaitFor([&] { return lb.refFinished >= 0; }));
  __DATETIME_INFO closed{};
  EXPECT_EQ(group.Group_QueryGroupPlayingTime(&closed), 0);
  EXPECT_EQ(closed.year, 0);
  ASSERT_EQ(a.Play(nullptr), 1);
  ASSERT_EQ(b.Play(nullptr), 1);
  ASSERT_EQ(group.Group_Open(), 1);
  ASSERT_EQ(group.Group_AddToPlayGroup(&a), 1);
  ASSERT_EQ(group.Group_AddToPlayGroup(&b), 1);
  ASSERT_EQ(group.Group_Seek(static_cast<unsigned>(kStartMs / 1000 + 10)), 1);
  la.ClearFrames();
  lb.ClearFrames();
  ASSERT_TRUE(la.WaitFor([&] { return la.frames.size() >= 15; }));
  ASSERT_TRUE(lb.WaitFor([&] { return lb.frames.size() >= 15; }));
  ASSERT_EQ(group.Group_Pause(), 1);
  __DATETIME_INFO now{};
  ASSERT_EQ(group.Group_QueryGroupPlayingTime(&now), 1);
  EXPECT_EQ(now.year, 2024);
  EXPECT_EQ(now.hour, 12);
  const int64_t groupMs = LocalEpoch(now.year, now.month, now.day, now.hour, now.minute, now.second) * 1000 +
                          now.millisecond;
  // Both members moved on from the group's seek frame by frame while it
  // played (a loaded machine may skip late ones), and neither runs ahead of
  // the group: paused, each shows at most the frame due next after the
  // group's time. How close they keep in milliseconds is the group
  // benchmark's figure.
  ASSERT_TRUE(la.WaitFor([&] { return a.IsPlaying() == 0; }));
  ASSERT_TRUE(lb.WaitFor([&] { return b.IsPlaying() == 0; }));
  for (RecordingListener* l : {&la, &lb}) {
    // The last ten are frames of play (a frame of play before the seek may
    // still have come after the list was cleared, then the seek's).
    const std::vector<Delivered> f = l->Frames();
    for (size_t i = f.size() - 9; i < f.size(); ++i) EXPECT_GT(f[i].timeMs, f[i - 1].timeMs) << i;
  }
  const int64_t ta = a.GetCurrentFrameTimeMsForTest();
  const int64_t tb = b.GetCurrentFrameTimeMsForTest();
  EXPECT_GT(ta, kStartMs + 10000);
  EXPECT_GT(tb, kStartMs + 10000);
  EXPECT_LE(ta, groupMs + 40) << ta - kStartMs << " at group time " << groupMs - kStartMs;
  EXPECT_LE(tb, groupMs + 40) << tb - kStartMs << " at group time " << groupMs - kStartMs;
  // A member added again is moved to the group's time: not behind what a
  // member showed at the pause (none runs ahead of the group), and the same
  // frame as another member moved there (a member that lagged on a loaded
  // machine shows an earlier frame until it is moved or catches up).
  ASSERT_EQ(group.Group_DelFromPlayGroup(&b), 1);
  ASSERT_EQ(b.Seek(static_cast<unsigned>(kStartMs / 1000 + 20), 1), 1);
  ASSERT_TRUE(lb.WaitFor([&] { return b.GetCurrentFrameTimeMsForTest() >= kStartMs + 20000; }));
  size_t before = lb.FrameCount();
  ASSERT_EQ(group.Group_AddToPlayGroup(&b), 1);
  ASSERT_TRUE(lb.WaitFor([&] { return lb.frames.size() > before; }));
  const int64_t moved = b.GetCurrentFrameTimeMsForTest();
  EXPECT_GE(moved, std::min(ta, tb));
  EXPECT_LT(moved, kStartMs + 20000) << "not where it was left";
  ASSERT_EQ(group.Group_DelFromPlayGroup(&a), 1);
  before = la.FrameCount();
  ASSERT_EQ(group.Group_AddToPlayGroup(&a), 1);
  ASSERT_TRUE(la.WaitFor([&] { return la.frames.size() > before; }));
  EXPECT_LE(std::llabs(a.GetCurrentFrameTimeMsForTest() - moved), 40);
  ASSERT_EQ(group.Group_Close(), 1);
  EXPECT_EQ(group.Group_QueryGroupPlayingTime(&now), 0);
  ASSERT_EQ(group.Group_Open(), 1);  // the same object opens again
  group.Group_Close();
}

namespace {

// Both members played to their end: every picture after the first, each at
// the same moment as the same picture of the other.
void ExpectPlayedTogether(RecordingListener& la, RecordingListener& lb) {
  constexpr size_t kFrames = 250;  // h264.dav: 10 s at 25 a second
  const std::vector<Delivered> fa = la.Frames(), fb = lb.Frames();
  ASSERT_EQ(fa.size(), kFrames - 1);
  ASSERT_EQ(fb.size(), kFrames - 1);
  for (size_t i = 0; i < fa.size(); ++i) {
    ASSERT_EQ(fa[i].frameNumber, fb[i].frameNumber) << i;
    ASSERT_EQ(fa[i].clockMs, fb[i].clockMs) << "picture " << fa[i].frameNumber;
  }
}

}  // namespace

// While the second member presents a picture, the first waits for its next
// one; asked to play then (as it already does), it still counts as waiting:
// the group's time moves on, and both play together to their end.
TEST(Play, AMemberAskedToPlayAgainKeepsItsGroupPlaying) {
  RecordingListener la, lb;
  CMarlok a(&la), b(&lb), group(nullptr);
  ASSERT_NO_FATAL_FAILURE(GroupTwoSimulated(a, la, b, lb, group));
  lb.onFrame = [&a](CMarlok* o, size_t count) {
    if (count != 100) return;
    // The simulated time moves on by this millisecond only once the first
    // member waits for its next picture: then it is asked to play.
    o->AdvancePacingClockForTest(1);
    a.Play(nullptr);
  };
  ASSERT_EQ(group.Group_Resume(), 1);
  ASSERT_TRUE(la.WaitFor([&] { return la.fileEnds > 0; }));
  ASSERT_TRUE(lb.WaitFor([&] { return lb.fileEnds > 0; }));
  group.Group_Close();
  ExpectPlayedTogether(la, lb);
}

// A thread other than the decoding threads (as a read-ahead whose read
// stalls) takes 50 ms of the group's time, which is no picture's time: once
// it has them, the group's time moves on to the members' next pictures.
TEST(Play, AGroupPlaysOnOnceAnotherThreadTookItsTime) {
  RecordingListener la, lb;
  CMarlok a(&la), b(&lb), group(nullptr);
  ASSERT_NO_FATAL_FAILURE(GroupTwoSimulated(a, la, b, lb, group));
  std::thread taker;
  lb.onFrame = [&a, &taker](CMarlok*, size_t count) {
    if (count == 10) taker = std::thread([&a] { a.AdvancePacingClockForTest(50); });
  };
  ASSERT_EQ(group.Group_Resume(), 1);
  const bool ended = la.WaitFor([&] { return la.fileEnds > 0; }) && lb.WaitFor([&] { return lb.fileEnds > 0; });
  group.Group_Close();
  // Closed, the second member starts no taker any more; real pacing lets one
  // that still waits go.
  b.Close();
  group.SetPacingModeForTest(PacingMode::Off);
  if (taker.joinable()) taker.join();
  ASSERT_TRUE(ended);
  ExpectPlayedTogether(la, lb);
}

TEST(Play, CloseNeverHangsOnAListenerThatStoppedDrawing) {
  auto l = std::make_unique<RecordingListener>();
  l->block = true;
  {
    CMarlok obj(l.get());
    ASSERT_EQ(obj.Open(Media("h264.dav").c_str(), nullptr), 1);
    ASSERT_EQ(obj.Play(nullptr), 1);
    ASSERT_TRUE(l->WaitFor([&] { return l->blocked; }));
    // Control calls return while the frame is held.
    EXPECT_EQ(obj.Pause(), 1);
    EXPECT_EQ(obj.Seek(5, 0), 1);
    EXPECT_EQ(obj.SetSpeed(2.0f), 1);
    EXPECT_EQ(obj.Close(), 1);
  }
  {
    std::lock_guard<std::mutex> lk(l->m);
    l->block = false;
  }
  l->cv.notify_all();
  ASSERT_TRUE(l->WaitFor([&] { return l->returned; }));
  // No further call after Close returned.
  EXPECT_EQ(l->FrameCount(), 1u);
}

// A pause that comes while a frame of play is being handed over returns once
// the listener is done with it, and no frame of play follows: the picture
// shown when Pause returns is the one that stays.
TEST(Play, APauseReturnsOnceTheFrameOnItsWayIsDrawnAndNoneFollows) {
  Opened o("h264.dav");
  o.l.onFrame = [&o](CMarlok*, size_t count) {
    if (count != 5) return;
    std::lock_guard<std::mutex> lk(o.l.m);
    o.l.block = true;
  };
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.blocked; }));
  bool paused = false;
  std::thread pauser([&] {
    o.obj.Pause();
    std::lock_guard<std::mutex> lk(o.l.m);
    paused = true;
    o.l.cv.notify_all();
  });
  // The frame stays held for a while: a pause that does not wait for it
  // returns meanwhile.
  EXPECT_FALSE(o.l.WaitFor([&] { return paused; }, 1)) << "the pause returned while a frame was being drawn";
  {
    std::lock_guard<std::mutex> lk(o.l.m);
    o.l.block = false;
    o.l.cv.notify_all();
  }
  ASSERT_TRUE(o.l.WaitFor([&] { return paused; }));
  pauser.join();
  // No frame of play after the one held.
  EXPECT_EQ(o.l.FrameCount(), 5u);
  EXPECT_EQ(o.obj.IsPlaying(), 0);
}
