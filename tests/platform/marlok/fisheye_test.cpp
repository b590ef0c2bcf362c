// Outlines of pan/tilt/zoom views drawn on the fisheye circle.
#include "marlok/fisheye.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace MARLOK;

namespace {

// Points of an outline up to the first unused (0, 0) entry.
int PointCount(const FISHEYE_SUBWIN_REGION& r) {
  int n = 0;
  while (n < 160 && !(r.points[n].x == 0 && r.points[n].y == 0)) ++n;
  return n;
}

// A view turned to the lens edge looks partly beyond the lens: its outline on
// the circle keeps only the part that lies on the lens, inside the drawn circle.
TEST(FisheyeOutlines, AViewAtTheLensEdgeIsOutlinedOnlyWhereItMeetsTheLens) {
  for (int mode : {7, 9, 10, 13}) {
    SCOPED_TRACE(mode);
    FisheyeLens lens;
    FisheyeState st;
    ASSERT_TRUE(MakeFisheyeState(lens, 640, 480, 1, mode, 1280, 960, &st));
    int host = -1;
    for (size_t i = 0; i < st.views.size(); ++i)
      if (st.views[i].kind == FisheyeViewKind::Circle) host = static_cast<int>(i);
    ASSERT_GE(host, 0);
    int edgeView = -1;
    for (size_t i = 0; i < st.views.size(); ++i) {
      if (st.views[i].kind == FisheyeViewKind::Ptz && edgeView < 0) {
        edgeView = static_cast<int>(i);
        st.views[i].tilt = st.thetaMax;  // centred on the lens edge
      }
    }
    ASSERT_GE(edgeView, 0);

    std::vector<FISHEYE_SUBWIN_REGION> regions;
    int cx = 0, cy = 0, value = -1;
    FisheyeRegions(st, &regions, &cx, &cy, &value);
    ASSERT_EQ(regions.size(), st.views.size());
    EXPECT_EQ(value, 0);

    const FisheyeView& h = st.views[static_cast<size_t>(host)];
    const double cw = (h.x1 - h.x0) * st.outW, ch = (h.y1 - h.y0) * st.outH;
    const double centreX = h.x0 * st.outW + cw / 2, centreY = h.y0 * st.outH + ch / 2;
    const double radius = std::min(cw, ch) / 2;
    for (size_t i = 0; i < regions.size(); ++i) {
      if (st.views[i].kind != FisheyeViewKind::Ptz) continue;
      SCOPED_TRACE(i);
      const int n = PointCount(regions[i]);
      ASSERT_GT(n, 2);
      for (int k = 0; k < n; ++k) {
        const double dx = regions[i].points[k].x - centreX, dy = regions[i].points[k].y - centreY;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), radius + 1.5) << "point " << k;
      }
      // Closed: the last point repeats the first.
      EXPECT_EQ(regions[i].points[n - 1].x, regions[i].points[0].x);
      EXPECT_EQ(regions[i].points[n - 1].y, regions[i].points[0].y);
    }
    // Half of the edge view lies beyond the lens: about half its border is left.
    const int edgePoints = PointCount(regions[static_cast<size_t>(edgeView)]);
    EXPECT_LT(edgePoints, 120);
    EXPECT_GT(edgePoints, 20);
  }
}

}  // namespace
