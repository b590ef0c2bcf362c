/*
 * Checks how a timeline state turns pixels into times and back, and how zoom, scroll, channel
 * positions and cut markers follow from that. Most cases start from Skinned(), which sets the
 * areas and the day the arithmetic depends on, then add channels, apply a press, wheel step or
 * setter, and read the state back. The day view counts from midnight of the day shown;
 * SetRecordView switches to one that counts along a single channel's records.
 */
#include "video/playprogressstate.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const QDate kDay(2024, 3, 14);

// Times are plain int seconds, so h, m and s are simply added, without range checks.
int At(const QDate& day, int h, int m = 0, int s = 0)
{
    return PlayProgressState::Midnight(day) + h * 3600 + m * 60 + s;
}

// Each segment is written as record id, start and end; taking the list by value lets a braced list
// be moved in.
PlayProgressChannel Channel(int id, std::vector<PlayProgressSegment> segments)
{
    PlayProgressChannel c;
    c.channelId = id;
    c.name = L"ch" + std::to_wstring(id);
    c.segments = std::move(segments);
    return c;
}

// A timeline 864 px wide (one pixel per 100 s at zoom 1), left0 = 100,
// four rows of 20 px from y = 20.
PlayProgressState Skinned()
{
    PlayProgressState s;
    s.SetAreas(QRect(100, 20, 864, 80), QRect(0, 20, 100, 80), QRect(800, 0, 120, 20));
    s.SetDayShown(kDay);
    return s;
}

}  // namespace

TEST(PlayProgressState, BeforeSkinningNothingDividesByZero)
{
    PlayProgressState s;
    s.AddChannel(Channel(1, {{7, At(kDay, 1), At(kDay, 2), 0}}), 0);
    EXPECT_EQ(s.PixelToTime(10), -1);
    EXPECT_EQ(s.DayClickTime(10), -1);
    EXPECT_DOUBLE_EQ(s.PixelToPercent(10), 0.0);
    s.SetZoom(10, 50);
    s.WheelZoom(true, 20);
    s.WheelZoom(false, 20);
    s.ScrollToTime(At(kDay, 5));
    EXPECT_EQ(s.DayScroll(), 0);
    EXPECT_TRUE(s.DayScaleTicks().isEmpty());
    EXPECT_TRUE(s.DaySegmentRects(0).isEmpty());
    EXPECT_EQ(s.PlaceAt(30), -1);
    EXPECT_EQ(s.MoveCutMarker(40).channel, -1);
    s.SetRecordView(1, 1);
    EXPECT_EQ(s.PixelToTime(10), -1);
}

TEST(PlayProgressState, WheelZoomSteps)
{
    PlayProgressState s = Skinned();
    s.SetZoom(48, 0);
    std::vector<int> forward;
    for (int i = 0; i < 5; ++i) {
        s.WheelZoom(true, 400);
        forward.push_back(s.DayZoom());
    }
    // A step adds 1 below 50 and 2 from there on.
    EXPECT_EQ(forward, (std::vector<int>{49, 50, 52, 54, 56}));
    for (int i = 0; i < 40; ++i)
        s.WheelZoom(true, 400);
    // Forty steps of 2 from 56 would reach 136, so the cap of 100 is what holds; 864 * 100 = 86400
    // px then give each second one pixel.
    EXPECT_EQ(s.DayZoom(), 100);
    EXPECT_EQ(s.DayTotal(), 86400);
    std::vector<int> backward;
    s.SetZoom(54, 0);
    for (int i = 0; i < 5; ++i) {
        s.WheelZoom(false, 400);
        backward.push_back(s.DayZoom());
    }
    // On the way back 50 itself steps to 49, so both directions visit the same values.
    EXPECT_EQ(backward, (std::vector<int>{52, 50, 49, 48, 47}));
    for (int i = 0; i < 60; ++i)
        s.WheelZoom(false, 400);
    EXPECT_EQ(s.DayZoom(), 1);
    EXPECT_EQ(s.DayScroll(), 0);
}

// Clicks map to the time of the day shown; zooming keeps the time under the
// zoom point in place.
TEST(PlayProgressState, ClickToTime)
{
    PlayProgressState s = Skinned();
    struct Case {
        int x;
        int seconds;
    } cases[] = {{100, 0}, {101, 100}, {532, 43200}, {963, 86300}};
    for (const Case& c : cases)
        EXPECT_EQ(s.DayClickTime(c.x), At(kDay, 0) + c.seconds) << c.x;

    s.SetZoom(10, 432);
    // Noon is at 432 px at zoom 1 and 4320 px at zoom 10, so scrolling by 4320 - 432 = 3888 keeps
    // it under the zoom point. That point counts from the timeline's left edge, while a click's x
    // includes the 100 px before it.
    EXPECT_EQ(s.DayScroll(), 3888);
    EXPECT_EQ(s.DayClickTime(532), At(kDay, 12));
    EXPECT_EQ(s.DayClickTime(533), At(kDay, 12) + 10);
    s.WheelZoom(true, 432);
    EXPECT_EQ(s.DayZoom(), 11);
    EXPECT_EQ(s.DayClickTime(532), At(kDay, 12));
    // TimeToPixel counts from midnight and takes no scroll off: 4752 px.
    EXPECT_EQ(s.TimeToPixel(At(kDay, 12)), 432 * 11);
}

TEST(PlayProgressState, PressSetsPositionHighlightAndCommonTime)
{
    PlayProgressState s = Skinned();
    s.AddChannel(Channel(3, {{11, At(kDay, 1), At(kDay, 2)}, {12, At(kDay, 11), At(kDay, 13)}}), 0);
    s.AddChannel(Channel(5, {{21, At(kDay, 8), At(kDay, 9)}}), 0);
    EXPECT_EQ(s.VisibleChannel(0), 3);
    EXPECT_EQ(s.VisibleChannel(1), 5);
    // y 30 is in row 0, channel 3, and noon falls in its 11:00 to 13:00 segment, record 12. One
    // press sets the channel time, the common time and the highlight.
    const auto report = s.PressDayView(QPoint(532, 30));
    EXPECT_EQ(report.channel, 3);
    EXPECT_EQ(report.recordId, 12);
    EXPECT_EQ(report.time, At(kDay, 12));
    EXPECT_EQ(s.ChannelTime(3), At(kDay, 12));
    EXPECT_EQ(s.CommonTime(), At(kDay, 12));
    EXPECT_EQ(s.Highlighted(), 3);
    EXPECT_EQ(s.PressDayView(QPoint(532, 95)).channel, -1);  // an empty row
    EXPECT_EQ(s.ChannelAt(QPoint(532, 45)), 5);
    EXPECT_EQ(s.ChannelAt(QPoint(50, 45)), -1);
}

TEST(PlayProgressState, SegmentsCrossingMidnightShowOnBothDays)
{
    PlayProgressState s = Skinned();
    const QDate next = kDay.addDays(1);
    s.AddChannel(Channel(1, {{4, At(kDay, 23), At(next, 1)}}), 0);
    EXPECT_EQ(s.MarkedDays(), (QVector<QDate>{kDay, next}));
    auto rects = s.DaySegmentRects(0);
    ASSERT_EQ(rects.size(), 1);
    EXPECT_EQ(rects[0].recordId, 4);
    // 23 hours of 36 px are 828; what lies past midnight is cut at 864.
    EXPECT_EQ(rects[0].rect.left(), 100 + 828);
    EXPECT_EQ(rects[0].rect.right(), 100 + 864);  // the right end of the day
    // In whole numbers 20 * 2 / 3 is 13, so the bar starts at y 34, in the row's lower third.
    EXPECT_EQ(rects[0].rect.top(), 20 + 20 * 2 / 3 + 1);
    s.SetDayShown(next);
    rects = s.DaySegmentRects(0);
    ASSERT_EQ(rects.size(), 1);
    EXPECT_EQ(rects[0].rect.left(), 100);
    EXPECT_EQ(rects[0].rect.right(), 100 + 36);
    s.SetDayShown(kDay.addDays(2));
    EXPECT_TRUE(s.DaySegmentRects(0).isEmpty());
}

TEST(PlayProgressState, PositionsOutsideTheRecordsAreIgnored)
{
    PlayProgressState s = Skinned();
    const int start = At(kDay, 10), end = At(kDay, 11);
    s.AddChannel(Channel(1, {{0, start, end}}), 0);
    // Up to 10 s outside the records is accepted. At 11 s the old position stays, here the
    // record's start, which the channel got when it was added.
    s.SetChannelTime(1, end + 11);
    EXPECT_EQ(s.ChannelTime(1), start);
    s.SetChannelTime(1, end + 10);
    EXPECT_EQ(s.ChannelTime(1), end + 10);
    s.SetChannelTime(1, start - 11);
    EXPECT_EQ(s.ChannelTime(1), end + 10);
    s.SetChannelTime(1, start - 10);
    EXPECT_EQ(s.ChannelTime(1), start - 10);
    EXPECT_EQ(s.CommonTime(), start - 10);
    // A drag of the channel (or of no channel) holds the position.
    s.SetChannelTime(1, start, true, 1);
    s.SetChannelTime(1, start, true, -1);
    EXPECT_EQ(s.ChannelTime(1), start - 10);
    s.SetChannelTime(1, start, true, 2);
    EXPECT_EQ(s.ChannelTime(1), start);
}

TEST(PlayProgressState, OffsetsCountFromTheEarliestStart)
{
    PlayProgressState s = Skinned();
    // Segments out of order: the range is 09:00 .. 11:00.
    s.AddChannel(Channel(1, {{0, At(kDay, 10), At(kDay, 11)}, {1, At(kDay, 9), At(kDay, 9, 30)}}), 0);
    // Offsets are clock seconds from 09:00 with the gap included, so 7200 reaches 11:00 although
    // only 90 minutes are recorded. 7201 and -1 lie outside the range and still give 11:00.
    const struct {
        int offset, expected;
    } cases[] = {{1800, At(kDay, 9, 30)}, {7200, At(kDay, 11)}, {7201, At(kDay, 11)}, {-1, At(kDay, 11)},
                 {0, At(kDay, 9)}};
    for (const auto& c : cases) {
        s.OffsetChannelTime(1, c.offset);
        EXPECT_EQ(s.ChannelTime(1), c.expected) << c.offset;
    }
    s.OffsetChannelTime(2, 0);  // no such channel
    EXPECT_FALSE(s.HasChannelTime(2));
}

TEST(PlayProgressState, FiveChannelsShowFourRows)
{
    PlayProgressState s = Skinned();
    for (int id = 1; id <= 5; ++id)
        s.AddChannel(Channel(id, {{0, At(kDay, id), At(kDay, id + 1)}}), 0);
    EXPECT_EQ(s.VisibleChannel(3), 4);
    s.ScrollRows(1);
    EXPECT_EQ(s.FirstVisibleRow(), 1);
    EXPECT_EQ(s.VisibleChannel(3), 5);
    // Five channels in four rows leave 1 as the last scroll position; further steps stop there.
    s.ScrollRows(1);
    EXPECT_EQ(s.FirstVisibleRow(), 1);
    s.ScrollRows(-3);
    EXPECT_EQ(s.FirstVisibleRow(), 0);
    s.SetHighlightChannel(5);
    EXPECT_EQ(s.Highlighted(), 5);
    EXPECT_EQ(s.FirstVisibleRow(), 1);
    // The highlight goes with its channel, and the scroll falls back because four channels fit
    // without it.
    s.RemoveChannel(5);
    EXPECT_EQ(s.Highlighted(), -1);
    EXPECT_EQ(s.FirstVisibleRow(), 0);
    EXPECT_EQ(s.VisibleChannel(3), 4);
}

// Cut markers, releases and the scroll of a selected channel work on the
// day shown, also when it is not the channel's first record day.
TEST(PlayProgressState, MarkersAndPositionsUseTheDayShown)
{
    PlayProgressState s = Skinned();
    const QDate next = kDay.addDays(1);
    s.AddChannel(Channel(1, {{1, At(kDay, 20), At(kDay, 22)}, {2, At(next, 11), At(next, 13)}}), 0);
    EXPECT_EQ(s.FirstRecordDay(1), kDay);
    s.SetDayShown(next);
    s.SetCutMode(true);
    s.SetCutMarker(0, At(next, 1));
    s.SetCutMarker(1, At(next, 23));
    auto report = s.MoveCutMarker(532);
    EXPECT_EQ(report.time, At(next, 12));
    EXPECT_EQ(report.channel, 1);
    EXPECT_EQ(report.recordId, 2);
    EXPECT_FALSE(report.cutLeft);  // equally near: marker 1 moves
    EXPECT_EQ(s.CutMarker(1), At(next, 12));
    // 10 px are 1000 s, or 00:16:40, nearer to marker 0 at 01:00 than to marker 1, now at 12:00.
    report = s.MoveCutMarker(110);
    EXPECT_TRUE(report.cutLeft);
    EXPECT_EQ(s.CutMarker(0), At(next, 0, 16, 40));

    EXPECT_EQ(s.ReleaseDayView(0, 532), 1);
    EXPECT_EQ(s.ChannelTime(1), At(next, 12));

    s.SetZoom(10, 0);
    s.SetDayShown(kDay);
    // The channel stands at noon of the next day, so selecting it changes the day shown and
    // centres that time.
    s.SelectChannel(1);
    EXPECT_EQ(s.DayShown(), next);
    EXPECT_EQ(s.DayScroll(), 8640 / 2 - 864 / 2);
}

TEST(PlayProgressState, ScaleLabelsAtTheEndsOfTheDay)
{
    PlayProgressState s = Skinned();
    const auto ticks = s.DayScaleTicks();
    ASSERT_FALSE(ticks.isEmpty());
    EXPECT_EQ(ticks.front().x, 0);
    EXPECT_EQ(ticks.front().label, QStringLiteral(" 0"));
    EXPECT_EQ(ticks.front().labelShift, 5);
    EXPECT_EQ(ticks.back().x, 864);
    EXPECT_EQ(ticks.back().label, QStringLiteral("24"));
    EXPECT_EQ(ticks.back().labelShift, -5);
    // One tick an hour, 36 px apart, with both midnights counted.
    EXPECT_EQ(ticks.size(), 25);

    // At 3600 px an hour: a labelled line every two minutes, a dot every minute.
    s.SetZoom(100, 0);
    const auto mid = s.DayScaleTicks();
    ASSERT_GE(mid.size(), 3);
    EXPECT_EQ(mid[0].label, QStringLiteral("00:00:00"));
    EXPECT_FALSE(mid[1].line);
    EXPECT_EQ(mid[1].x, 60);
    EXPECT_EQ(mid[2].label, QStringLiteral("00:02:00"));

    // Finest level (above 3600 px an hour): a labelled line every minute,
    // a dot every 12 s.
    s.SetAreas(QRect(100, 20, 900, 80), QRect(0, 20, 100, 80), QRect(800, 0, 120, 20));
    const auto fine = s.DayScaleTicks();
    ASSERT_GE(fine.size(), 3);
    EXPECT_EQ(fine[0].label, QStringLiteral("00:00:00"));
    EXPECT_TRUE(fine[0].dot);
    EXPECT_FALSE(fine[1].line);
    // SetAreas keeps the zoom, so 900 px * 100 / 24 is 3750 px an hour and 12 s are 12.5 px, cut
    // to 12.
    EXPECT_EQ(fine[1].x, 12);
    EXPECT_EQ(fine[5].label, QStringLiteral("00:01:00"));
}

TEST(PlayProgressState, RecordViewMapsAcrossTheChannelsRecords)
{
    PlayProgressState s = Skinned();
    const int a = At(kDay, 10);
    s.AddChannel(Channel(2, {{8, a, a + 864}, {9, a + 2000, a + 2000 + 2592}}), 0);
    s.SetRecordView(2, 1);
    EXPECT_EQ(s.PixelToTime(432), a + 432);
    EXPECT_DOUBLE_EQ(s.PixelToPercent(432), 50.0);
    double inner = 0;
    // Percentages run over recorded time without the gap, 864 + 2592 = 3456 s: 10% is 345.6 s, or
    // 40% of record 8, and 50% is 1728 s, already in record 9.
    EXPECT_EQ(s.SegmentAtPercent(2, 10.0, &inner), 8);
    EXPECT_DOUBLE_EQ(inner, 40.0);
    EXPECT_EQ(s.SegmentAtPercent(2, 50.0, &inner), 9);
    EXPECT_EQ(s.SegmentAtPercent(7, 50.0), -1);
    EXPECT_EQ(s.TimeToPixel(a + 2000 + 2592), 864);
    s.WheelZoom(false, 100);
    EXPECT_EQ(s.RecordScroll(), 0);
}

TEST(PlayProgressState, RecordCursorOnARecordWiderThanAnInt)
{
    // A damaged index can give a record whose ends lie further apart than an
    // int can count; the cursor still lands at the record's end.
    PlayProgressState s = Skinned();
    s.AddChannel(Channel(3, {{1, -2000000000, 2000000000}}), 0);
    s.SetRecordView(3, 1);
    s.SetChannelTime(3, 2000000000);
    int into = 0;
    // The offset is capped at INT_MAX but the pixel comes from the full span of 4000000000 s; from
    // the capped offset it would be about 463.
    EXPECT_EQ(s.RecordCursorX(&into), 864);
    EXPECT_EQ(into, INT_MAX);
}

TEST(PlayProgressState, CursorsCutSpanAndControls)
{
    PlayProgressState s = Skinned();
    s.AddChannel(Channel(1, {{5, At(kDay, 1), At(kDay, 23)}}), 0);
    s.SetChannelTime(1, At(kDay, 3));
    EXPECT_EQ(s.DayCursorX(At(kDay, 12)), 432);
    EXPECT_FALSE(s.DayCursorX(At(kDay.addDays(1), 12)));
    EXPECT_EQ(s.ZoomAnchorPixel(), 108);
    s.SetCommonCursor(true);
    EXPECT_EQ(s.CommonCursorX(), 108);

    // Left of x 10 a 50 px box would start at -40, so it starts at the cursor; at x 100 it ends
    // just before it.
    EXPECT_EQ(PlayProgressState::CursorLabelBox(10, 50, 20, 20), QRect(10, 20, 50, 20));
    EXPECT_EQ(PlayProgressState::CursorLabelBox(100, 50, 20, 20), QRect(50, 20, 50, 20));

    EXPECT_FALSE(s.CutSpan());
    s.SetCutMode(true);
    s.SetCutMarker(0, At(kDay, 12));
    s.SetCutMarker(1, At(kDay, 6));
    ASSERT_TRUE(s.CutSpan());
    // The markers are set in reverse, yet the span runs from the earlier, 100 + 216 = 316, to the
    // later, 532; QRect's corners are inclusive, hence 99.
    EXPECT_EQ(*s.CutSpan(), QRect(QPoint(316, 20), QPoint(532, 99)));

    s.SetZoom(10, 0);
    const auto day = s.ControlsForView();
    EXPECT_EQ(day.sliderValue, 10);
    EXPECT_EQ(day.barMax, 8640 - 864);

    s.SetRecordView(1, 1);
    s.SetChannelTime(1, At(kDay, 1) + 22 * 3600 / 4);
    int into = 0;
    // A quarter of the 79200 s record is 19800 s, and a quarter of 864 px is 216.
    EXPECT_EQ(s.RecordCursorX(&into), 216);
    EXPECT_EQ(into, 22 * 3600 / 4);
    const auto record = s.ControlsForView();
    EXPECT_EQ(record.sliderMax, 1);
    EXPECT_EQ(record.barMax, 0);
}

TEST(PlayProgressState, RecordScaleHasAHundredTicks)
{
    PlayProgressState s = Skinned();
    const auto ticks = s.RecordScaleTicks();
    ASSERT_EQ(ticks.size(), 101);
    // 10 * 8.64 px is 86.4, cut to 86.
    EXPECT_EQ(ticks[10].x, 86);
    EXPECT_EQ(ticks[10].label, QStringLiteral("10%"));
    EXPECT_FALSE(ticks[11].major);
    EXPECT_EQ(ticks.back().label, QStringLiteral("100%"));
    EXPECT_TRUE(PlayProgressState().RecordScaleTicks().isEmpty());
}
