// The main and detail timelines over the real UI framework and play-progress
// panel (offscreen), driven as the main play listener and a user drive them,
// against a recording stand-in of the play-window screen.
#include "timelinetestenv.h"

#include "PlayWinManager/detailtimeline.h"
#include "PlayWinManager/maintimeline.h"

#include "csfqtplayprogresspanel.h"
#include "services/uisizescale.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QTest>

using tltest::FakeHost;

namespace {

// Seconds since the epoch for a time of day in the machine's own zone. The timelines print local
// time, so building the inputs this way keeps the expected texts the same in every zone.
unsigned Local(int y, int mo, int d, int h, int mi, int s)
{
    return static_cast<unsigned>(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch());
}

// The range report of a window's file. The file index tells a new file of the window from a
// repeated report of the same one: in the detail timeline a new index adds a segment, a known one
// replaces its segment.
ChannelTimeInfo Info(int window, unsigned start, unsigned end, int fileIndex = 0, const std::wstring& name = L"file")
{
    ChannelTimeInfo info;
    info.window = window;
    info.name = name;
    info.fileIndex = fileIndex;
    info.start = start;
    info.end = end;
    return info;
}

class TimeLinesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static. The application is created once and left alive for the later tests of the
        // process.
        static int argc = 1;
        static char name[] = "timelines";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    void SetUp() override
    {
        // The pixel positions and widths used below hold at scale 1, so the scale is set again
        // before each test.
        SetUiSizeScale(1);
        top.resize(1280, 300);
        host->parent = &top;
    }

    std::shared_ptr<CMainTimeLineEventImp> MakeMain()
    {
        auto line = CMainTimeLineEventImp::Create(host);
        line->GetView()->MoveWindow(0, 0, 1280, 50);
        return line;
    }
    // The view is marked visible, but its parent stays hidden until a test calls top.show(); tests
    // that need a real layout do that first.
    std::shared_ptr<CDetailTimeLineEventImp> MakeDetail(int width = 1280)
    {
        auto line = CDetailTimeLineEventImp::Create(host);
        line->GetView()->MoveWindow(0, 60, width, 160);
        line->GetView()->ShowWindow(1);
        return line;
    }

    // Declared before the host, which keeps a bare pointer to it, and so destroyed after it. Both
    // are new for each test, so the calls the host records start out empty.
    QWidget top;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
};

// ---- main timeline ----

TEST_F(TimeLinesTest, MainPositionTable)
{
    // The slider runs from 0 to 10000 and the quotient is cut off: 1 s into 3 s gives 10000 / 3 =
    // 3333. The end itself still counts (10000), but a time outside the range shows 0 and is not
    // held at the nearer end; an empty range gives 0 as well.
    const unsigned s = Local(2024, 5, 1, 10, 0, 0);
    struct Case {
        unsigned start, end, time;
        int pos;
    } cases[] = {
        {s, s + 100, s, 0},            {s, s + 100, s + 50, 5000},  {s, s + 100, s + 100, 10000},
        {s, s + 100, s + 101, 0},      {s, s + 100, s - 1, 0},      {s, s, s, 0},
        {s, s + 3, s + 1, 3333},       {0, 0, s, 0},
    };
    for (const Case& c : cases) {
        auto line = MakeMain();
        line->SetWindowTimeRange(Info(0, c.start, c.end));
        line->SetWindowPlayTime(0, c.time);
        EXPECT_EQ(line->GetSliderPos(), c.pos) << c.start << ".." << c.end << " at " << c.time;
        // An end of 0 stands for no range, and the start text is then time zero. The empty range
        // s..s is a known one: its position is 0 but its start is still shown.
        EXPECT_EQ(line->GetStartText(), CMainTimeLineEventImp::FormatTime(c.end ? c.start : 0));
    }
}

TEST_F(TimeLinesTest, MainPlayTimeBeforeAnyRangeShowsTimeZero)
{
    auto line = MakeMain();
    // A play time alone does not make a range: without a start and an end there is nothing to
    // place it in, so the texts and the range stay at zero.
    line->SetWindowPlayTime(0, Local(2024, 5, 1, 10, 0, 0));
    EXPECT_EQ(line->GetSliderPos(), 0);
    EXPECT_EQ(line->GetStartText(), CMainTimeLineEventImp::FormatTime(0));
    EXPECT_EQ(line->GetEndText(), CMainTimeLineEventImp::FormatTime(0));
    EXPECT_EQ(line->GetCurrentTimeRange().end, 0u);
}

TEST_F(TimeLinesTest, SeekRoundingTable)
{
    // Forward play rounds to the nearest second and stops one second before the end: 101 x 0.5 =
    // 50.5 gives 51, while 7 x 0.999 = 6.993 would give 7, the end, and gives 6. Backward play
    // cuts the fraction off and may land on the end: 50.5 gives 50, and 100 x 1.0 gives 100. A
    // fraction below 0 gives the start.
    const unsigned s = Local(2024, 5, 1, 10, 0, 0);
    struct Case {
        unsigned length;
        float fraction;
        bool forward;
        unsigned offset;
    } cases[] = {
        {101, 0.5f, true, 51}, {101, 0.5f, false, 50},  {100, 0.5f, true, 50}, {100, 0.5f, false, 50},
        {100, 0.0f, true, 0},  {100, 1.0f, false, 100}, {100, -0.2f, true, 0}, {100, 1.3f, true, 99},
        {7, 0.999f, true, 6},  {7, 0.999f, false, 6},   {5, 0.8044f, true, 4}, {1, 1.0f, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainTimeLineEventImp::SeekTime(s, s + c.length, c.fraction, c.forward), s + c.offset)
            << c.length << " " << c.fraction << " " << c.forward;

    // Through the timeline: the window's direction decides.
    auto line = MakeMain();
    host->Plays(0, 1);
    line->SetWindowTimeRange(Info(0, s, s + 101));
    line->OnPositionChanged(CMainTimeLineEventImp::kSliderId, 0, 0.5f);
    // The same press on the same 101 s range, so the second of difference can come only from the
    // play record's direction. It is changed after the range was set, which shows that it is read
    // at the press.
    host->records[0].forward = 0;
    line->OnPositionChanged(CMainTimeLineEventImp::kSliderId, 0, 0.5f);
    line->OnPositionChanged(164, 0, 0.5f);  // another control: nothing
    EXPECT_EQ(host->seeks, (std::vector<FakeHost::SeekCall>{{s + 51, 0}, {s + 50, 0}}));
}

TEST_F(TimeLinesTest, PressWithoutKnownRangeSeeksNowhere)
{
    auto line = MakeMain();
    // The window does play, so if no seek is recorded, it is the range that stopped it and not a
    // missing play record.
    host->Plays(0, 1);
    line->OnPositionChanged(CMainTimeLineEventImp::kSliderId, 0, 0.5f);  // never reported
    line->SetWindowTimeRange(Info(0, 0, 0));
    line->OnPositionChanged(CMainTimeLineEventImp::kSliderId, 0, 0.5f);  // end 0: unknown
    const unsigned s = Local(2024, 5, 1, 10, 0, 0);
    line->SetWindowTimeRange(Info(0, s, s));
    line->OnPositionChanged(CMainTimeLineEventImp::kSliderId, 0, 0.5f);  // empty range
    // A good range is set first, so the last press shows that removing the window also forgets its
    // range.
    line->SetWindowTimeRange(Info(0, s, s + 10));
    line->RemoveWindow(0);
    line->OnPositionChanged(CMainTimeLineEventImp::kSliderId, 0, 0.5f);  // closed
    EXPECT_TRUE(host->seeks.empty());
}

TEST_F(TimeLinesTest, SeekUsesTheNewFilesRangeBeforeItsFirstPosition)
{
    auto line = MakeMain();
    host->Plays(0, 1);
    const unsigned a = Local(2024, 5, 1, 8, 0, 0), b = Local(2024, 5, 1, 9, 0, 0);
    line->SetWindowTimeRange(Info(0, a, a + 100));
    line->SetWindowPlayTime(0, a + 40);
    // The new range counts from its report on: half of 200 s gives b + 100. Were the old range
    // kept until the next position arrived, the press would seek to a + 50, a time of the previous
    // file.
    line->SetWindowTimeRange(Info(0, b, b + 200, 1));  // next file, no position yet
    line->OnPositionChanged(CMainTimeLineEventImp::kSliderId, 0, 0.5f);
    ASSERT_EQ(host->seeks.size(), 1u);
    EXPECT_EQ(host->seeks[0].time, b + 100);
    EXPECT_EQ(line->GetCurrentTimeRange().start, b);
}

TEST_F(TimeLinesTest, SeekClearsTheEndedMark)
{
    auto line = MakeMain();
    host->Plays(0, 1);
    host->records[0].ended = 1;
    const unsigned s = Local(2024, 5, 1, 8, 0, 0);
    line->SetWindowTimeRange(Info(0, s, s + 10));
    line->OnPositionChanged(CMainTimeLineEventImp::kSliderId, 0, 0.2f);
    // The host hands out its records as a copy, so the timeline has to clear the mark through the
    // host for it to show here.
    EXPECT_EQ(host->records[0].ended, 0);
    EXPECT_EQ(host->seeks.size(), 1u);
}

TEST_F(TimeLinesTest, MidnightCrossingRanges)
{
    // The range is 60 s long with midnight in its middle: 30 / 60 gives position 5000, and a press
    // at 0.75 is 45 s after 23:59:30, which is 00:00:15 of the next day.
    const unsigned start = Local(2024, 3, 9, 23, 59, 30), end = Local(2024, 3, 10, 0, 0, 30);
    auto line = MakeMain();
    host->Plays(0, 1);
    line->SetWindowTimeRange(Info(0, start, end));
    line->SetWindowPlayTime(0, Local(2024, 3, 10, 0, 0, 0));
    EXPECT_EQ(line->GetSliderPos(), 5000);
    EXPECT_EQ(line->GetStartText(), QStringLiteral("09-03-2024 23:59:30"));
    EXPECT_EQ(line->GetEndText(), QStringLiteral("10-03-2024 00:00:30"));
    line->OnPositionChanged(CMainTimeLineEventImp::kSliderId, 0, 0.75f);
    ASSERT_EQ(host->seeks.size(), 1u);
    EXPECT_EQ(host->seeks[0].time, Local(2024, 3, 10, 0, 0, 15));

    // The detail timeline: one segment over both days; a click after
    // midnight seeks the window there.
    auto detail = MakeDetail();
    detail->UpdateChannel(Info(0, start, end));
    const PlayProgressChannel* row = detail->GetPanel()->FindChannel(0);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->segments.size(), 1u);
    EXPECT_EQ(row->segments[0].end - row->segments[0].start, 60);
    detail->OnPositionChanged(CDetailTimeLineEventImp::kPanelId, 0, 0, static_cast<int>(Local(2024, 3, 10, 0, 0, 10)),
                              VIDEOCUT_RIGHT);
    // Both timelines share the host and the main one has already recorded a seek, so the newest
    // entry is the one looked at.
    EXPECT_EQ(host->seeks.back().time, Local(2024, 3, 10, 0, 0, 10));
}

TEST_F(TimeLinesTest, SwitchingAndRemovingWindows)
{
    const unsigned s = Local(2024, 5, 1, 8, 0, 0);
    auto line = MakeMain();
    line->SetWindowTimeRange(Info(0, s, s + 100));
    line->SetWindowPlayTime(0, s + 25);
    // Reports for a window that is not current are kept but not drawn. That is what lets the
    // switch below show 5 / 10 = 5000 at once, with no new report.
    line->SetWindowTimeRange(Info(1, s, s + 10));
    line->SetWindowPlayTime(1, s + 5);
    EXPECT_EQ(line->GetSliderPos(), 2500);  // window 1 is not current
    // The first argument is the window switched to, the second the one left.
    line->SwitchWindow(1, 0);
    EXPECT_EQ(line->GetSliderPos(), 5000);
    line->SwitchWindow(7, 1);  // never reported
    EXPECT_EQ(line->GetSliderPos(), 0);
    EXPECT_EQ(line->GetStartText(), CMainTimeLineEventImp::FormatTime(0));
    line->SwitchWindow(0, 7);
    EXPECT_EQ(line->GetSliderPos(), 2500);
    line->RemoveWindow(1);  // not current: unchanged
    EXPECT_EQ(line->GetSliderPos(), 2500);
    // Removing the current window empties the display but does not choose another: window 0 stays
    // current, ready for its next file.
    line->RemoveWindow(0);
    EXPECT_EQ(line->GetSliderPos(), 0);
    EXPECT_EQ(line->GetCurrentTimeRange().end, 0u);
    EXPECT_EQ(line->GetCurrentWindow(), 0);
}

TEST_F(TimeLinesTest, RealSliderPressAndChangeButton)
{
    top.show();
    auto line = MakeMain();
    line->GetView()->ShowWindow(1);
    host->Plays(0, 1);
    const unsigned s = Local(2024, 5, 1, 8, 0, 0);
    line->SetWindowTimeRange(Info(0, s, s + 1000));
    auto* slider = dynamic_cast<QWidget*>(line->GetSlider());
    ASSERT_NE(slider, nullptr);
    // The slider takes what the other controls leave of the width: 1280 - 380 = 900 pixels. One
    // pixel then stands for about 1.1 s of the 1000 s range, and the tolerance of 10 s below
    // covers a few pixels of handle and rounding.
    EXPECT_EQ(slider->width(), 1280 - 380);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, slider->height() / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, slider->height() / 2));
    ASSERT_FALSE(host->seeks.empty());
    EXPECT_NEAR(static_cast<double>(host->seeks[0].time - s), 500.0, 10.0);

    // "Change Timeline" reaches the timeline through its command.
    QWidget* view = static_cast<QWidget*>(line->GetUIWnd());
    // The button has no accessor here, so it is found by its place: the sum comes to x = 1244 at
    // half the height of 50, a few pixels inside the button. A change to the bar's layout has to
    // be followed here.
    QWidget* button = view->childAt(1280 - 380 + 14 + 140 + 15 + 15 + 140 + 15 + 5, 50 / 2);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // True asks for the detail timeline; the detail timeline's own switch back records false.
    EXPECT_EQ(host->panels, std::vector<bool>{true});
}

// ---- detail timeline ----

TEST_F(TimeLinesTest, DetailSkinTable)
{
    // The rectangles are left, top, width, height. The right side follows the view: at scale 1 the
    // arrows stand at width - 40 and the axis is width - 307 wide, so 1280 gives 1240 and 973.
    // Scale 2 doubles these distances, except that the axis starts at 312 instead of 280 and loses
    // the same 32 pixels of width: 1920 - 614 - 32 = 1274.
    struct Case {
        int scale, width;
        const wchar_t* axis;
        const wchar_t* state;
        const wchar_t* spare;
        const wchar_t* rows;
        const wchar_t* up;
        const wchar_t* down;
    } cases[] = {
        {1, 960, L"140,0,653,70", L"2,10,138,60", L"810,30,105,20", L"0,10,920,70", L"920,22,8,30", L"920,52,8,30"},
        {1, 1280, L"140,0,973,70", L"2,10,138,60", L"1130,30,105,20", L"0,10,1240,70", L"1240,22,8,30",
         L"1240,52,8,30"},
        {2, 1920, L"312,0,1274,140", L"4,20,276,120", L"1620,60,210,40", L"0,20,1840,140", L"1840,44,16,60",
         L"1840,104,16,60"},
    };
    for (const Case& c : cases) {
        // New for each case, so that an entry BuildSkin does not fill cannot pass on the value of
        // the case before.
        PlayProgressPanelLayout layout;
        PlayProgressPanelImages images;
        CDetailTimeLineEventImp::BuildSkin(c.scale, c.width, layout, images);
        EXPECT_EQ(layout.items[0], c.axis);
        EXPECT_EQ(layout.items[1], c.state);
        EXPECT_EQ(layout.items[2], c.spare);
        EXPECT_EQ(layout.items[3], c.rows);
        EXPECT_EQ(layout.items[25], c.up);
        EXPECT_EQ(layout.items[26], c.down);
        EXPECT_EQ(layout.items[5], L"slider_play-time.png");
        EXPECT_EQ(images.items[28], L"channel_up_d.png");
        EXPECT_EQ(images.items[33], L"channel_down_d.png");
        EXPECT_EQ(images.items[39], L"btn_zoomplus_n.png");
        EXPECT_TRUE(images.items[43].empty() && images.items[44].empty() && images.items[49].empty());
    }
}

TEST_F(TimeLinesTest, DetailZoomAndScrollTables)
{
    top.show();
    auto detail = MakeDetail();
    const unsigned day = Local(2024, 5, 1, 0, 0, 0);
    // The channels start an hour apart and last half an hour, the last from 15:00 to 15:30, so all
    // sixteen lie within one day.
    for (int w = 0; w < 16; ++w)
        detail->UpdateChannel(Info(w, day + 3600 * w, day + 3600 * w + 1800, 0, L"Channel" + std::to_wstring(w + 1)));
    // The panel gets its real size while events are handled; how far it zooms and scrolls is
    // checked after that.
    QApplication::processEvents();
    // The zoom and scroll steps are called on the Qt panel itself, so the interface pointer is
    // cast to it first.
    auto* panel = dynamic_cast<CSFQTPlayProgressPanel*>(detail->GetPanel());
    ASSERT_NE(panel, nullptr);

    // Zoom in step by step, then out again: the zoom only grows, stops at its
    // top, and comes back to the whole day.
    std::vector<int> zooms{panel->ZoomValue()};
    for (int i = 0; i < 12; ++i) {
        panel->OnSBZoomUp();
        zooms.push_back(panel->ZoomValue());
    }
    // Equal neighbours are allowed because the zoom may reach its top before the twelfth step.
    // Twelve steps down then suffice to return, since the value also stops at the bottom.
    for (size_t i = 1; i < zooms.size(); ++i)
        EXPECT_GE(zooms[i], zooms[i - 1]) << i;
    EXPECT_GT(zooms.back(), zooms.front());
    for (int i = 0; i < 12; ++i)
        panel->OnSBZoomDown();
    EXPECT_EQ(panel->ZoomValue(), zooms.front());

    // Rows scroll one at a time, not past the last row, and back to the top.
    const int first = panel->State().FirstVisibleRow();
    EXPECT_EQ(first, 0);
    std::vector<int> rows;
    // Twenty steps are more than the sixteen rows, so the last ones push against the end. The
    // first visible row then stays where it is, which is why a step of 0 is accepted below.
    for (int i = 0; i < 20; ++i) {
        panel->ScrollDown();
        rows.push_back(panel->State().FirstVisibleRow());
    }
    EXPECT_EQ(rows.front(), 1);
    EXPECT_LT(rows.back(), 16);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i] - rows[i - 1], 1);
    for (int i = 0; i < 20; ++i)
        panel->ScrollUp();
    EXPECT_EQ(panel->State().FirstVisibleRow(), 0);
}

TEST_F(TimeLinesTest, DetailRowsOfSixteenWindows)
{
    auto detail = MakeDetail();
    const unsigned day = Local(2024, 5, 1, 0, 0, 0);
    for (int w = 0; w < 16; ++w) {
        // The ranges start ten minutes apart and last five; window 3 therefore begins with 1800 to
        // 2100 s into the day, which the later reports build on.
        EXPECT_EQ(detail->UpdateChannel(Info(w, day + 600 * w, day + 600 * w + 300, 0, L"w" + std::to_wstring(w))), 1);
        detail->SetChannelTime(w, static_cast<int>(day + 600 * w + 10));
    }
    for (int w = 0; w < 16; ++w) {
        const PlayProgressChannel* row = detail->GetPanel()->FindChannel(w);
        ASSERT_NE(row, nullptr) << w;
        EXPECT_EQ(row->name, L"w" + std::to_wstring(w));
        ASSERT_EQ(row->segments.size(), 1u);
        EXPECT_EQ(row->segments[0].start, static_cast<int>(day + 600 * w));
        EXPECT_EQ(detail->GetPanel()->GetChannelTime(w), static_cast<int>(day + 600 * w + 10));
    }
    // Window 3 goes on with its second file, then its first file reports again.
    detail->UpdateChannel(Info(3, day + 5000, day + 5100, 1, L"w3b"));
    detail->UpdateChannel(Info(3, day + 1700, day + 1900, 0, L"w3b"));
    const PlayProgressChannel* row = detail->GetPanel()->FindChannel(3);
    ASSERT_EQ(row->segments.size(), 2u);
    EXPECT_EQ(row->segments[0].start, static_cast<int>(day + 1700));
    EXPECT_EQ(row->segments[1].start, static_cast<int>(day + 5000));
    // A position of 0 is dropped; a closed window loses its row.
    detail->SetChannelTime(3, static_cast<int>(day + 1810));
    // The position of 1810 set just before must survive this call; taking the 0 would throw the
    // cursor back to the epoch.
    detail->SetChannelTime(3, 0);
    EXPECT_EQ(detail->GetPanel()->GetChannelTime(3), static_cast<int>(day + 1810));
    detail->RemoveChannel(3);
    EXPECT_EQ(detail->GetPanel()->FindChannel(3), nullptr);
    EXPECT_NE(detail->GetPanel()->FindChannel(4), nullptr);
}

// A panel that keeps the rows in memory and notes each time one is written, so a test can tell a
// rewritten row from one left alone, which the stored rows by themselves would not show.
class CountingPanel : public CSFPlayProgressPanel {
public:
    void AddChannel(PlayProgressChannel* row, int current) override
    {
        // The row is copied, so the caller's object need not outlive the call; a later write for
        // the same channel replaces it.
        rows[row->channelId] = *row;
        // One entry for each write: the value is the segment marked as current, the size of the
        // list is the number of writes.
        currents.push_back(current);
    }
    void RemoveChannel(int channel) override { rows.erase(channel); }
    const PlayProgressChannel* FindChannel(int channel) override
    {
        const auto it = rows.find(channel);
        return it == rows.end() ? nullptr : &it->second;
    }
    std::map<int, PlayProgressChannel> rows;
    std::vector<int> currents;
};

TEST_F(TimeLinesTest, RecorderDiskRowHoldsTheChannelsRecords)
{
    CountingPanel panel;
    CDetailTimeLinePanel rows(&panel);
    const int day = static_cast<int>(Local(2024, 5, 1, 0, 0, 0));
    std::vector<PlayWinDiskRecord> list;
    for (int i = 0; i < 9; ++i)
        list.push_back({(i == 1 || i == 3 || i == 7) ? 2 : 1, day + 1000 * i, day + 1000 * i + 900});
    ChannelTimeInfo info = Info(0, day + 3000, day + 3900, 3, L"Channel2_main");
    EXPECT_EQ(rows.UpdateDiskRow(info, 2, list), 1);
    ASSERT_EQ(panel.rows[0].segments.size(), 3u);
    // Segments keep the record's index in the whole disk list, not their place in the row: channel
    // 2's segments carry 1, 3 and 7. The current segment is given by its place in the row, so
    // playing record 3 is reported as 1.
    EXPECT_EQ(panel.rows[0].segments[1].recordId, 3);
    EXPECT_EQ(panel.currents, std::vector<int>{1});
    EXPECT_EQ(rows.UpdateDiskRow(info, 2, list), 1);  // unchanged: left as it is
    EXPECT_EQ(panel.currents.size(), 1u);
    // The channel still has three records and just one end time moves, so comparing the number of
    // segments would not be enough to notice the change.
    list[7].end += 60;  // the list grew: the row is written again
    rows.UpdateDiskRow(info, 2, list);
    EXPECT_EQ(panel.currents.size(), 2u);
}

TEST_F(TimeLinesTest, RecorderDiskClickOpensTheCoveringRecordAtTheClickedTime)
{
    auto detail = MakeDetail();
    host->diskMode = true;
    const int day = static_cast<int>(Local(2024, 5, 1, 0, 0, 0));
    // Channel, start and end of records 0 to 3. Records 2 and 3 cover the same times on different
    // channels, so a lookup by time alone could pick the wrong one.
    host->diskRecords = {{1, day, day + 900}, {2, day + 1000, day + 1900}, {2, day + 3000, day + 3900},
                         {1, day + 3000, day + 3900}};
    host->Plays(0, 2, day + 1000, day + 1900);
    EXPECT_EQ(detail->UpdateChannel(Info(0, day + 1000, day + 1900, 1, L"Channel2_main")), 1);
    ASSERT_EQ(detail->GetPanel()->FindChannel(0)->segments.size(), 2u);

    // Inside the playing record: a seek only.
    detail->OnPositionChanged(CDetailTimeLineEventImp::kPanelId, 0, 1, day + 1500, VIDEOCUT_RIGHT);
    EXPECT_TRUE(host->opened.empty());
    EXPECT_EQ(host->seeks, (std::vector<FakeHost::SeekCall>{{unsigned(day + 1500), 0}}));

    // In another record of the channel: it opens; no seek of the old record.
    host->seeks.clear();
    detail->OnPositionChanged(CDetailTimeLineEventImp::kPanelId, 0, 2, day + 3100, VIDEOCUT_RIGHT);
    ASSERT_EQ(host->opened.size(), 1u);
    // An opening is noted as the record indexes and the windows they go to: here record 2 into
    // window 0.
    EXPECT_EQ(host->opened[0].first, std::vector<int>{2});
    EXPECT_EQ(host->opened[0].second, std::vector<int>{0});
    EXPECT_TRUE(host->seeks.empty());
    // The record plays and reports its range: it starts at the clicked time.
    host->Plays(0, 2, day + 3000, day + 3900);
    detail->UpdateChannel(Info(0, day + 3000, day + 3900, 2, L"Channel2_main"));
    // The clicked time is kept while the record opens and is used up by the first report of its
    // range. Seeking at the click would have moved the old record instead.
    EXPECT_EQ(host->seeks, (std::vector<FakeHost::SeekCall>{{unsigned(day + 3100), 0}}));
    detail->UpdateChannel(Info(0, day + 3000, day + 3900, 2, L"Channel2_main"));  // once only
    EXPECT_EQ(host->seeks.size(), 1u);

    // Nothing covers the time: a seek only. No record hit: nothing at all.
    host->seeks.clear();
    detail->OnPositionChanged(CDetailTimeLineEventImp::kPanelId, 0, 0, day + 2500, VIDEOCUT_RIGHT);
    // The time lies inside record 2, yet with -1 as the record hit the click is dropped before any
    // lookup, so the one seek expected below comes from the call before.
    detail->OnPositionChanged(CDetailTimeLineEventImp::kPanelId, 0, -1, day + 3200, VIDEOCUT_RIGHT);
    EXPECT_EQ(host->opened.size(), 1u);
    EXPECT_EQ(host->seeks, (std::vector<FakeHost::SeekCall>{{unsigned(day + 2500), 0}}));

    // Synchronised play: every window looks in its own channel.
    host->synchro = true;
    host->Plays(1, 1, day, day + 900);
    host->seeks.clear();
    // Window 0 already plays record 2, which covers 3500, so it opens nothing. Window 1 plays
    // channel 1 up to 900 and is given that channel's record 3, although the click was in window
    // 0's row.
    detail->OnPositionChanged(CDetailTimeLineEventImp::kPanelId, 0, 2, day + 3500, VIDEOCUT_RIGHT);
    ASSERT_EQ(host->opened.size(), 2u);
    EXPECT_EQ(host->opened[1].first, std::vector<int>{3});
    EXPECT_EQ(host->opened[1].second, std::vector<int>{1});
    EXPECT_EQ(host->seeks.size(), 1u);  // the group
}

TEST_F(TimeLinesTest, RecorderDiskRowNeedsAPlayingChannel)
{
    auto detail = MakeDetail();
    host->diskMode = true;
    EXPECT_EQ(detail->UpdateChannel(Info(0, 10, 20)), 0);  // no play record
    // The window now has a play record, but its channel is -1, which matches no channel of a disk:
    // the update returns 0 and adds no row.
    host->Plays(0, -1);
    EXPECT_EQ(detail->UpdateChannel(Info(0, 10, 20)), 0);
    EXPECT_EQ(detail->GetPanel()->FindChannel(0), nullptr);
}

TEST_F(TimeLinesTest, DetailButtonsHighlightAndMouse)
{
    auto detail = MakeDetail();
    // Pointing at a row moves the focus to the window of the same number.
    detail->OnSetHighlight(CDetailTimeLineEventImp::kPanelId, 5);
    detail->OnMouseMoveEvent(CDetailTimeLineEventImp::kPanelId);
    EXPECT_EQ(host->focus, std::vector<int>{5});
    EXPECT_EQ(host->mouseMoves, 1);
    host->diskMode = true;
    detail->SwitchToMainTimeLine();  // a recorder disk keeps the detail timeline
    EXPECT_TRUE(host->panels.empty());
    host->diskMode = false;
    detail->SwitchToMainTimeLine();
    EXPECT_EQ(host->panels, std::vector<bool>{false});
    // The screen gone: nothing.
    host.reset();
    detail->OnSetHighlight(CDetailTimeLineEventImp::kPanelId, 1);
    detail->OnPositionChanged(CDetailTimeLineEventImp::kPanelId, 0, 0, 100, VIDEOCUT_RIGHT);
    detail->SwitchToMainTimeLine();
}

}  // namespace
