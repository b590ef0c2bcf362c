// A picture for a person to look at: sixteen windows playing generated
// recordings through the play UI logic, the play logic, the play manager and
// the playback layer, with the main timeline (the focused window's position)
// and the detail timeline (a row per window) under the grid. Saved into
// $ORVANE_ARTIFACTS as playwin_timelines_16.png.
#include "timelinetestenv.h"
#include "uilogictestenv.h"

#include "PlayWinManager/cutvideodlg.h"
#include "PlayWinManager/detailtimeline.h"
#include "PlayWinManager/maintimeline.h"

#include "mediagen.h"
#include "pmtestenv.h"
#include "ui/sfapp.h"
#include "video/sfvideofactory.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPixmap>

using namespace uitest;

namespace {

// The timelines read the play records of the real UI logic.
class PictureHost : public tltest::FakeHost {
public:
    std::map<int, _QUERY_FILE_INFO> GetWindowPlayRecords() override
    {
        // The logic is reached through a weak pointer, so before the test sets it and after the
        // test's last reset the timelines are told that no window plays, instead of reaching a
        // destroyed object.
        auto logic = ui.lock();
        return logic ? logic->GetWindowPlayRecords() : std::map<int, _QUERY_FILE_INFO>{};
    }
    // Not an owner: resetting the fixture's pointer is meant to end the logic even while the
    // timelines still hold this host.
    std::weak_ptr<CPlayManagerUILogic> ui;
};

class TimeLineScreen : public FakeScreen {
public:
    std::shared_ptr<IPlayWinTimeLine> GetMainTimeLine() override { return realMain; }
    std::shared_ptr<IPlayWinTimeLine> realMain;
};

class TimeLinesPictureTest : public UiLogicFixture {
protected:
    std::unique_ptr<QGuiApplication> MakeApp() override
    {
        // Qt's xcb platform plugin reads this variable as the application object is built, so it
        // has to be set before the base class creates it; set later, it would have no effect.
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        return UiLogicFixture::MakeApp();
    }
};

TEST_F(TimeLinesPictureTest, SixteenWindowsWithBothTimelines)
{
    SFSetSkinDir(Wide(std::string(ORVANE_SOURCE_DIR) + "/resources/Skin/").c_str());
    const std::string dir = pmtest::TempDir() + "/sixteen";
    QDir().mkpath(QString::fromStdString(dir));
    const char* sources[] = {"testsrc", "smptehdbars", "mandelbrot", "rgbtestsrc"};
    // Ten seconds apart with 40 s of video each: the four recordings overlap from 08:00:30 to
    // 08:00:40 and together span 08:00:00 to 08:01:10, so the detail rows are visibly staggered.
    const char* starts[] = {"2024-05-01 08:00:00", "2024-05-01 08:00:10", "2024-05-01 08:00:20",
                            "2024-05-01 08:00:30"};
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        const std::string src = dir + "/src" + std::to_string(i) + ".mp4";
        const std::string dav = dir + "/ch" + std::to_string(i + 1) + ".dav";
        // At 12 pictures a second, -g 12 puts a key frame at least once a second, and -t 40 gives
        // the length the main timeline's range is checked against below.
        ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(std::string("-f lavfi -i ") + sources[i] +
                                                       "=size=192x144:rate=12 -t 40 -c:v libx264 -g 12 -pix_fmt yuv420p",
                                                   src)));
        // Channels count from 0 here but file names from 1: ch1.dav carries channel 0 and the
        // first start time.
        ASSERT_TRUE(mediagen::Run(
            mediagen::Davwrite(src, dav, std::string("--channel ") + std::to_string(i) + " --start \"" + starts[i] + "\"")));
        files.push_back(dav);
    }

    // Declared before the host and the timelines, so it is destroyed after those locals; the host
    // keeps a bare pointer to it.
    QWidget top;
    top.resize(1280, 776);
    top.setStyleSheet(QStringLiteral("background-color: #1d1d1d;"));
    CSFVideoWindow* grid = SFCreateVideoWindow(0, nullptr, 6, 6);
    ASSERT_NE(grid, nullptr);
    grid->Create(L"VideoWindow", RECT{0, 0, 1280, 560}, &top, 102);
    grid->SetDefaultLayout(LAYOUT_16, nullptr);

    auto host = std::make_shared<PictureHost>();
    host->parent = &top;
    auto mainLine = CMainTimeLineEventImp::Create(host);
    // The window is stacked with gaps of 2 pixels: the grid ends at 560, this view covers 562 to
    // 612, the detail view 614 to 774, in a height of 776.
    mainLine->GetView()->MoveWindow(0, 562, 1280, 50);
    mainLine->GetView()->ShowWindow(1);
    auto detailLine = CDetailTimeLineEventImp::Create(host);
    detailLine->GetView()->MoveWindow(0, 614, 1280, 160);
    detailLine->GetView()->ShowWindow(1);
    top.show();
    QApplication::processEvents();

    // The fixture's logic is let go before its screen is replaced; the new logic is then created
    // on a screen that already has the real grid and both timelines.
    ui.reset();
    auto timeLineScreen = std::make_shared<TimeLineScreen>();
    timeLineScreen->grid = grid;
    timeLineScreen->realMain = mainLine;
    timeLineScreen->detailLine = detailLine;
    screen = timeLineScreen;
    ui = CPlayManagerUILogic::Create(screen);
    host->ui = ui;
    // The play manager may not be there yet when Create returns, so events are pumped until it is,
    // before the first file is played.
    PumpUntil([this] { return ui->GetPlayLogic()->GetPlayManager() != nullptr; });

    // The four files repeat across the windows: windows 0, 4, 8 and 12 play the first one, which
    // is why window 0's range below starts at 08:00:00.
    for (int w = 0; w < 16; ++w)
        Play(files[w % 4], w);
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    for (int w = 0; w < 16; ++w)
        ASSERT_EQ(ui->IsWindowPlaying(w), 1) << w;
    // Every row has its range and a cursor past the start; the main timeline
    // shows window 0 on its way.
    CSFPlayProgressPanel* rows = detailLine->GetPanel();
    // The order inside the condition matters: the row and its first segment are tested before
    // segments[0] is read. A row counts as moving once its cursor is 2 s past the segment's start.
    PumpUntil([&] {
        for (int w = 0; w < 16; ++w) {
            const PlayProgressChannel* row = rows->FindChannel(w);
            if (!row || row->segments.empty() || rows->GetChannelTime(w) < row->segments[0].start + 2)
                return false;
        }
        return mainLine->GetSliderPos() > 0;
    });
    QApplication::processEvents();

    const QImage shot = top.grab().toImage();
    const QString artifacts = ArtifactsDir();
    EXPECT_TRUE(shot.save(artifacts + QStringLiteral("/playwin_timelines_16.png")));

    // The main timeline shows window 0's recording: 40 seconds from 08:00:00.
    const TimeLineRange range = mainLine->GetCurrentTimeRange();
    EXPECT_EQ(range.end - range.start, 40u);
    // The text is a date followed by a time of day; the last eight characters are the time.
    EXPECT_EQ(mainLine->GetStartText().right(8), QStringLiteral("08:00:00"));
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(rows->FindChannel(w)->segments.size(), 1u) << w;

    // The cut dialog opened on window 0 as the tool-box bar opens it.
    auto cut = CCutVideoDlgEventImp::Create(host, &top);
    cut->SetCutWindow(0);
    cut->EnableChannelSelect(false);
    cut->GetDlg()->MoveWindow(465, 200, 350, 224);
    cut->GetDlg()->ShowWindow(1);
    // The cut covers the whole of window 0's recording, given both as times and as the fractions 0
    // to 1 of the timeline, and is set before the state is changed.
    cut->SetCutRange(0, 0, static_cast<int>(range.start), static_cast<int>(range.end), 0.0f, 1.0f);
    cut->SetCutState(1);
    QApplication::processEvents();
    auto* dialog = dynamic_cast<QWidget*>(cut->GetDlg());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->grab().toImage().save(artifacts + QStringLiteral("/playwin_cut_dialog.png")));
    cut->SetCutState(5);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->grab().toImage().save(artifacts + QStringLiteral("/playwin_cut_dialog_failed.png")));
    // The dialog goes first: it was created on the host and inside the top window, and the windows
    // it could cut from are closed next.
    cut.reset();

    // With no list of windows given, all sixteen are expected to close. Their rows disappear
    // through the logic's own reports, so the events are settled before the rows are looked for.
    ui->CloseFiles(nullptr, -1);
    Settle();
    for (int w = 0; w < 16; ++w)
        EXPECT_EQ(rows->FindChannel(w), nullptr) << w;
    ui.reset();
    // The screen belongs to the fixture and outlives this function, while the grid was created
    // inside the local top window. The fixture's own grid is put back so that teardown does not
    // work through a window whose parent is gone.
    screen->grid = &fakeGrid;
    Settle();
}

}  // namespace
