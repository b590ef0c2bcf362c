// The play-progress panel through its facade and its drawn timeline: clicks,
// hover, wheel zoom steps, the zoom slider in both directions, segments that
// cross midnight (pixels checked), cut markers on the day shown, and the
// slots that have no use.
// Runs with TZ=UTC.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QtTest/QTest>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include <memory>
#include <vector>

#include "csfqtplayprogresspanel.h"
#include "mydateedit.h"
#include "sfqtplayprogresspanel.h"
#include "ui/sfapp.h"
#include "ui/sfsliderctrl.h"
#include "video/sfvideofactory.h"
#include "videoappenv.h"

namespace {

// The fields follow the parameter order of OnPositionChanged, which the braced push_back below
// depends on.
struct Position {
    unsigned panel;
    int channel, record, position;
    VIDEOCUT_TYPE cut;
};

// Keeps the callbacks in arrival order, so front() is the first report of a gesture and back() the
// latest. The panel id is kept for position changes only.
class RecordingSink : public IPlayProgressEvent
{
public:
    std::vector<Position> positions;
    std::vector<int> highlights;
    std::vector<std::pair<int, int>> hovers;  // channel, time
    // The meaning of position depends on the view: absolute seconds in the day view, a percentage
    // of the record in the record view. The record is -1 when the time lies in no segment.
    void OnPositionChanged(unsigned panel, int channel, int record, int position, VIDEOCUT_TYPE cut) override
    {
        positions.push_back({panel, channel, record, position, cut});
    }
    void OnSetHighlight(unsigned, int channel) override { highlights.push_back(channel); }
    void OnMouseOverChannel(unsigned, int channel, POINT, int time) override { hovers.push_back({channel, time}); }
};

const QDate kDay(2026, 3, 14);

// Seconds since the epoch for a UTC time of day; At(kDay, 6) is midnight plus 21600. The cast to
// int holds for the dates used here, which lie before the 32-bit limit in 2038.
int At(const QDate& day, int h, int m = 0)
{
    return static_cast<int>(QDateTime(day, QTime(h, m), Qt::UTC).toSecsSinceEpoch());
}

// The segments are taken by value and moved into the row. The tests write each one as record id,
// start and end in seconds, and a last number that is 0 throughout.
PlayProgressChannel Row(int id, std::vector<PlayProgressSegment> segments)
{
    PlayProgressChannel row;
    row.channelId = id;
    row.name = L"Camera " + std::to_wstring(id);
    row.segments = std::move(segments);
    return row;
}

// Timeline area x 100..699, y 20..169; names column y 40..159: four rows of 30.
PlayProgressPanelLayout Layout()
{
    PlayProgressPanelLayout layout;
    layout.items[0] = L"100,20,600,150";
    layout.items[1] = L"0,40,100,120";
    layout.items[2] = L"700,0,100,20";
    layout.items[3] = L"0,0,800,200";
    layout.items[4] = L"0,0,100,200";
    // The zoom slider: a strip of six 10 x 10 images, placed below the timeline.
    layout.items[5] = L"zoom.png";
    // The last two numbers are 9 although the images are 10 x 10, unlike the widget rectangles in
    // this layout, which give the full width and height.
    const wchar_t* images[6] = {L"0,0,9,9", L"10,0,9,9", L"20,0,9,9", L"30,0,9,9", L"40,0,9,9", L"50,0,9,9"};
    for (int i = 0; i < 6; ++i)
        layout.items[6 + i] = images[i];
    // Starts at y 190, below the timeline that ends at y 169, and still fits in the 220 px high
    // parent.
    layout.items[12] = L"600,190,101,12";
    layout.items[25] = L"0,0,10,10";
    layout.items[26] = L"0,10,10,10";
    layout.items[27] = L"710,180,10,10";
    layout.items[28] = L"730,180,10,10";
    return layout;
}

// Gives each test a fresh, skinned and visible panel. Input is sent straight to the timeline
// widget in its own coordinates, and the outcome is read from the panel's State() and from m_sink.
class PlayProgressPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(800, 220);
        // The factory result is cast down to the concrete class because the tests need State(),
        // Timeline(), ScrollBar() and ZoomSlider(). The cast is unchecked, so it relies on the
        // factory creating exactly this class.
        m_panel = static_cast<CSFQTPlayProgressPanel*>(SFCreatePlayProgressPanel(&m_sink));
        RECT rect{0, 0, 800, 220};
        // The last argument, 7, is the panel id that comes back in the sink's callbacks.
        m_panel->Create(0, L"progress", 0, &rect, m_parent.get(), 7);
        PlayProgressPanelLayout layout = Layout();
        m_panel->SetSkin(&layout, 0);
        m_parent->show();
        // Delivers the events pending after show(), so that the first click meets a window that is
        // already laid out.
        QApplication::processEvents();
        m_view = m_panel->Timeline();
    }

    void Mouse(QEvent::Type type, const QPoint& p, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt reports the buttons still down after the event, so a release of the only button
        // carries none. A move names no causing button and shows a drag only through the held
        // ones, which is why a hover passes Qt::NoButton.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(p), QPointF(m_view->mapToGlobal(p)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        // sendEvent handles the event before it returns and does not take ownership, so the event
        // can live on the stack and expectations can follow at once.
        QApplication::sendEvent(m_view, &event);
    }
    void Click(const QPoint& p)
    {
        Mouse(QEvent::MouseButtonPress, p);
        Mouse(QEvent::MouseButtonRelease, p);
    }
    void Wheel(const QPoint& p, int delta)
    {
        // The delta goes in as the angle delta, where 120 is one notch of a usual wheel; the pixel
        // delta stays empty.
        QWheelEvent event(QPointF(p), QPointF(m_view->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view, &event);
    }
    // grab() renders the widget on the spot, so a changed state is visible without waiting for a
    // paint event.
    QRgb Pixel(const QPoint& p) { return m_view->grab().toImage().pixel(p); }
    // Uses thresholds instead of one exact colour, so the shade may vary as long as green is
    // strong and red weak.
    static bool Green(QRgb c) { return qGreen(c) > 100 && qRed(c) < 60; }

    // Members are destroyed in reverse order, so the sink declared first outlives the parent
    // widget and can still take callbacks while that is torn down.
    RecordingSink m_sink;
    std::unique_ptr<QWidget> m_parent;
    CSFQTPlayProgressPanel* m_panel = nullptr;
    SFQtPlayProgressPanel* m_view = nullptr;
};

TEST_F(PlayProgressPanelTest, ClickOnARowMovesItsPositionOnTheDayShown)
{
    PlayProgressChannel row = Row(1, {{7, At(kDay, 10), At(kDay, 12), 0}});
    // Adding the first channel moves the day shown to the day of its segment, and the date picker
    // follows.
    m_panel->AddChannel(&row, 0);
    EXPECT_EQ(m_panel->State().DayShown(), kDay);
    EXPECT_EQ(m_view->DayPicker()->date(), kDay);

    // x 250 is 150 px into a 600 px day: 06:00. Row 0 is y 41..69.
    Click(QPoint(250, 55));
    // Stops the test here when nothing was reported, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(m_sink.positions.empty());
    const Position& p = m_sink.positions.front();
    EXPECT_EQ(p.panel, 7u);
    EXPECT_EQ(p.channel, 1);
    // 06:00 lies outside the 10:00 to 12:00 segment, so no record belongs to it.
    EXPECT_EQ(p.record, -1);
    EXPECT_EQ(p.position, At(kDay, 6));
    EXPECT_EQ(p.cut, VIDEOCUT_RIGHT);
    EXPECT_EQ(m_panel->GetChannelTime(1), At(kDay, 6));
    EXPECT_FALSE(m_panel->Dragging());

    // Inside the segment the record is reported.
    Click(QPoint(100 + 275, 55));  // 11:00
    // 275 px of 600 is 275 * 24 / 600 = 11 hours, which falls within record 7.
    EXPECT_EQ(m_sink.positions.back().record, 7);
    EXPECT_EQ(m_sink.positions.back().position, At(kDay, 11));

    // Hovering reports the time of day, not the absolute time.
    Mouse(QEvent::MouseMove, QPoint(250, 55), Qt::NoButton);
    ASSERT_FALSE(m_sink.hovers.empty());
    EXPECT_EQ(m_sink.hovers.back(), std::make_pair(1, 6 * 3600));

    // Another day picked: a drag-release files the time on that day.
    const QDate next = kDay.addDays(1);
    m_view->DayPicker()->setDate(next);
    Mouse(QEvent::MouseButtonPress, QPoint(250, 55));
    // No move event comes between press and release, so the release point itself has to set the
    // time: 300 of 600 px is 12:00.
    Mouse(QEvent::MouseButtonRelease, QPoint(400, 55));
    EXPECT_EQ(m_panel->GetChannelTime(1), At(next, 12));
}

TEST_F(PlayProgressPanelTest, SegmentAcrossMidnightIsDrawnOnBothDays)
{
    // One segment of two hours, with one hour on either side of midnight.
    PlayProgressChannel row = Row(2, {{8, At(kDay, 23), At(kDay.addDays(1), 1), 0}});
    m_panel->AddChannel(&row, 0);
    ASSERT_EQ(m_panel->State().DayShown(), kDay);
    // Segments fill the lower third of the row band (y 61..69 of row 0).
    EXPECT_TRUE(Green(Pixel(QPoint(690, 66))));
    // x 690 is 590 * 24 / 600 = 23.6 hours, inside the segment on the first day; x 110 is 0.4
    // hours, which is covered only on the second day.
    EXPECT_FALSE(Green(Pixel(QPoint(110, 66))));
    m_view->DayPicker()->setDate(kDay.addDays(1));
    EXPECT_TRUE(Green(Pixel(QPoint(110, 66))));
    EXPECT_FALSE(Green(Pixel(QPoint(690, 66))));
    EXPECT_EQ(m_panel->State().MarkedDays(), (QVector<QDate>{kDay, kDay.addDays(1)}));
}

TEST_F(PlayProgressPanelTest, WheelZoomStepsAndScrollBarFollows)
{
    PlayProgressChannel row = Row(1, {{7, At(kDay, 10), At(kDay, 12), 0}});
    m_panel->AddChannel(&row, 0);
    // The wheel steps by one below 50 and by two above it. At 50 itself the direction decides: up
    // gives 52, down gives 49. The last two rows check that the limits 100 and 1 hold.
    const struct {
        int from, delta, to;
    } steps[] = {{1, 120, 2}, {49, 120, 50}, {50, 120, 52}, {50, -120, 49}, {52, -120, 50}, {100, 120, 100},
                 {1, -120, 1}};
    for (const auto& s : steps) {
        // Each row sets its own starting zoom, so no row depends on the result of the one before.
        m_panel->SetZoom(s.from);
        Wheel(QPoint(400, 100), s.delta);
        EXPECT_EQ(m_panel->State().DayZoom(), s.to) << s.from << " " << s.delta;
        // The day is 600 * zoom px wide and 600 px of it are visible, so the scroll range is the
        // rest: 0 at zoom 1, 600 at zoom 2.
        EXPECT_EQ(m_panel->ScrollBar()->maximum(), 600 * s.to - 600);
        EXPECT_EQ(m_panel->ScrollBar()->value(), m_panel->State().DayScroll());
    }
    // The zoom buttons step by ten within 1..100.
    m_panel->SetZoom(95);
    m_panel->OnSBZoomUp();
    // 95 + 10 is cut to 100, and below 5 - 10 is raised to 1.
    EXPECT_EQ(m_panel->State().DayZoom(), 100);
    m_panel->SetZoom(5);
    m_panel->OnSBZoomDown();
    EXPECT_EQ(m_panel->State().DayZoom(), 1);
}

TEST_F(PlayProgressPanelTest, ZoomSliderAndTimelineZoomFollowEachOther)
{
    // Skinned from a strip: groove before the handle red, after it grey.
    const QString skin = videotest::TempDir(QStringLiteral("zoom-skin"));
    QImage strip(60, 10, QImage::Format_ARGB32);
    {
        // The inner block destroys the painter, so painting on the strip has ended before it is
        // saved.
        QPainter p(&strip);
        const QColor colours[6] = {Qt::red, QColor(60, 60, 60), Qt::white, Qt::green, Qt::blue, Qt::gray};
        for (int i = 0; i < 6; ++i)
            p.fillRect(i * 10, 0, 10, 10, colours[i]);
    }
    ASSERT_TRUE(strip.save(skin + QStringLiteral("/zoom.png")));
    // The directory needs its closing slash. It is set through a free function and not on the
    // panel, so it is put back after SetSkin to keep later tests from using this folder.
    SFSetSkinDir((skin + QLatin1Char('/')).toStdWString().c_str());
    PlayProgressPanelLayout layout = Layout();
    m_panel->SetSkin(&layout, 0);
    SFSetSkinDir(L"");

    PlayProgressChannel row = Row(1, {{7, At(kDay, 10), At(kDay, 12), 0}});
    m_panel->AddChannel(&row, 0);
    CSFSliderCtrl* slider = m_panel->ZoomSlider();
    // A cross-cast: the slider interface and QSlider are separate bases of one object, and the
    // result is null if the object is no QSlider.
    auto* widget = dynamic_cast<QSlider*>(slider);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), m_panel);
    EXPECT_EQ(widget->geometry(), QRect(600, 190, 101, 12));
    // Starting values outside both expected ranges make the check fail if GetRange leaves its
    // arguments untouched.
    int lo = -1, hi = -1;
    slider->GetRange(lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(1, 100));
    EXPECT_EQ(slider->GetPos(), 1);

    // Slider to timeline: the view zooms and the scroll bar follows.
    slider->SetPos(30);
    EXPECT_EQ(m_panel->State().DayZoom(), 30);
    EXPECT_EQ(m_panel->ZoomValue(), 30);
    EXPECT_EQ(m_panel->ScrollBar()->maximum(), 600 * 30 - 600);
    EXPECT_EQ(m_panel->ScrollBar()->value(), m_panel->State().DayScroll());
    // At 30 in a range of 1 to 100 the handle sits about three tenths along the 101 px strip, so x
    // 3 lies before it and x 97 after it.
    const QImage look = widget->grab().toImage();
    EXPECT_EQ(QColor(look.pixel(3, 3)), QColor(Qt::red));
    EXPECT_EQ(QColor(look.pixel(97, 3)), QColor(60, 60, 60));

    // Timeline to slider: the facade, the wheel and the zoom buttons.
    m_panel->SetZoom(60);
    EXPECT_EQ(slider->GetPos(), 60);
    m_panel->SetZoom(50);
    Wheel(QPoint(400, 100), 120);
    // From 50 the notch gives 52; one zoom button press up makes 62 and two down make 42.
    EXPECT_EQ(slider->GetPos(), 52);
    m_panel->OnSBZoomUp();
    EXPECT_EQ(slider->GetPos(), 62);
    m_panel->OnSBZoomDown();
    m_panel->OnSBZoomDown();
    EXPECT_EQ(slider->GetPos(), 42);
    EXPECT_EQ(m_panel->State().DayZoom(), 42);

    // A click on the slider's right end zooms in to its value.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(98, 6), QPointF(widget->mapToGlobal(QPoint(98, 6))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(98, 6), QPointF(widget->mapToGlobal(QPoint(98, 6))),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    // The exact value depends on how the slider maps pixels to its range, so only the upper end is
    // required; the next line then ties the timeline to that same value.
    EXPECT_GT(slider->GetPos(), 90);
    EXPECT_EQ(m_panel->State().DayZoom(), slider->GetPos());

    // The record view has a zoom of one; back in the day view the slider
    // shows the day zoom again.
    const int dayZoom = m_panel->State().DayZoom();
    m_panel->SetRecordView(1, 1);
    slider->GetRange(lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(0, 1));
    EXPECT_EQ(slider->GetPos(), 1);
    m_panel->SetRecordView(1, 0);
    slider->GetRange(lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(1, 100));
    EXPECT_EQ(slider->GetPos(), dayZoom);
}

TEST_F(PlayProgressPanelTest, CutMarkersUseTheDayShown)
{
    PlayProgressChannel row = Row(1, {{7, At(kDay, 10), At(kDay, 12), 0}});
    m_panel->AddChannel(&row, 0);
    m_panel->SetCutMode(1);
    // Moves to a day without segments, so the marker's date can only come from the day shown and
    // not from the record.
    m_view->DayPicker()->setDate(kDay.addDays(2));
    Click(QPoint(250, 55));
    EXPECT_EQ(m_panel->State().CutMarker(1), At(kDay.addDays(2), 6));
    ASSERT_FALSE(m_sink.positions.empty());
    EXPECT_EQ(m_sink.positions.back().position, At(kDay.addDays(2), 6));
    m_panel->SetCutPos(0, double(At(kDay, 1)));
    EXPECT_EQ(m_panel->State().CutMarker(0), At(kDay, 1));
    // 1e300 does not fit in an int, and converting it would be undefined behaviour, so the value
    // has to be refused before any cast. Index 5 names no marker. Both calls leave marker 0 at
    // 01:00.
    m_panel->SetCutPos(0, 1e300);
    m_panel->SetCutPos(5, 1.0);
    EXPECT_EQ(m_panel->State().CutMarker(0), At(kDay, 1));
}

TEST_F(PlayProgressPanelTest, FiveChannelsScrollByRows)
{
    for (int id = 1; id <= 5; ++id) {
        // Channel id, record id and starting hour are all the same number, and each row gets its
        // own hour.
        PlayProgressChannel row = Row(id, {{id, At(kDay, id), At(kDay, id + 1), 0}});
        m_panel->AddChannel(&row, 0);
    }
    EXPECT_EQ(m_panel->State().FirstVisibleRow(), 0);
    EXPECT_EQ(m_panel->State().VisibleChannel(3), 4);
    m_panel->ScrollDown();
    m_panel->ScrollDown();
    // Four of the five rows fit, so the first visible row can be 1 at most and the second
    // ScrollDown has no effect. ScrollUp stops at 0 in the same way.
    EXPECT_EQ(m_panel->State().FirstVisibleRow(), 1);
    EXPECT_EQ(m_panel->State().VisibleChannel(3), 5);
    m_panel->ScrollUp();
    m_panel->ScrollUp();
    EXPECT_EQ(m_panel->State().FirstVisibleRow(), 0);
    // A click on a name selects that channel.
    Click(QPoint(50, 85));
    // Names start at y 40 with 30 px per row, so y 85 gives (85 - 40) / 30 = 1, the second row,
    // which shows channel 2.
    EXPECT_EQ(m_panel->State().Highlighted(), 2);
    EXPECT_EQ(m_sink.highlights.back(), 2);
}

TEST_F(PlayProgressPanelTest, RecordViewClickReportsThePercent)
{
    PlayProgressChannel row = Row(1, {{7, At(kDay, 10), At(kDay, 12), 0}});
    m_panel->AddChannel(&row, 0);
    m_panel->SetRecordView(1, 1);
    Click(QPoint(100 + 300, 55));
    // In the record view the full width stands for the record alone: 300 of 600 px is halfway from
    // 10:00 to 12:00. The channel keeps the absolute time, while the sink receives 50 percent.
    EXPECT_EQ(m_panel->GetChannelTime(1), At(kDay, 11));
    ASSERT_FALSE(m_sink.positions.empty());
    EXPECT_EQ(m_sink.positions.back().channel, 1);
    EXPECT_EQ(m_sink.positions.back().record, 7);
    EXPECT_EQ(m_sink.positions.back().position, 50);
    EXPECT_FALSE(m_panel->Dragging());
    // Runs the painting code of the record view once; the picture itself is not checked.
    m_view->grab();
}

// The day picker: its text takes no click, its drop-down opens the calendar
// and a day picked there becomes the day shown.
TEST_F(PlayProgressPanelTest, DayPickerDropDownOpensTheCalendarAndAPickChangesTheDay)
{
    PlayProgressChannel row = Row(1, {{7, At(kDay, 10), At(kDay, 12), 0}});
    m_panel->AddChannel(&row, 0);
    MyDateEdit* picker = m_view->DayPicker();
    QCalendarWidget* calendar = m_view->Calendar();
    ASSERT_EQ(picker->date(), kDay);
    // Makes sure that the text point at x 8 and the drop-down are well apart.
    ASSERT_GT(picker->width(), 30);
    // Sends a full click in the picker's coordinates, then runs the event loop so that a popup can
    // open or close before the next check.
    auto press = [&](const QPoint& p) {
        QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, p);
        QApplication::processEvents();
    };

    // A click on the text does nothing.
    press(QPoint(8, picker->height() / 2));
    EXPECT_FALSE(calendar->isVisible());

    // A click on the drop-down opens the calendar on the day shown.
    QStyleOptionComboBox combo;
    // The style is asked where it places the arrow, so the click does not depend on one platform's
    // look. The option describes an editable combo box.
    combo.initFrom(picker);
    combo.editable = true;
    combo.subControls = QStyle::SC_ComboBoxArrow;
    const QRect arrow = picker->style()->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow, picker);
    ASSERT_TRUE(arrow.isValid());
    press(arrow.center());
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), kDay);

    // Picking the 20th in the calendar's day table changes the day shown.
    auto* table = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(table, nullptr);
    QModelIndex twentieth;
    // The break leaves only the inner loop, so the outer condition also tests whether the cell was
    // found.
    for (int r = 0; r < table->model()->rowCount() && !twentieth.isValid(); ++r) {
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            const QModelIndex index = table->model()->index(r, c);
            // Row 0 holds the weekday names. The grid has six weeks, so the neighbouring months
            // add only their last or first days and 20 appears once.
            if (r > 0 && table->model()->data(index).toString() == QLatin1String("20")) {
                twentieth = index;
                break;
            }
        }
    }
    ASSERT_TRUE(twentieth.isValid());
    const QPoint cell = table->visualRect(twentieth).center();
    // An item view takes its mouse input on the viewport, and visualRect uses viewport
    // coordinates, so both have to go together.
    QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QApplication::processEvents();
    const QDate picked(kDay.year(), kDay.month(), 20);
    EXPECT_EQ(picker->date(), picked);
    EXPECT_EQ(m_panel->State().DayShown(), picked);
    EXPECT_FALSE(calendar->isVisible());
}

// Uses the panel without Create, SetSkin or a parent widget. The unique_ptr is therefore its
// owner, and the sink is declared first so that it outlives the panel.
TEST(PlayProgressPanelBareTest, UnskinnedPanelAndUnusedSlotsAreHarmless)
{
    RecordingSink sink;
    std::unique_ptr<CSFQTPlayProgressPanel> panel(
        static_cast<CSFQTPlayProgressPanel*>(SFCreatePlayProgressPanel(&sink)));
    CSFPlayProgressPanel* facade = panel.get();
    EXPECT_EQ(facade->Unused6(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(facade->Unused7(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(facade->Unused8(), 0);
    EXPECT_EQ(facade->Unused10(1, 2), 0);
    facade->Unused11(1);
    EXPECT_EQ(facade->Unused29(1), 0);

    // Nothing is skinned yet: no width to divide by.
    PlayProgressChannel row = Row(1, {{7, At(kDay, 10), At(kDay, 12), 0}});
    // Zooming, scrolling and switching views run here with a timeline width of zero, as do the
    // wheel event and the painting below; the total day width stays 0 at the end.
    facade->AddChannel(&row, 0);
    facade->SetZoom(30);
    facade->ScrollToTime(At(kDay, 11));
    facade->SetRecordView(1, 1);
    facade->SetZoom(3);
    facade->SetRecordView(1, 0);
    facade->AddChannel(nullptr, 0);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel->Timeline(), &wheel);
    panel->Timeline()->grab();
    EXPECT_EQ(panel->State().DayTotal(), 0);

    // Right and bottom are inclusive here: 0..99 by 0..49 becomes 100 x 50.
    RECT r{0, 0, 99, 49};
    facade->MoveWindowByRect(&r);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 100, 50));
    // 1907997 is 29 * 65536 + 29 * 256 + 29, so all three channels are 29, and a colour given this
    // way is opaque. SetBkColor takes the alpha as its fourth argument.
    facade->SetBkColorRef(1907997);
    EXPECT_EQ(panel->BackgroundColour(), QColor(29, 29, 29, 255));
    facade->SetBkColor(29, 29, 29, 0);
    EXPECT_EQ(panel->BackgroundColour().alpha(), 0);
    facade->SetLanguage(1);
    // The second call has to replace the first language, and the change must reach the date
    // picker's locale.
    facade->SetLanguage(2);
    EXPECT_EQ(panel->Timeline()->DayPicker()->locale().language(), QLocale::Portuguese);
}

}  // namespace
