// Reads that stall while a recording plays: a slow card, a busy machine or a
// long stretch of the file without records holds the play clock back, so no
// picture after the stall is skipped as late; drawing that does not keep up
// still skips pictures. The stall is a read of the decoding thread that
// advances the simulated (Virtual) pacing clock while it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "marlok/marlok.h"
#include "simulatedgroup.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

const int64_t kStartMs = LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
constexpr int kFrames = 250;  // h264.dav: 10 s at 25 a second
constexpr int64_t kFrameMs = 40;

// The first read for play of obj of a record at or after atMs takes stallMs
// on the pacing clock; removed with the object.
class StalledRead {
 public:
  StalledRead(CMarlok* obj, int64_t atMs, int64_t stallMs) {
    CMarlok::SetReadHookForTest([this, obj, atMs, stallMs](CMarlok* reader, int64_t recordMs) {
      if (reader != obj || recordMs < atMs || stalled_.exchange(true)) return;
      reader->AdvancePacingClockForTest(stallMs);
    });
  }
  ~StalledRead() { CMarlok::SetReadHookForTest(nullptr); }
  bool Stalled() const { return stalled_.load(); }

 private:
  std::atomic<bool> stalled_{false};
};

}  // namespace

// Played to its end, a recording whose read stalls two seconds in (for
// a second, or 16 s as while a reader crosses gigabytes of zeros) presents
// every picture after the stall, as the source has it, each one frame
// interval after the one before; only the stall itself lies between two of
// them. A listener that takes a second to draw a later picture still makes
// the pictures after that one skipped until play catches up.
TEST(Stall, PicturesReadAfterAStallAreAllPresented) {
  struct Case {
    float speed;
    int64_t stallMs;
    int slowDrawFrame;  // the listener takes a second to draw this frame's picture (-1: none)
  } cases[] = {{1.0f, 16000, -1}, {1.0f, 1000, -1}, {2.0f, 4000, -1}, {1.0f, 1000, 150}};
  const std::string reference = Media("h264.mp4");
  // One case; a failed assertion ends only its case.
  auto play = [&reference](const Case& c) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", stall " << c.stallMs << " ms, slow drawing at "
                                    << c.slowDrawFrame);
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    ASSERT_EQ(obj.Open(Media("h264.dav").c_str(), nullptr), 1) << obj.GetLastErrorEx();
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    StalledRead stall(&obj, kStartMs + 2000, c.stallMs);
    l.keepPictures = true;
    l.onFrame = [&c](CMarlok* o, size_t count) {
      if (static_cast<int>(count) == c.slowDrawFrame + 1) o->AdvancePacingClockForTest(1000);
    };
    ASSERT_EQ(obj.SetSpeed(c.speed), 1);
    ASSERT_EQ(obj.Play(nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
    obj.Close();
    ASSERT_TRUE(stall.Stalled());
    const std::vector<Delivered> f = l.Frames();
    std::vector<std::vector<uint8_t>> pictures;
    {
      std::lock_guard<std::mutex> lk(l.m);
      pictures = l.pictures;
    }
    ASSERT_EQ(pictures.size(), f.size());
    const int64_t intervalMs = static_cast<int64_t>(kFrameMs / c.speed);
    // Every picture up to the slow drawing (all of them without), in order.
    const int whole = c.slowDrawFrame < 0 ? kFrames : c.slowDrawFrame + 2;
    ASSERT_GE(f.size(), static_cast<size_t>(whole));
    int stalls = 0;
    for (int i = 0; i < whole; ++i) {
      ASSERT_EQ(f[i].frameNumber, i) << "picture " << i << " was skipped";
      EXPECT_EQ(f[i].timeMs, kStartMs + i * kFrameMs);
      if (i < 2) continue;
      const int64_t step = f[i].clockMs - f[i - 1].clockMs;
      if (step == c.stallMs && stalls == 0) {
        ++stalls;
        // The record read is ahead of the picture shown by the decoder's delay.
        EXPECT_TRUE(f[i].frameNumber >= 20 && f[i].frameNumber <= 50) << "the stall came before picture " << i;
        continue;
      }
      if (i != c.slowDrawFrame + 1) {
        EXPECT_EQ(step, intervalMs) << "before picture " << i;
      }
    }
    EXPECT_EQ(stalls, 1);
    // Slow drawing is no read stall: the pictures after it are skipped until
    // play catches up, as before.
    if (c.slowDrawFrame >= 0) {
      EXPECT_LT(f.size(), static_cast<size_t>(kFrames));
      EXPECT_GT(f[static_cast<size_t>(whole)].frameNumber, whole);
    }
    // The pictures after the stall are the source's.
    if (c.stallMs == 16000) {
      std::set<int> wanted;
      for (int n = 50; n < kFrames; n += 7) wanted.insert(n);
      const std::map<int, std::vector<uint8_t>> ref = ReferenceFrames(reference, wanted);
      ASSERT_EQ(ref.size(), wanted.size());
      for (const auto& [n, picture] : ref) EXPECT_TRUE(pictures[static_cast<size_t>(n)] == picture) << "picture " << n;
    }
  };
  for (const Case& c : cases) play(c);
}

// Backward play reads the groups before on a read-ahead reader of its own:
// a read of it that stalls for 8 s holds the clock back too, and every
// picture from the one sought down to the first is presented.
TEST(Stall, BackwardPlayShowsEveryPictureAfterAStall) {
  RecordingListener l;
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Virtual);
  ASSERT_EQ(obj.Open(Media("h264.dav").c_str(), nullptr), 1) << obj.GetLastErrorEx();
  ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  ASSERT_EQ(obj.Seek(8, 0), 1);
  ASSERT_TRUE(l.WaitFor([&] { return l.frames.size() >= 1; }));
  std::atomic<bool> stalled{false};
  CMarlok::SetReadHookForTest([&](CMarlok* reader, int64_t recordMs) {
    if (reader != &obj || recordMs >= kStartMs + 4000 || stalled.exchange(true)) return;
    reader->AdvancePacingClockForTest(8000);
  });
  ASSERT_EQ(obj.PlayBackward(), 1);
  ASSERT_EQ(obj.Play(nullptr), 1);
  const bool ended = l.WaitFor([&] { return l.fileEnds > 0; });
  obj.Close();
  CMarlok::SetReadHookForTest(nullptr);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(stalled.load());
  const std::vector<Delivered> f = l.Frames();
  ASSERT_EQ(f.size(), 201u);  // frame 200 and then 199 .. 0
  for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(f[i].frameNumber, 200 - static_cast<int>(i));
}

// Two recordings of the same times played as one group, the group's clock
// simulated: the first member's read stalls at 2 s. The stall holds the
// group's clock for both members: neither shows a picture while it lasts,
// both show every picture, and each picture of the one at the same moment
// as the same picture of the other, before and after the stall.
TEST(Stall, AMembersStalledReadHoldsTheWholeGroup) {
  struct Case {
    float speed;
    int64_t stallMs;
  } cases[] = {{1.0f, 5000}, {2.0f, 3000}};
  auto play = [](const Case& c) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", stall " << c.stallMs << " ms");
    RecordingListener la, lb;
    CMarlok a(&la), b(&lb), group(nullptr);
    ASSERT_NO_FATAL_FAILURE(GroupTwoSimulated(a, la, b, lb, group, c.speed));
    // Both members wait for the paused group; resumed, the group starts both.
    StalledRead stall(&a, kStartMs + 2000, c.stallMs);
    ASSERT_EQ(group.Group_Resume(), 1);
    ASSERT_TRUE(la.WaitFor([&] { return la.fileEnds > 0; }));
    ASSERT_TRUE(lb.WaitFor([&] { return lb.fileEnds > 0; }));
    group.Group_Close();
    a.Close();
    b.Close();
    ASSERT_TRUE(stall.Stalled());
    const std::vector<Delivered> fa = la.Frames(), fb = lb.Frames();
    const int64_t intervalMs = static_cast<int64_t>(kFrameMs / c.speed);
    for (const std::vector<Delivered>* f : {&fa, &fb}) {
      const char* who = f == &fa ? "stalled member" : "other member";
      // Every picture after the first, in order, each one frame interval
      // after the one before, but for one stand of the stall's length.
      ASSERT_EQ(f->size(), static_cast<size_t>(kFrames - 1)) << who;
      int stalls = 0;
      for (size_t i = 0; i < f->size(); ++i) {
        ASSERT_EQ((*f)[i].frameNumber, static_cast<int>(i) + 1) << who << ": picture " << i + 1 << " was skipped";
        if (i == 0) continue;
        const int64_t step = (*f)[i].clockMs - (*f)[i - 1].clockMs;
        if (step == intervalMs + c.stallMs) {
          ++stalls;
          EXPECT_TRUE((*f)[i].frameNumber >= 20 && (*f)[i].frameNumber <= 50)
              << who << ": the stall came before picture " << (*f)[i].frameNumber;
          continue;
        }
        EXPECT_EQ(step, intervalMs) << who << ": before picture " << (*f)[i].frameNumber;
      }
      EXPECT_EQ(stalls, 1) << who;
    }
    // The same picture at the same moment in both.
    int apart = 0;
    for (size_t i = 0; i < std::min(fa.size(), fb.size()); ++i) {
      if (fa[i].clockMs != fb[i].clockMs && apart++ < 3)
        ADD_FAILURE() << "picture " << fa[i].frameNumber << " shown " << fb[i].clockMs - fa[i].clockMs << " ms apart";
    }
    EXPECT_EQ(apart, 0) << "pictures shown apart";
  };
  for (const Case& c : cases) play(c);
}

// Drawing falls behind (the listener takes 3 s over picture 9), so the
// pictures after the next one are skipped as late as fast as they decode;
// then the reader stalls at the record of 2 s and stays held there. While
// it is held, the picture shown is the last one decoded before the read,
// not the one shown before the skipped run; once it goes on, play ends
// with every picture given out once, in order.
TEST(Stall, TheLastPictureSkippedAsLateShowsWhileTheReadAfterItStalls) {
  RecordingListener l;
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Virtual);
  // One decoding thread: the decoder's delay is its reordering alone.
  obj.SetDecoderThreadsForTest(1);
  ASSERT_EQ(obj.Open(Media("h264.dav").c_str(), nullptr), 1) << obj.GetLastErrorEx();
  ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  std::mutex hm;
  std::condition_variable hcv;
  bool held = false, released = false;
  int64_t heldMs = 0;
  const int64_t atMs = kStartMs + 2000;
  CMarlok::SetReadHookForTest([&](CMarlok* reader, int64_t recordMs) {
    if (reader != &obj || recordMs < atMs) return;
    std::unique_lock<std::mutex> lk(hm);
    if (held) return;
    held = true;
    heldMs = recordMs;
    reader->AdvancePacingClockForTest(1000);
    hcv.notify_all();
    hcv.wait(lk, [&] { return released; });
  });
  l.onFrame = [](CMarlok* o, size_t count) {
    if (count == 10) o->AdvancePacingClockForTest(3000);
  };
  ASSERT_EQ(obj.Play(nullptr), 1);
  {
    std::unique_lock<std::mutex> lk(hm);
    hcv.wait(lk, [&] { return held; });
  }
  // The pictures shown while the read is held: picture 10 (shown as the
  // first after the slow one) stands unless the skipped run's last shows.
  const bool shown = l.WaitFor([&] { return !l.frames.empty() && l.frames.back().frameNumber > 10; }, 60);
  const std::vector<Delivered> during = l.Frames();
  {
    std::lock_guard<std::mutex> lk(hm);
    released = true;
  }
  hcv.notify_all();
  const bool ended = l.WaitFor([&] { return l.fileEnds > 0; });
  obj.Close();
  CMarlok::SetReadHookForTest(nullptr);
  ASSERT_FALSE(during.empty());
  EXPECT_TRUE(shown) << "picture " << during.back().frameNumber << " stands while the read is held";
  ASSERT_GE(during.size(), 11u);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(during[static_cast<size_t>(i)].frameNumber, i);
  if (shown) {
    // The last decoded before the held record: before it, within the
    // decoder's reordering (two B pictures) of it.
    const Delivered& d = during.back();
    EXPECT_LT(d.timeMs, heldMs);
    EXPECT_GE(d.frameNumber, static_cast<int>((heldMs - kStartMs) / kFrameMs) - 3);
  }
  ASSERT_TRUE(ended);
  const std::vector<Delivered> f = l.Frames();
  for (size_t i = 1; i < f.size(); ++i) EXPECT_GT(f[i].frameNumber, f[i - 1].frameNumber) << "delivery " << i;
  EXPECT_EQ(f.back().frameNumber, kFrames - 1);
}
