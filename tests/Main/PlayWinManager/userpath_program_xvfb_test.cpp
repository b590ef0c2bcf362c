// The user's own path through the whole program, on real loops and real
// recordings: what a click or a key in the real screens leads to, checked in
// what the user sees (the picture in the window, the messages) or in the
// files written.
//
// The recordings show their own time: a grey picture whose brightness is
// four steps of luma a second (0 at the first frame, 240 at 60 s), so the
// picture in a window tells which second of the recording it shows.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "../ToolBars/nullmapview.h"
#include "../support/clockstep.h"
#include "../support/countervideo.h"
#include "../support/focusedplay.h"
#include "../support/inprocessprogram.h"
#include "../support/loophold.h"
#include "../support/programtestmain.h"
#include "../support/recorderdisks.h"
#include "../support/userinput.h"
#include "../ToolBox/support/toolboxprogram.h"

#include "FileList/filelist.h"
#include "Map/mapdlgeventimp.h"
#include "PlayWinManager/maintimeline.h"
#include "PlayWinManager/layoutbareventimp.h"
#include "PlayWinManager/multilayoutdlgeventimp.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "PlayWinManager/detailtimeline.h"
#include "ToolBox/Download/formatdlgeventimp.h"
#include "ToolBox/Watermark/watermarkdlgeventimp.h"
#include "csfqtplayprogresspanel.h"
#include "sfqtplayprogresspanel.h"
#include "filelistpane.h"
#include "mainframe.h"
#include "playareascreen.h"
#include "sfqtvideowindow.h"
#include "sfqtvideowindowplaywnd.h"
#include "sfqtvideowindowsubwnd.h"
#include "services/configmanager.h"
#include "services/messagenotifier.h"
#include "services/msgdlgeventimp.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "splitdlgeventimp.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "toptoolbareventimp.h"
#include "ui/sfbutton.h"
#include "ui/sfradiobox.h"
#include "ui/sfsliderctrl.h"
#include "ui/sftreectrl.h"
#include "video/sfvideowindow.h"

using namespace progtest;

namespace {

const wchar_t kSnapFailed[] = L"Failed to save the snapshot!";

// A recording of one still picture of fine detail (one-pixel lines on
// white, a flat grey square in the middle), the same in every frame, so a
// picture of it at one size is the same whichever frame it shows.
bool MakeFineStill(const QString& path, int seconds)
{
    QImage still(1280, 720, QImage::Format_RGB32);
    still.fill(Qt::white);
    {
        QPainter p(&still);
        p.setPen(Qt::black);
        for (int x = 0; x < still.width(); x += 4)
            p.drawLine(x, 0, x, still.height() / 2 - 1);
        for (int y = still.height() / 2; y < still.height(); y += 4)
            p.drawLine(0, y, still.width() - 1, y);
        p.fillRect(QRect(0, 0, 240, 240).translated(still.rect().center() - QPoint(120, 120)), QColor(128, 128, 128));
    }
    const QString png = path + QStringLiteral(".png");
    return still.save(png) &&
           RunTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-loop"),
                    QStringLiteral("1"), QStringLiteral("-framerate"), QStringLiteral("25"), QStringLiteral("-i"), png,
                    QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                    QStringLiteral("-tune"), QStringLiteral("stillimage"), QStringLiteral("-crf"), QStringLiteral("8"),
                    QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                    path});
}

// The grey of a picture's pixels, row by row.
std::vector<int> Greys(const QImage& image)
{
    const QImage g = sf_image::Converted(image, QImage::Format_Grayscale8);
    std::vector<int> out;
    out.reserve(static_cast<size_t>(g.width()) * static_cast<size_t>(g.height()));
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            out.push_back(g.constScanLine(y)[x]);
    return out;
}

// How far two pictures of one size differ: the mean grey difference, 0..1.
double Difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1;
    const std::vector<int> ga = Greys(a), gb = Greys(b);
    double sum = 0;
    for (size_t i = 0; i < ga.size(); ++i)
        sum += std::abs(ga[i] - gb[i]);
    return sum / static_cast<double>(ga.size()) / 255.0;
}

// How sharp a picture is: the mean grey step between neighbours across
// and down, 0..1.
double Sharpness(const QImage& image)
{
    const std::vector<int> g = Greys(image);
    const int w = image.width(), h = image.height();
    double sum = 0;
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            const int at = g[static_cast<size_t>(y * w + x)];
            sum += std::abs(at - g[static_cast<size_t>(y * w + x + 1)]) + std::abs(at - g[static_cast<size_t>((y + 1) * w + x)]);
        }
    return w > 1 && h > 1 ? sum / (2.0 * (w - 1) * (h - 1) * 255.0) : 0;
}

// Whether the middle of a window's picture shows a picture of a colourful
// pattern: an empty window is one colour there, a window still opening
// black with a line of text.
bool ShowsAPicture(const QImage& image)
{
    if (image.isNull())
        return false;
    const std::vector<int> g =
        Greys(image.copy(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2));
    const auto lit = std::count_if(g.begin(), g.end(), [](int v) { return v > 40; });
    const auto range = std::minmax_element(g.begin(), g.end());
    return !g.empty() && *range.second - *range.first > 32 && lit * 4 > static_cast<std::ptrdiff_t>(g.size());
}

class UserPathProgram : public ::testing::Test {
protected:
    void TearDown() override
    {
        panel.reset();
        screen.reset();
        area.reset();
        EXPECT_TRUE(program.Stop());
        SetNotifyHook({});
        SetMsgBoxHook(nullptr);
    }

    // Starts the program; every message box is answered OK and every
    // message kept in messages.
    void Launch(const InProcessProgram::Options& options)
    {
        ASSERT_TRUE(program.Start(options));
        SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
            messages.emplace_back(text ? text : L"");
            return 1;
        });
        SetNotifyHook([this](const wchar_t* text, bool) { messages.emplace_back(text ? text : L""); });
        program.Window()->show();
        area = program.Area();
        screen = area->GetScreen();
        panel = program.Pane()->GetPanel();
    }

    // Starts the program on folder with the given accepted types, waits
    // until the file list holds listed entries and shows its tree.
    void Start(const QString& folder, size_t listed, const std::list<std::wstring>& formats = {L".dav", L".mp4"})
    {
        InProcessProgram::Options options;
        options.folder = folder;
        options.tools = NullMapToolFactories();
        options.formats = formats;
        Launch(options);
        if (listed > 0) {
            ASSERT_TRUE(PumpUntil(
                [&] { return panel->GetGraphicListItems()->size() == listed && !panel->IsFillPending(); }, kHangMs))
                << "the folder was not listed";
        }
        panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    }

    // A double click on a tree item, as the tree reports it.
    void DoubleClick(HTREEITEM item)
    {
        ASSERT_NE(item, nullptr);
        POINT at{10, 10};
        panel->OnTreeItemDbClick(item, at, 6);
    }

    CSFVideoWindow* Video() { return screen->GetVideoWindow(); }

    // Whether the user was told text.
    bool Said(const wchar_t* text) const
    {
        return std::find(messages.begin(), messages.end(), std::wstring(text)) != messages.end();
    }

    // Waits until the focused window has opened path and shows its picture.
    void WaitShowing(const QString& path)
    {
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                return screen->GetPlayManagerUILogic()->GetOpeningCount() == 0 && FocusedRecord(r) &&
                       r.path == path.toStdWString() && ShowsAPicture(FocusedPicture());
            },
            kHangMs))
            << path.toStdString() << " shows no picture";
    }

    QImage FocusedPicture() { return progtest::FocusedPicture(*screen); }
    bool FocusedRecord(_QUERY_FILE_INFO& out) { return progtest::FocusedRecord(*screen, out); }

    // Waits until the focused window plays path and its timeline knows its range.
    void WaitPlaying(const QString& path)
    {
        auto line = screen->GetMainTimeLinePanel();
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                return FocusedRecord(r) && r.path == path.toStdWString() && line->GetCurrentTimeRange().end != 0 &&
                       SecondShown(FocusedPicture()) >= 0;
            },
            kHangMs))
            << path.toStdString() << " does not play";
    }

    // A press and release of the main timeline's slider at fraction f of its width.
    void ClickMainTimeLine(double f) { progtest::ClickMainTimeLine(*screen, f); }

    // Clicks at each fraction of a 60 s recording and waits until the
    // window shows that second.
    void SeekEverywhere(const QString& path)
    {
        for (double f : {0.25, 0.5, 0.9, 0.25}) {
            SCOPED_TRACE(f);
            ClickMainTimeLine(f);
            ExpectShows(60 * f, path);
        }
    }

    // A folder of a 60 s clock MP4 and davs recorder files of channel 1 made
    // of it, one a minute from 2024-05-01 12:00:00; the program started on
    // it. The MP4's path first, then the recorder files'.
    QStringList StartOnClocks(int davs)
    {
        const QString rec = program.TempPath() + QStringLiteral("/rec");
        QStringList made{rec + QStringLiteral("/clock.mp4")};
        if (!QDir().mkpath(rec) || !MakeClock(made[0], 60))
            return {};
        const QDateTime start(QDate(2024, 5, 1), QTime(12, 0, 0));
        for (int i = 0; i < davs; ++i) {
            const QDateTime from = start.addSecs(60 * i), to = from.addSecs(60);
            const QString name = QStringLiteral("/Car01_ch1_main_%1_%2.dav")
                                     .arg(from.toString(QStringLiteral("yyyyMMddhhmmss")),
                                          to.toString(QStringLiteral("yyyyMMddhhmmss")));
            made << rec + name;
            if (!MakeDav(made[0], made.back(),
                         {QStringLiteral("--start"), from.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}))
                return {};
        }
        Start(rec, static_cast<size_t>(davs) + 1);
        return HasFatalFailure() ? QStringList() : made;
    }

    // A double click on the first recorder file of a channel of Car01 on
    // 2024-05-01 (channel 1 by default).
    void PlayFirstRecorderFile(const wchar_t* channelLabel = L"Channel1_main")
    {
        CSFTreeCtrl* tree = panel->GetTreeCtrl();
        HTREEITEM day = TreeChild(tree, TreeChild(tree, nullptr, L"Car01"), L"2024-05-01");
        ASSERT_NE(day, nullptr);
        HTREEITEM channel = TreeChild(tree, day, channelLabel);
        ASSERT_NE(channel, nullptr);
        DoubleClick(tree->GetChildItem(channel));
    }

    // A timeline's "Change Timeline" button; null when it shows none.
    static QWidget* ChangeTimeLineButton(CSFView* timeline)
    {
        for (QWidget* w : static_cast<QWidget*>(timeline->GetUIWnd())->findChildren<QWidget*>())
            if (w->isVisible() && w->toolTip() == QStringLiteral("Change Timeline"))
                return w;
        return nullptr;
    }

    // The detail timeline's drawn rows, shown by the main timeline's
    // "Change Timeline" button.
    QWidget* OpenDetailTimeLine()
    {
        QWidget* change = ChangeTimeLineButton(screen->GetMainTimeLinePanel()->GetView());
        if (!change)
            return nullptr;
        QTest::mouseClick(change, Qt::LeftButton);
        if (!PumpUntil([&] { return screen->IsDetailTimeLineShown() == 1; }, kHangMs))
            return nullptr;
        return Progress() ? Progress()->Timeline() : nullptr;
    }

    CSFQTPlayProgressPanel* Progress()
    {
        return dynamic_cast<CSFQTPlayProgressPanel*>(screen->GetDetailTimeLinePanel()->GetPanel());
    }

    // The focused window's record on the detail timeline (its row is the
    // first); empty while it has none.
    QRect DetailRecord()
    {
        const QVector<TimelineSegmentRect> rects = Progress()->State().DaySegmentRects(0);
        return rects.isEmpty() ? QRect() : rects.front().rect;
    }

    // Wheel notches over the record until it is at least width pixels wide.
    void ZoomDetailRecord(QWidget* rows, int width)
    {
        for (int notch = 0; notch < 200 && DetailRecord().width() < width; ++notch) {
            const QPoint at = DetailRecord().center();
            QWheelEvent wheel(at, rows->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(rows, &wheel);
        }
    }

    // The point at fraction f of the focused window's record on the detail timeline.
    QPoint DetailPoint(double f)
    {
        const QRect r = DetailRecord();
        return QPoint(r.left() + static_cast<int>(std::lround(r.width() * f)), r.center().y());
    }

    // Waits until the focused window shows second target of path (it goes
    // on playing, so a few seconds on).
    void ExpectShows(double target, const QString& path)
    {
        double shown = -1;
        const bool there = PumpUntil(
            [&] {
                shown = SecondShown(FocusedPicture());
                return shown >= target - 1.5 && shown <= target + 4;
            },
            kHangMs);
        EXPECT_TRUE(there) << "the window shows second " << shown << " instead of " << target;
        _QUERY_FILE_INFO r;
        ASSERT_TRUE(FocusedRecord(r)) << "the window closed";
        EXPECT_EQ(QString::fromStdWString(r.path).toStdString(), path.toStdString())
            << "the window plays another recording";
    }

    InProcessProgram program;
    std::shared_ptr<CPlayAreaScreen> area;
    std::shared_ptr<CPlayWinManagerEventImp> screen;
    std::shared_ptr<CFileListEventImp> panel;
    std::vector<std::wstring> messages;
};

// A click on the main timeline shows the frame of that time, in a recorder
// file (two segments of one channel: the seek stays in the first) and in an
// MP4 (placed at today 00:00:00 by its length).
TEST_F(UserPathProgram, MainTimeLineClickShowsTheFrameOfThatTime)
{
    const QStringList recordings = StartOnClocks(2);
    ASSERT_EQ(recordings.size(), 3);
    PlayFirstRecorderFile();
    WaitPlaying(recordings[1]);
    SeekEverywhere(recordings[1]);

    DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"clock"));
    WaitPlaying(recordings[0]);
    SeekEverywhere(recordings[0]);
}

// A recorder file whose clock was set back an hour at 30 s plays on one
// closed-up timeline of 12:00:00 to 12:01:00: its card in the file list
// says it plays a minute, the timeline follows the picture into its second
// half, and a click on the timeline there shows the picture of that time.
TEST_F(UserPathProgram, AClockSetBackPlaysOnOneTimelineThatItsPressesAndCardGoBy)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString clock = program.TempPath() + QStringLiteral("/clock.mp4");
    const QString dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120100.dav");
    ASSERT_TRUE(MakeClock(clock, 60));
    ASSERT_TRUE(MakeDav(clock, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    const int64_t noonMs = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0)).toMSecsSinceEpoch();
    ASSERT_TRUE(StepClock(dav, noonMs + 30000, -3600 * 1000));
    Start(rec, 1);

    // The card: the length that plays.
    std::wstring length;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const tagGListItem_Info& item : *panel->GetGraphicListItems())
                if (item.strFilePath == dav.toStdWString() && item.nValue4 == 1)
                    length = item.strTime;
            return !length.empty();
        },
        kHangMs))
        << "the card gets no length";
    EXPECT_EQ(QString::fromStdWString(length).toStdString(), "00:01:00");

    PlayFirstRecorderFile();
    WaitPlaying(dav);
    auto line = screen->GetMainTimeLinePanel();
    ASSERT_TRUE(PumpUntil([&] { return line->GetCurrentTimeRange().end == noonMs / 1000 + 60; }, kHangMs))
        << line->GetCurrentTimeRange().end - noonMs / 1000;
    EXPECT_EQ(line->GetCurrentTimeRange().start, noonMs / 1000);
    for (double f : {0.5, 0.75, 0.25, 0.9}) {
        SCOPED_TRACE(f);
        ClickMainTimeLine(f);
        ExpectShows(60 * f, dav);
        // The timeline stands where the picture is.
        int slider = -1;
        const double shown = SecondShown(FocusedPicture());
        EXPECT_TRUE(PumpUntil(
            [&] {
                slider = line->GetSliderPos();
                return std::abs(slider - shown / 60 * 10000) <= 800;
            },
            kHangMs))
            << "the timeline stands at " << slider << " of 10000 with second " << shown << " shown";
    }
}

// Presses on the main timeline of a recorder file of a few seconds and of a
// minute, paused and playing. The timeline goes by whole seconds, so each
// press shows a picture of the second pressed or of the next one, the
// slider stands with it, and the window keeps its recording: a press on
// the last second shows that second's pictures, it does not end the file.
struct TimeLinePresses {
    int seconds;
    bool paused;
    std::vector<double> at;
};

class MainTimeLinePress : public UserPathProgram, public ::testing::WithParamInterface<TimeLinePresses> {};

TEST_P(MainTimeLinePress, ShowsThePressedSecondAndKeepsTheRecording)
{
    const TimeLinePresses& row = GetParam();
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString clock = program.TempPath() + QStringLiteral("/source.mp4");
    ASSERT_TRUE(QDir().mkpath(rec));
    // A short recording counts its pictures (ten a second); a minute's
    // shows its seconds.
    const bool counter = row.seconds < 10;
    ASSERT_TRUE(counter ? MakeCounter(clock, 10 * row.seconds, 10, 10) : MakeClock(clock, row.seconds));
    const auto second = [&] {
        const QImage picture = FocusedPicture();
        if (!counter)
            return SecondShown(picture);
        const int frame = FrameShown(picture);
        return frame < 0 ? -1.0 : frame / 10.0;
    };
    const QDateTime from(QDate(2024, 5, 1), QTime(12, 0, 0));
    const QString dav = rec + QStringLiteral("/Car01_ch1_main_%1_%2.dav")
                                  .arg(from.toString(QStringLiteral("yyyyMMddhhmmss")),
                                       from.addSecs(row.seconds).toString(QStringLiteral("yyyyMMddhhmmss")));
    ASSERT_TRUE(MakeDav(clock, dav, {QStringLiteral("--start"), from.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}));
    Start(rec, 1);
    PlayFirstRecorderFile();
    WaitPlaying(dav);
    auto line = screen->GetMainTimeLinePanel();
    ASSERT_EQ(line->GetCurrentTimeRange().end - line->GetCurrentTimeRange().start, static_cast<unsigned>(row.seconds));
    if (row.paused) {
        ClickPlayBar(*screen, CPlayBarEventImp::kPlay);
        ASSERT_TRUE(PumpUntil(
            [&] {
                const double before = second();
                Pump(300);
                return before >= 0 && second() == before;
            },
            kHangMs))
            << "Pause does not stop the picture";
    }
    // The clock's grey stops at 58.75 s (luma 235, the top of its range).
    const double kClockTop = 58.75;
    CSFSliderCtrl* slider = line->GetSlider();
    const int width = dynamic_cast<QWidget*>(slider)->width();
    for (double f : row.at) {
        SCOPED_TRACE(f);
        // The time under the pressed pixel: the slider's ends are the range's.
        const double pressed = row.seconds * static_cast<double>(std::lround(width * f)) / (width - 1);
        ClickMainTimeLine(f);
        bool lost = false;
        double shown = -1, stands = -1;
        const auto look = [&] {
            _QUERY_FILE_INFO r;
            lost = !FocusedRecord(r) || r.path != dav.toStdWString();
            shown = second();
            stands = row.seconds * slider->GetPos() / 10000.0;
            return lost;
        };
        EXPECT_TRUE(PumpUntil(
            [&] {
                return look() || (shown >= std::min(std::floor(pressed), kClockTop) - 0.05 &&
                                  shown <= pressed + (row.paused ? 1.05 : 3));
            },
            kHangMs))
            << "second " << shown << " shown for a press at " << pressed;
        ASSERT_FALSE(lost) << "the window lost its recording after a press at " << pressed;
        // The slider stands with the picture; a press on the last second
        // of a playing recording may see it end first, as play ends there.
        EXPECT_TRUE(PumpUntil([&] { return look() || std::abs(stands - shown) <= 1.2; }, kHangMs));
        EXPECT_TRUE(lost ? !row.paused && pressed >= row.seconds - 1 : std::abs(stands - shown) <= 1.2)
            << "the slider stands at second " << stands << " with second " << shown << " shown";
    }
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("userpath_timeline_press_%1s_%2.png")
                                           .arg(row.seconds)
                                           .arg(row.paused ? QStringLiteral("paused") : QStringLiteral("playing"))));
}

INSTANTIATE_TEST_SUITE_P(ShortAndMinute, MainTimeLinePress,
                         ::testing::Values(TimeLinePresses{5, true, {0.8, 0.4, 0.6, 0.2, 0.99}},
                                           TimeLinePresses{5, false, {0.4, 0.8}},
                                           TimeLinePresses{60, true, {0.25, 0.75, 0.5, 0.99}},
                                           TimeLinePresses{60, false, {0.5, 0.25, 0.99}}));

// A click on the focused window's record in the detail timeline (zoomed in
// with the wheel as far as it goes) shows the frame of that time,
// and so does a drag along it: in a recorder file and in an MP4.
TEST_F(UserPathProgram, DetailTimeLineClickAndDragShowTheFrameOfThatTime)
{
    const QStringList recordings = StartOnClocks(1);
    ASSERT_EQ(recordings.size(), 2);
    const QString mp4 = recordings[0], dav = recordings[1];
    PlayFirstRecorderFile();
    WaitPlaying(dav);

    for (const QString& path : {dav, mp4}) {
        SCOPED_TRACE(path.toStdString());
        if (path == mp4) {
            // Opening one file brings the main timeline back.
            DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"clock"));
            WaitPlaying(mp4);
        }
        QWidget* rows = OpenDetailTimeLine();
        ASSERT_NE(rows, nullptr) << "the detail timeline does not open";
        ASSERT_TRUE(PumpUntil([&] { return !DetailRecord().isEmpty(); }, kHangMs)) << "no record on the detail timeline";
        ZoomDetailRecord(rows, 48);  // the closest zoom: near a pixel a second
        ASSERT_GE(DetailRecord().width(), 48);
        for (double f : {0.25, 0.5, 0.9}) {
            SCOPED_TRACE(f);
            QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, DetailPoint(f));
            ExpectShows(60 * f, path);
        }
        // A drag from a quarter to three quarters.
        QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, DetailPoint(0.25));
        for (double f : {0.4, 0.55, 0.75}) {
            QMouseEvent move(QEvent::MouseMove, DetailPoint(f), rows->mapToGlobal(DetailPoint(f)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(rows, &move);
        }
        QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, DetailPoint(0.75));
        ExpectShows(45, path);
        if (path == dav)
            Shot(program.Window(), QStringLiteral("userpath_detail_timeline_seek.png"));
    }
    // Back on the main timeline, its slider stands where the drag left the window.
    QWidget* back = ChangeTimeLineButton(screen->GetDetailTimeLinePanel()->GetView());
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return screen->IsDetailTimeLineShown() == 0; }, kHangMs));
    const int sliderMax = CMainTimeLineEventImp::kSliderMax;
    EXPECT_TRUE(PumpUntil([&] { return screen->GetMainTimeLinePanel()->GetSliderPos() >= sliderMax * 44 / 60; }, kHangMs))
        << screen->GetMainTimeLinePanel()->GetSliderPos();
}

// A paused window of sixteen, shown alone by the 1-window button, shows its
// frame drawn for the big window: as sharp as, and the same as, the picture
// of that frame once it plays on at that size (not the small picture blown
// up, nor "Loading...").
TEST_F(UserPathProgram, APausedPictureIsDrawnAgainAtTheNewLayoutsSize)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString still = rec + QStringLiteral("/still.mp4");
    ASSERT_TRUE(MakeFineStill(still, 40));
    Start(rec, 1);

    // Sixteen windows, chosen in the layout chooser.
    auto layouts = screen->GetLayoutBar();
    QTest::mouseClick(dynamic_cast<QWidget*>(layouts->GetSwitchButton()), Qt::LeftButton);
    auto* sixteen = dynamic_cast<QWidget*>(
        layouts->GetMultiLayoutDlg()->GetRadio(CLayoutBarEventImp::RadioForCount(16)));
    ASSERT_NE(sixteen, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return sixteen->isVisible(); }, kHangMs)) << "the layout chooser did not open";
    QTest::mouseClick(sixteen, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Video()->GetCurrentSubWinCount() == 16; }, kHangMs));
    ASSERT_EQ(Video()->GetCurrentSubWinIndex(), 0);

    DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"still"));
    WaitPlaying(still);
    const QSize small = FocusedPicture().size();
    auto* play = dynamic_cast<QWidget*>(screen->GetPlayBar()->GetRadio(CPlayBarEventImp::kPlay));
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);  // Pause
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return FocusedRecord(r) && r.paused;
        },
        kHangMs));
    Pump(500);  // a frame already on its way lands in the small window
    const int pausedAt = screen->GetMainTimeLinePanel()->GetSliderPos();

    QTest::mouseClick(dynamic_cast<QWidget*>(layouts->GetRadio(CLayoutBarEventImp::kOneWindow)), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Video()->GetCurrentSubWinCount() == 1; }, kHangMs));
    ASSERT_TRUE(PumpUntil([&] { return FocusedPicture().width() > 3 * small.width(); }, kHangMs));
    Pump(300);
    const QImage paused = FocusedPicture();
    Shot(static_cast<QWidget*>(Video()->GetSubWinHandle(0)), QStringLiteral("userpath_paused_after_layout.png"));

    // The same picture drawn at this size by frames that play.
    QTest::mouseClick(play, Qt::LeftButton);  // Play
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return FocusedRecord(r) && !r.paused && screen->GetMainTimeLinePanel()->GetSliderPos() != pausedAt;
        },
        kHangMs))
        << "it does not play on";
    QImage playing;
    EXPECT_TRUE(PumpUntil(
        [&] {
            playing = FocusedPicture();
            return Difference(paused, playing) < 0.03;
        },
        kHangMs))
        << "the paused picture differs from the frame drawn at the window's size by "
        << Difference(paused, playing);
    Shot(static_cast<QWidget*>(Video()->GetSubWinHandle(0)), QStringLiteral("userpath_playing_after_layout.png"));
    EXPECT_GT(Sharpness(paused), 0.9 * Sharpness(playing)) << Sharpness(paused) << " against " << Sharpness(playing);
}

// An inner split chosen for a playing window also splits a window opened
// afterwards: there the whole picture and three enlarged views show as in
// the first window, not four copies of the whole picture.
TEST_F(UserPathProgram, AWindowOpenedAfterAnInnerSplitWasChosenShowsTheSplitPicture)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString first = rec + QStringLiteral("/first.mp4"), second = rec + QStringLiteral("/second.mp4");
    ASSERT_TRUE(MakeFineStill(first, 40));
    ASSERT_TRUE(QFile::copy(first, second));
    Start(rec, 2);
    ASSERT_EQ(Video()->GetCurrentSubWinIndex(), 0);
    auto cellPicture = [&](int index) {
        auto* cell = static_cast<QWidget*>(Video()->GetSubWinHandle(index));
        return cell ? cell->grab().toImage() : QImage();
    };
    // The two upper quarters of a picture: copies of one picture, or the
    // whole picture beside an enlarged view.
    auto upperQuartersDiffer = [](const QImage& picture) {
        const int w = picture.width() / 2, h = picture.height() / 2;
        return Difference(picture.copy(0, 0, w, h), picture.copy(w, 0, w, h));
    };

    DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"first"));
    WaitPlaying(first);
    const QImage whole = cellPicture(0);
    auto* splitButton = dynamic_cast<QWidget*>(screen->GetRadio(CPlayWinManagerEventImp::kInnerSplit));
    ASSERT_NE(splitButton, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return splitButton->isVisible(); }, kHangMs));
    QTest::mouseClick(splitButton, Qt::LeftButton);
    auto* threeViews = dynamic_cast<QWidget*>(screen->GetSplitDlg()->GetRadio(CSplitDlgEventImp::kIdSplit3));
    ASSERT_NE(threeViews, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return threeViews->isVisible(); }, kHangMs)) << "no split popup";
    QTest::mouseClick(threeViews, Qt::LeftButton);
    QImage split;
    ASSERT_TRUE(PumpUntil(
        [&] {
            split = cellPicture(0);
            return Difference(whole, split) > 0.05 && upperQuartersDiffer(split) > 0.05;
        },
        kHangMs))
        << "the first window was not split";

    // Window 1 focused by a click, then the second recording double-clicked.
    auto* cell1 = static_cast<QWidget*>(Video()->GetSubWinHandle(1));
    ASSERT_NE(cell1, nullptr);
    QApplication::setActiveWindow(program.Window());
    QTest::mouseClick(cell1, Qt::LeftButton, Qt::NoModifier, cell1->rect().center());
    ASSERT_TRUE(PumpUntil([&] { return Video()->GetCurrentSubWinIndex() == 1; }, kHangMs));
    DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"second"));
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return FocusedRecord(r) && r.path == second.toStdWString();
        },
        kHangMs))
        << "the second recording does not play in window 1";
    QImage opened;
    EXPECT_TRUE(PumpUntil(
        [&] {
            opened = cellPicture(1);
            return opened.size() == split.size() && Difference(split, opened) < 0.03;
        },
        kHangMs))
        << "the window opened afterwards differs from the split window by " << Difference(split, opened)
        << "; its upper quarters by " << upperQuartersDiffer(opened);
    Shot(program.Window(), QStringLiteral("userpath_split_second_window.png"));
}

// At the default settings the containers the program registers for open
// from Open File, whose dialog lists each of their types, and from a drop
// (as from the command line); a file of another type is refused with a
// message that names it and says why.
TEST_F(UserPathProgram, DefaultSettingsOpenEveryContainerAndRefuseOthersWithAReason)
{
    CConfigManager defaults;
    defaults.Load();
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clock.mp4");
    ASSERT_TRUE(MakeClock(mp4, 6));
    const QString avi = rec + QStringLiteral("/clock.avi");
    const QString ts = rec + QStringLiteral("/clock.ts");
    for (const QString& out : {avi, ts})
        ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                            {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                             QStringLiteral("-i"), mp4, QStringLiteral("-c"), QStringLiteral("copy"), out}));
    const QString notes = rec + QStringLiteral("/notes.txt");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a recording\n");
    }
    Start(QString(), 0, defaults.RecordFormatList);

    // The play area's Open File button: the dialog's filter names every
    // registered type; the MP4 chosen there plays.
    CSFButton* open = nullptr;
    for (QWidget* w : program.Window()->findChildren<QWidget*>()) {
        auto* button = dynamic_cast<CSFButton*>(w);
        wchar_t text[64] = {};
        if (button && w->isVisible() && button->GetWindowTextW(text, 64) > 0 &&
            std::wstring(text) == TranslateString(L"OpenFile"))
            open = button;
    }
    ASSERT_NE(open, nullptr) << "no Open File button";
    QStringList filters;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(PumpUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }, kHangMs));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        filters = dialog->nameFilters();
        dialog->selectFile(mp4);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(dynamic_cast<QWidget*>(open), Qt::LeftButton);
    ASSERT_EQ(filters.size(), 1) << filters.join(QLatin1Char('|')).toStdString();
    for (const char* type : {"dav", "dav_", "avi", "mov", "mp4", "asf", "flv", "ps", "ts"})
        EXPECT_TRUE(filters[0].contains(QStringLiteral("*.%1 ").arg(QLatin1String(type))))
            << type << " is not listed: " << filters[0].toStdString();
    WaitPlaying(mp4);

    for (const QString& path : {avi, ts}) {
        SCOPED_TRACE(path.toStdString());
        program.Frame()->OnDlgFileDrop(path.toStdWString().c_str());
        WaitPlaying(path);
    }
    messages.clear();
    program.Frame()->OnDlgFileDrop(notes.toStdWString().c_str());
    ASSERT_EQ(messages.size(), 1u);
    const QString said = QString::fromStdWString(messages.front());
    EXPECT_TRUE(said.contains(QStringLiteral("notes.txt"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral(".mp4"))) << "the message names the accepted types";
}

// Empty, random and mislabelled files are listed like recordings; a double
// click on one says which file cannot be played, and the window stays empty.
TEST_F(UserPathProgram, AFileThatCannotBePlayedSaysSo)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(rec + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    QByteArray noise(64 * 1024, '\0');
    quint32 x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    write(QStringLiteral("empty.dav"), QByteArray());
    write(QStringLiteral("noise.dav"), noise);
    write(QStringLiteral("letter.mp4"), QByteArray("Dear fleet manager,\nthis is a text file.\n"));
    Start(rec, 3);

    CSFTreeCtrl* tree = panel->GetTreeCtrl();
    for (const wchar_t* name : {L"empty", L"noise", L"letter"}) {
        SCOPED_TRACE(QString::fromWCharArray(name).toStdString());
        // The open before may still be closing when its message is out; a
        // double click then is answered "retry later", so wait as a user
        // reading the message does.
        ASSERT_TRUE(PumpUntil([&] { return area->GetOpeningCount() == 0; }, kHangMs));
        messages.clear();
        DoubleClick(TreeChild(tree, nullptr, name));
        ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }, kHangMs)) << "nothing is said";
        const QString said = QString::fromStdWString(messages.front());
        EXPECT_TRUE(said.contains(QString::fromWCharArray(name))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("cannot be played"))) << said.toStdString();
        _QUERY_FILE_INFO r;
        EXPECT_FALSE(FocusedRecord(r));
    }
}

// The notice of a recorder file that cannot be played names the file in a
// line of its own, whole, at both screen scales; a file that plays leaves
// no notice.
class UnplayableNoticeProgram : public UserPathProgram, public ::testing::WithParamInterface<QSize> {};

TEST_P(UnplayableNoticeProgram, TheNoticeShowsTheRecorderFilesWholeName)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString name = QStringLiteral("Car01_ch1_main_20240501100000_20240501100100.dav");
    {
        QFile f(rec + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, '\x5a'));
    }
    const QString mp4 = program.TempPath() + QStringLiteral("/clock.mp4");
    ASSERT_TRUE(MakeClock(mp4, 6));
    const QString good = rec + QStringLiteral("/Car01_ch2_main_20240501100000_20240501100100.dav");
    ASSERT_TRUE(MakeDav(mp4, good, {QStringLiteral("--start"), QStringLiteral("2024-05-01 10:00:00")}));
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    options.screenWidth = GetParam().width();
    options.screenHeight = GetParam().height();
    Launch(options);
    ASSERT_TRUE(
        PumpUntil([&] { return panel->GetGraphicListItems()->size() == 2u && !panel->IsFillPending(); }, kHangMs));
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    // Notices go to the real popup.
    InstallMessageHooks();
    SetMsgBoxHook([](const wchar_t*, const wchar_t*, int) { return 1; });
    std::shared_ptr<CMessageNotifier> notifier = CMessageNotifier::GetInstance();
    auto* list = dynamic_cast<QTableWidget*>(notifier->GetList());
    ASSERT_NE(list, nullptr);

    PlayFirstRecorderFile(L"Channel2_main");
    WaitPlaying(good);
    Pump(300);
    EXPECT_EQ(notifier->GetRowCount(), 0) << "a recording that plays has a notice";

    PlayFirstRecorderFile(L"Channel1_main");
    ASSERT_TRUE(PumpUntil([&] { return notifier->GetRowCount() == 1 && list->isVisible(); }, kHangMs))
        << "no notice";
    Pump(300);
    const QImage row = list->viewport()->grab(list->visualItemRect(list->item(0, 0))).toImage();
    Shot(list->window(), QStringLiteral("userpath_unplayable_notice_%1.png").arg(GetParam().width()));

    // The lines of light text in the row, and how wide each is.
    std::vector<int> widths;
    int first = -1, last = -1;
    auto endLine = [&] {
        if (first >= 0)
            widths.push_back(last - first + 1);
        first = last = -1;
    };
    for (int y = 0; y < row.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < row.width(); ++x) {
            if (qGreen(row.pixel(x, y)) > 170) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        if (left < 0) {
            endLine();
            continue;
        }
        first = first < 0 ? left : std::min(first, left);
        last = std::max(last, right);
    }
    endLine();
    const int nameWidth = QFontMetrics(list->font()).horizontalAdvance(name);
    const int slack = 3 * GetUiSizeScale();
    std::string seen;
    for (int w : widths)
        seen += std::to_string(w) + ' ';
    EXPECT_TRUE(std::any_of(widths.begin(), widths.end(), [&](int w) { return std::abs(w - nameWidth) <= slack; }))
        << "no line of the notice is the file's name, " << nameWidth << " wide; lines: " << seen;
}

INSTANTIATE_TEST_SUITE_P(Scales, UnplayableNoticeProgram, ::testing::Values(QSize(1280, 800), QSize(2560, 1600)));

// A snapshot and continuous shots are named after the time of the frame
// they hold: the snapshot of a paused window at 12:00:30 of a recording
// that starts at 12:00:00, and shots taken while it plays on.
TEST_F(UserPathProgram, SnapshotsAreNamedAfterTheTimeOfTheirFrame)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString snaps = program.TempPath() + QStringLiteral("/snaps/");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(QDir().mkpath(snaps));
    const QString mp4 = program.TempPath() + QStringLiteral("/clock.mp4");
    ASSERT_TRUE(MakeClock(mp4, 60));
    const QString dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120100.dav");
    ASSERT_TRUE(MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    const std::wstring oldPath = g_config.SnapPath;
    const int oldFormat = g_config.SnapFormat, oldNumber = g_config.ShootingNumber;
    const int oldMode = g_config.ShootingMode, oldInterval = g_config.ShootingInterval;
    g_config.SnapPath = snaps.toStdWString();
    g_config.SnapFormat = 1;
    g_config.ShootingMode = 0;
    g_config.ShootingInterval = 1;
    g_config.ShootingNumber = 3;
    Start(rec, 1);

    CSFTreeCtrl* tree = panel->GetTreeCtrl();
    HTREEITEM day = TreeChild(tree, TreeChild(tree, nullptr, L"Car01"), L"2024-05-01");
    ASSERT_NE(day, nullptr);
    DoubleClick(tree->GetChildItem(TreeChild(tree, day, L"Channel1_main")));
    WaitPlaying(dav);
    ClickMainTimeLine(0.5);
    ASSERT_TRUE(PumpUntil([&] { return SecondShown(FocusedPicture()) >= 29; }, kHangMs));
    auto bar = screen->GetPlayBar();
    auto* play = dynamic_cast<QWidget*>(bar->GetRadio(CPlayBarEventImp::kPlay));
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);  // Pause
    // Paused: the picture stands still.
    double shown = -1;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const double before = SecondShown(FocusedPicture());
            Pump(300);
            shown = SecondShown(FocusedPicture());
            return before >= 0 && std::fabs(shown - before) < 0.1;
        },
        kHangMs));
    auto top = screen->GetTopToolBarScreen();
    auto* snap = dynamic_cast<QWidget*>(top->GetSnapButton());
    ASSERT_NE(snap, nullptr);
    QTest::mouseClick(snap, Qt::LeftButton);
    QStringList pictures = WaitForFiles(snaps, QStringLiteral("*.jpg"), 1, kHangMs);
    ASSERT_FALSE(pictures.isEmpty()) << "no snapshot written";
    const QDateTime start(QDate(2024, 5, 1), QTime(12, 0, 0));
    const QDateTime named = QDateTime::fromString(pictures.front().left(14), QStringLiteral("yyyyMMddhhmmss"));
    ASSERT_TRUE(named.isValid()) << pictures.front().toStdString();
    EXPECT_NEAR(static_cast<double>(start.secsTo(named)), shown, 1.5)
        << pictures.front().toStdString() << " holds the frame of second " << shown;

    // Continuous shooting while it plays: three pictures, each named within
    // the recording and at or after the snapshot's time.
    QTest::mouseClick(play, Qt::LeftButton);  // Play
    auto* shooting = dynamic_cast<QWidget*>(top->GetToggle(CTopToolBarEventImp::kIdShooting));
    ASSERT_NE(shooting, nullptr);
    QTest::mouseClick(shooting, Qt::LeftButton);
    pictures = WaitForFiles(snaps, QStringLiteral("*.jpg"), 4, kHangMs);
    ASSERT_GE(pictures.size(), 4) << "continuous shooting wrote " << pictures.size() - 1 << " pictures";
    for (const QString& name : pictures) {
        const QDateTime at = QDateTime::fromString(name.left(14), QStringLiteral("yyyyMMddhhmmss"));
        EXPECT_TRUE(at.isValid() && start.secsTo(at) >= shown - 1.5 && start.secsTo(at) <= 60) << name.toStdString();
    }
    g_config.SnapPath = oldPath;
    g_config.SnapFormat = oldFormat;
    g_config.ShootingNumber = oldNumber;
    g_config.ShootingMode = oldMode;
    g_config.ShootingInterval = oldInterval;
}

// A recording of one colour still, 640x360: its pictures are decoded with
// rows padded below them and shown straight from the decoder's memory. The
// snapshot the user takes of it (BMP) is the reference decode's picture,
// row by row, in luma and colour.
TEST_F(UserPathProgram, ASnapshotOfAPictureShownFromTheDecodersMemoryIsTheReferencePicture)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString snaps = program.TempPath() + QStringLiteral("/snaps/");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(QDir().mkpath(snaps));
    const QString still = rec + QStringLiteral("/colours.mp4");
    const QString png = program.TempPath() + QStringLiteral("/colours.png");
    const QString reference = program.TempPath() + QStringLiteral("/reference.png");
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x360"),
                         QStringLiteral("-frames:v"), QStringLiteral("1"), png}));
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-loop"),
                         QStringLiteral("1"), QStringLiteral("-framerate"), QStringLiteral("25"), QStringLiteral("-i"), png,
                         QStringLiteral("-t"), QStringLiteral("20"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                         QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                         still}));
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                         still, QStringLiteral("-frames:v"), QStringLiteral("1"), reference}));
    const std::wstring oldPath = g_config.SnapPath;
    const int oldFormat = g_config.SnapFormat;
    g_config.SnapPath = snaps.toStdWString();
    g_config.SnapFormat = 0;  // BMP: the picture as it was, without compression
    Start(rec, 1);

    DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"colours"));
    WaitShowing(still);
    auto* snap = dynamic_cast<QWidget*>(screen->GetTopToolBarScreen()->GetSnapButton());
    ASSERT_NE(snap, nullptr);
    QTest::mouseClick(snap, Qt::LeftButton);
    QStringList pictures;
    PumpUntil(
        [&] {
            pictures = QDir(snaps).entryList({QStringLiteral("*.bmp")}, QDir::Files);
            return !pictures.isEmpty() || Said(kSnapFailed);
        },
        kHangMs);
    EXPECT_FALSE(Said(kSnapFailed)) << "a snapshot of a picture shown was refused";
    ASSERT_FALSE(pictures.isEmpty()) << "no snapshot written";
    Shot(static_cast<QWidget*>(Video()->GetSubWinHandle(0)), QStringLiteral("userpath_colour_still.png"));
    g_config.SnapPath = oldPath;
    g_config.SnapFormat = oldFormat;

    const QImage taken = sf_image::Converted(QImage(snaps + pictures.front()), QImage::Format_RGB32);
    const QImage expected = sf_image::Converted(QImage(reference), QImage::Format_RGB32);
    ASSERT_EQ(taken.size(), QSize(640, 360));
    ASSERT_EQ(expected.size(), QSize(640, 360));
    // Each row's mean difference per channel: conversions to RGB differ by a
    // level or two; a row of wrong luma or colour differs by tens.
    double worst = 0;
    int worstRow = -1;
    for (int y = 0; y < taken.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(taken.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        double sum = 0;
        for (int x = 0; x < taken.width(); ++x)
            sum += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) +
                   std::abs(qBlue(a[x]) - qBlue(b[x]));
        const double mean = sum / (3.0 * taken.width());
        if (mean > worst) {
            worst = mean;
            worstRow = y;
        }
    }
    EXPECT_LT(worst, 4.0) << "row " << worstRow << " of the snapshot differs from the reference picture";
}

// A 20 s moving test pattern (H.264 in MP4).
static bool MakePattern(const QString& clip)
{
    return RunTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=320x240:rate=25"),
                    QStringLiteral("-t"), QStringLiteral("20"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                    QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip});
}

// The snapshot folder is taken away between the click and the write (a
// removed stick, another program): the user is told that nothing was saved,
// and nothing is written in its place. A snapshot afterwards, with the
// folder back, is saved and told of no failure.
TEST_F(UserPathProgram, ASnapshotThatCannotBeWrittenSaysSo)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString snaps = program.TempPath() + QStringLiteral("/snaps");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(QDir().mkpath(snaps));
    const QString clip = rec + QStringLiteral("/pattern.mp4");
    ASSERT_TRUE(MakePattern(clip));
    const std::wstring oldPath = g_config.SnapPath;
    const int oldFormat = g_config.SnapFormat;
    g_config.SnapPath = (snaps + QLatin1Char('/')).toStdWString();
    g_config.SnapFormat = 1;
    Start(rec, 1);
    DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"pattern"));
    WaitShowing(clip);
    auto* snap = dynamic_cast<QWidget*>(screen->GetTopToolBarScreen()->GetSnapButton());
    ASSERT_NE(snap, nullptr);

    {
        // The click is taken while the play loop is busy; the folder goes
        // (a file of its name stands there) before the picture is written.
        LoopHold hold(TessaroBase::ML_PLAY);
        QTest::mouseClick(snap, Qt::LeftButton);
        ASSERT_TRUE(QDir(snaps).removeRecursively());
        QFile blocker(snaps);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    }
    EXPECT_TRUE(PumpUntil([&] { return Said(kSnapFailed); }, kHangMs)) << "a snapshot not saved said nothing";
    EXPECT_EQ(QFileInfo(snaps).size(), 0) << "something was written over the folder's name";

    ASSERT_TRUE(QFile::remove(snaps));
    ASSERT_TRUE(QDir().mkpath(snaps));
    messages.clear();
    QTest::mouseClick(snap, Qt::LeftButton);
    const QStringList pictures = WaitForFiles(snaps, QStringLiteral("*.jpg"), 1, kHangMs);
    EXPECT_EQ(pictures.size(), 1) << "the snapshot with the folder back was not saved";
    EXPECT_FALSE(Said(kSnapFailed));
    g_config.SnapPath = oldPath;
    g_config.SnapFormat = oldFormat;
}

// A place no folder can be made below: a folder the user cannot write to,
// or, for root, who writes into any folder whatever its mode, a file. The
// folder's rights come back when it goes.
class UnmakeableBelow {
public:
    explicit UnmakeableBelow(const QString& path) : m_path(path), m_root(::geteuid() == 0)
    {
        if (m_root) {
            QFile file(m_path);
            m_ready = file.open(QIODevice::WriteOnly);
        } else {
            m_ready = QDir().mkpath(m_path) &&
                      QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
    }
    ~UnmakeableBelow()
    {
        if (!m_root)
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    UnmakeableBelow(const UnmakeableBelow&) = delete;
    UnmakeableBelow& operator=(const UnmakeableBelow&) = delete;

    bool Ready() const { return m_ready; }
    QString Folder(const QString& name) const { return m_path + QLatin1Char('/') + name; }
    // The system's reason a folder cannot be made there.
    QString Reason() const { return QString::fromLocal8Bit(std::strerror(m_root ? ENOTDIR : EACCES)); }

private:
    QString m_path;
    bool m_root;
    bool m_ready = false;
};

// A snapshot folder that cannot be made (under a folder the user cannot
// write to, or under a file): the click's message names the folder and the
// system's reason after "Failed to create path!", and nothing is saved.
TEST_F(UserPathProgram, ASnapshotFolderThatCannotBeMadeIsNamedWithTheReason)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString clip = rec + QStringLiteral("/pattern.mp4");
    ASSERT_TRUE(MakePattern(clip));
    const UnmakeableBelow above(program.TempPath() + QStringLiteral("/above"));
    ASSERT_TRUE(above.Ready());
    const QString snaps = above.Folder(QStringLiteral("snaps"));
    const std::wstring oldPath = g_config.SnapPath;
    g_config.SnapPath = (snaps + QLatin1Char('/')).toStdWString();
    Start(rec, 1);
    DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"pattern"));
    WaitShowing(clip);
    auto* snap = dynamic_cast<QWidget*>(screen->GetTopToolBarScreen()->GetSnapButton());
    ASSERT_NE(snap, nullptr);
    messages.clear();
    QTest::mouseClick(snap, Qt::LeftButton);
    const std::wstring expected = (QStringLiteral("Failed to create path!\n") + snaps + QStringLiteral(": ") +
                                   above.Reason())
                                      .toStdWString();
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }, kHangMs)) << "the refusal said nothing";
    EXPECT_EQ(QString::fromStdWString(messages.back()).toStdString(), QString::fromStdWString(expected).toStdString());
    EXPECT_FALSE(QFileInfo::exists(snaps));
    g_config.SnapPath = oldPath;
}

// Continuous shooting into a folder that cannot be written says so once, as
// a snapshot does, with the folder and the system's reason: when the folder
// cannot be made at the click (the series does not start), and when it is
// taken away after the click, before the first picture is written (the
// series stops). The button is off again and nothing is written.
TEST_F(UserPathProgram, ContinuousShootingIntoAFolderThatCannotBeWrittenSaysWhyOnce)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString clip = rec + QStringLiteral("/pattern.mp4");
    ASSERT_TRUE(MakePattern(clip));
    const UnmakeableBelow above(program.TempPath() + QStringLiteral("/above"));
    ASSERT_TRUE(above.Ready());
    const QString unmade = above.Folder(QStringLiteral("snaps"));
    const QString taken = program.TempPath() + QStringLiteral("/taken");
    ASSERT_TRUE(QDir().mkpath(taken));
    const std::wstring oldPath = g_config.SnapPath;
    const int oldNumber = g_config.ShootingNumber, oldMode = g_config.ShootingMode;
    const int oldInterval = g_config.ShootingInterval;
    g_config.ShootingNumber = 3;
    g_config.ShootingMode = 0;
    g_config.ShootingInterval = 1;
    Start(rec, 1);
    DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"pattern"));
    WaitShowing(clip);
    auto top = screen->GetTopToolBarScreen();
    CSFRadioBox* toggle = top->GetToggle(CTopToolBarEventImp::kIdShooting);
    auto* shooting = dynamic_cast<QWidget*>(toggle);
    ASSERT_NE(shooting, nullptr);

    // The folder cannot be made: told at the click.
    g_config.SnapPath = (unmade + QLatin1Char('/')).toStdWString();
    messages.clear();
    QTest::mouseClick(shooting, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }, kHangMs)) << "a series that cannot start said nothing";
    EXPECT_EQ(QString::fromStdWString(messages.front()).toStdString(),
              (QStringLiteral("Failed to create path!\n") + unmade + QStringLiteral(": ") +
               above.Reason())
                  .toStdString());
    EXPECT_TRUE(PumpUntil([&] { return toggle->GetCheck() == 0; }, kHangMs)) << "the button stays on";
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(unmade));

    // The folder goes (a file of its name stands there) while the click is
    // on its way to the play loop: the first picture cannot be written.
    g_config.SnapPath = (taken + QLatin1Char('/')).toStdWString();
    messages.clear();
    {
        LoopHold hold(TessaroBase::ML_PLAY);
        QTest::mouseClick(shooting, Qt::LeftButton);
        ASSERT_EQ(toggle->GetCheck(), 1) << "a writable folder did not start the series";
        ASSERT_TRUE(QDir(taken).removeRecursively());
        QFile blocker(taken);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }, kHangMs)) << "a picture not written said nothing";
    const QString said = QString::fromStdWString(messages.front());
    EXPECT_TRUE(said.startsWith(QStringLiteral("Failed to create path!\n") + taken + QStringLiteral(": ")))
        << said.toStdString();
    EXPECT_TRUE(PumpUntil([&] { return toggle->GetCheck() == 0; }, kHangMs)) << "the button stays on";
    // The series ended with its first picture: said once.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(QFileInfo(taken).size(), 0) << "something was written over the folder's name";

    g_config.SnapPath = oldPath;
    g_config.ShootingNumber = oldNumber;
    g_config.ShootingMode = oldMode;
    g_config.ShootingInterval = oldInterval;
}

// Two recorder disks; the user picks Hard Disk 1 in the file list and
// searches it, then Format Disk: the dialog proposes that disk, the
// confirmation names it and its folder, and OK formats it alone.
TEST_F(UserPathProgram, FormatProposesTheDiskChosenInTheListAndNamesItsFolder)
{
    const QString root = program.TempPath();
    const QString mp4 = root + QStringLiteral("/clock.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 10));
    const QString disks = root + QStringLiteral("/disks");
    ASSERT_TRUE(QDir().mkpath(disks));
    for (const char* name : {"Disk_101", "Disk_201"}) {
        ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"),
                            {QStringLiteral("--name"), QLatin1String(name),
                             disks + QLatin1Char('/') + QLatin1String(name), QStringLiteral("--record"),
                             QStringLiteral("channel=0,type=1,file=%1,start=2024-05-01 12:00:00").arg(mp4)}));
    }
    auto filesOf = [&](const char* name) {
        QStringList out;
        QDirIterator it(disks + QLatin1Char('/') + QLatin1String(name), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    };
    const QStringList first = filesOf("Disk_101");
    ASSERT_FALSE(filesOf("Disk_201").isEmpty());
    UseRecorderDisks(disks, root);
    Start(QString(), 0);

    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 2; }, kHangMs)) << "the disks are not listed";
    int entry = -1;
    for (int e : {0, 1}) {
        if (panel->DiskOfEntry(e) == 1)
            entry = e;
    }
    ASSERT_GE(entry, 0);
    panel->m_pDiskCombo->SetCurSel(entry);
    panel->OnBtnReSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel->IsDiskSearching() && !panel->GetExternRecordList().empty(); }, kHangMs))
        << "the search found nothing: "
        << (messages.empty() ? std::string() : QString::fromStdWString(messages.back()).toStdString());

    auto popup = screen->GetToolBoxBar()->GetToolBoxDlg();
    auto format = popup->GetFormatDlg();
    QWidget* formatWidget = dynamic_cast<QWidget*>(format->GetDialog());
    ASSERT_NE(formatWidget, nullptr);
    std::wstring proposed;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (!formatWidget->isVisible() || !proposed.empty())
            return;
        wchar_t text[64] = {};
        format->GetCombo()->GetLBText(format->GetCombo()->GetCurSel(), text, 64);
        proposed = text;
        format->OnBtnFormat();  // OK
    });
    watch.start(50);
    messages.clear();
    popup->OnFormatting();
    watch.stop();
    EXPECT_EQ(proposed, L"Hard Disk 1");
    ASSERT_FALSE(messages.empty());
    const QString question = QString::fromStdWString(messages.front());
    EXPECT_TRUE(question.contains(QStringLiteral("Hard Disk 1"))) << question.toStdString();
    EXPECT_TRUE(question.contains(disks + QStringLiteral("/Disk_201"))) << question.toStdString();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return Said(TranslateString(L"FormatSuc, Research the external disk").c_str());
        },
        kHangMs))
        << "the format did not end: " << QString::fromStdWString(messages.back()).toStdString();
    EXPECT_TRUE(filesOf("Disk_201").filter(QStringLiteral(".dav")).isEmpty()) << "the chosen disk was not formatted";
    EXPECT_EQ(filesOf("Disk_101"), first) << "the other disk changed";
}

// A recording behind a password, opened with the right one typed into the
// password dialog: its picture in the file list comes from memory, and the
// thumbnail folder holds no picture of it.
TEST_F(UserPathProgram, AProtectedRecordingsThumbnailStaysInMemory)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clock.mp4");
    ASSERT_TRUE(MakeClock(mp4, 10));
    const QString locked = rec + QStringLiteral("/locked.dav");
    ASSERT_TRUE(MakeDav(mp4, locked, {QStringLiteral("--password"), QStringLiteral("Lock-pa55")}));
    Start(rec, 1);

    // The user types the password into the dialog and presses Enter.
    bool typed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        QWidget* modal = QApplication::activeModalWidget();
        auto* edit = modal ? modal->findChild<QLineEdit*>() : nullptr;
        if (!edit || typed)
            return;
        typed = true;
        QTest::keyClicks(edit, QStringLiteral("Lock-pa55"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    watch.start(50);
    DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"locked"));
    WaitPlaying(locked);
    watch.stop();
    EXPECT_TRUE(typed) << "no password was asked";
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto& items = *panel->GetGraphicListItems();
            return !items.empty() && items.front().nValue6 != 0;
        },
        kHangMs))
        << "the playing window gave the list no picture";
    const QString picture = QString::fromStdWString(panel->GetGraphicListItems()->front().strPicturePath);
    EXPECT_TRUE(picture.startsWith(QStringLiteral("memory:"))) << picture.toStdString();
    const QString thumbnails = program.TempPath() + QStringLiteral("/data/Thumbnails");
    EXPECT_TRUE(QDir(thumbnails).entryList(QDir::Files).filter(QStringLiteral("locked")).isEmpty())
        << "a picture of the protected recording was written to " << thumbnails.toStdString();
}

// The texts the play windows show while they have no picture.
QStringList CellTexts(CSFVideoWindow* video)
{
    QStringList texts;
    auto* grid = dynamic_cast<CSFQTVideoWindow*>(video);
    for (int i = 0; grid && i < grid->GetCurrentSubWinCount(); ++i) {
        if (CSFQTVideoWindowSubWnd* cell = grid->CellAt(i))
            texts << cell->PlayWnd()->ShownText();
    }
    return texts;
}

// While a recording's password is asked, its window says so rather than
// "Loading...", and the prompt has the focus in its field; once the prompt
// is cancelled, or the typed password opened the recording, the window no
// longer says so.
TEST_F(UserPathProgram, AWindowWaitingForItsPasswordSaysSo)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clock.mp4");
    ASSERT_TRUE(MakeClock(mp4, 10));
    const QString locked = rec + QStringLiteral("/locked.dav");
    ASSERT_TRUE(MakeDav(mp4, locked, {QStringLiteral("--password"), QStringLiteral("Lock-pa55")}));
    Start(rec, 1);
    const QString waiting = QStringLiteral("Waiting for the password...");

    // The prompt runs modally: the windows are read and the prompt answered
    // from within; an empty answer is Cancel.
    QString answer;
    QStringList shown;
    bool asked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        QWidget* modal = QApplication::activeModalWidget();
        auto* edit = modal ? modal->findChild<QLineEdit*>() : nullptr;
        if (!edit || asked)
            return;
        asked = true;
        shown = CellTexts(Video());
        // What the user types goes into the field.
        EXPECT_EQ(modal->focusWidget(), edit) << "the prompt opened without the focus in its field";
        if (answer.isEmpty()) {
            Shot(program.Window(), QStringLiteral("userpath_waiting_for_password.png"));
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
                if (b->isVisible() && b->text() == QLatin1String("Cancel"))
                    b->click();
            }
            return;
        }
        QTest::keyClicks(edit, answer);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    watch.start(50);
    for (const QString& typed : {QString(), QStringLiteral("Lock-pa55")}) {
        SCOPED_TRACE(typed.isEmpty() ? "Cancel" : "typed");
        answer = typed;
        asked = false;
        DoubleClick(TreeChild(panel->GetTreeCtrl(), nullptr, L"locked"));
        ASSERT_TRUE(PumpUntil([&] { return asked && !QApplication::activeModalWidget(); }, kHangMs))
            << "no password was asked";
        EXPECT_TRUE(shown.contains(waiting)) << "while the password was asked the windows showed: "
                                             << shown.join(QStringLiteral(", ")).toStdString();
        if (typed.isEmpty())
            ASSERT_TRUE(PumpUntil([&] { return screen->GetPlayManagerUILogic()->GetOpeningCount() == 0; }, kHangMs));
        else
            WaitPlaying(locked);
        EXPECT_FALSE(CellTexts(Video()).contains(waiting)) << CellTexts(Video()).join(QStringLiteral(", ")).toStdString();
    }
}

// Child processes of this one whose name tells a web engine helper.
int WebEngineHelpers()
{
    int count = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLocal8Bit(stat.readAll());
        const int close = text.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = text.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields[1] == self && text.contains(QStringLiteral("QtWebEngine")))
            ++count;
    }
    return count;
}

// The map's web engine does not start with the program; run as root with
// the engine's sandbox on (which would end the program), opening the map
// says why the map cannot start and the program goes on.
TEST_F(UserPathProgram, TheMapStartsItsWebEngineWhenOpenedAndSaysWhenItCannot)
{
    Launch(InProcessProgram::Options());  // the real tool dialogs: the map is a web page
    Pump(2000);
    EXPECT_EQ(WebEngineHelpers(), 0) << "web engine helpers run before the map is opened";
    auto popup = screen->GetToolBoxBar()->GetToolBoxDlg();
    auto map = popup->GetMapDlg();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetMapView(), nullptr);
    if (::geteuid() != 0)
        GTEST_SKIP() << "the sandbox refusal is a root's";

    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    QString notice;
    bool shotTaken = false;
    QTimer::singleShot(500, [&]() {
        if (QLabel* label = map->GetNotice(); label && label->isVisible())
            notice = label->text();
        shotTaken = Shot(static_cast<QWidget*>(map->GetUIWnd()), QStringLiteral("userpath_map_cannot_start.png"));
        map->GetDialog()->MFCCancel();
    });
    popup->OnMap();
    EXPECT_TRUE(shotTaken);
    EXPECT_TRUE(notice.contains(QStringLiteral("root"))) << notice.toStdString();
    EXPECT_EQ(map->GetMapView(), nullptr);
    EXPECT_EQ(WebEngineHelpers(), 0);
    // The program goes on: it still opens a recording.
    const QString mp4 = program.TempPath() + QStringLiteral("/clock.mp4");
    ASSERT_TRUE(MakeClock(mp4, 4));
    program.Frame()->OnDlgFileDrop(mp4.toStdWString().c_str());
    WaitPlaying(mp4);
}

// The main window with everything drawn over it that stands in a popup of
// its own (menus), as a screen shows them.
QImage WithPopups(QWidget* main)
{
    QImage image = main->grab().toImage();
    QPainter p(&image);
    const QPoint origin = main->mapToGlobal(QPoint(0, 0));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != main && top->isVisible() && top->inherits("QMenu"))
            p.drawImage(top->mapToGlobal(QPoint(0, 0)) - origin, top->grab().toImage());
    }
    return image;
}

// Pictures of the screens the user meets first, at both screen densities:
// the file list's cards (long recorder names, a locked and an unplayable
// recording), the timelines with nothing open, a play window's menu and
// the recorder-disk list.
class UserPathLook : public UserPathProgram, public ::testing::WithParamInterface<int> {
protected:
    // Bus12's channels 1 to plain, 12:00 to 12:02 on 1 May 2024, and a
    // locked channel after them, in the folder rec (made); their MP4 is mp4.
    void MakeBus(int plain)
    {
        ASSERT_TRUE(QDir().mkpath(rec));
        ASSERT_TRUE(MakeMp4(mp4, 6));
        for (int ch = 1; ch <= plain; ++ch) {
            const QString name = QStringLiteral("/Bus12_ch%1_main_20240501120000_20240501120200.dav").arg(ch);
            ASSERT_TRUE(MakeDav(mp4, rec + name, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
        }
        locked = rec + QStringLiteral("/Bus12_ch%1_main_20240501120000_20240501120200.dav").arg(plain + 1);
        ASSERT_TRUE(MakeDav(mp4, locked, {QStringLiteral("--password"), QStringLiteral("Lock-pa55")}));
    }

    // Starts the program on rec on a screen of the parameter's density.
    void LaunchOnRec()
    {
        InProcessProgram::Options options;
        options.folder = rec;
        options.tools = NullMapToolFactories();
        options.screenWidth = 1280 * GetParam();
        options.screenHeight = 800 * GetParam();
        Launch(options);
    }

    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString mp4 = program.TempPath() + QStringLiteral("/pattern.mp4");
    QString locked;
};

// The texts of a window's visible buttons and edits that do not fit them, and
// the visible buttons that do not lie wholly inside it.
QStringList CutControls(QWidget* window)
{
    QStringList cut;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible())
            continue;
        const QRect in(b->mapTo(window, QPoint(0, 0)), b->size());
        if (!window->rect().contains(in))
            cut << QStringLiteral("button '%1' outside").arg(b->text());
        if (!b->text().isEmpty() && (b->fontMetrics().horizontalAdvance(b->text()) > b->width() ||
                                     b->fontMetrics().height() > b->height()))
            cut << QStringLiteral("button '%1' cut").arg(b->text());
    }
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
        if (e->isVisible() && (e->fontMetrics().horizontalAdvance(e->displayText()) > e->contentsRect().width() ||
                               e->fontMetrics().height() > e->contentsRect().height()))
            cut << QStringLiteral("edit '%1' cut").arg(e->displayText());
    }
    return cut;
}

// At both densities: the detail timeline's day field shows its whole date,
// the password prompt keeps OK and Cancel whole and inside it, and the file
// tree's check boxes and the watermark window's page controls take the
// screen's scale. A picture of each.
TEST_P(UserPathLook, DatesButtonsAndBoxesTakeTheScreensScale)
{
    const int scale = GetParam();
    const QString tag = QStringLiteral("x%1").arg(scale);
    MakeBus(1);
    LaunchOnRec();
    QWidget* window = program.Window();
    ASSERT_TRUE(PumpUntil([&] { return panel->GetGraphicListItems()->size() == 2u && !panel->IsFillPending(); }, kHangMs));

    // The tree's check boxes: as large as the screen's scale, drawn so, and
    // a click on one ticks it.
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    auto* tree = dynamic_cast<QTreeWidget*>(panel->GetTreeCtrl());
    ASSERT_NE(tree, nullptr);
    ASSERT_GE(tree->topLevelItemCount(), 1);
    Pump(300);
    EXPECT_TRUE(Shot(window, QStringLiteral("userpath_look_tree_%1.png").arg(tag)));
    {
        QStyleOptionViewItem opt;
        opt.initFrom(tree);
        opt.rect = tree->visualItemRect(tree->topLevelItem(0));
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, tree);
        EXPECT_GE(box.width(), 13 * scale);
        EXPECT_GE(box.height(), 13 * scale);
        // The drawn box: the span of its light outline across its middle row.
        const QImage picture = tree->viewport()->grab().toImage();
        int first = -1, last = -1;
        for (int x = std::max(0, box.left() - 2); x <= std::min(picture.width() - 1, box.right() + 2); ++x) {
            if (qGray(picture.pixel(x, box.center().y())) > 150) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        EXPECT_GE(last - first + 1, 12 * scale) << "the drawn check box is " << last - first + 1 << " pixels wide";
        userinput::ClickCheckBox(tree, 0);
    }

    // The detail timeline's day: the whole date shows.
    {
        ASSERT_NE(OpenDetailTimeLine(), nullptr);
        Pump(300);
        EXPECT_TRUE(Shot(window, QStringLiteral("userpath_look_day_%1.png").arg(tag)));
        auto* detail = static_cast<QWidget*>(screen->GetDetailTimeLinePanel()->GetView()->GetUIWnd());
        auto* day = detail->findChild<QDateEdit*>();
        ASSERT_NE(day, nullptr);
        ASSERT_TRUE(day->isVisible());
        const QRect shown(day->mapTo(detail, QPoint(0, 0)), day->size());
        EXPECT_TRUE(detail->rect().contains(shown)) << "the day field is not wholly in its panel";
        QLineEdit* text = day->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        EXPECT_LE(text->fontMetrics().horizontalAdvance(day->text()), text->width()) << day->text().toStdString();
        EXPECT_LE(text->fontMetrics().height(), text->height());
        QTest::mouseClick(ChangeTimeLineButton(screen->GetDetailTimeLinePanel()->GetView()), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return screen->IsDetailTimeLineShown() == 0; }, kHangMs));
    }

    // The password prompt of the locked recording, then Cancel clicked.
    {
        QStringList cut;
        bool asked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (asked || !top->isVisible() || top == window)
                    continue;
                bool titled = false;
                for (QLabel* l : top->findChildren<QLabel*>())
                    titled = titled || (l->isVisible() && l->text() == QStringLiteral("Password"));
                QLineEdit* box = nullptr;
                for (QLineEdit* e : top->findChildren<QLineEdit*>())
                    if (e->isVisible() && e->echoMode() == QLineEdit::Password)
                        box = e;
                if (!titled || !box)
                    continue;
                asked = true;
                cut = CutControls(top);
                top->grab().save(qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath()) +
                                 QStringLiteral("/userpath_look_password_%1.png").arg(tag));
                for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
                    if (b->isVisible() && b->text() == QStringLiteral("Cancel"))
                        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(b->width() / 2, b->height() / 2));
                if (top->isVisible())
                    cut << QStringLiteral("Cancel does not close the prompt");
                top->hide();
            }
        });
        poll.start();
        panel->RADIO_OnClicked(1, CFileListEventImp::ID_LISTMODE, POINT{0, 0});
        int id = -1;
        for (const auto& item : *panel->GetGraphicListItems())
            if (item.strFilePath.Path() == locked.toStdWString())
                id = item.nID;
        ASSERT_NE(id, -1);
        POINT at{0, -1};
        panel->OnListItemDbClick(id, at, 6);
        ASSERT_TRUE(PumpUntil([&] { return asked; }, kHangMs)) << "no password prompt";
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
    }

    // The watermark window's page controls.
    {
        auto bar = screen->GetToolBoxBar();
        ASSERT_TRUE(PickTool(*bar, CToolBoxDlgEventImp::kIdWatermark));
        auto* dialog = static_cast<QWidget*>(bar->GetToolBoxDlg()->GetWaterMarkDlg()->GetDialog()->GetUIWnd());
        ASSERT_TRUE(PumpUntil([&] { return dialog->isVisible(); }, kHangMs));
        Pump(300);
        EXPECT_TRUE(Shot(dialog, QStringLiteral("userpath_look_watermark_%1.png").arg(tag)));
        QLineEdit* page = nullptr;
        for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
            if (e->isVisible() && e->text() == QStringLiteral("1"))
                page = e;
        ASSERT_NE(page, nullptr) << "no page field";
        EXPECT_GE(page->height(), 25 * scale);
        // The buttons and the count on the page field's row are as high.
        int row = 0;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (w->isVisible() && w->parentWidget() == page->parentWidget() && w != page && w->y() == page->y()) {
                ++row;
                EXPECT_GE(w->height(), 25 * scale) << w->metaObject()->className();
            }
        }
        EXPECT_EQ(row, 3) << "the count and the two page buttons";
        const QStringList cut = CutControls(dialog);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        bar->GetToolBoxDlg()->GetWaterMarkDlg()->GetDialog()->ShowWindow(0);
    }
}

TEST_P(UserPathLook, PicturesOfTheFirstScreens)
{
    const int scale = GetParam();
    const QString tag = QStringLiteral("x%1").arg(scale);
    MakeBus(3);
    {
        QFile f(rec + QStringLiteral("/damaged.dav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString disks = program.TempPath() + QStringLiteral("/disks");
    ASSERT_TRUE(RunTool(
        QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"),
        {QStringLiteral("--name"), QStringLiteral("Disk_101"), disks + QStringLiteral("/Disk_101"),
         QStringLiteral("--record"), QStringLiteral("channel=0,type=1,file=%1,start=2024-05-01 12:00:00").arg(mp4),
         QStringLiteral("--record"), QStringLiteral("channel=1,type=2,file=%1,start=2024-05-01 12:00:00").arg(mp4)}));
    UseRecorderDisks(disks, program.TempPath());

    LaunchOnRec();
    QWidget* window = program.Window();
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (panel->GetGraphicListItems()->size() != 5u || panel->IsFillPending())
                return false;
            for (const auto& item : *panel->GetGraphicListItems())
                if (!item.nValue3)
                    return false;
            return true;
        },
        kHangMs));
    Pump(500);
    EXPECT_TRUE(Shot(window, QStringLiteral("userpath_look_cards_%1.png").arg(tag)));
    // Every recorder card's title keeps its channel, its start's day and its
    // start time.
    auto* cards = dynamic_cast<QGraphicsView*>(panel->GetGraphicList());
    ASSERT_NE(cards, nullptr);
    QStringList titles;
    for (QGraphicsItem* item : cards->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item))
            titles << text->text();
    for (int ch = 1; ch <= 4; ++ch)
        EXPECT_EQ(titles.filter(QRegularExpression(QStringLiteral("ch%1_(2024)?0501_?120000").arg(ch))).size(), 1)
            << titles.join(QStringLiteral(" | ")).toStdString();

    // The timelines with nothing open show no date of 1970.
    EXPECT_TRUE(screen->GetMainTimeLinePanel()->GetStartText().isEmpty());
    {
        QWidget* change = ChangeTimeLineButton(screen->GetMainTimeLinePanel()->GetView());
        ASSERT_NE(change, nullptr);
        QTest::mouseClick(change, Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return screen->IsDetailTimeLineShown() == 1; }, kHangMs));
        Pump(300);
        EXPECT_TRUE(Shot(window, QStringLiteral("userpath_look_detail_%1.png").arg(tag)));
        auto* detail = static_cast<QWidget*>(screen->GetDetailTimeLinePanel()->GetView()->GetUIWnd());
        const QList<QAbstractSpinBox*> days = detail->findChildren<QAbstractSpinBox*>();
        EXPECT_FALSE(days.isEmpty()) << "no day picker";
        for (QAbstractSpinBox* day : days)
            EXPECT_FALSE(day->text().contains(QStringLiteral("1970"))) << day->text().toStdString();
        QWidget* back = ChangeTimeLineButton(screen->GetDetailTimeLinePanel()->GetView());
        ASSERT_NE(back, nullptr);
        QTest::mouseClick(back, Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&] { return screen->IsDetailTimeLineShown() == 0; }, kHangMs));
    }

    // A play window's menu, from a right click on the focused window.
    bool menuShot = false;
    QTimer::singleShot(800, [&]() {
        menuShot = WithPopups(window).save(qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath()) +
                                           QStringLiteral("/userpath_look_menu_%1.png").arg(tag));
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    auto* cell = static_cast<QWidget*>(Video()->GetSubWinHandle(0));
    ASSERT_NE(cell, nullptr);
    screen->OnRightBtnClick(0, 0, cell->mapToGlobal(cell->rect().center()).x(),
                            cell->mapToGlobal(cell->rect().center()).y());
    EXPECT_TRUE(PumpUntil([&] { return menuShot; }, kHangMs));

    // The recorder disk's records.
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, kHangMs));
    panel->OnBtnReSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel->IsDiskSearching() && !panel->GetExternRecordList().empty(); }, kHangMs));
    Pump(500);
    EXPECT_TRUE(Shot(window, QStringLiteral("userpath_look_disk_%1.png").arg(tag)));
    // The check, the channel and the whole begin time are in view.
    auto* records = dynamic_cast<QTableWidget*>(panel->m_pRecordList);
    ASSERT_NE(records, nullptr);
    EXPECT_LE(records->columnViewportPosition(2) + records->columnWidth(2), records->viewport()->width());
}

INSTANTIATE_TEST_SUITE_P(Scales, UserPathLook, ::testing::Values(1, 2));

}  // namespace

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
