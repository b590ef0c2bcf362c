// A read that stalls while the program plays a recording, as a slow card,
// a busy machine or gigabytes of zeros between two recordings make it: the
// play clock waits for the read, so every picture after the stall is shown.
// What was shown is read back from the continuous snapshots the program
// writes, one for each picture it shows. In group play the stall holds the
// group: the other windows stand with the stalled one.
//
// The recording shows its own frame number: a grey picture whose luma is
// 30 + 4 x the frame number.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include "../ToolBars/nullmapview.h"
#include "../support/countervideo.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"

#include "FileList/filelist.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "filelistpane.h"
#include "mainframe.h"
#include "marlok/marlok.h"
#include "playareascreen.h"
#include "services/configmanager.h"
#include "toptoolbareventimp.h"
#include "ui/sfradiobox.h"
#include "ui/sftreectrl.h"
#include "video/sfvideowindow.h"

using namespace progtest;

namespace {

// Bound of every wait: only a hang reaches it.
constexpr int kWaitMs = 120000;
// The recording: 40 pictures at 5 a second.
constexpr int kPictures = 40;
constexpr int kRate = 5;
// The read of the first record from 4 s into the recording on stalls for
// 2 s (ten pictures' time).
constexpr int64_t kStallAfterMs = 4000;
constexpr qint64 kStallMs = 2000;
// The single window's test: 50 pictures (about the most the counter's grey
// can number), its stall 5 s long (25 pictures' time).
constexpr int kLongPictures = 50;
constexpr qint64 kLongStallMs = 5000;

// Holds the first read for play of a record kStallAfterMs or more into what
// an object reads until Release; every object of the layer passes through it.
class StallingReads {
public:
    StallingReads()
    {
        MARLOK::CMarlok::SetReadHookForTest([this](MARLOK::CMarlok* obj, int64_t recordMs) {
            std::unique_lock<std::mutex> lk(m_m);
            const int64_t first = m_first.emplace(obj, recordMs).first->second;
            if (m_stalled || recordMs < first + kStallAfterMs)
                return;
            m_stalled = true;
            m_cv.wait(lk, [&] { return m_released; });
        });
    }
    ~StallingReads()
    {
        Release();
        MARLOK::CMarlok::SetReadHookForTest(nullptr);
    }
    bool Stalled()
    {
        std::lock_guard<std::mutex> lk(m_m);
        return m_stalled;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lk(m_m);
            m_released = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    std::map<MARLOK::CMarlok*, int64_t> m_first;  // time of the first record each object read
    bool m_stalled = false;
    bool m_released = false;
};

class StallProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One decoding thread: records are read about when their pictures
        // are shown, so the stall comes at its place in the recording.
        MARLOK::CMarlok::SetDefaultDecoderThreadsForTest(1);
        m_saved = {g_config.SnapPath, g_config.SnapFormat, g_config.ShootingMode, g_config.ShootingInterval,
                   g_config.ShootingNumber};
    }
    void TearDown() override
    {
        stall.Release();
        screen.reset();
        EXPECT_TRUE(program.Stop());
        g_config.SnapPath = m_saved.path;
        g_config.SnapFormat = m_saved.format;
        g_config.ShootingMode = m_saved.mode;
        g_config.ShootingInterval = m_saved.interval;
        g_config.ShootingNumber = m_saved.number;
        MARLOK::CMarlok::SetDefaultDecoderThreadsForTest(0);
    }

    struct Saved {
        std::wstring path;
        int format, mode, interval, number;
    } m_saved;
    StallingReads stall;
    InProcessProgram program;
    std::shared_ptr<CPlayWinManagerEventImp> screen;
};

}  // namespace

// Played from a double click with continuous shooting on (a picture for every
// frame shown), a recording whose read stalls for 25 pictures' time at its
// fifth second shows the pictures after the stall: the clock waited for the
// read, so they are not skipped as late. A loaded machine may still skip a
// picture as late here and there, as the program does on purpose when
// decoding or drawing falls behind; a clock that ran on through the stall
// skips about every picture due in it, in one run.
TEST_F(StallProgram, EveryPictureAfterAStalledReadIsShown)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
    const QString dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120010.dav");
    const QString snaps = program.TempPath() + QStringLiteral("/snaps/");
    ASSERT_TRUE(QDir().mkpath(rec) && QDir().mkpath(snaps));
    ASSERT_TRUE(MakeCounter(mp4, kLongPictures, kRate, kRate));
    ASSERT_TRUE(MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    g_config.SnapPath = snaps.toStdWString();
    g_config.SnapFormat = 0;        // BMP
    g_config.ShootingMode = 1;      // by frames...
    g_config.ShootingInterval = 1;  // ...every one
    g_config.ShootingNumber = 1000;

    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    program.Window()->show();
    QApplication::setActiveWindow(program.Window());
    screen = program.Area()->GetScreen();
    std::shared_ptr<CFileListEventImp> panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&] { return panel->GetGraphicListItems()->size() == 1 && !panel->IsFillPending(); },
                          kWaitMs))
        << "the folder was not listed";
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    CSFTreeCtrl* tree = panel->GetTreeCtrl();
    HTREEITEM day = TreeChild(tree, TreeChild(tree, nullptr, L"Car01"), L"2024-05-01");
    ASSERT_NE(day, nullptr);
    POINT at{10, 10};
    panel->OnTreeItemDbClick(day, at, 6);

    CSFVideoWindow* video = screen->GetVideoWindow();
    auto playing = [&] {
        _QUERY_FILE_INFO r;
        return screen->GetPlayManagerUILogic()->FindWindowPlayRecord(video->GetCurrentSubWinID(), r) &&
               r.path == dav.toStdWString();
    };
    ASSERT_TRUE(PumpUntil(playing, kWaitMs)) << "the recording does not play";
    auto* shooting = dynamic_cast<QWidget*>(screen->GetTopToolBarScreen()->GetToggle(CTopToolBarEventImp::kIdShooting));
    ASSERT_NE(shooting, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return shooting->isEnabled(); }, kWaitMs));
    QTest::mouseClick(shooting, Qt::LeftButton);

    // The stall: the read waits while the clock runs on.
    ASSERT_TRUE(PumpUntil([&] { return stall.Stalled(); }, kWaitMs)) << "no read reached the stall";
    QElapsedTimer stalled;
    stalled.start();
    PumpUntil([&] { return stalled.elapsed() >= kLongStallMs; }, kWaitMs);
    stall.Release();
    // The last picture is shot last.
    ASSERT_FALSE(WaitForFiles(snaps, QStringLiteral("*_%1.bmp").arg(kLongPictures - 1), 1, kWaitMs).isEmpty())
        << "the last picture was not shot";

    std::set<int> shown;
    for (const QString& name : QDir(snaps).entryList({QStringLiteral("*.bmp")}, QDir::Files))
        shown.insert(FrameShown(QImage(snaps + name)));
    ASSERT_FALSE(shown.empty()) << "no snapshot written";
    EXPECT_EQ(shown.count(-1), 0u) << "a snapshot without a counter picture";
    shown.erase(-1);
    ASSERT_LT(*shown.begin(), 15) << "shooting started late";
    std::string missing;
    int run = 0;
    int longestRun = 0;
    for (int n = *shown.begin(); n < kLongPictures; ++n) {
        if (shown.count(n) == 0) {
            missing += " " + std::to_string(n);
            longestRun = std::max(longestRun, ++run);
        } else {
            run = 0;
        }
    }
    const int stallPictures = static_cast<int>(kLongStallMs * kRate / 1000);
    EXPECT_LT(longestRun, stallPictures / 2) << "pictures not shown:" << missing;
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("stall_every_picture.png")));
}

namespace {

// Once armed with an object, holds that object's next read for play until
// Release.
class ArmedStall {
public:
    ArmedStall()
    {
        MARLOK::CMarlok::SetReadHookForTest([this](MARLOK::CMarlok* obj, int64_t recordMs) {
            std::unique_lock<std::mutex> lk(m_m);
            if (obj != m_target || m_stalled)
                return;
            m_stalled = true;
            m_heldMs = recordMs;
            m_cv.notify_all();
            m_cv.wait(lk, [&] { return m_released; });
        });
    }
    ~ArmedStall()
    {
        Release();
        MARLOK::CMarlok::SetReadHookForTest(nullptr);
    }
    void Arm(MARLOK::CMarlok* target)
    {
        std::lock_guard<std::mutex> lk(m_m);
        m_target = target;
    }
    bool Stalled()
    {
        std::lock_guard<std::mutex> lk(m_m);
        return m_stalled;
    }
    // The time of the record held (ms, file timeline).
    int64_t HeldMs()
    {
        std::lock_guard<std::mutex> lk(m_m);
        return m_heldMs;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lk(m_m);
            m_released = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    MARLOK::CMarlok* m_target = nullptr;
    bool m_stalled = false;
    int64_t m_heldMs = 0;
    bool m_released = false;
};

}  // namespace

// Two channels of the same times played as a group (a double click on the
// day, then the play bar's Synchro): while a read of the first channel
// stalls, the second one stands too instead of playing on.
TEST_F(StallProgram, AGroupStandsWhileOneOfItsWindowsReadStalls)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(MakeCounter(mp4, kPictures, kRate, kRate));
    for (int ch : {1, 2}) {
        const QString dav = rec + QStringLiteral("/Car01_ch%1_main_20240501120000_20240501120008.dav").arg(ch);
        ASSERT_TRUE(MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    }
    ArmedStall held;
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    program.Window()->show();
    QApplication::setActiveWindow(program.Window());
    screen = program.Area()->GetScreen();
    std::shared_ptr<CPlayManagerUILogic> ui = screen->GetPlayManagerUILogic();
    std::shared_ptr<CFileListEventImp> panel = program.Pane()->GetPanel();
    ASSERT_TRUE(
        PumpUntil([&] { return panel->GetGraphicListItems()->size() == 2 && !panel->IsFillPending(); }, kWaitMs))
        << "the folder was not listed";
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    CSFTreeCtrl* tree = panel->GetTreeCtrl();
    HTREEITEM day = TreeChild(tree, TreeChild(tree, nullptr, L"Car01"), L"2024-05-01");
    ASSERT_NE(day, nullptr);
    POINT at{10, 10};
    panel->OnTreeItemDbClick(day, at, 6);
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::map<int, _QUERY_FILE_INFO> records = ui->GetWindowPlayRecords();
            return records.size() == 2 && ui->GetOpeningCount() == 0 && records.begin()->second.startTime >= 0 &&
                   records.rbegin()->second.startTime >= 0;
        },
        kWaitMs))
        << "the day does not play";
    std::shared_ptr<CPlayBarEventImp> bar = screen->GetPlayBar();
    bar->GetRadio(CPlayBarEventImp::kSynchro)->SetCheck(1);
    bar->RADIO_OnClicked(1, CPlayBarEventImp::kSynchro, POINT{1, 1});
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    ASSERT_TRUE(PumpUntil([&] { return logic->IsSynPlay() == 1; }, kWaitMs)) << "the group does not form";

    auto* stalled = static_cast<MARLOK::CMarlok*>(ui->FindHandleByWindow(0));
    auto* other = static_cast<MARLOK::CMarlok*>(ui->FindHandleByWindow(1));
    ASSERT_TRUE(stalled && other);
    held.Arm(stalled);
    ASSERT_TRUE(PumpUntil([&] { return held.Stalled(); }, kWaitMs)) << "no read reached the stall";
    // Where the group stood as the read was held: no earlier than what
    // either window showed, nor than the record held (the stalled window's
    // reader is ahead of what it shows, but may fall behind on a loaded
    // machine). The read is held for as long as the other window takes to
    // get there and twenty pictures' time more; it may show the pictures
    // that were due as the read was held, a few past that point at most on a
    // loaded machine, not the stall's twenty.
    const int64_t from = other->GetCurrentFrameTimeMsForTest();
    const int64_t stood = std::max({from, stalled->GetCurrentFrameTimeMsForTest(), held.HeldMs()});
    QElapsedTimer heldFor;
    heldFor.start();
    PumpUntil([&] { return heldFor.elapsed() >= stood - from + 2 * kStallMs; }, kWaitMs);
    const int64_t to = other->GetCurrentFrameTimeMsForTest();
    held.Release();
    EXPECT_LE(to - stood, kStallMs / 2) << "the other window played on through the stall by "
                                        << (to - stood) * kRate / 1000 << " pictures";
    // Both play on, to their ends.
    ASSERT_TRUE(PumpUntil([&] { return ui->GetWindowPlayRecords().empty(); }, kWaitMs)) << "the group does not end";
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
