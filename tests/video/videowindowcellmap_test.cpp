/*
 * Checks how a cell map ties window ids to the cells of a layout. Place takes a layout and returns
 * the shown cells with their ids and rectangles, and the index lookups that follow depend on the
 * layout placed last. Exchange changes the order of the ids, and that order survives a change of
 * layout. The point lookups are given the layout as an argument.
 */
#include "video/defaultlayouts.h"
#include "video/videowindowcellmap.h"

#include <gtest/gtest.h>

namespace {

CQTVideoWindowLayout Layout(int type)
{
    // The 400x300 size fixes the pixel coordinates expected below.
    CQTVideoWindowLayout layout(1, 1, QSize(400, 300));
    layout.ApplyString(QString::fromUtf8(VideoWindowDefaultLayout(type)));
    return layout;
}

}  // namespace

TEST(VideoWindowCellMap, PlacesTheCellsOfTheLayout)
{
    CVideoWindowCellMap map(64);
    auto placed = map.Place(Layout(LAYOUT_1));
    ASSERT_EQ(placed.size(), 1);
    EXPECT_EQ(placed[0].id, 0);
    // QRect corners are inclusive, so this is 398x298 with a one-pixel frame around it.
    EXPECT_EQ(placed[0].geometry, QRect(QPoint(1, 1), QPoint(398, 298)));
    EXPECT_EQ(map.Count(), 1);
    for (int type = 0; type <= 9; ++type)
        EXPECT_EQ(map.Place(Layout(type)).size(), VideoWindowDefaultLayoutWindows(type)) << type;
    // A window with fewer cells than the layout shows what it has.
    CVideoWindowCellMap small(16);
    EXPECT_EQ(small.Place(Layout(LAYOUT_36)).size(), 16);
}

TEST(VideoWindowCellMap, ExchangeMovesTheIdWithTheCell)
{
    CVideoWindowCellMap map(64);
    const CQTVideoWindowLayout four = Layout(LAYOUT_4);
    map.Place(four);
    ASSERT_TRUE(map.Exchange(0, 1));
    EXPECT_EQ(map.IdAtIndex(0), 1);
    EXPECT_EQ(map.IndexOfId(0), 1);
    EXPECT_EQ(map.Place(four)[1].id, 0);
    // A map of 64 cells has ids 0 to 63.
    EXPECT_FALSE(map.Exchange(0, 64));

    // A cell that the layout hides has no shown index but keeps its entry.
    map.Place(Layout(LAYOUT_1));
    EXPECT_EQ(map.IndexOfId(0), -1);
    EXPECT_EQ(map.IdAtIndex(1), 0);
    EXPECT_EQ(map.FindId(0), 1);
    EXPECT_EQ(map.IdAtIndex(64), -1);
    EXPECT_EQ(map.IndexOfId(99), -1);
}

TEST(VideoWindowCellMap, TargetsUnderAPoint)
{
    CVideoWindowCellMap map(64);
    const CQTVideoWindowLayout four = Layout(LAYOUT_4);
    map.Place(four);
    // The dragged cell 0's centre moved over cell 3.
    EXPECT_EQ(map.ExchangeTarget(0, QPoint(300, 200), four), 3);
    // This point is still inside cell 0 itself, and the next one is beyond the 400-pixel width.
    EXPECT_EQ(map.ExchangeTarget(0, QPoint(100, 100), four), -1);
    EXPECT_EQ(map.ExchangeTarget(0, QPoint(500, 100), four), -1);
    EXPECT_EQ(map.IndexAt(QPoint(250, 50), four), 1);
    EXPECT_EQ(map.IndexAt(QPoint(201, 50), four), 1);
    EXPECT_EQ(map.IndexAt(QPoint(198, 50), four), 0);
    EXPECT_EQ(map.IndexAt(QPoint(200, 50), four), -1);  // the frame between cells
    EXPECT_EQ(map.IndexAt(QPoint(199, 50), four), -1);
}
