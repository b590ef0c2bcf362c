/*
 * Checks the rectangle arithmetic that fits a picture into its cell and maps between widget pixels
 * and frame pixels. Zooming and dragging take the part of the frame now shown and return the next
 * one, so each result can be fed back in, as the wheel loop does. The zoom functions return no
 * value when they refuse a step. Comparisons are exact, so the way fractions are cut is fixed here
 * too.
 */
#include "video/playwindowgeometry.h"

#include <gtest/gtest.h>

using namespace PlayWindowGeometry;

TEST(PlayWindowGeometry, CellAndPlayWindowPlaces)
{
    QRect cell = CellGeometry(QRect(0, 0, 400, 300));
    EXPECT_EQ(cell, QRect(QPoint(1, 1), QPoint(398, 298)));
    // QRect corners are inclusive: the 398 x 298 cell ends at 397, 297, so the target leaves 3 px
    // at the left and top and 2 at the right and bottom.
    EXPECT_EQ(PlayTargetInCell(cell.size()), QRect(QPoint(3, 3), QPoint(395, 295)));
}

TEST(PlayWindowGeometry, ProportionIsReducedAndKept)
{
    EXPECT_EQ(ReduceProportion(1280, 720), QSize(16, 9));
    EXPECT_EQ(ReduceProportion(4, 3), QSize(4, 3));
    EXPECT_EQ(ReduceProportion(0, 5), QSize(0, 5));

    struct Case {
        QRect target;
        QSize proportion;
        QRect fitted;
    } cases[] = {
        {QRect(0, 0, 400, 300), QSize(16, 9), QRect(0, 37, 400, 225)},
        {QRect(0, 0, 400, 200), QSize(4, 3), QRect(67, 0, 266, 200)},
        {QRect(3, 3, 400, 300), QSize(4, 3), QRect(3, 3, 400, 300)},
        {QRect(3, 3, 393, 293), QSize(16, 9), QRect(3, 39, 393, 221)},
        // A zero side fills the target instead of dividing by zero.
        {QRect(0, 0, 400, 300), QSize(0, 0), QRect(0, 0, 400, 300)},
        {QRect(0, 0, 400, 300), QSize(0, 9), QRect(0, 0, 400, 300)},
        {QRect(0, 0, 400, 300), QSize(16, 0), QRect(0, 0, 400, 300)},
        {QRect(0, 0, 0, 0), QSize(4, 3), QRect(0, 0, 0, 0)},
    };
    // One side fills the target, the other is cut to whole pixels and centred: 400 * 9 / 16 = 225
    // and (300 - 225) / 2 = 37. In the 400 x 200 target the height fills instead, and 200 * 4 / 3
    // gives 266.
    for (const Case& c : cases)
        EXPECT_EQ(FitToProportion(c.target, c.proportion), c.fitted) << c.proportion.width() << ":" << c.proportion.height();
    EXPECT_EQ(FitToAspect(QRect(0, 0, 400, 300), 200.0, 50.0), QRect(0, 100, 400, 100));
    EXPECT_EQ(FitToAspect(QRect(0, 0, 400, 300), 0.0, 50.0), QRect(0, 0, 400, 300));
}

TEST(PlayWindowGeometry, SourceMapsIntoThePictureAndUnderTheMouse)
{
    EXPECT_EQ(MapSourceToPicture(QRect(100, 50, 200, 100), QSize(400, 200), QSize(200, 100)), QRect(50, 25, 100, 50));
    EXPECT_EQ(MapSourceToPicture(QRect(1, 1, 2, 2), QSize(0, 0), QSize(20, 10)), QRect(0, 0, 20, 10));
    // Half of the widget's width is half of the source's: 100 + 100 = 200, and likewise 100 + 75 =
    // 175 down.
    EXPECT_EQ(FramePointAt(QRect(100, 100, 200, 150), QSize(400, 300), QPoint(200, 150)), QPoint(200, 175));
    EXPECT_EQ(FramePointAt(QRect(100, 100, 200, 150), QSize(0, 300), QPoint(200, 150)), QPoint(100, 100));
}

TEST(PlayWindowGeometry, ZoomToSelection)
{
    const QRect whole(0, 0, 1600, 900);
    const QSize widget(100, 100);
    // 9 px or less on a side does nothing.
    EXPECT_FALSE(ZoomToSelection(QRect(10, 10, 9, 40), whole, widget, QSize(1600, 900), QSize(16, 9)));
    EXPECT_FALSE(ZoomToSelection(QRect(10, 10, 40, 9), whole, widget, QSize(1600, 900), QSize(16, 9)));
    // A converted size of 9 frame pixels or less does nothing either.
    EXPECT_FALSE(ZoomToSelection(QRect(10, 10, 50, 50), QRect(0, 0, 15, 15), widget, QSize(1600, 900), QSize()));
    EXPECT_FALSE(ZoomToSelection(QRect(10, 10, 50, 50), whole, QSize(0, 0), QSize(1600, 900), QSize()));

    // Centred on the pixel under the selection, the proportion kept.
    auto r = ZoomToSelection(QRect(40, 40, 20, 20), whole, widget, QSize(1600, 900), QSize(16, 9));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, QRect(640, 360, 320, 180));
    // At the frame edge the rectangle is cut, not moved.
    r = ZoomToSelection(QRect(0, 0, 10, 50), whole, widget, QSize(1600, 900), QSize(16, 9));
    ASSERT_TRUE(r);
    // The selection covers 160 x 450 frame pixels, widened to 800 x 450 for 16:9. Around its
    // centre, x 80, that runs from -320 to 480, and the part left of 0 is dropped.
    EXPECT_EQ(*r, QRect(0, 0, 480, 450));
}

TEST(PlayWindowGeometry, WheelZoomStepsAndLimits)
{
    const QSize frame(400, 300), widget(400, 300), proportion(4, 3);
    auto in = WheelZoom(QRect(QPoint(0, 0), frame), widget, frame, proportion, QPoint(200, 150), 120);
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->zoomed);
    // One step takes off 5%. The pixel under the mouse stays there: 200 - 190 = 10 and 150 - 142.5
    // = 7.5, cut to 7.
    EXPECT_EQ(in->source, QRect(10, 7, 380, 285));

    // Out past the frame returns the whole frame, not zoomed.
    auto out = WheelZoom(in->source, widget, frame, proportion, QPoint(0, 0), -120);
    ASSERT_TRUE(out);
    out = WheelZoom(QRect(QPoint(0, 0), frame), widget, frame, proportion, QPoint(0, 0), -120);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->zoomed);
    EXPECT_EQ(out->source, QRect(QPoint(0, 0), frame));

    // In stops before 10 frame pixels and stays inside the frame.
    QRect source(QPoint(0, 0), frame);
    for (int i = 0; i < 100; ++i) {
        auto step = WheelZoom(source, widget, frame, proportion, QPoint(390, 290), 120);
        if (!step)
            break;
        source = step->source;
        ASSERT_TRUE(QRect(QPoint(0, 0), frame).contains(source)) << i;
    }
    EXPECT_GE(source.width(), 10);
    EXPECT_GE(source.height(), 10);
    // The upper bound shows that the loop ran close to the limit and was not refused early.
    EXPECT_LT(source.width(), 40);

    EXPECT_FALSE(WheelZoom(source, QSize(0, 0), frame, proportion, QPoint(0, 0), 120));
    EXPECT_FALSE(WheelZoom(source, widget, QSize(0, 300), QSize(0, 0), QPoint(0, 0), 120));
}

TEST(PlayWindowGeometry, DraggingKeepsThePressedPixelUnderTheMouse)
{
    const QRect source(100, 100, 200, 150);
    const QSize widget(400, 300), frame(400, 300);
    const QPoint press = FramePointAt(source, widget, QPoint(0, 0));
    // 100 widget pixels are 50 frame pixels here, and the source moves against the mouse.
    EXPECT_EQ(DragSource(source, press, QPoint(100, 0), widget, frame), QRect(50, 100, 200, 150));
    // This asks for x 100 + 200 = 300, but a source 200 wide in a frame of 400 can start at 200 at
    // most; it stops there with its size kept.
    EXPECT_EQ(DragSource(source, press, QPoint(-400, -300), widget, frame), QRect(200, 150, 200, 150));
    EXPECT_EQ(DragSource(source, press, QPoint(400, 300), widget, frame), QRect(0, 0, 200, 150));
}

TEST(PlayWindowGeometry, InsetAndButtons)
{
    EXPECT_EQ(InsetRect(QSize(300, 200), 1), QRect(100, 100, 100, 100));
    EXPECT_EQ(InsetRect(QSize(300, 200), 0), QRect(100, 50, 100, 100));
    EXPECT_EQ(FisheyeInsetSquare(QSize(300, 200), 2), QRect(100, 50, 100, 100));
    EXPECT_EQ(FisheyeInsetSquare(QSize(300, 200), 0).height(), 0);

    const QRect widget(0, 0, 200, 100);
    const QSize button(16, 16);
    struct Case {
        QPoint point;
        int button;
    } cases[] = {{{198, 1}, 1}, {{183, 16}, 1}, {{182, 5}, 0}, {{181, 5}, 2}, {{166, 5}, 2},
                 {{149, 5}, 3}, {{148, 5}, 0}, {{132, 5}, 4}, {{131, 5}, 0}, {{190, 0}, 0}, {{190, 17}, 0}};
    // Buttons are counted from the right with 1 px between them: button n starts at 200 - 17 * n,
    // so at 183, 166, 149 and 132. Rows 0 and 17 lie just outside their 16 px.
    for (const Case& c : cases)
        EXPECT_EQ(ButtonAt(c.point, widget, button, true), c.button) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(ButtonAt(QPoint(190, 5), widget, button, false), 0);
    EXPECT_EQ(ButtonAt(QPoint(190, 5), widget, QSize(), true), 0);
}
