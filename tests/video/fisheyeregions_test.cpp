#include "video/fisheyeregions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

FISHEYE_REGION Region(int left, int top, int right, int bottom, std::vector<QPoint> outline)
{
    FISHEYE_REGION r;
    r.colour = 0x0000FF;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    int k = 0;
    for (const QPoint& p : outline)
        r.points[k++] = FISHEYE_REGION_POINT{p.x(), p.y()};
    // The rest repeats the last point, as the playback module fills it.
    for (; k < kFisheyeRegionPoints && !outline.empty(); ++k)
        r.points[k] = FISHEYE_REGION_POINT{outline.back().x(), outline.back().y()};
    return r;
}

FISHEYE_VIDEO_REGION Set(int insetMode, std::vector<FISHEYE_REGION> regions)
{
    FISHEYE_VIDEO_REGION s;
    s.insetMode = insetMode;
    s.sourceWidth = 1000;
    s.sourceHeight = 1000;
    s.localTest = 1;
    s.regions = std::move(regions);
    return s;
}

}  // namespace

TEST(FisheyeRegions, NothingIsScaledOutsideFisheyeMode)
{
    CFisheyeRegions f;
    EXPECT_EQ(f.SetFeRegion(Set(0, {Region(0, 0, 100, 100, {})}), QSize(500, 500), 0), 0);
    EXPECT_EQ(f.Scaled(), nullptr);
    EXPECT_EQ(f.RegionRectAt(QPoint(10, 10)), -2);
    EXPECT_EQ(f.RegionAt(QPoint(10, 10)), -1);
    // Once the mode is set, the next rebuild makes the scaled set.
    EXPECT_EQ(f.AddFeRegion(QSize(500, 500), 1), 1);
    EXPECT_EQ(f.RegionRectAt(QPoint(10, 10)), 0);
    FISHEYE_VIDEO_REGION noSource = Set(0, {});
    noSource.sourceWidth = 0;
    EXPECT_EQ(f.SetFeRegion(noSource, QSize(500, 500), 1), 0);
}

TEST(FisheyeRegions, ScalingToTheWidgetAndTheInset)
{
    CFisheyeRegions f;
    ASSERT_EQ(f.SetFeRegion(Set(0, {Region(100, 100, 300, 300, {{100, 100}, {300, 100}, {0, 0}, {300, 300}})}),
                            QSize(500, 250), 1),
              1);
    const FISHEYE_REGION& r = f.Scaled()->regions[0];
    EXPECT_EQ(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)), QRect(QPoint(50, 25), QPoint(150, 75)));
    EXPECT_EQ(r.points[1].x, 150);
    // A (0, 0) point inside an outline repeats the previous point.
    EXPECT_EQ(r.points[2].x, 150);
    EXPECT_EQ(r.points[2].y, 25);
    EXPECT_EQ(r.points[3].y, 75);

    // Per-mille points inside the inset square (at the bottom for mode 1).
    ASSERT_EQ(f.SetFeRegion(Set(1, {Region(0, 0, 10, 10, {{500, 500}})}), QSize(300, 300), 1), 1);
    EXPECT_EQ(f.InsetSquare(), QRect(100, 200, 100, 100));
    EXPECT_EQ(f.Scaled()->regions[0].points[0].x, 150);
    EXPECT_EQ(f.Scaled()->regions[0].points[0].y, 250);
    EXPECT_EQ(f.RegionRectAt(QPoint(150, 250)), -1);
    EXPECT_EQ(f.RegionRectAt(QPoint(1, 1)), 0);
    EXPECT_EQ(f.RegionRectAt(QPoint(50, 50)), -2);
    f.ClearFeRegions();
    EXPECT_EQ(f.RegionRectAt(QPoint(1, 1)), -2);
}

TEST(FisheyeRegions, LocalOutlineTest)
{
    CFisheyeRegions f;
    const QSize widget(1000, 1000);
    // Region 0: a square; region 1: an outline that wraps around the picture
    // (its points jump from the left edge to the right edge).
    ASSERT_EQ(f.SetFeRegion(Set(0, {Region(100, 100, 300, 300, {{100, 100}, {300, 100}, {300, 300}, {100, 300}}),
                                    Region(0, 0, 1000, 1000,
                                           {{960, 500}, {990, 500}, {990, 600}, {960, 600}, {10, 600}, {40, 600},
                                            {40, 700}, {10, 700}})}),
                            widget, 1),
              1);
    EXPECT_EQ(f.RegionAt(QPoint(200, 200)), 0);
    EXPECT_EQ(f.RegionAt(QPoint(975, 550)), 1);
    EXPECT_EQ(f.RegionAt(QPoint(25, 650)), 1);
    EXPECT_EQ(f.RegionAt(QPoint(500, 600)), -1);  // not inside the span across the picture
    EXPECT_EQ(f.RegionAt(QPoint(50, 50)), -1);
}

TEST(FisheyeRegions, HugeRegionNumbersStayWithinTheWidget)
{
    // Numbers a damaged recording may carry: the scaled edges are held at a
    // bound, so the extents and centres worked out from them do not overflow.
    CFisheyeRegions f;
    FISHEYE_VIDEO_REGION set = Set(0, {Region(-2000000000, 0, 2000000000, 1000, {}), Region(0, 0, 10, 10, {})});
    set.localTest = 0;
    set.referenceRegion = 0;
    ASSERT_EQ(f.SetFeRegion(set, QSize(1000, 1000), 1), 1);
    const FISHEYE_REGION& r = f.Scaled()->regions[0];
    EXPECT_EQ(r.left, -(1 << 24));
    EXPECT_EQ(r.right, 1 << 24);
    int asked = -1;
    EXPECT_EQ(f.RegionAt(QPoint(0, 500), [&](int, int nx, int) { asked = nx; return 1; }), 1);
    EXPECT_EQ(asked, 8191 / 2);
    EXPECT_EQ(f.DragInfo(0, -1, QPoint(0, 0), QPoint(1, 1)).centreX, 0);
}

TEST(FisheyeRegions, SinkAnswersWithNormalisedCoordinates)
{
    CFisheyeRegions f;
    FISHEYE_VIDEO_REGION set = Set(0, {Region(0, 0, 1000, 1000, {}), Region(0, 0, 10, 10, {}), Region(0, 0, 10, 10, {})});
    set.localTest = 0;
    set.referenceRegion = 0;
    ASSERT_EQ(f.SetFeRegion(set, QSize(1000, 1000), 1), 1);
    std::vector<int> asked;
    auto ask = [&](int n, int nx, int ny) {
        asked.push_back(n);
        EXPECT_EQ(nx, 250 * 8191 / 1000);
        EXPECT_EQ(ny, 500 * 8191 / 1000);
        return n == 2 ? 1 : 0;
    };
    EXPECT_EQ(f.RegionAt(QPoint(250, 500), ask), 2);
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    // A point before the reference rectangle ends the test.
    EXPECT_EQ(f.RegionAt(QPoint(-5, 500), ask), -1);
    // A reference that names no region answers -1.
    set.referenceRegion = 7;
    f.SetFeRegion(set, QSize(1000, 1000), 1);
    EXPECT_EQ(f.RegionAt(QPoint(250, 500), ask), -1);
}

TEST(FisheyeRegions, OutlinePiecesSkipSegmentsAcrossTheReference)
{
    CFisheyeRegions f;
    ASSERT_EQ(f.SetFeRegion(Set(0, {Region(0, 0, 1000, 1000, {{5, 100}, {5, 200}, {995, 200}, {995, 300}, {0, 0},
                                                              {500, 500}, {600, 500}}),
                                    Region(0, 0, 10, 10, {{-1, -1}})}),
                            QSize(1000, 1000), 1),
              1);
    const auto pieces = f.OutlinePieces(0, QRect(QPoint(0, 0), QPoint(1000, 1000)));
    // The (0, 0) gap was turned into a repeat of the previous point when the
    // set was scaled, so only the jump across the reference cuts the outline.
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0], QPolygon(QVector<QPoint>{QPoint(5, 100), QPoint(5, 200)}));
    EXPECT_EQ(pieces[1].first(), QPoint(995, 200));
    EXPECT_EQ(pieces[1][2], QPoint(995, 300));
    EXPECT_EQ(pieces[1][3], QPoint(500, 500));
    EXPECT_TRUE(f.OutlinePieces(1, QRect(0, 0, 10, 10)).isEmpty());
    EXPECT_TRUE(f.OutlinePieces(5, QRect(0, 0, 10, 10)).isEmpty());

    EXPECT_EQ(f.Element(1, -1), 1);
    EXPECT_EQ(f.Element(-1, -1), -1);
    EXPECT_EQ(f.Element(1, -2), -1);
    EXPECT_EQ(f.Element(-1, 0), 0);

    const FISHEYE_EPTZ_INFO drag = f.DragInfo(0, 1, QPoint(10, 20), QPoint(30, 40));
    EXPECT_EQ(drag.centreX, 500);
    EXPECT_EQ(drag.startY, 20);
    EXPECT_EQ(drag.currentX, 30);
    EXPECT_EQ(drag.wheel, 0);
    EXPECT_EQ(CFisheyeRegions::WheelInfo(2, 1, 120).wheel, 1);
    EXPECT_EQ(CFisheyeRegions::WheelInfo(2, 1, 0).wheel, -1);
}
