// The play windows in the whole program, on real loops and real recordings
// (8 s clips, device Car01, channels 1 and 2 on 5 and 6 March): thumbnail
// probes of a folder that holds a file that is not a recording, a second
// synchronised group after a first, and a window asked for the same
// recording twice before its first request was answered.
#include <QApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QMouseEvent>
#include <QScrollBar>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../support/loophold.h"
#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "../support/passwordanswer.h"
#include "../support/playstate.h"
#include "../support/programtestmain.h"
#include "../support/recorderdisks.h"
#include <gtest/gtest.h>

#include "FileList/filelist.h"
#include "PlayManager/playmanager.h"
#include "PlayWinManager/mainplaylistener.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "filelistpane.h"
#include "playareascreen.h"
#include "services/servicehooks.h"
#include "Map/mapdlgeventimp.h"
#include "PlayWinManager/cutvideodlg.h"
#include "PlayWinManager/detailtimeline.h"
#include "cpudlgeventimp.h"
#include "csfqtplayprogresspanel.h"
#include "sfqtplayprogresspanel.h"
#include "mainframe.h"
#include "services/configmanager.h"
#include "splitdlgeventimp.h"
#include "toolbareventimp.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "toptoolbareventimp.h"
#include "ui/sftreectrl.h"
#include "FileList/channelselecteventimp.h"
#include "marlok/filesystemmodule.h"
#include "marlok/marlok.h"
#include "marlok/recdisk.h"

using namespace progtest;
using namespace TessaroBase;

namespace {

// Bound of every wait: only a hang reaches it.
constexpr int kWaitMs = 120000;

QString DavName(int day, int channel)
{
    const QString date = QStringLiteral("202403%1").arg(day, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Car01_ch%1_main_").arg(channel) + date + QStringLiteral("100000_") + date +
           QStringLiteral("100800.dav");
}

class PlayWinProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec = program.TempPath() + QStringLiteral("/rec");
        ASSERT_TRUE(QDir().mkpath(rec));
        mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
        ASSERT_TRUE(MakeMp4(mp4, 8));
    }

    void TearDown() override
    {
        panel.reset();
        screen.reset();
        ui.reset();
        EXPECT_TRUE(program.Stop());
        SetNotifyHook({});
    }

    void AddDav(int day, int channel)
    {
        ASSERT_TRUE(MakeDav(mp4, rec + QLatin1Char('/') + DavName(day, channel)));
    }

    // Starts the program over the folder; waits until it is listed.
    void Start(size_t items, const std::function<void()>& beforeListing = nullptr)
    {
        InProcessProgram::Options options;
        options.folder = rec;
        options.tools = NullMapToolFactories();
        ASSERT_TRUE(program.Start(options));
        SetNotifyHook([this](const wchar_t* text, bool) { notes.emplace_back(text ? text : L""); });
        program.Window()->show();
        // The window has the keyboard focus, as on a desktop: a cell that
        // takes it becomes the focused window.
        QApplication::setActiveWindow(program.Window());
        screen = program.Area()->GetScreen();
        ui = screen->GetPlayManagerUILogic();
        panel = program.Pane()->GetPanel();
        if (beforeListing)
            beforeListing();
        ASSERT_TRUE(PumpUntil([&] { return panel->GetGraphicListItems()->size() == items && !panel->IsFillPending(); },
                              kWaitMs))
            << "the folder was not listed";
    }

    HTREEITEM Day(int day)
    {
        panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
        HTREEITEM car = TreeChild(panel->GetTreeCtrl(), nullptr, L"Car01");
        const std::wstring date = QStringLiteral("2024-03-%1").arg(day, 2, 10, QLatin1Char('0')).toStdWString();
        return car ? TreeChild(panel->GetTreeCtrl(), car, date) : nullptr;
    }

    // The user picks Repeat One as the file list's play mode: a window
    // whose recording ends plays it again instead of closing, so that the
    // windows of a day play at once however long the machine (or a slow
    // card reader) takes to open the last of them.
    void RepeatOne()
    {
        panel->Menu_OnAction(150);
        ASSERT_EQ(ui->GetRepeatPlay(), 1);
    }

    void DoubleClick(HTREEITEM item)
    {
        POINT at{10, 10};
        panel->OnTreeItemDbClick(item, at, 6);
    }

    // What keeps the day from playing: empty once every window plays a
    // recording of the day and its time range is known.
    std::string DayLacks(int day, size_t windows)
    {
        const std::wstring date = QStringLiteral("202403%1").arg(day, 2, 10, QLatin1Char('0')).toStdWString();
        const std::map<int, _QUERY_FILE_INFO> records = ui->GetWindowPlayRecords();
        std::string lacks;
        if (records.size() != windows)
            lacks += std::to_string(records.size()) + " of " + std::to_string(windows) + " windows play; ";
        if (ui->GetOpeningCount() != 0)
            lacks += std::to_string(ui->GetOpeningCount()) + " requests are not answered; ";
        for (const auto& wr : records) {
            if (wr.second.path.find(date) == std::wstring::npos)
                lacks += "window " + std::to_string(wr.first) + " plays another day; ";
            if (wr.second.startTime < 0)
                lacks += "window " + std::to_string(wr.first) + " lacks its time range; ";
        }
        return lacks;
    }

    bool DayPlays(int day, size_t windows) { return DayLacks(day, windows).empty(); }

    // What the windows did while a wait looked at them: each window seen
    // playing a recording, and each seen ending one (ended, or its
    // recording gone from it).
    struct WindowHistory {
        std::map<int, std::string> played;  // window, the recordings it played
        std::map<int, std::string> ended;   // window, the recordings it ended
        std::map<int, _QUERY_FILE_INFO> last;

        void Look(const std::map<int, _QUERY_FILE_INFO>& now)
        {
            for (const auto& wr : now) {
                const auto before = last.find(wr.first);
                if (before == last.end() || before->second.path != wr.second.path)
                    played[wr.first] += " " + FileNameOf(wr.second.path);
                if (wr.second.ended && (before == last.end() || !before->second.ended))
                    ended[wr.first] += " " + FileNameOf(wr.second.path);
            }
            for (const auto& wr : last) {
                const auto after = now.find(wr.first);
                if (!wr.second.ended && (after == now.end() || after->second.path != wr.second.path))
                    ended[wr.first] += " " + FileNameOf(wr.second.path);
            }
            last = now;
        }
        std::string Text() const
        {
            std::string out = "played:";
            for (const auto& w : played)
                out += " window " + std::to_string(w.first) + ":" + w.second + ";";
            out += " ended:";
            if (ended.empty())
                out += " none;";
            for (const auto& w : ended)
                out += " window " + std::to_string(w.first) + ":" + w.second + ";";
            return out;
        }
    };

    // Waits until the day plays in the windows; a wait that ends at the
    // bound says what was missing, which windows played and ended a
    // recording meanwhile, and what the windows were doing.
    ::testing::AssertionResult WaitForDay(int day, size_t windows)
    {
        WindowHistory history;
        if (PumpUntil(
                [&] {
                    history.Look(ui->GetWindowPlayRecords());
                    return DayPlays(day, windows);
                },
                kWaitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "day " << day << " does not play: " << DayLacks(day, windows)
                                             << history.Text() << " the program: " << DescribePlay(*ui);
    }

    void RunOnPlay(const std::function<void()>& call)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        ASSERT_TRUE(SF_POST_TASK(ML_PLAY, MakePlainTask([call, done] {
                                     call();
                                     done->store(true);
                                 }),
                                 "test", "RunOnPlay"));
        ASSERT_TRUE(PumpUntil([&] { return done->load(); }, kWaitMs));
    }

    // The user clicks the play bar's Synchro.
    void ClickSynchro(int on)
    {
        std::shared_ptr<CPlayBarEventImp> bar = screen->GetPlayBar();
        bar->GetRadio(CPlayBarEventImp::kSynchro)->SetCheck(on);
        bar->RADIO_OnClicked(on, CPlayBarEventImp::kSynchro, POINT{1, 1});
    }

    // A recorder disk "Disk_101" made by the recorder-disk tool: one record
    // of the clip per start ("channel=N,start=yyyy-MM-dd hh:mm:ss"), found
    // by the program as its only disk.
    void MakeDisk(const QStringList& records)
    {
        const QString disks = program.TempPath() + QStringLiteral("/disks");
        ASSERT_TRUE(QDir().mkpath(disks));
        QStringList args{QStringLiteral("--name"), QStringLiteral("Disk_101"), QStringLiteral("--segment"),
                         QStringLiteral("100"), disks + QStringLiteral("/d1")};
        for (const QString& r : records)
            args << QStringLiteral("--record") << r + QStringLiteral(",type=1,file=") + mp4;
        ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"), args));
        UseRecorderDisks(disks, program.TempPath());
    }

    void ForgetDisk()
    {
        SetMsgBoxHook(nullptr);
        MARLOK::CFileSystemModule::SetDiskFolders({});
        MARLOK::recdisk::Rescan();
    }

    // The user picks Extern Disk as the source (and lets the list be
    // emptied), then Search: the disk's records are listed.
    void SearchDisk(size_t records)
    {
        SetMsgBoxHook([](const wchar_t*, const wchar_t*, int) { return 1; });
        panel->m_pSourceCombo->SetCurSel(1);
        panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
        ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, kWaitMs)) << "the disk is not found";
        panel->OnBtnReSearch();
        ASSERT_TRUE(PumpUntil([&] { return !panel->IsDiskSearching() && !panel->IsScreenshotSearching() &&
                                                   panel->GetExternRecordList().size() == records; },
                              kWaitMs))
            << "the disk's records are not listed";
    }

    // The user double-clicks the record's row; returns once it plays.
    void PlayDiskRow(int row)
    {
        panel->OnListDoubleClick(row);
        const std::wstring record = panel->GetExternRecordList()[static_cast<size_t>(row)].strPath;
        ASSERT_TRUE(PumpUntil(
            [&] {
                if (ui->GetOpeningCount() != 0)
                    return false;
                for (const auto& wr : ui->GetWindowPlayRecords()) {
                    if (wr.second.path == record)
                        return true;
                }
                return false;
            },
            kWaitMs))
            << "the record does not play: " << DescribePlay(*ui);
    }

    // The window's sound as the layer plays it: audio open (1) or closed
    // (0), and the percentage its samples are scaled by; (-1, -1) when the
    // window plays nothing.
    std::pair<int, int> Sound(int window)
    {
        std::pair<int, int> sound{-1, -1};
        void* handle = ui->FindHandleByWindow(window);
        if (handle)
            RunOnPlay([&] { sound.first = static_cast<MARLOK::CMarlok*>(handle)->GetAudioState(&sound.second); });
        return sound;
    }

    void Focus(int window)
    {
        screen->SetFocusSubWin(window);
        ASSERT_TRUE(PumpUntil([&] { return screen->GetVideoWindow()->GetCurrentSubWinID() == window; }, kWaitMs));
    }

    std::wstring ToolBarName()
    {
        wchar_t text[256] = {};
        screen->GetTopToolBarScreen()->GetFileName()->GetWindowTextW(text, 256);
        return text;
    }

    void EndAWindowWhileTheOtherOpensItsNext(bool nextAskedFor);
    // Day 5 with channel 2 in two recordings, the second (kNextOfDay5) on
    // from the first; plays the day's two channels and waits until both play.
    void PlayDay5WithANextRecording();
    static constexpr const char* kNextOfDay5 = "Car01_ch2_main_20240305100008_20240305100016.dav";

    InProcessProgram program;
    QString rec;
    QString mp4;
    std::shared_ptr<CPlayWinManagerEventImp> screen;
    std::shared_ptr<CPlayManagerUILogic> ui;
    std::shared_ptr<CFileListEventImp> panel;
    std::vector<std::wstring> notes;
};

}  // namespace

// A recording protected by a password, opened from the file list: the
// first prompt says nothing but the file's name; a wrong password brings the
// prompt back saying it was incorrect, and the right one plays it.
TEST_F(PlayWinProgram, AWrongFilePasswordIsAskedAgainAsIncorrect)
{
    const QString right = QStringLiteral("Right-pa55");
    ASSERT_TRUE(MakeDav(mp4, rec + QLatin1Char('/') + DavName(5, 1), {QStringLiteral("--password"), right}));
    ASSERT_NO_FATAL_FAILURE(Start(1));
    PasswordAnswerer answer({QStringLiteral("Wrong-pa55"), right});
    answer.ShootAs(QStringLiteral("playwin_password"));
    DoubleClick(Day(5));
    ASSERT_TRUE(PumpUntil([&] { return answer.Answered() == 2 && DayPlays(5, 1); }, kWaitMs))
        << "asked " << answer.Answered() << " times; " << answer.Hints().join(QStringLiteral(" | ")).toStdString()
        << "; " << DayLacks(5, 1) << DescribePlay(*ui);
    const QString incorrect = QStringLiteral("The password is incorrect, please enter again!");
    EXPECT_FALSE(answer.Hints()[0].contains(incorrect)) << answer.Hints()[0].toStdString();
    EXPECT_TRUE(answer.Hints()[0].contains(DavName(5, 1))) << answer.Hints()[0].toStdString();
    EXPECT_TRUE(answer.Hints()[1].split(QLatin1Char('\n')).contains(incorrect)) << answer.Hints()[1].toStdString();
    EXPECT_TRUE(answer.Hints()[1].contains(DavName(5, 1))) << answer.Hints()[1].toStdString();
    EXPECT_TRUE(answer.Cut().isEmpty()) << answer.Cut().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(notes.empty());
}

// A file that is not a recording is probed first: its probe cannot open, is
// released and leaves no waiting entry behind; its card gets the fallback
// picture at once (the thumbnail time-out is far away here), and the good
// recording is probed next. A thumbnail close for an address that a play
// window's object has taken over (the time-out or the list's cancel of a
// probe whose object is gone) never closes that window's object.
TEST_F(PlayWinProgram, AFailedThumbnailProbeLeavesNothingThatStopsAPlayingWindow)
{
    {
        QFile bad(rec + QStringLiteral("/Car01_ch2_main_20240305090000_20240305090800.dav"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        ASSERT_EQ(bad.write(QByteArray(4096, 'x')), 4096);
    }
    AddDav(5, 1);
    Start(2, [this] { ui->SetThumbTimeout(3600 * 1000); });
    const std::wstring badPath = (rec + QStringLiteral("/Car01_ch2_main_20240305090000_20240305090800.dav")).toStdWString();
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const auto& item : *panel->GetGraphicListItems()) {
                if (!item.nValue3)
                    return false;
            }
            return ui->GetThumbWaitingCount() == 0;
        },
        kWaitMs))
        << "a card waits for its picture";
    for (const auto& item : *panel->GetGraphicListItems()) {
        if (item.strFilePath == badPath) {
            EXPECT_NE(item.strPicturePath.find(L"pic_load failed.png"), std::wstring::npos);
        } else {
            EXPECT_EQ(item.strPicturePath.find(L"pic_load failed.png"), std::wstring::npos);
            EXPECT_TRUE(item.nValue4) << "the recording's length";
        }
    }

    // The good recording plays in window 0.
    int goodId = -1;
    for (const auto& item : *panel->GetGraphicListItems()) {
        if (item.strFilePath != badPath)
            goodId = item.nID;
    }
    POINT at{0, -1};
    panel->OnListItemDbClick(goodId, at, 6);
    ASSERT_TRUE(PumpUntil([&] { return program.Area()->GetPlayingCount() == 1u && ui->GetOpeningCount() == 0; },
                          kWaitMs));
    void* handle = ui->FindHandleByWindow(0);
    ASSERT_NE(handle, nullptr);
    // The probe's entry as it was left when the object at this address was
    // a released probe; the list cancels that probe.
    ui->AddThumbWaiting(handle, badPath);
    ui->CancelThumbnail(badPath);
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    bool alive = false;
    RunOnPlay([&] { alive = logic->GetPlayManager()->GetSptrPlayObject(handle) != nullptr; });
    EXPECT_TRUE(alive) << "the playing window's object was released by a thumbnail close";
    EXPECT_EQ(ui->FindHandleByWindow(0), handle);
}

// With Synchro checked, the windows of a second day form a group of their
// own after those of the first: the play logic's group runs again and the
// group commands reach it.
TEST_F(PlayWinProgram, ASecondSynchronisedGroupForms)
{
    for (int day : {5, 6})
        for (int ch : {1, 2})
            AddDav(day, ch);
    Start(4);
    HTREEITEM first = Day(5);
    ASSERT_NE(first, nullptr);
    DoubleClick(first);
    ASSERT_TRUE(WaitForDay(5, 2)) << "the first day";

    std::shared_ptr<CPlayBarEventImp> bar = screen->GetPlayBar();
    bar->GetRadio(CPlayBarEventImp::kSynchro)->SetCheck(1);
    bar->RADIO_OnClicked(1, CPlayBarEventImp::kSynchro, POINT{1, 1});
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    ASSERT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 1; }, kWaitMs)) << "the first group does not form: " << DescribePlay(*ui);

    DoubleClick(Day(6));
    ASSERT_TRUE(WaitForDay(6, 2)) << "the second day";
    EXPECT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 1 && ui->IsSynPlay() == 1; }, kWaitMs))
        << "the second group does not form: " << DescribePlay(*ui);
    EXPECT_EQ(bar->IsSynchroChecked(), 1);
    void* group = nullptr;
    RunOnPlay([&] { group = logic->GetGroupHandle(); });
    EXPECT_NE(group, nullptr);
}

// The user turns the volume down and mutes: the play bar and what every
// window plays keep that choice when the focus goes away and comes back and
// when a new day opens; un-muting makes the focused window heard at the
// volume chosen.
TEST_F(PlayWinProgram, VolumeAndMuteKeepTheUsersLastChoice)
{
    using Heard = std::pair<int, int>;
    for (int day : {5, 6})
        for (int ch : {1, 2})
            AddDav(day, ch);
    Start(4);
    RepeatOne();
    DoubleClick(Day(5));
    ASSERT_TRUE(WaitForDay(5, 2));
    std::shared_ptr<CPlayBarEventImp> bar = screen->GetPlayBar();
    CSFSliderCtrl* volume = bar->GetVolumeSlider();
    CSFRadioBox* sound = bar->GetRadio(CPlayBarEventImp::kMute);  // checked: heard
    Focus(0);
    volume->SetPos(30);
    bar->SF_OnSliderPos(CPlayBarEventImp::kVolume, 30);
    ASSERT_TRUE(PumpUntil([&] { return Sound(0) == Heard(1, 30); }, kWaitMs)) << "the focused window is not heard at 30";
    sound->SetCheck(0);
    bar->RADIO_OnClicked(0, CPlayBarEventImp::kMute, POINT{1, 1});
    ASSERT_TRUE(PumpUntil([&] { return Sound(0).first == 0; }, kWaitMs)) << "mute leaves the sound on";

    Focus(1);
    Focus(0);
    EXPECT_EQ(Sound(0), Heard(0, 30)) << "the focus brought the sound back";
    EXPECT_EQ(Sound(1).first, 0);
    EXPECT_EQ(volume->GetPos(), 30);
    EXPECT_EQ(sound->GetCheck(), 0);

    DoubleClick(Day(6));
    ASSERT_TRUE(WaitForDay(6, 2)) << "the next day";
    Focus(1);
    Focus(0);
    EXPECT_EQ(Sound(0).first, 0) << "a recording opened while muted is heard";
    EXPECT_EQ(Sound(1).first, 0);
    EXPECT_EQ(volume->GetPos(), 30);
    EXPECT_EQ(sound->GetCheck(), 0);

    sound->SetCheck(1);
    bar->RADIO_OnClicked(1, CPlayBarEventImp::kMute, POINT{1, 1});
    ASSERT_TRUE(PumpUntil([&] { return Sound(0).first == 1; }, kWaitMs)) << "un-muting leaves the window silent";
    EXPECT_EQ(Sound(0), Heard(1, 30));
    EXPECT_EQ(Sound(1).first, 0) << "sound follows the focused window only";
}

// A window asked for the same recording twice before the play loop took the
// first request (the main window's own call, as it plays a selection): the
// first request fails as overtaken and the window plays the second. The
// recording stays highlighted, the tool bar names it and Play/Pause shows
// playing.
TEST_F(PlayWinProgram, AnOvertakenRequestForTheSameFileLeavesTheNewerOne)
{
    for (int ch : {1, 2})
        AddDav(5, ch);
    Start(2);
    HTREEITEM day = Day(5);
    ASSERT_NE(day, nullptr);
    // Both 8 s clips play at once however long one takes to open: here the
    // second one's open waits on the play loop until the first clip has
    // played to its end (it starts again, or ends).
    RepeatOne();
    DoubleClick(day);
    {
        ASSERT_TRUE(PumpUntil([&] { return ui->GetFrameIDByWindow(0) > 0; }, kWaitMs)) << DescribePlay(*ui);
        LoopHold slowOpen(ML_PLAY);
        // The clip's last picture (8 s at 25 a second).
        constexpr int kLastFrame = 8 * 25 - 1;
        int highest = 0;
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                if (!ui->FindWindowPlayRecord(0, r) || r.ended)
                    return true;
                highest = std::max(highest, ui->GetFrameIDByWindow(0));
                return highest >= kLastFrame;
            },
            kWaitMs))
            << "the first clip does not reach its end (picture " << highest << "): " << DescribePlay(*ui);
    }
    ASSERT_TRUE(WaitForDay(5, 2));
    ASSERT_EQ(screen->GetVideoWindow()->GetCurrentSubWinID(), 0);
    _QUERY_FILE_INFO record;
    ASSERT_TRUE(ui->FindWindowPlayRecord(0, record));
    {
        LoopHold gate(ML_PLAY);
        program.Area()->AddOpeningCount(2);
        program.Area()->PlayFileInWindow(record);
        program.Area()->PlayFileInWindow(record);
    }
    WindowHistory history;
    ASSERT_TRUE(PumpUntil(
        [&] {
            history.Look(ui->GetWindowPlayRecords());
            return DayPlays(5, 2) && ui->FindHandleByWindow(0) != nullptr;
        },
        kWaitMs))
        << "the window does not play again: " << DayLacks(5, 2) << history.Text() << " " << DescribePlay(*ui);
    Pump(300);
    EXPECT_TRUE(panel->GetTreeCtrl()->IsItemHilight(day));
    const std::wstring name = ToolBarName();
    EXPECT_NE(name.find(L"Car01_ch1"), std::wstring::npos) << QString::fromStdWString(name).toStdString();
    EXPECT_EQ(screen->GetPlayBar()->IsPlayChecked(), 1);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("playwin_overtaken_request.png")));
}

// Plays the day's two channels and waits until both play.
#define PLAY_DAY_5()                                                                              \
    do {                                                                                          \
        HTREEITEM day_ = Day(5);                                                                  \
        ASSERT_NE(day_, nullptr);                                                                 \
        RepeatOne();                                                                              \
        DoubleClick(day_);                                                                        \
        ASSERT_TRUE(WaitForDay(5, 2)); \
    } while (0)

// Video Cut of window 0 runs to "Complete"; the user clicks window 1 and
// pauses it, then presses OK: window 0, which the cut paused, plays again
// and window 1 stays paused.
TEST_F(PlayWinProgram, OkAtCompleteResumesTheWindowTheCutPaused)
{
    for (int ch : {1, 2})
        AddDav(5, ch);
    Start(2);
    PLAY_DAY_5();
    ASSERT_EQ(screen->GetVideoWindow()->GetCurrentSubWinID(), 0);
    auto toolBox = screen->GetToolBoxBar();
    auto cut = screen->GetCutVideoDlg();
    ASSERT_NE(cut, nullptr);
    const QString out = program.TempPath() + QStringLiteral("/cuts");
    ASSERT_TRUE(QDir().mkpath(out));
    cut->SetFolderChooser([out](std::wstring& folder) {
        folder = out.toStdWString();
        return 1;
    });
    toolBox->SetVideoCutCheck(true);
    toolBox->RADIO_OnClicked(1, CToolBoxBarEventImp::kIdVideoCut, POINT{1, 1});
    ASSERT_EQ(cut->GetCutState(), 1);
    _QUERY_FILE_INFO r;
    ASSERT_TRUE(ui->FindWindowPlayRecord(0, r));
    EXPECT_EQ(r.paused, 1) << "cut mode pauses the window it cuts";
    cut->OnBtnCutVideo();
    ASSERT_TRUE(PumpUntil([&] { return cut->GetCutState() == 4 || cut->GetCutState() == 5; }, kWaitMs));
    ASSERT_EQ(cut->GetCutState(), 4);

    QApplication::setActiveWindow(program.Window());  // back on the main window
    screen->SetFocusSubWin(1);
    ASSERT_TRUE(PumpUntil([&] { return screen->GetVideoWindow()->GetCurrentSubWinID() == 1; }, kWaitMs));
    std::shared_ptr<CPlayBarEventImp> bar = screen->GetPlayBar();
    bar->GetRadio(CPlayBarEventImp::kPlay)->SetCheck(0);
    bar->RADIO_OnClicked(0, CPlayBarEventImp::kPlay, POINT{1, 1});
    cut->CloseCutMode();  // OK at "Complete"
    ASSERT_TRUE(ui->FindWindowPlayRecord(0, r));
    EXPECT_EQ(r.paused, 0) << "the window the cut paused stays paused";
    ASSERT_TRUE(ui->FindWindowPlayRecord(1, r));
    EXPECT_EQ(r.paused, 1) << "the window the user paused plays again";
    EXPECT_EQ(bar->IsPlayChecked(), 0);
}

// Full screen: the pointer touched the grid's left edge (the floating fold
// button), then moves over the grid and rests: the bars hide.
TEST_F(PlayWinProgram, FullScreenBarsHideAfterThePointerTouchedTheLeftEdge)
{
    AddDav(5, 1);
    Start(1);
    POINT at{0, -1};
    panel->OnListItemDbClick(panel->GetGraphicListItems()->front().nID, at, 6);
    ASSERT_TRUE(PumpUntil([&] { return program.Area()->GetPlayingCount() == 1u; }, kWaitMs)) << DescribePlay(*ui);
    screen->OnShowFloatBtn();  // the left edge, before full screen
    screen->GetRadio(CPlayWinManagerEventImp::kFullScreen)->SetCheck(1);
    screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kFullScreen, POINT{1, 1});
    ASSERT_TRUE(program.Frame()->IsFullScreen());
    Pump(200);
    screen->OnShowFloatBtn();  // the left edge in full screen
    screen->VideoWidow_OnMouseMove(0, 0, POINT{300, 300});
    CSFView* bars = screen->GetTopToolBar()->GetView();
    EXPECT_TRUE(bars->isShow());
    EXPECT_TRUE(PumpUntil([&] { return !bars->isShow(); }, kWaitMs)) << "the bars stay";
    screen->GetRadio(CPlayWinManagerEventImp::kFullScreen)->SetCheck(0);
    screen->RADIO_OnClicked(0, CPlayWinManagerEventImp::kFullScreen, POINT{1, 1});
}

// The drag tool chosen for window 0 is shown again when the focus comes
// back to it from window 1.
TEST_F(PlayWinProgram, AWindowsDragToolSurvivesAFocusChange)
{
    for (int ch : {1, 2})
        AddDav(5, ch);
    Start(2);
    PLAY_DAY_5();
    auto top = screen->GetTopToolBarScreen();
    top->RADIO_OnClicked(1, CTopToolBarEventImp::kIdDrag, POINT{1, 1});
    ASSERT_EQ(top->IsButtonChecked(CTopToolBarEventImp::kIdDrag), 1);
    for (int w : {1, 0}) {
        screen->SetFocusSubWin(w);
        ASSERT_TRUE(PumpUntil([&] { return screen->GetVideoWindow()->GetCurrentSubWinID() == w; }, kWaitMs));
        Pump(100);
        EXPECT_EQ(top->IsButtonChecked(CTopToolBarEventImp::kIdDrag), w == 0 ? 1 : 0) << "window " << w;
    }
}

// Each channel carries a route of its own; the map shows the focused
// window's: after the focus moves from window 1 to window 0 no point of
// window 1's route is left.
TEST_F(PlayWinProgram, AFocusChangeTakesTheOldRouteOffTheMap)
{
    const bool showGps = g_config.ShowGPS;
    g_config.ShowGPS = true;
    for (int ch : {1, 2}) {
        QString track = QStringLiteral("# ms,lon,lat\n");
        const double lon = ch == 1 ? 12.3 : 30.3;
        for (int i = 0; i < 60; ++i)
            track += QStringLiteral("%1,%2,%3\n").arg(i * 100).arg(lon + 0.0002 * i, 0, 'f', 6).arg(48.1 + 0.0002 * i, 0, 'f', 6);
        const QString csv = program.TempPath() + QStringLiteral("/track%1.csv").arg(ch);
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(track.toUtf8());
        f.close();
        ASSERT_TRUE(MakeDav(mp4, rec + QLatin1Char('/') + DavName(5, ch), {QStringLiteral("--gps"), csv}));
    }
    Start(2);
    g_config.ShowGPS = true;
    PLAY_DAY_5();
    auto map = screen->GetToolBoxBar()->GetToolBoxDlg()->GetMapDlg();
    ASSERT_NE(map, nullptr);
    // The user clicks window 1, then window 0.
    screen->SetFocusSubWin(1);
    ASSERT_TRUE(PumpUntil([&] { return screen->GetVideoWindow()->GetCurrentSubWinID() == 1; }, kWaitMs));
    ASSERT_TRUE(PumpUntil([&] { return !map->GetPoints().empty(); }, kWaitMs)) << "window 1's route";
    screen->SetFocusSubWin(0);
    ASSERT_TRUE(PumpUntil([&] { return screen->GetVideoWindow()->GetCurrentSubWinID() == 0; }, kWaitMs));
    for (const GPSPoint& p : map->GetPoints())
        EXPECT_LT(p.longitude, 20.0) << "a point of window 1's route stays";
    g_config.ShowGPS = showGps;
}

// A click on the play area's background closes the title bar's system-load
// popup, the file list's channel popup and the tool-box popup. Once the
// program closes, overlay tracks may be closed whatever the screen shows.
// The cut dialog at "Complete" keeps OK on its button after a language
// change.
TEST_F(PlayWinProgram, BackgroundClickClosingAndTexts)
{
    for (int ch : {1, 2})
        AddDav(5, ch);
    Start(2);
    PLAY_DAY_5();
    CSFDialog* cpu = program.Frame()->GetToolBar()->GetCpuDlg()->GetDialog();
    CSFDialog* channels = panel->GetChannelSelect()->GetDialog();
    CSFDialog* toolBox = screen->GetToolBoxBar()->GetToolBoxDlg()->GetDialog();
    for (CSFDialog* d : {cpu, channels, toolBox}) {
        d->ShowWindow(1);
        EXPECT_TRUE(d->IsDlgVisible());
    }
    screen->OnLButtonDown(0, POINT{400, 300});
    EXPECT_FALSE(cpu->IsDlgVisible()) << "system load";
    EXPECT_FALSE(channels->IsDlgVisible()) << "channels";
    EXPECT_FALSE(toolBox->IsDlgVisible()) << "tool box";

    // An inner split hides overlays; closing shows that tracks may close.
    screen->GetSplitDlg()->RADIO_OnClicked(1, CSplitDlgEventImp::kIdSplit3, POINT{1, 1});
    screen->SetFocusSubWin(1);
    ASSERT_TRUE(PumpUntil([&] { return screen->GetVideoWindow()->GetCurrentSubWinID() == 1; }, kWaitMs));
    EXPECT_FALSE(screen->CanShowTrace());
    program.Area()->SetClosing();
    EXPECT_TRUE(screen->CanShowTrace()) << "the play loop does not learn that the program closes";

    auto cut = screen->GetCutVideoDlg();
    cut->SetCutState(4);
    cut->ResetUIText();
    std::vector<std::wstring> texts;
    auto* dialog = dynamic_cast<QWidget*>(cut->GetDlg());
    ASSERT_NE(dialog, nullptr);
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        auto* button = dynamic_cast<CSFButton*>(child);
        wchar_t text[64] = {};
        if (button && !child->isHidden() && button->GetWindowTextW(text, 64) > 0)
            texts.emplace_back(text);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"OK"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), L"Cancel"), texts.end()) << "Cancel at \"Complete\"";
    cut->SetCutState(0);
}

// Synchro off gives the bottom panel back to the main timeline, except on
// a recorder disk: there the detail timeline stays, as its own switch
// refuses the main one.
TEST_F(PlayWinProgram, UncheckingSynchroKeepsARecorderDisksDetailTimeline)
{
    for (int ch : {1, 2})
        AddDav(5, ch);
    MakeDisk({QStringLiteral("channel=0,start=2024-03-05 10:00:00"), QStringLiteral("channel=1,start=2024-03-05 10:00:00")});
    Start(2);
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();

    // Local recordings: the group's detail timeline, then the main one.
    PLAY_DAY_5();
    ClickSynchro(1);
    ASSERT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 1; }, kWaitMs)) << "the local group does not form: " << DescribePlay(*ui);
    EXPECT_EQ(screen->IsDetailTimeLineShown(), 1);
    ClickSynchro(0);
    ASSERT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 0; }, kWaitMs)) << DescribePlay(*ui);
    EXPECT_EQ(screen->IsDetailTimeLineShown(), 0) << "the main timeline does not come back";

    // Extern Disk: a record plays in a group, then Synchro goes off.
    SearchDisk(2);
    RepeatOne();
    PlayDiskRow(0);
    ClickSynchro(1);
    ASSERT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 1; }, kWaitMs)) << "the disk's group does not form: " << DescribePlay(*ui);
    EXPECT_EQ(screen->IsDetailTimeLineShown(), 1);
    ClickSynchro(0);
    ASSERT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 0; }, kWaitMs)) << DescribePlay(*ui);
    EXPECT_EQ(screen->GetPlayBar()->IsSynchroChecked(), 0);
    EXPECT_EQ(screen->IsDetailTimeLineShown(), 1) << "the recorder disk lost its detail timeline";
    Pump(300);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("playwin_disk_synchro_off.png")));
    ForgetDisk();
}

// Synchro over a recorder disk's records: records of two batches (started
// apart) form the group with the warning that they may not keep together;
// records of one batch form it without, and so do local recordings. The
// file list's play mode goes back from Repeat One to Order each time.
TEST_F(PlayWinProgram, SynchroWarnsOnlyAboutDiskRecordsOfDifferentBatches)
{
    const wchar_t kWarning[] = L"If sync play doesn't work well,please manually adjust playback files for bad Windows "
                               L"and restart sync play!";
    // Records long enough to play on through a loaded machine's group start.
    mp4 = program.TempPath() + QStringLiteral("/long.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 90));
    for (int ch : {1, 2})
        AddDav(5, ch);
    MakeDisk({QStringLiteral("channel=0,start=2024-03-05 10:00:00"), QStringLiteral("channel=1,start=2024-03-05 10:00:00"),
              QStringLiteral("channel=1,start=2024-03-05 11:00:00")});
    Start(2);
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    auto modeChecked = [&](int id) {
        bool checked = false;
        panel->m_pPlayModeMenu->IsActionChecked(id, checked);
        return checked;
    };
    // Forms the group over what plays; true when the warning was shown.
    auto groupWarns = [&] {
        panel->Menu_OnAction(150);  // Repeat One
        EXPECT_TRUE(modeChecked(150));
        notes.clear();
        ClickSynchro(1);
        EXPECT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 1; }, kWaitMs))
            << "the group does not form: " << DescribePlay(*ui);
        EXPECT_TRUE(modeChecked(149)) << "Order";
        EXPECT_FALSE(modeChecked(150)) << "Repeat One";
        const bool warned = std::count(notes.begin(), notes.end(), std::wstring(kWarning)) == 1;
        ClickSynchro(0);
        EXPECT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 0; }, kWaitMs)) << DescribePlay(*ui);
        return warned;
    };

    PLAY_DAY_5();
    EXPECT_FALSE(groupWarns()) << "local recordings";

    SearchDisk(3);
    const std::vector<tagListRecordInfo> list = panel->GetExternRecordList();
    auto row = [&](int channel, int hour) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].nChannel == channel + 1 && list[i].stStart.GetHour() == hour)
                return static_cast<int>(i);
        }
        ADD_FAILURE() << "no record of channel " << channel << " at " << hour;
        return 0;
    };
    ASSERT_EQ(list[static_cast<size_t>(row(0, 10))].nBatch, list[static_cast<size_t>(row(1, 10))].nBatch);
    ASSERT_NE(list[static_cast<size_t>(row(0, 10))].nBatch, list[static_cast<size_t>(row(1, 11))].nBatch);
    struct Case {
        const char* what;
        int second;  // the hour of channel 1's record played beside channel 0's of 10:00
        bool warns;
    };
    for (const Case& c : {Case{"one batch", 10, false}, Case{"two batches", 11, true}}) {
        SCOPED_TRACE(c.what);
        // Reset closes every window: the case's records play from their start.
        panel->OnBtnResetFilter();
        ASSERT_TRUE(PumpUntil([&] { return ui->GetWindowPlayRecords().empty(); }, kWaitMs)) << DescribePlay(*ui);
        Focus(0);
        PlayDiskRow(row(0, 10));
        Focus(1);
        PlayDiskRow(row(1, c.second));
        ASSERT_EQ(ui->GetWindowPlayRecords().size(), 2u);
        EXPECT_EQ(groupWarns(), c.warns);
    }
    ForgetDisk();
}

// A recorder disk's search, before anything plays: the detail timeline shows
// the day of the first listed record (not today) and one row per channel
// with that channel's records. The row of a window that plays a record takes
// their place; a new search, which closes the windows, brings them back.
TEST_F(PlayWinProgram, ADiskSearchShowsTheFirstRecordsDayAndEachChannelsRecords)
{
    MakeDisk({QStringLiteral("channel=0,start=2024-03-05 10:00:00"), QStringLiteral("channel=0,start=2024-03-07 10:00:00"),
              QStringLiteral("channel=1,start=2024-03-05 10:00:00")});
    Start(0);
    SearchDisk(3);
    const std::vector<tagListRecordInfo> list = panel->GetExternRecordList();
    auto* progress = dynamic_cast<CSFQTPlayProgressPanel*>(screen->GetDetailTimeLinePanel()->GetPanel());
    ASSERT_NE(progress, nullptr);
    auto* date = progress->findChild<QDateEdit*>();
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(screen->IsDetailTimeLineShown(), 1);
    // What each channel's row must hold: its records, in list order.
    std::map<std::wstring, std::vector<std::pair<int, int>>> expected;
    for (const tagListRecordInfo& r : list) {
        expected[L"Channel" + std::to_wstring(r.nChannel) + L"_main"].emplace_back(r.stStart.GetTime(),
                                                                                  r.stEnd.GetTime());
    }
    ASSERT_EQ(expected.size(), 2u);
    auto rows = [&] {
        std::map<std::wstring, std::vector<std::pair<int, int>>> shown;
        for (const PlayProgressChannel& row : progress->State().Rows()) {
            for (const PlayProgressSegment& segment : row.segments)
                shown[row.name].emplace_back(segment.start, segment.end);
        }
        return shown;
    };
    const QString firstDay = PlayProgressState::DayOf(list.front().stStart.GetTime()).toString(QStringLiteral("dd-MM-yyyy"));
    EXPECT_TRUE(firstDay == QStringLiteral("05-03-2024") || firstDay == QStringLiteral("07-03-2024")) << firstDay.toStdString();
    EXPECT_EQ(date->text().toStdString(), firstDay.toStdString()) << "the date field does not show the searched records' day";
    EXPECT_EQ(rows(), expected) << "the rows do not hold the listed records";
    Pump(300);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("playwin_disk_searched_day.png")));

    // A record plays: its window's row replaces the channel rows.
    PlayDiskRow(0);
    const int window = ui->GetWindowPlayRecords().begin()->first;
    ASSERT_TRUE(PumpUntil([&] { return progress->State().Rows().size() == 1u && progress->FindChannel(window); }, kWaitMs))
        << progress->State().Rows().size() << " rows beside the playing window's";
    EXPECT_EQ(date->text(), firstDay);

    // A new search closes the window: the channel rows come back.
    panel->OnBtnReSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel->IsDiskSearching() && ui->GetWindowPlayRecords().empty() && rows() == expected; },
                          kWaitMs))
        << "the channel rows did not come back after a new search";
    EXPECT_EQ(date->text(), firstDay);
    ForgetDisk();
}

// On a recorder disk the detail timeline's row holds the channel's records
// and its date field shows the day of the record that plays, whatever day
// it is today and whichever of the channel's days comes first.
TEST_F(PlayWinProgram, ARecorderDisksDetailTimelineShowsThePlayingRecordsDay)
{
    MakeDisk({QStringLiteral("channel=0,start=2024-03-05 10:00:00"), QStringLiteral("channel=0,start=2024-03-07 10:00:00")});
    Start(0);
    SearchDisk(2);
    const std::vector<tagListRecordInfo> list = panel->GetExternRecordList();
    int row = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (PlayProgressState::DayOf(list[i].stStart.GetTime()) == QDate(2024, 3, 7))
            row = static_cast<int>(i);
    }
    ASSERT_NE(row, -1) << "no record of 7 March listed";
    PlayDiskRow(row);
    EXPECT_EQ(screen->IsDetailTimeLineShown(), 1);
    auto* progress = dynamic_cast<CSFQTPlayProgressPanel*>(screen->GetDetailTimeLinePanel()->GetPanel());
    ASSERT_NE(progress, nullptr);
    auto* date = progress->findChild<QDateEdit*>();
    ASSERT_NE(date, nullptr);
    const auto window = ui->GetWindowPlayRecords().begin()->first;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const PlayProgressChannel* r = progress->FindChannel(window);
            return r && r->segments.size() == 2u;
        },
        kWaitMs))
        << "the row does not hold the channel's two records";
    EXPECT_EQ(date->text(), QStringLiteral("07-03-2024"));
    Pump(300);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("playwin_disk_record_day.png")));

    // The user picks 5 March, zooms in all the way, scrolls to 10:00 and
    // clicks the row inside that day's record: the window plays it.
    const int other = row == 0 ? 1 : 0;
    const tagListRecordInfo& day5 = list[static_cast<size_t>(other)];
    date->setDate(QDate(2024, 3, 5));
    for (int i = 0; i < 20 && progress->State().DayZoom() < 100; ++i)
        progress->OnSBZoomUp();
    const PlayProgressState& state = progress->State();
    ASSERT_EQ(state.DayZoom(), 100);
    const int64_t into = day5.stStart.GetTime() + 3 - state.DayStart();
    progress->ScrollBar()->setValue(static_cast<int>(into * state.DayTotal() / 86400 - state.VisibleWidth() / 2));
    const QRect area = state.TimelineArea();
    int x = -1;
    for (int px = area.left(); px <= area.right() && x < 0; ++px) {
        const int t = state.DayStart() + state.PixelToTime(px - area.left());
        if (day5.stStart.GetTime() < t && t < day5.stEnd.GetTime())
            x = px;
    }
    ASSERT_NE(x, -1) << "10:00 of 5 March is not in view";
    int y = -1;
    for (int py = 0; py < progress->Timeline()->height() && y < 0; ++py) {
        if (state.PlaceAt(py) == 0 && state.PlaceAt(py + 4) == 0)
            y = py + 2;
    }
    ASSERT_NE(y, -1);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(x, y), Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(progress->Timeline(), &click);
    }
    EXPECT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return ui->GetOpeningCount() == 0 && ui->FindWindowPlayRecord(window, r) && r.path == day5.strPath;
        },
        kWaitMs))
        << "the click on 5 March's record does not play it";
    EXPECT_EQ(date->text(), QStringLiteral("05-03-2024"));
    ForgetDisk();
}

// With Synchro on, the detail timeline shows one cursor for the group, at
// the group clock's time within the recordings.
TEST_F(PlayWinProgram, GroupPlayShowsOneCommonCursor)
{
    for (int ch : {1, 2})
        AddDav(5, ch);
    Start(2);
    PLAY_DAY_5();
    std::shared_ptr<CPlayBarEventImp> bar = screen->GetPlayBar();
    bar->GetRadio(CPlayBarEventImp::kSynchro)->SetCheck(1);
    bar->RADIO_OnClicked(1, CPlayBarEventImp::kSynchro, POINT{1, 1});
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    ASSERT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 1; }, kWaitMs)) << DescribePlay(*ui);
    EXPECT_EQ(screen->IsDetailTimeLineShown(), 1);
    auto* progress = dynamic_cast<CSFQTPlayProgressPanel*>(screen->GetDetailTimeLinePanel()->GetPanel());
    ASSERT_NE(progress, nullptr);
    _QUERY_FILE_INFO r;
    ASSERT_TRUE(ui->FindWindowPlayRecord(0, r));
    ASSERT_TRUE(PumpUntil([&] { return progress->State().CommonTime() > r.startTime; }, kWaitMs));
    EXPECT_TRUE(progress->State().CommonCursor());
    EXPECT_TRUE(progress->State().CommonCursorX().has_value());
    EXPECT_LE(progress->State().CommonTime(), r.endTime);
    Pump(300);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("playwin_group_common_cursor.png")));
}

// In group play the window whose recording ends first keeps its last
// picture while the other plays on; when the last one ends, every window
// closes and Synchro goes off.
TEST_F(PlayWinProgram, GroupPlayEndsWhenItsLastWindowEnds)
{
    // Until Synchro forms the group (which ends Repeat One) both play over
    // and over, so the short one never ends before the group forms however
    // slow the machine; in the group the long one plays on well after it.
    const QString longMp4 = program.TempPath() + QStringLiteral("/long.mp4");
    ASSERT_TRUE(MakeMp4(longMp4, 14));
    // Both begin at the capture time their names give: the group lines its
    // windows up by capture time, and one taken from the clock as each file
    // is made would start the short one later by as long as making the long
    // one took (on a loaded machine, past the long one's end).
    const QStringList at10{QStringLiteral("--start"), QStringLiteral("2024-03-05 10:00:00")};
    ASSERT_TRUE(MakeDav(longMp4, rec + QLatin1Char('/') + DavName(5, 1), at10));
    const QString shortMp4 = program.TempPath() + QStringLiteral("/short.mp4");
    ASSERT_TRUE(MakeMp4(shortMp4, 7));
    ASSERT_TRUE(MakeDav(shortMp4, rec + QLatin1Char('/') + DavName(5, 2), at10));
    Start(2);
    PLAY_DAY_5();
    auto windowOf = [&](const wchar_t* channel) {
        for (const auto& wr : ui->GetWindowPlayRecords())
            if (wr.second.path.find(channel) != std::wstring::npos)
                return wr.first;
        return -1;
    };
    const int longWindow = windowOf(L"_ch1_");
    const int shortWindow = windowOf(L"_ch2_");
    ASSERT_GE(longWindow, 0);
    ASSERT_GE(shortWindow, 0);
    std::shared_ptr<CPlayBarEventImp> bar = screen->GetPlayBar();
    auto* synchro = dynamic_cast<QWidget*>(bar->GetRadio(CPlayBarEventImp::kSynchro));
    ASSERT_NE(synchro, nullptr);
    ASSERT_TRUE(synchro->isVisible());
    QTest::mouseClick(synchro, Qt::LeftButton, Qt::NoModifier, QPoint(synchro->width() / 2, synchro->height() / 2));
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    ASSERT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 1 && ui->IsSynPlay() == 1; }, kWaitMs))
        << "the group does not form: " << DescribePlay(*ui);

    // The short recording ends: its window stays with its last picture.
    _QUERY_FILE_INFO r;
    std::string before;  // the windows as last seen before the end
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (!ui->FindWindowPlayRecord(longWindow, r) ||
                (ui->FindWindowPlayRecord(shortWindow, r) && r.ended == 1))
                return true;
            before = DescribePlay(*ui);
            return false;
        },
        kWaitMs))
        << "no window ends: " << before;
    ASSERT_TRUE(ui->FindWindowPlayRecord(longWindow, r))
        << "the group closed with the first end; before it: " << before << "; after: " << DescribePlay(*ui);
    EXPECT_EQ(r.ended, 0);
    ASSERT_TRUE(ui->FindWindowPlayRecord(shortWindow, r)) << "the ended window closed while the group plays";
    EXPECT_EQ(ui->IsSynPlay(), 1);
    EXPECT_EQ(bar->IsSynchroChecked(), 1);

    // The long one ends: every window closes and Synchro goes off.
    ASSERT_TRUE(PumpUntil([&] { return ui->GetWindowPlayRecords().empty(); }, kWaitMs))
        << "the windows stay after the last end: " << DescribePlay(*ui);
    EXPECT_TRUE(PumpUntil([&] { return ui->IsSynPlay() == 0 && logic->IsSynPlay() == 0; }, kWaitMs))
        << DescribePlay(*ui);
    EXPECT_EQ(bar->IsSynchroChecked(), 0);
}

// In group play window 1's recording ends and its next one opens slowly (a
// slow card reader, a loaded machine: the play loop is held); window 0's
// last recording ends meanwhile, while window 1's next recording is looked
// up or while it opens. The ends come as the playback layer reports them,
// in this order, before the windows' own reports.
// The group goes on with the window that opens, and closes only once the
// last recording of every window has ended.
void PlayWinProgram::PlayDay5WithANextRecording()
{
    const QString first = QStringLiteral("Car01_ch2_main_20240305100000_20240305100008.dav");
    for (const auto& [name, start] : {std::make_pair(DavName(5, 1), QStringLiteral("2024-03-05 10:00:00")),
                                      std::make_pair(first, QStringLiteral("2024-03-05 10:00:00")),
                                      std::make_pair(QString::fromLatin1(kNextOfDay5), QStringLiteral("2024-03-05 10:00:08"))})
        ASSERT_TRUE(MakeDav(mp4, rec + QLatin1Char('/') + name, {QStringLiteral("--start"), start}));
    Start(3);
    PLAY_DAY_5();
}

void PlayWinProgram::EndAWindowWhileTheOtherOpensItsNext(bool nextAskedFor)
{
    const QString next = QLatin1String(kNextOfDay5);
    ASSERT_NO_FATAL_FAILURE(PlayDay5WithANextRecording());
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    void* ended = ui->FindHandleByWindow(0);
    void* continued = ui->FindHandleByWindow(1);
    ASSERT_TRUE(ended && continued);
    {
        // Held from the click on: the group forms, and the reports of the
        // windows' own ends come, only after what the test does here.
        LoopHold slow(ML_PLAY);
        ClickSynchro(1);
        ASSERT_EQ(ui->IsSynPlay(), 1) << "the group is not asked for: " << DescribePlay(*ui);
        ui->GetListener()->OnFileEnd(continued);
        if (nextAskedFor) {
            ASSERT_TRUE(PumpUntil([&] { return ui->GetOpeningCount() == 1; }, kWaitMs))
                << "the next recording is not asked for: " << DescribePlay(*ui);
        }
        ui->GetListener()->OnFileEnd(ended);
    }
    _QUERY_FILE_INFO r;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const bool idle = ui->GetOpeningCount() == 0 && ui->GetPendingCloses() == 0;
            const bool playsNext = ui->FindWindowPlayRecord(1, r) && ui->FindHandleByWindow(1) &&
                                   r.path.find(next.toStdWString()) != std::wstring::npos;
            return idle && (ui->GetWindowPlayRecords().empty() || playsNext);
        },
        kWaitMs))
        << DescribePlay(*ui);
    ASSERT_TRUE(ui->FindWindowPlayRecord(1, r)) << "the group closed while a window opened its next recording";
    ASSERT_TRUE(ui->FindWindowPlayRecord(0, r))
        << "the ended window closed while the group plays: " << DescribePlay(*ui);
    EXPECT_EQ(r.ended, 1);
    EXPECT_EQ(ui->IsSynPlay(), 1);
    EXPECT_EQ(logic->IsSynPlay(), 1);
    EXPECT_EQ(screen->GetPlayBar()->IsSynchroChecked(), 1);

    // The next recording ends: every window closes and Synchro goes off.
    ASSERT_TRUE(PumpUntil([&] { return ui->GetWindowPlayRecords().empty(); }, kWaitMs))
        << "the windows stay after the last end: " << DescribePlay(*ui);
    EXPECT_TRUE(PumpUntil([&] { return ui->IsSynPlay() == 0 && logic->IsSynPlay() == 0; }, kWaitMs))
        << DescribePlay(*ui);
}

TEST_F(PlayWinProgram, GroupPlayWaitsForAWindowsNextRecordingThatStillOpens)
{
    EndAWindowWhileTheOtherOpensItsNext(true);
}

TEST_F(PlayWinProgram, GroupPlayWaitsForAWindowsNextRecordingStillLookedUp)
{
    EndAWindowWhileTheOtherOpensItsNext(false);
}

// In group play window 1's recording ends and its next one is refused
// before it is asked for: the card that held it was pulled, and the program
// asks whether to reload the list. Either answer ends the group in the same
// state: no window, no group, Synchro off and the day's detail timeline
// gone. With Cancel the window has ended with its recording, and the group
// ends once window 0's last recording has ended too, whichever comes first;
// with OK the reload closes every window at once.
class RefusedNextProgram : public PlayWinProgram {
protected:
    void EndTheGroupAnswering(bool reload)
    {
        ASSERT_NO_FATAL_FAILURE(PlayDay5WithANextRecording());
        PromptAnswerer answer({reload});
        answer.ShootAs(reload ? QStringLiteral("playwin_refused_next_reload") : QStringLiteral("playwin_refused_next"));
        ASSERT_TRUE(QFile::remove(rec + QLatin1Char('/') + QLatin1String(kNextOfDay5)));
        ClickSynchro(1);
        std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
        ASSERT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 1 && ui->IsSynPlay() == 1; }, kWaitMs))
            << "the group does not form: " << DescribePlay(*ui);
        EXPECT_EQ(screen->IsDetailTimeLineShown(), 1) << "the group shows no detail timeline";

        // Both recordings play to their ends; window 1's next one is refused.
        ASSERT_TRUE(PumpUntil([&] { return answer.Answered() > 0; }, kWaitMs))
            << "the next recording is not refused: " << DescribePlay(*ui);
        EXPECT_EQ(answer.Hints().front(), QStringLiteral("The files or directory have changed, should you reload them?"));
        ASSERT_TRUE(PumpUntil([&] { return ui->GetWindowPlayRecords().empty(); }, kWaitMs))
            << "the group's windows stay after its last recordings ended: " << DescribePlay(*ui);
        EXPECT_TRUE(PumpUntil([&] { return ui->IsSynPlay() == 0 && logic->IsSynPlay() == 0; }, kWaitMs))
            << DescribePlay(*ui);
        Pump(200);
        EXPECT_TRUE(Shot(program.Window(), reload ? QStringLiteral("playwin_refused_next_reload_ended.png")
                                                  : QStringLiteral("playwin_refused_next_ended.png")));
        EXPECT_EQ(screen->GetPlayBar()->IsSynchroChecked(), 0) << "Synchro stays on";
        EXPECT_EQ(screen->IsDetailTimeLineShown(), 0) << "the day's detail timeline stays";
        EXPECT_EQ(answer.Answered(), 1);
    }
};

TEST_F(RefusedNextProgram, GroupPlayEndsWhenAWindowsNextRecordingIsRefusedAndTheListIsNotReloaded)
{
    EndTheGroupAnswering(false);
}

TEST_F(RefusedNextProgram, GroupPlayEndsWhenAWindowsNextRecordingIsRefusedAndTheListIsReloaded)
{
    EndTheGroupAnswering(true);
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
