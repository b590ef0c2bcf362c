// Fisheye dewarping, view outlines and gestures; inner split composition.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "marlok/marlok.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

// Builds a fisheye test clip, plays it through CMarlok and checks the dewarped pictures, view
// outlines, hit tests and gestures the player reports; a last test does the same for inner split
// layouts. ViewListener copies what the callbacks deliver under its mutex, and Opened drives a
// paused player one frame at a time, so a test sets a mode, steps, then reads the listener under
// the lock. The clip is made once per process and its path kept; a failed ffmpeg or writer run
// returns an empty string and keeps nothing, so the next caller tries again.
std::string FisheyeClip() {
  static std::string made;
  if (!made.empty()) return made;
  const std::string src = TempDir() + "/fe_src.mkv", out = TempDir() + "/fisheye.dav";
  if (!marloktest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=480x480:rate=25:duration=4 "
                       "-c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p '" + src + "'"))
    return {};
  if (!marloktest::Run(std::string("'") + DAVWRITE_PATH + "' --fisheye 1,4,240,240,240,180 '" + src + "' '" + out +
                       "'"))
    return {};
  made = out;
  return made;
}

struct Shown {
  int w = 0, h = 0;
  std::vector<uint8_t> picture;
  bool inset = false;
  int w2 = 0, h2 = 0, placement = 0;
};

class ViewListener : public IMarlokListener {
 public:
  void OnFishEyeStart(CMarlok*, int mount, int mode) override {
    std::lock_guard<std::mutex> lk(m);
    starts.push_back({mount, mode});
    // Judged when the start report arrives: true only if no frame had been delivered by then.
    startBeforeFrame = frames.empty();
  }
  void OnGetFeRegion(CMarlok*, std::vector<FISHEYE_SUBWIN_REGION*>& r, int x, int y, int value) override {
    std::lock_guard<std::mutex> lk(m);
    // A report replaces the one before, and the regions are copied by value, so tests see only the
    // latest layout and hold no pointers of the player.
    regions.clear();
    for (FISHEYE_SUBWIN_REGION* p : r) regions.push_back(*p);
    cx = x, cy = y, insetValue = value;
    ++regionReports;
  }
  void OnFrameVisibleFE(CMarlok*, int, unsigned char* frame, int size, FRAME_DESC* desc, unsigned char* frame2, int,
                        int w2, int h2, int placement) override {
    std::lock_guard<std::mutex> lk(m);
    Shown s;
    s.w = desc->width, s.h = desc->height;
    // The picture is copied because tests examine it on their own thread after the callback has
    // returned.
    s.picture.assign(frame, frame + size);
    s.inset = frame2 != nullptr;
    s.w2 = w2, s.h2 = h2, s.placement = placement;
    frames.push_back(std::move(s));
    cv.notify_all();
  }
  // n counts the frames since the listener was made, not new ones. To wait for a new frame, take
  // the count first and pass count + 1. False means three minutes went by without it.
  bool WaitFrames(size_t n) {
    std::unique_lock<std::mutex> lk(m);
    return cv.wait_for(lk, std::chrono::minutes(3), [&] { return frames.size() >= n; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<int, int>> starts;
  bool startBeforeFrame = false;
  std::vector<FISHEYE_SUBWIN_REGION> regions;
  int cx = 0, cy = 0, insetValue = -1, regionReports = 0;
  std::vector<Shown> frames;
};

// Even-odd test of a closed outline.
bool InPolygon(const FISHEYE_SUBWIN_REGION& r, double x, double y) {
  // An outline has up to 160 points and ends early at the first (0, 0) after point 0. Point 0 may
  // itself be (0, 0), so n is at least 1.
  int n = 0;
  while (n < 160 && !(n > 0 && r.points[n].x == 0 && r.points[n].y == 0)) ++n;
  bool in = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const double xi = r.points[i].x, yi = r.points[i].y, xj = r.points[j].x, yj = r.points[j].y;
    // The first condition holds only when the edge's ends lie on different sides of y, so yj - yi
    // is never zero in the division. For an edge from (0, 0) to (10, 10) and y = 5 the crossing is
    // at x = 5: a point at x = 3 toggles, one at x = 7 does not.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// Shoelace sum over the closed outline, in square units of its points. The absolute value makes
// the winding direction irrelevant: a 10 x 10 square sums to 200 or -200 and gives 100.
double Area(const FISHEYE_SUBWIN_REGION& r) {
  double a = 0;
  int n = 0;
  while (n < 160 && !(n > 0 && r.points[n].x == 0 && r.points[n].y == 0)) ++n;
  for (int i = 0, j = n - 1; i < n; j = i++)
    a += static_cast<double>(r.points[j].x) * r.points[i].y - static_cast<double>(r.points[i].x) * r.points[j].y;
  return std::abs(a) / 2;
}

// Opens paused on the first frame.
struct Opened {
  // Declared before obj, so it exists when obj takes its address and is destroyed only after obj
  // is gone.
  ViewListener l;
  CMarlok obj{&l};
  explicit Opened(const std::string& path) {
    obj.SetPacingModeForTest(PacingMode::Virtual);
    // A constructor cannot use the fatal ASSERT macros, so a failed open is recorded and the test
    // runs on.
    EXPECT_EQ(obj.Open(path.c_str(), nullptr), 1);
    obj.Pause();
    obj.Play(nullptr);
    obj.Pause();
  }
  // Shows the next frame and returns it.
  Shown Step() {
    // The count is taken before the step, so the wait below can only be met by a frame delivered
    // after it. The lock must be released first, since the callbacks and WaitFrames take the same
    // mutex.
    size_t before;
    {
      std::lock_guard<std::mutex> lk(l.m);
      before = l.frames.size();
    }
    EXPECT_EQ(obj.StepForward(), 1);
    EXPECT_TRUE(l.WaitFrames(before + 1));
    std::lock_guard<std::mutex> lk(l.m);
    return l.frames.back();
  }
};

}  // namespace

TEST(Fisheye, StartReportAndDefaultLayout) {
  const std::string path = FisheyeClip();
  ASSERT_FALSE(path.empty());
  ViewListener l;
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Virtual);
  ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1);
  EXPECT_EQ(obj.GetInstallStyle(), 1);
  obj.Play(nullptr);
  ASSERT_TRUE(l.WaitFrames(1));
  obj.Pause();
  // Taken after obj is made, so it is released before obj is destroyed at the end of the test.
  std::lock_guard<std::mutex> lk(l.m);
  ASSERT_EQ(l.starts.size(), 1u);
  EXPECT_EQ(l.starts[0], std::make_pair(1, 4));
  EXPECT_TRUE(l.startBeforeFrame);
  EXPECT_EQ(l.frames[0].w, 480);
  EXPECT_EQ(l.frames[0].h, 480);
  // No mode was set here: the two regions come from the clip's own mode 4, as in that mode's row
  // of the table in the next test.
  EXPECT_EQ(l.regions.size(), 2u);

  CMarlok plain(nullptr);
  ASSERT_EQ(plain.Open(Media("h264.dav").c_str(), nullptr), 1);
  EXPECT_EQ(plain.GetInstallStyle(), 0);
  EXPECT_EQ(plain.SetFisheyeParameter(1, 7, 0, 0), 1);  // nothing to do, and no failure
}

TEST(Fisheye, EveryDisplayModeGivesItsLayoutAtTheRequestedSize) {
  const std::string path = FisheyeClip();
  ASSERT_FALSE(path.empty());
  const struct {
    int mode;
    size_t regions;
    // Zero means no second picture. Otherwise it is the value expected both as the frame's
    // placement and in the region report.
    int inset;
    bool outlines;  // the pan/tilt/zoom views are outlined
  } modes[] = {{1, 0, 0, false}, {3, 1, 0, false}, {4, 2, 0, true},  {5, 2, 0, false}, {7, 4, 0, true},
               {8, 1, 0, false}, {9, 5, 0, true},  {10, 6, 0, true}, {11, 4, 0, false}, {12, 7, 0, true},
               {13, 5, 0, true}, {14, 5, 0, true}, {19, 4, 2, true}, {21, 1, 1, true}};
  // One player goes through all the modes, so each row also checks the change from the layout
  // before it.
  Opened o(path);
  for (const auto& c : modes) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    ASSERT_EQ(o.obj.SetFisheyeParameter(1, c.mode, 640, 360), 1);
    const Shown s = o.Step();
    EXPECT_EQ(s.w, 640);
    EXPECT_EQ(s.h, 360);
    ASSERT_EQ(s.picture.size(), 640u * 360 * 3 / 2);
    size_t lit = 0;
    // Only the first 640 x 360 bytes, the luma plane, are counted. More than an eighth of them,
    // 28,800 of 230,400, must be brighter than 40.
    for (size_t i = 0; i < 640u * 360; ++i) lit += s.picture[i] > 40;
    EXPECT_GT(lit, 640u * 360 / 8) << "mostly black";
    EXPECT_EQ(s.inset, c.inset != 0);
    if (c.inset) {
      EXPECT_EQ(s.placement, c.inset);
      // The second picture keeps the clip's 480 x 480, whatever size was requested for the main
      // one.
      EXPECT_EQ(s.w2, 480);
      EXPECT_EQ(s.h2, 480);
    }
    std::lock_guard<std::mutex> lk(o.l.m);
    ASSERT_EQ(o.l.regions.size(), c.regions);
    EXPECT_EQ(o.l.cx, 640);
    EXPECT_EQ(o.l.cy, 360);
    EXPECT_EQ(o.l.insetValue, c.inset);
    bool anyOutline = false;
    for (const FISHEYE_SUBWIN_REGION& r : o.l.regions) {
      EXPECT_LT(r.rect.left, r.rect.right);
      EXPECT_LT(r.rect.top, r.rect.bottom);
      EXPECT_LE(r.rect.right, 640);
      EXPECT_LE(r.rect.bottom, 360);
      // An x of -1 in the first point marks a region without an outline.
      if (r.points[0].x == -1) continue;
      anyOutline = true;
      // With an inset the outlines are checked against a 0 to 1000 scale on both axes, otherwise
      // against the pixels of the requested size.
      const int limX = c.inset ? 1000 : 640, limY = c.inset ? 1000 : 360;
      for (int i = 0; i < 160 && !(i > 0 && r.points[i].x == 0 && r.points[i].y == 0); ++i) {
        EXPECT_GE(r.points[i].x, 0);
        EXPECT_LE(r.points[i].x, limX);
        EXPECT_GE(r.points[i].y, 0);
        EXPECT_LE(r.points[i].y, limY);
      }
    }
    EXPECT_EQ(anyOutline, c.outlines);
  }
  EXPECT_EQ(o.obj.SetFisheyeParameter(1, 2, 640, 360), 0);   // no such mode
  EXPECT_EQ(o.obj.SetFisheyeParameter(4, 3, 640, 360), 0);   // no such mount
}

TEST(Fisheye, PanoramaHitTestAgreesWithTheOutlines) {
  const std::string path = FisheyeClip();
  ASSERT_FALSE(path.empty());
  Opened o(path);
  ASSERT_EQ(o.obj.SetFisheyeParameter(1, 12, 960, 540), 1);
  o.Step();
  std::vector<FISHEYE_SUBWIN_REGION> regions;
  {
    std::lock_guard<std::mutex> lk(o.l.m);
    regions = o.l.regions;
  }
  ASSERT_EQ(regions.size(), 7u);
  const MARLOK_RECT pano = regions[6].rect;
  EXPECT_EQ(o.obj.IsPtInPanoRegion(6, 4000, 4000), 1);
  // Views 0..3 lie inside the strip without crossing its ends.
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE("view " + std::to_string(n));
    int inside = 0, disagree = 0, total = 0;
    for (int y = pano.top + 2; y < pano.bottom; y += 6) {
      for (int x = pano.left + 2; x < pano.right; x += 6) {
        // The hit test takes coordinates from 0 to 8191 across the panorama's rectangle, not
        // pixels. In a strip 960 wide, a point 480 from its left edge becomes 480 * 8191 / 960 =
        // 4095.
        const int nx = (x - pano.left) * 8191 / (pano.right - pano.left);
        const int ny = (y - pano.top) * 8191 / (pano.bottom - pano.top);
        const bool hit = o.obj.IsPtInPanoRegion(n, nx, ny) != 0;
        inside += hit;
        disagree += hit != InPolygon(regions[static_cast<size_t>(n)], x, y);
        ++total;
      }
    }
    // Keeps the comparison below from passing on an empty view: over 2 % of the samples must hit.
    EXPECT_GT(inside, total / 50);
    // Rounding to the coarser grid may flip samples near the edge. With 400 hits, up to 22
    // disagreements pass.
    EXPECT_LT(disagree, inside / 20 + 3);  // only along the outline
  }
}

TEST(Fisheye, GesturesMoveAndZoomTheViews) {
  const std::string path = FisheyeClip();
  ASSERT_FALSE(path.empty());
  Opened o(path);
  ASSERT_EQ(o.obj.SetFisheyeParameter(1, 4, 800, 600), 1);
  o.Step();
  auto region0 = [&] {
    std::lock_guard<std::mutex> lk(o.l.m);
    return o.l.regions.at(0);
  };
  // Mean x of the outline's points, not the centre of its area; enough to tell which way a view
  // moved.
  auto centreX = [](const FISHEYE_SUBWIN_REGION& r) {
    double s = 0;
    int n = 0;
    for (; n < 160 && !(n > 0 && r.points[n].x == 0 && r.points[n].y == 0); ++n) s += r.points[n].x;
    return s / n;
  };
  const FISHEYE_SUBWIN_REGION before = region0();
  FISHEYE_EPTZPARAM p{};
  p.command = 1;  // zoom in
  p.windowId = 0;
  p.amount = 4;
  ASSERT_EQ(o.obj.SetFisheyeEptzParam(&p, 0), 1);
  o.Step();
  const FISHEYE_SUBWIN_REGION zoomed = region0();
  // Zooming in narrows the view, so its outline must cover less of the picture, by more than 5 %.
  EXPECT_LT(Area(zoomed), Area(before) * 0.95);
  p = FISHEYE_EPTZPARAM{};
  p.command = 6;  // turn right by 10 degrees
  p.windowId = 0;
  // The amount is in 1/128 degree, so 10 degrees are 1280.
  p.amount = 10 * 128;
  ASSERT_EQ(o.obj.SetFisheyeEptzParam(&p, 0), 1);
  o.Step();
  EXPECT_GT(centreX(region0()), centreX(zoomed) + 5);
  // Unchanged outlines are not reported again.
  int reports;
  {
    std::lock_guard<std::mutex> lk(o.l.m);
    reports = o.l.regionReports;
  }
  EXPECT_EQ(o.obj.SetEventToGetRegion(), 1);
  // Lets another frame through after the request, so that a repeated report would have been
  // counted before the comparison.
  o.Step();
  std::lock_guard<std::mutex> lk(o.l.m);
  EXPECT_EQ(o.l.regionReports, reports);
}

TEST(Fisheye, PausedPictureIsShownAgainInANewLayout) {
  const std::string path = FisheyeClip();
  ASSERT_FALSE(path.empty());
  Opened o(path);
  const Shown first = o.Step();
  ASSERT_EQ(first.w, 480);
  size_t before;
  {
    std::lock_guard<std::mutex> lk(o.l.m);
    before = o.l.frames.size();
  }
  ASSERT_EQ(o.obj.SetFisheyeParameter(1, 8, 320, 240), 1);
  // No step is made here: the frame waited for must come from the mode change itself while the
  // player is paused.
  ASSERT_TRUE(o.l.WaitFrames(before + 1));
  std::lock_guard<std::mutex> lk(o.l.m);
  EXPECT_EQ(o.l.frames.back().w, 320);
  EXPECT_EQ(o.l.frames.back().h, 240);
  EXPECT_EQ(o.l.regions.size(), 1u);
}

TEST(InnerSplit, ViewsShowTheirRectanglesInTheLayoutCells) {
  const std::string path = Media("h264.dav");
  const std::vector<uint8_t> src = ReferenceFirstFrame(Media("h264.mp4"), "yuv420p");
  ASSERT_EQ(src.size(), 320u * 240 * 3 / 2);
  // Reads the luma of a picture 320 wide. The size checks on both pictures must come first, as it
  // has no bounds check of its own.
  auto px = [](const std::vector<uint8_t>& f, int x, int y) { return f[static_cast<size_t>(y) * 320 + x]; };
  const struct {
    int mode;
    MARLOK_RECT picture;  // cell of the whole picture
    int view;             // a view and its cell
    MARLOK_RECT rect, cell;
  } cases[] = {
      // Mode 1: 160 x 120 cells; rectangle 0 at 1:1 in the cell right of the picture.
      {1, {0, 0, 160, 120}, 0, {40, 60, 200, 180}, {160, 0, 320, 120}},
      // Mode 2: picture 213 x 160, right column 106 x 80 cells.
      {2, {0, 0, 213, 160}, 1, {100, 100, 206, 180}, {214, 80, 320, 160}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    ViewListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1);
    MARLOK_RECT rects[5] = {};
    // All five rectangles get a valid default, since the call takes the array without a count.
    // Only the one of c.view is compared.
    for (MARLOK_RECT& r : rects) r = {0, 0, 64, 48};
    rects[c.view] = c.rect;
    // Mode and rectangles are set before Play, so that the first frame delivered already has the
    // split layout.
    ASSERT_EQ(obj.SetSplitMode(c.mode), 1);
    ASSERT_EQ(obj.SetSplitAreaUpdate(rects), 1);
    obj.Play(nullptr);
    ASSERT_TRUE(l.WaitFrames(1));
    obj.Pause();
    std::lock_guard<std::mutex> lk(l.m);
    const Shown& s = l.frames[0];
    ASSERT_EQ(s.w, 320);
    ASSERT_EQ(s.h, 240);
    // The view cell shows its rectangle at 1:1.
    int wrong = 0;
    // Each sampled pixel must match exactly, as nothing is scaled. In mode 2, cell pixel (217, 83)
    // is compared with source pixel (103, 103).
    for (int y = c.cell.top; y < c.cell.bottom; y += 3)
      for (int x = c.cell.left; x < c.cell.right; x += 3)
        wrong += px(s.picture, x, y) != px(src, c.rect.left + x - c.cell.left, c.rect.top + y - c.cell.top);
    EXPECT_EQ(wrong, 0);
    // The picture cell shows the whole picture scaled down.
    const int pw = c.picture.right - c.picture.left, ph = c.picture.bottom - c.picture.top;
    // Scaling blends neighbouring pixels, so this check is tolerant: a sample counts only when it
    // is off by more than 40, and up to 19 may be. In mode 1, x = 7 is compared with source column
    // 7 * 320 / 160 = 14.
    int far = 0;
    for (int y = 0; y < ph; y += 7)
      for (int x = 0; x < pw; x += 7) far += std::abs(px(s.picture, x, y) - px(src, x * 320 / pw, y * 240 / ph)) > 40;
    EXPECT_LT(far, 20);
  }
  CMarlok obj(nullptr);
  ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1);
  EXPECT_EQ(obj.SetSplitMode(3), 0);
  EXPECT_EQ(obj.SetSplitAreaUpdate(nullptr), 0);
}
