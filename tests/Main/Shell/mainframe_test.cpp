// The main window with recording fakes in place of the play-window screen
// and the file list: layout, shortcuts, hand-over paths, the two-phase close.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Config/config.h"
#include "mainframe.h"
#include "mainframe_uilogic.h"
#include "screenscale.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/configxmlpersistimp.h"
#include "services/servicehooks.h"
#include "shellfakes.h"

#include "../support/waitbound.h"
#include "toolbareventimp.h"
#include "ui/sfview.h"

namespace {

// Drives the main window through the same handlers the GUI would call and reads the results from
// the fakes that stand behind it. A test calls Make, which hands fresh fakes to a new window;
// requests then pass from the window or its UI logic into the fakes, whose recorded calls, played
// files, layouts and counters are compared. Most steps finish within the call; the tests of the
// close time-out and of the busy retry also run the Qt event loop, in waits bounded by kHangMs.
// The settings, screen scales, hooks and data folder are global, so the fixture sets or clears
// them around each test.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The window is not created in SetUp: a test may first have to fill g_config or choose the file
// given on the command line, and both must be in place before Make.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Comes before any window or settings file is made, so that what a test saves lands in its
        // own temporary folder.
        SetDataDirOverride(dir.path());
        // g_config outlives a test. Folders left by an earlier one would otherwise be taken up by
        // the next window as its saved folders.
        g_config.OldPathList.clear();
        g_config.ClearIndexData = false;
        // The layout test ends at the larger scale, so the scale has to be set again for every
        // test.
        ApplyScreenScales(ComputeScreenScales(1280, 800));
    }
    void TearDown() override
    {
        // The window goes first, while the data folder override it was created under still holds.
        frame.reset();
        SetDataDirOverride(QString());
        // The hooks capture local variables of a test body by reference, so they must not stay
        // installed for the next test.
        SetMsgBoxHook(nullptr);
        SetNotifyHook(nullptr);
    }
    // Replaces both fakes, so their records start afresh with each window, but leaves closedCalls
    // as it is. The old window is released only when the new one is assigned; a test that wants it
    // gone earlier resets frame itself.
    void Make(const std::wstring& file = std::wstring())
    {
        area = std::make_shared<FakePlayArea>();
        list = std::make_shared<FakeFileList>();
        frame = CMainFrameEventImp::Create(file, FakeMakers(area, list), false);
        frame->SetOnClosed([this]() { ++closedCalls; });
    }

    QTemporaryDir dir;
    std::shared_ptr<FakePlayArea> area;
    std::shared_ptr<FakeFileList> list;
    std::shared_ptr<CMainFrameEventImp> frame;
    // Counts the closed callbacks rather than noting that one came, so that a second callback for
    // the same close shows up.
    int closedCalls = 0;
};

}  // namespace

TEST_F(MainFrameTest, LayoutAtBothScales)
{
    Make();
    int w = 1280, h = 800;
    frame->OnDlgSize(0, w, h);
    EXPECT_TRUE(SameRect(list->view, RECT{2, 37, 256, 798}));
    EXPECT_TRUE(SameRect(area->view, RECT{259, 37, 1278, 798}));
    area->expanded = false;
    frame->OnDlgSize(0, w, h);
    EXPECT_TRUE(SameRect(area->view, RECT{1, 37, 1278, 798}));

    // Doubling the scale does not double every number: the top goes from 37 to 73, which is 36 and
    // 72 plus a fixed 1, and the right and bottom margins stay 2 pixels (2560 - 2 and 1600 - 2).
    ApplyScreenScales(ComputeScreenScales(3840, 2160));
    area->expanded = true;
    w = 2560, h = 1600;
    frame->OnDlgSize(0, w, h);
    EXPECT_TRUE(SameRect(area->view, RECT{515, 73, 2558, 1598}));

    // The title bar's controls at size scale 2: buttons 31 square, 24 apart;
    // the logo 273 by 47.
    auto bar = frame->GetToolBar();
    const ToolBarLayout layout = ComputeToolBarLayout(2560, 70, 2.0f);
    EXPECT_EQ(layout.close.right - layout.close.left, 31);
    EXPECT_EQ(layout.close.left - layout.max.right, 24);
    EXPECT_EQ(layout.max.left - layout.min.right, 24);
    EXPECT_EQ(layout.logo.right - layout.logo.left, 273);
    EXPECT_EQ(layout.logo.bottom - layout.logo.top, 47);
    // The row is built from the right edge: close ends at 2536 and starts at 2505, so with the gap
    // of 24 max ends at 2481.
    EXPECT_EQ(layout.close.right, 2560 - 24);
    ASSERT_NE(bar, nullptr);
}

TEST_F(MainFrameTest, FullScreenAndTitleBarDoubleClick)
{
    Make();
    int w = 1920, h = 1080;
    // A double click on the bar maximises: the Max button offers Restore.
    auto* max = dynamic_cast<QWidget*>(frame->GetToolBar()->GetButton(CToolBarEventImp::kIdMax));
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->toolTip(), QStringLiteral("Max"));
    frame->GetToolBar()->OnLButtonDblClk(0, POINT{5, 5});
    EXPECT_EQ(max->toolTip(), QStringLiteral("Restore"));
    // SetFullScreen returns 1 when it changed the state and 0 when the window was already in the
    // state asked for, which the three calls show in turn: off while off, on, on again.
    EXPECT_EQ(frame->SetFullScreen(0), 0);
    EXPECT_EQ(frame->SetFullScreen(1), 1);
    EXPECT_EQ(frame->SetFullScreen(1), 0);
    frame->OnDlgSize(0, w, h);
    // The top is 0 instead of 37: in full screen no room is kept for the title bar.
    EXPECT_TRUE(SameRect(area->view, RECT{2, 0, 1918, 1078}));
    EXPECT_EQ(area->timelineColour, 0x1d1d1du);
    // A double click on the bar in full screen restores: Max again.
    frame->GetToolBar()->OnLButtonDblClk(0, POINT{5, 5});
    EXPECT_EQ(max->toolTip(), QStringLiteral("Max"));
    area->expanded = false;
    list->shown = 0;
    // The result 1 also shows that full screen was still on, so the double click before it changed
    // the maximised state only.
    EXPECT_EQ(frame->SetFullScreen(0), 1);
    EXPECT_EQ(list->shown, 0);  // the list stays hidden when it was not expanded
}

TEST_F(MainFrameTest, Shortcuts)
{
    Make();
    const unsigned ctrl = 0x04000000u, shift = 0x02000000u;
    frame->OnDlgKeyDown(ctrl, 0x4F);
    EXPECT_EQ(list->openDialogs, 1);
    frame->OnDlgKeyDown(0, 0x20);
    EXPECT_EQ(area->playing, 1);
    frame->OnDlgKeyDown(shift, 0x20);  // not a shortcut
    EXPECT_EQ(area->playing, 1);
    frame->OnDlgKeyDown(ctrl, 0x01000014);
    frame->OnDlgKeyDown(0, 0x01000014);  // step forward: pauses first
    EXPECT_EQ(area->playing, 0);
    // Takes the last three calls, which covers both key presses: VolumeUp comes from the one with
    // ctrl, the other two from the plain one. The order is part of the check.
    const std::vector<std::string> tail(area->calls.end() - 3, area->calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"VolumeUp", "Radio180=0", "NextFrame"}));
    frame->OnDlgKeyDown(0, 0x01000000);  // exit full screen while not full: nothing
    EXPECT_EQ(frame->IsFullScreen(), 0);
    frame->OnDlgKeyDown(ctrl, 0x46);
    EXPECT_EQ(frame->IsFullScreen(), 1);
    frame->OnDlgKeyDown(ctrl, 0x46);  // again: nothing
    EXPECT_EQ(area->calls.back(), "UpdateFullScreenUI1");

    // The modifiers keep their high bits in the combination.
    EXPECT_EQ(CMainFrameEventImp::KeyCombination(0x84000000u, 0x4F), 0x840000000000004Full);
    // The modifiers fill the upper 32 bits and the key the lower 32. If the top bit were lost,
    // 0x84000000 would become 0x04000000 and this combination would match the ctrl shortcut that
    // opens the file dialog; -1 means no action is bound.
    EXPECT_EQ(frame->GetConfig()->GetShortcutAction(CMainFrameEventImp::KeyCombination(0x84000000u, 0x4F)), -1);
}

TEST_F(MainFrameTest, CopyDataTakesOnlyAbsoluteExistingPaths)
{
    Make();
    std::vector<std::wstring> drops;
    frame->SetDropObserverForTest([&drops](const std::wstring& p) { drops.push_back(p); });
    const QByteArray existing = QFile::encodeName(dir.path());
    struct Case {
        QByteArray bytes;
        uint32_t count;
        bool taken;
    };
    QByteArray noZero = existing;  // counted by bytes, no terminator
    // The length 5 is given because the text starts with a zero byte, at which a plain C string
    // would end. The path is expected to stop at that zero even though the count runs past it.
    QByteArray withTail = existing + QByteArray("\0/etc", 5);
    const Case cases[] = {
        {existing + '\0', static_cast<uint32_t>(existing.size() + 1), true},
        {noZero, static_cast<uint32_t>(noZero.size()), true},
        {withTail, static_cast<uint32_t>(withTail.size()), true},
        {existing, 3, false},  // cut by the count: "/tm" does not exist
        {QByteArray("relative/path"), 13, false},
        {QByteArray("/no/such/folder"), 15, false},
        {QByteArray(), 0, false},
    };
    for (const Case& c : cases) {
        drops.clear();
        QByteArray bytes = c.bytes;
        // The count is passed apart from the buffer and may be shorter than it, so the handler has
        // to respect the count and not look for a terminator. The empty case passes a null pointer
        // with count 0.
        COPYDATASTRUCT cds{0, c.count, bytes.isEmpty() ? nullptr : bytes.data()};
        frame->OnDlgCopyData(reinterpret_cast<intptr_t>(&cds));
        EXPECT_EQ(drops.size(), c.taken ? 1u : 0u) << c.bytes.constData();
        // A failed EXPECT does not stop the test, so the list is checked again before its first
        // entry is read.
        if (c.taken && !drops.empty()) {
            EXPECT_EQ(drops[0], dir.path().toStdWString());
        }
    }
}

TEST_F(MainFrameTest, CommandLineWinsOverSavedFolders)
{
    const QString a = dir.path() + QStringLiteral("/a"), b = dir.path() + QStringLiteral("/b");
    ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
    // Two usable folders with an empty and a missing entry between them. The drop path holds one
    // value, so after all entries are handled it shows the last usable one, b.
    g_config.OldPathList = {(a + QLatin1Char('/')).toStdWString(), L"", L"/no/such/folder/",
                            (b + QLatin1Char('/')).toStdWString()};
    Make();  // observer set after creation: check through the drop path
    ASSERT_TRUE(frame->GetUILogic()->GetDropPath());
    EXPECT_EQ(std::wstring(frame->GetUILogic()->GetDropPath().get()), (b + QLatin1Char('/')).toStdWString());
    // Destroys the first window before the second is created; Make alone would let both exist for
    // a moment.
    frame.reset();

    const std::wstring file = (dir.path() + QStringLiteral("/x\\y.dav")).toStdWString();
    // The saved folders are still in g_config, so finding the file as the drop path proves that it
    // took their place. The file is not created on disk; the path is kept as given.
    Make(file);
    ASSERT_TRUE(frame->GetUILogic()->GetDropPath());
    EXPECT_EQ(std::wstring(frame->GetUILogic()->GetDropPath().get()), file);  // "\" kept
}

TEST_F(MainFrameTest, CloseTakesConfirmationsInAnyOrder)
{
    // The last order repeats a page: after three confirmations only two different pages have
    // answered, so the window must still wait for PAGE_PLAYWINDOWS. Confirmations are thus tracked
    // by page, not by number.
    const std::vector<std::vector<PAGE_INDEX>> orders = {
        {PAGE_PLAYWINDOWS, PAGE_PREVIEW, PAGE_WATERMARK}, {PAGE_WATERMARK, PAGE_PLAYWINDOWS, PAGE_PREVIEW},
        {PAGE_PREVIEW, PAGE_WATERMARK, PAGE_PLAYWINDOWS}, {PAGE_WATERMARK, PAGE_WATERMARK, PAGE_PREVIEW, PAGE_PLAYWINDOWS}};
    for (const auto& order : orders) {
        closedCalls = 0;
        Make();
        // Were this early confirmation remembered, the order ending in PAGE_PLAYWINDOWS would
        // close one step too soon and the check for 0 in the loop would fail.
        frame->Task_OnCloseSuccess(PAGE_PLAYWINDOWS);  // before the close: ignored
        EXPECT_EQ(frame->Dlg_Close(), 1);
        EXPECT_TRUE(area->closing);
        EXPECT_NE(std::find(area->calls.begin(), area->calls.end(), "CertainCloseFiles"), area->calls.end());
        EXPECT_EQ(frame->Dlg_Close(), 1);  // a second close while waiting changes nothing
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(closedCalls, 0);
            frame->Task_OnCloseSuccess(order[i]);
        }
        EXPECT_EQ(closedCalls, 1);
        EXPECT_TRUE(frame->IsClosed());
        // A confirmation that arrives after the close must not run the closed callback a second
        // time.
        frame->Task_OnCloseSuccess(PAGE_PREVIEW);
        EXPECT_EQ(closedCalls, 1);
        frame.reset();
    }
}

TEST_F(MainFrameTest, CloseWithoutConfirmationEndsByTimeOut)
{
    Make();
    frame->SetCloseTimeoutForTest(200);
    // DefaultFilePath is asked for after SetUp has redirected the data folder, so the file is
    // written under the test's own folder, where the last check looks for it.
    g_config.SetPersistent(new CConfigXMLPersistImp(CConfigManager::DefaultFilePath().c_str()));
    g_config.OldPathList.clear();
    EXPECT_EQ(frame->Dlg_Close(), 1);
    // One page of three confirms, so the close cannot complete by confirmations and only the
    // time-out can end it.
    frame->Task_OnCloseSuccess(PAGE_PLAYWINDOWS);
    QElapsedTimer t;
    t.start();
    while (closedCalls == 0 && t.elapsed() < progtest::kHangMs)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(closedCalls, 1);
    // The clock starts after Dlg_Close has begun the 200 ms wait, and timers may fire slightly
    // early, so 50 ms of slack is left.
    EXPECT_GE(t.elapsed(), 150) << "closed before its time-out";
    // The settings were saved on the way.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/Config/config.xml")));
}

TEST_F(MainFrameTest, PlayRequestsByTypeAndMode)
{
    Make();
    auto logic = frame->GetUILogic();
    const QString path = dir.path() + QStringLiteral("/f.dav");
    QFile f(path);
    // The file must exist, because a request for a missing one leads to the reload question
    // instead of playing. Its content does not matter here, so it stays empty.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto make = [&](int type, int n, int channelStep) {
        auto requests = std::make_shared<std::list<_QUERY_FILE_INFO>>();
        for (int i = 0; i < n; ++i) {
            _QUERY_FILE_INFO q;
            q.path = path.toStdWString();
            q.queryType = type;
            q.window = -1;
            // Integer division puts channelStep requests on each channel: with n 3 and step 2 the
            // channels are 1, 1, 2; with step 1 each request has its own.
            q.channel = 1 + i / channelStep;
            q.speedIndex = 6;
            requests->push_back(q);
        }
        return requests;
    };
    std::vector<std::wstring> notices;
    SetNotifyHook([&notices](const wchar_t* text, bool) { notices.emplace_back(text); });

    // 36 of one group play; 37 get the notice; a type-0 list of 100 is not limited.
    logic->Task_GetFilePath_Ret(make(2, 37, 1));
    EXPECT_EQ(area->played.size(), 0u);
    ASSERT_EQ(notices.size(), 1u);
    logic->Task_GetFilePath_Ret(make(2, 36, 1));
    EXPECT_EQ(area->played.size(), 36u);
    // Nothing in this test ends an opening, so the count is put back by hand; above the waiting
    // count it would make the next list busy.
    area->opening = 0;
    area->played.clear();
    logic->Task_GetFilePath_Ret(make(3, 37, 1));
    EXPECT_EQ(area->played.size(), 0u);

    // Type 2, channels 1, 1, 2: one window per channel, layout for 3.
    area->layouts.clear();
    logic->Task_GetFilePath_Ret(make(2, 3, 2));
    ASSERT_EQ(area->played.size(), 3u);
    EXPECT_EQ(area->played[0].window, 100);
    EXPECT_EQ(area->played[1].window, 100);
    EXPECT_EQ(area->played[2].window, 101);
    // The 3 matches the number of requests, not the two windows they end up sharing.
    EXPECT_EQ(area->layouts, (std::vector<int>{3, 3}));
    area->opening = 0;

    // A single type-0 request: the focused window, layout left alone; the
    // window's speed, direction and pause are kept.
    area->played.clear();
    area->layouts.clear();
    _QUERY_FILE_INFO record;
    record.speedIndex = 8;
    record.forward = 0;
    record.paused = 1;
    // The request itself carries speed index 6; that 8 comes out below shows that the record of
    // window 7 overrides the request.
    area->records[7] = record;
    auto one = make(0, 1, 1);
    one->front().window = 7;
    logic->Task_GetFilePath_Ret(one);
    ASSERT_EQ(area->played.size(), 1u);
    EXPECT_EQ(area->played[0].window, 7);
    EXPECT_EQ(area->played[0].speedIndex, 8);
    EXPECT_EQ(area->played[0].forward, 0);
    EXPECT_EQ(area->played[0].paused, 1);
    EXPECT_TRUE(area->layouts.empty());
    area->opening = 0;

    // Recorder-disk mode: two or more requests take consecutive windows from
    // index 0; a single one the focused window.
    g_bExternDiskMode = 1;
    area->played.clear();
    logic->Task_GetFilePath_Ret(make(3, 3, 1));
    ASSERT_EQ(area->played.size(), 3u);
    EXPECT_EQ(area->played[0].window, 100);
    EXPECT_EQ(area->played[2].window, 102);
    area->opening = 0;
    area->played.clear();
    logic->Task_GetFilePath_Ret(make(3, 1, 1));
    ASSERT_EQ(area->played.size(), 1u);
    EXPECT_EQ(area->played[0].window, area->currentWindow);
    // The mode is a global that SetUp does not touch, so it is put back here for the tests that
    // follow.
    g_bExternDiskMode = 0;
    area->opening = 0;
}

TEST_F(MainFrameTest, BusyRequestsRetryOnATimerUntilTheOpeningsEnd)
{
    Make();
    auto logic = frame->GetUILogic();
    std::vector<std::wstring> notices;
    SetNotifyHook([&notices](const wchar_t* text, bool) { notices.emplace_back(text); });
    const QString path = dir.path() + QStringLiteral("/f.dav");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto requests = std::make_shared<std::list<_QUERY_FILE_INFO>>();
    _QUERY_FILE_INFO q;
    q.path = path.toStdWString();
    q.window = 3;
    requests->push_back(q);

    // Three opening, three waiting for a password: not busy.
    area->opening = 3;
    // Openings that wait for a password are taken off the count: 3 - 3 leaves none and the request
    // plays, while 3 - 2 below leaves one and makes the area busy.
    area->waiting = 3;
    logic->Task_GetFilePath_Ret(requests);
    EXPECT_EQ(area->played.size(), 1u);
    // Three opening, two waiting: busy; without a window the notice at once.
    area->waiting = 2;
    area->opening = 3;
    // Copies the list itself, not just the pointer, so that clearing the window here leaves the
    // original request with window 3 for the retry part.
    auto noWindow = std::make_shared<std::list<_QUERY_FILE_INFO>>(*requests);
    noWindow->front().window = -1;
    logic->Task_GetFilePath_Ret(noWindow);
    EXPECT_EQ(notices.size(), 1u);
    // With a window: retried on the timer, not spun: three retries take at
    // least two of its intervals.
    area->played.clear();
    const int asked = area->openingAsked;
    QElapsedTimer t;
    t.start();
    logic->Task_GetFilePath_Ret(requests);
    EXPECT_TRUE(logic->IsBusyRetryPending());
    // Of the four queries waited for, the first comes from the direct call above and the other
    // three from the timer.
    while (area->openingAsked < asked + 4 && t.elapsed() < progtest::kHangMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(area->openingAsked, asked + 4);
    EXPECT_GE(t.elapsed(), 2 * CMainFrameUILogic::kBusyRetryMs) << "retried without waiting";
    EXPECT_TRUE(area->played.empty());
    EXPECT_TRUE(logic->IsBusyRetryPending());
    // Openings that take long (a slow card reader, a loaded machine): the
    // request still waits after retries that took well over ten seconds,
    // with no busy notice.
    const int longWait = 10000 / CMainFrameUILogic::kBusyRetryMs + 20;
    // Also ends as soon as the retry is dropped, so that giving up is reported at once with its
    // time instead of after the full bound.
    while (area->openingAsked < asked + longWait && logic->IsBusyRetryPending() && t.elapsed() < progtest::kHangMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(logic->IsBusyRetryPending()) << "the request was given up after " << t.elapsed() << " ms";
    EXPECT_EQ(notices.size(), 1u) << "a busy notice for a request that waits for its window";
    EXPECT_TRUE(area->played.empty());
    // The openings end: the request plays at the next tick.
    area->opening = 0;
    // Gives the last wait a full bound of its own, since the long wait has used up much of the
    // first.
    t.restart();
    while (area->played.empty() && t.elapsed() < progtest::kHangMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(area->played.size(), 1u);
    EXPECT_FALSE(logic->IsBusyRetryPending());
}

TEST_F(MainFrameTest, ChangedFilesAskToReloadAndFifosNeverHang)
{
    Make();
    auto logic = frame->GetUILogic();
    int asked = 0;
    int answer = 2;  // Cancel
    // The answer is captured by reference, so changing the variable later in the test changes what
    // the next question returns.
    SetMsgBoxHook([&asked, &answer](const wchar_t*, const wchar_t*, int type) {
        EXPECT_EQ(type, 1);
        ++asked;
        return answer;
    });
    const QString fifo = dir.path() + QStringLiteral("/pipe.dav");
    // Opening a FIFO for reading normally blocks until a writer appears. A check that simply tried
    // to open the file would hang here, so the kind of file has to be found out first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.path();
    for (const QString& p : {dir.path() + QStringLiteral("/deleted.dav"), fifo, folder}) {
        auto requests = std::make_shared<std::list<_QUERY_FILE_INFO>>();
        _QUERY_FILE_INFO q;
        q.path = p.toStdWString();
        q.window = -1;
        requests->push_back(q);
        EXPECT_EQ(CMainFrameUILogic::CanOpenAllFiles(requests), 0) << p.toStdString();
        logic->Task_GetFilePath_Ret(requests);
    }
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(area->played.empty());
    EXPECT_EQ(std::count(area->calls.begin(), area->calls.end(), "ClearToolFileLists"), 0);
    // OK: the lists are cleared and the saved folders scanned again.
    answer = 1;
    // Counted beforehand because earlier steps may already have closed files; only the one further
    // call matters.
    const auto closesBefore = std::count(area->calls.begin(), area->calls.end(), "CloseFiles-1");
    auto gone = std::make_shared<std::list<_QUERY_FILE_INFO>>();
    _QUERY_FILE_INFO missing;
    missing.path = (dir.path() + QStringLiteral("/deleted.dav")).toStdWString();
    missing.window = -1;
    gone->push_back(missing);
    logic->Task_GetFilePath_Ret(gone);
    EXPECT_EQ(std::count(area->calls.begin(), area->calls.end(), "ClearToolFileLists"), 1);
    EXPECT_EQ(std::count(area->calls.begin(), area->calls.end(), "CloseFiles-1"), closesBefore + 1);
    // A recorder-disk request is never checked this way.
    auto disk = std::make_shared<std::list<_QUERY_FILE_INFO>>();
    _QUERY_FILE_INFO q;
    q.path = L"/no/such/record.dav";
    q.window = -1;
    q.queryType = 3;
    q.onRecorderDisk = 1;
    disk->push_back(q);
    logic->Task_GetFilePath_Ret(disk);
    // Three cancelled questions and one accepted make 4, so the recorder-disk request asked
    // nothing, and it plays although its path does not exist.
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(area->played.size(), 1u);
}

int main(int argc, char** argv)
{
    // Widgets need the application object before they are created, and it must outlive the tests,
    // which destroy their windows in TearDown. It also removes the options Qt knows from the
    // arguments before the test framework reads them.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
