/*
 * Checks the rectangles of split windows, where each group holds full cells (big) and selections
 * within a picture area (small). Apart from one deliberately empty object, a layout goes through
 * InitSplitLayout first, which fills the rectangles that the later calls read and change. SelectAt
 * picks the selection that DragTo then moves until ClearSelection, while Wheel finds its target
 * from the point it is given.
 */
#include "video/innersplitlayout.h"

#include <gtest/gtest.h>

TEST(InnerSplitLayout, LaysOutBothGroups)
{
    CInnerSplitLayout split;
    split.InitSplitLayout(400, 300);
    const auto& g1 = split.GroupFor(1);
    EXPECT_EQ(g1.big[0], (SplitRect{0, 0, 200, 150}));
    EXPECT_EQ(g1.big[3], (SplitRect{200, 150, 400, 300}));
    EXPECT_EQ(g1.small[0], (SplitRect{50, 0, 150, 76}));
    EXPECT_EQ(g1.small[2], (SplitRect{100, 75, 200, 151}));
    const auto& g2 = split.GroupFor(2);
    EXPECT_EQ(g2.big[0], (SplitRect{0, 0, 266, 200}));
    // A third of 400 is 133, so this cell starts at 400 - 133 = 267, while the bottom row counts
    // 133 from the left and ends at 399.
    EXPECT_EQ(g2.big[2], (SplitRect{267, 100, 400, 200}));
    EXPECT_EQ(g2.big[5], (SplitRect{266, 200, 399, 300}));
    EXPECT_EQ(g2.small[0], (SplitRect{88, 0, 178, 68}));

    const auto rects = split.GetSplitRects(1, QSize(1920, 1080));
    // The selection is scaled from its 200 x 150 picture area to the frame: 50 * 1920 / 200 = 480,
    // and 76 * 1080 / 150 = 547.2 becomes 547.
    EXPECT_EQ(rects[0], (SplitRect{480, 0, 1440, 547}));
    EXPECT_TRUE(rects[3].IsEmpty());
    EXPECT_TRUE(split.GetSplitRects(0, QSize(1920, 1080))[0].IsEmpty());
}

TEST(InnerSplitLayout, ResizeScalesTheSelections)
{
    CInnerSplitLayout split;
    split.InitSplitLayout(400, 300);
    EXPECT_TRUE(split.RecalSplitRects(QSize(400, 300), QSize(800, 600)));
    EXPECT_EQ(split.GroupFor(1).big[0], (SplitRect{0, 0, 400, 300}));
    EXPECT_EQ(split.GroupFor(1).small[0], (SplitRect{100, 0, 300, 152}));
    // A zero old size changes nothing; an empty picture area is refused.
    EXPECT_TRUE(split.RecalSplitRects(QSize(0, 300), QSize(10, 10)));
    EXPECT_EQ(split.GroupFor(1).big[0], (SplitRect{0, 0, 400, 300}));
    CInnerSplitLayout empty;
    EXPECT_FALSE(empty.RecalSplitRects(QSize(400, 300), QSize(800, 600)));
}

TEST(InnerSplitLayout, DragAndWheelStayInsideThePictureArea)
{
    CInnerSplitLayout split;
    split.InitSplitLayout(400, 300);
    EXPECT_EQ(split.SelectAt(1, QPoint(300, 50)), 0);  // the cell of view 0
    EXPECT_EQ(split.SelectAt(1, QPoint(60, 10)), 0);
    // A drag keeps the 100 x 76 size and stops at the edges; the far limit is 200 - 100 = 100 and
    // 150 - 76 = 74.
    ASSERT_TRUE(split.DragTo(1, QPoint(-100, -100)));
    EXPECT_EQ(split.GroupFor(1).small[0], (SplitRect{0, 0, 100, 76}));
    ASSERT_TRUE(split.DragTo(1, QPoint(1000, 1000)));
    EXPECT_EQ(split.GroupFor(1).small[0], (SplitRect{100, 74, 200, 150}));
    split.ClearSelection();
    EXPECT_FALSE(split.DragTo(1, QPoint(0, 0)));

    // Forward notches grow a selection up to the picture area.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(split.Wheel(1, QPoint(300, 50), true), 0);
    EXPECT_EQ(split.GroupFor(1).small[0], split.GroupFor(1).big[0]);
    // Backward notches stop once it is no wider than a quarter of the area.
    int steps = 0;
    // The cap of 100 turns a Wheel that never stops returning 0 into a failure instead of a hang.
    while (split.Wheel(1, QPoint(300, 50), false) == 0 && steps < 100)
        ++steps;
    EXPECT_LT(steps, 100);
    EXPECT_LE(split.GroupFor(1).small[0].Width(), 200 / 4);
    EXPECT_GT(split.GroupFor(1).small[0].Width(), 0);
    EXPECT_GT(split.GroupFor(1).small[0].Height(), 0);

    // A picture area without width: nothing happens, nothing divides by zero.
    CInnerSplitLayout flat;
    flat.InitSplitLayout(0, 300);
    EXPECT_EQ(flat.Wheel(1, QPoint(0, 0), true), -1);
    EXPECT_EQ(flat.Wheel(2, QPoint(0, 0), false), -1);
    EXPECT_EQ(split.Wheel(1, QPoint(-5, -5), true), -1);
}
