// The play UI logic over the real play logic, play manager and playback
// layer: the life of a window (open, close while opening, reopen, close all,
// shutdown while opening), the counts of requests and closes, the shutdown
// answer, positions on both timelines, the index cache, the video
// information and the re-open bounds.
#include "uilogictestenv.h"

#include "pmtestenv.h"

#include "../support/loophold.h"
#include "mediagen.h"
#include "services/indexcache.h"
#include "services/ipasswordprompt.h"
#include "services/passwordrequestqueue.h"
#include "services/qtguiposter.h"
#include "services/recordertime.h"

#include <QFileInfo>

#include <atomic>
#include <thread>

using namespace uitest;

namespace {

// A password dialog that never shows: it counts the requests to show and
// answers only when the test calls the queue.
class FakePrompt : public IPasswordPrompt {
public:
    bool IsVisible() const override { return false; }
    void SetHint(const std::wstring&) override {}
    void ClearEdit() override {}
    void PostShowRequest() override { ++shows; }
    int RunModal() override { return 1; }
    int GetCurrentWindowId() const override { return 0; }
    int shows = 0;
};

class WindowLifeTest : public UiLogicFixture {
protected:
    void TearDown() override
    {
        queue.reset();
        UiLogicFixture::TearDown();
    }
    // A recording under the password "Lock-pa55", and the password dialog
    // above for the logic's requests.
    std::string LockedRecording(const std::string& file)
    {
        const std::string locked = pmtest::TempDir() + "/" + file + ".dav";
        if (!mediagen::Run(mediagen::Davwrite(pmtest::Media("clip.mp4"), locked, "--password Lock-pa55")))
            return std::string();
        queue = CPasswordRequestQueue::Create(std::make_shared<CQtGuiPoster>(), prompt, ui, {});
        ui->SetPasswordQueue(queue);
        return locked;
    }
    std::shared_ptr<FakePrompt> prompt = std::make_shared<FakePrompt>();
    std::shared_ptr<CPasswordRequestQueue> queue;
};


TEST_F(WindowLifeTest, OpenCloseWhileOpeningReopenCloseAll)
{
    const std::string dav = pmtest::Media("clip.dav");
    const std::string second = pmtest::Media("second.dav");
    const std::string mp4 = pmtest::Media("clip.mp4");

    // Open.
    void* first = PlayAndWait(dav, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(fakeGrid.video[0], 1);
    EXPECT_EQ(screen->files->hilit.count(Wide(dav)), 1u);
    ExpectConsistent("open");

    // Close while opening: the request is posted, the window closed before
    // the play logic runs it; nothing plays there afterwards.
    Play(mp4, 1);
    EXPECT_EQ(fakeGrid.video[1], 1);
    ui->CloseFiles(nullptr, 1);
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    EXPECT_EQ(ui->IsWindowPlaying(1), 0);
    EXPECT_EQ(fakeGrid.video[1], 0);
    ExpectConsistent("close while opening");

    // Closed after the play logic opened it, before its answer ran here:
    // the late success closes the object again.
    Play(mp4, 1);
    std::atomic<bool> opened{false};
    SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakePlainTask([&opened] { opened = true; }), "test", "opened");
    while (!opened)
        std::this_thread::yield();
    ui->CloseFiles(nullptr, 1);
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    EXPECT_EQ(ui->IsWindowPlaying(1), 0);
    EXPECT_EQ(fakeGrid.video[1], 0);
    PumpUntil([&] { return ui->GetPendingCloses() == 0; });
    ExpectConsistent("closed before the answer");

    // Reopen: a new recording in a playing window replaces the old one.
    void* replaced = PlayAndWait(second, 0);
    ASSERT_NE(replaced, nullptr);  // (the layer may give the new object the old one's address)
    _QUERY_FILE_INFO record;
    ASSERT_TRUE(ui->FindWindowPlayRecord(0, record));
    EXPECT_EQ(record.path, Wide(second));
    EXPECT_EQ(screen->files->hilit.count(Wide(dav)), 0u) << "the old recording is no longer highlighted";
    ExpectConsistent("reopen");

    // Two requests for one window in a row: one handle only.
    Play(dav, 2);
    Play(mp4, 2);
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    ASSERT_TRUE(ui->FindWindowPlayRecord(2, record));
    EXPECT_EQ(record.path, Wide(mp4));
    ExpectConsistent("two requests");

    // Close all.
    ui->CloseFiles(nullptr, -1);
    EXPECT_TRUE(ui->GetHandleWindowMap().empty());
    EXPECT_EQ(ui->GetPendingCloses(), 2);
    PumpUntil([&] { return ui->GetPendingCloses() == 0; });
    ExpectConsistent("close all");
    EXPECT_EQ(screen->buttons[180], false);
    EXPECT_EQ(screen->speedLabel, 6);
    EXPECT_TRUE(screen->files->hilit.empty());
    EXPECT_TRUE(screen->frame->answers.empty()) << "nothing is answered while the program is not closing";
}

TEST_F(WindowLifeTest, OverlappingClosesAddUp)
{
    ASSERT_NE(PlayAndWait(pmtest::Media("clip.dav"), 0), nullptr);
    ASSERT_NE(PlayAndWait(pmtest::Media("clip.mp4"), 1), nullptr);
    screen->frame->closing = true;
    ui->CloseFiles(nullptr, 0);
    ui->CloseFiles(nullptr, 1);
    EXPECT_EQ(ui->GetPendingCloses(), 2);
    PumpUntil([&] { return ui->GetPendingCloses() == 0; });
    Settle();
    // Answered once, and only after both closes.
    EXPECT_EQ(screen->frame->answers, std::vector<int>{0});
    ExpectConsistent("two closes");
}

TEST_F(WindowLifeTest, ShutdownWhileOpeningIsAnsweredOnceWithEverythingClosed)
{
    ASSERT_NE(PlayAndWait(pmtest::Media("clip.dav"), 0), nullptr);
    Play(pmtest::Media("second.dav"), 1);
    Play(pmtest::Media("clip.mp4"), 2);
    screen->frame->closing = true;
    ui->SetClosing();
    ui->CertainCloseFiles(nullptr, -1);
    // Nothing is closed while the two requests are on their way.
    EXPECT_EQ(ui->IsWindowPlaying(0), 1);
    PumpUntil([&] { return !screen->frame->answers.empty(); });
    EXPECT_TRUE(ui->GetHandleWindowMap().empty());
    ExpectConsistent("shutdown");
    Settle();
    // Late answers do not answer again.
    ui->Task_CloseFiles_Ret(nullptr, 1);
    ui->CloseFiles(nullptr, -1);
    EXPECT_EQ(screen->frame->answers, std::vector<int>{0});
    EXPECT_EQ(ui->IsClosing(), 1);
}

TEST_F(WindowLifeTest, ShutdownGivesUpOnARequestThatNeverAnswers)
{
    ASSERT_NE(PlayAndWait(pmtest::Media("clip.dav"), 0), nullptr);
    // Window 1's request waits in a password dialog nobody answers.
    const std::string locked = LockedRecording("pw-never");
    ASSERT_FALSE(locked.empty());
    Play(locked, 1);
    PumpUntil([&] { return prompt->shows == 1; });
    ASSERT_EQ(ui->GetOpeningCount(), 1);

    ui->SetCloseRecheck(5, 20);
    screen->fisheyeButton = 1;
    screen->frame->closing = true;
    ui->SetClosing();
    ui->CertainCloseFiles(nullptr, -1);
    // The request is waited for first: nothing is closed or answered yet.
    EXPECT_TRUE(screen->frame->answers.empty()) << "answered without waiting for the request";
    EXPECT_EQ(ui->IsWindowPlaying(0), 1) << "closed without waiting for the request";
    PumpUntil([&] { return !screen->frame->answers.empty(); });
    EXPECT_EQ(screen->frame->answers, std::vector<int>{0});
    EXPECT_EQ(ui->GetOpeningCount(), 0);
    EXPECT_TRUE(ui->GetHandleWindowMap().empty());
    EXPECT_EQ(screen->fisheyeButton, 0) << "the closed windows leave the fisheye button on";
    ExpectConsistent("given up");

    // The dialog's OK after all: nothing opens, nothing is answered again.
    queue->OnOK(L"Lock-pa55");
    Settle();
    Settle();
    EXPECT_EQ(ui->IsWindowPlaying(1), 0);
    EXPECT_EQ(screen->frame->answers, std::vector<int>{0});
    ExpectConsistent("late password");

    // With nothing open, closing everything answers at once.
    ui.reset();
    ui = CPlayManagerUILogic::Create(screen);
    screen->frame->answers.clear();
    ui->CertainCloseFiles(nullptr, -1);
    EXPECT_EQ(screen->frame->answers, std::vector<int>{0});
}

// The same shutdown when the play loop is held as well: the close answers
// never come in time either, the windows are given up on this side and the
// shutdown is answered with them closed, the fisheye button off.
TEST_F(WindowLifeTest, ShutdownGivesUpOnCloseAnswersThatNeverCome)
{
    ASSERT_NE(PlayAndWait(pmtest::Media("clip.dav"), 0), nullptr);
    const std::string locked = LockedRecording("pw-held");
    ASSERT_FALSE(locked.empty());
    Play(locked, 1);
    PumpUntil([&] { return prompt->shows == 1; });
    ASSERT_EQ(ui->GetOpeningCount(), 1);

    // The close this shutdown posts to the play loop waits behind the hold.
    LoopHold hold(TessaroBase::ML_PLAY);
    ui->SetCloseRecheck(5, 20);
    screen->fisheyeButton = 1;
    screen->frame->closing = true;
    ui->SetClosing();
    ui->CertainCloseFiles(nullptr, -1);
    PumpUntil([&] { return !screen->frame->answers.empty(); });
    EXPECT_EQ(screen->frame->answers, std::vector<int>{0});
    EXPECT_TRUE(ui->GetHandleWindowMap().empty());
    EXPECT_EQ(screen->fisheyeButton, 0) << "the windows given up leave the fisheye button on";

    // The play loop goes on: its late answers answer nothing again.
    hold.Release();
    Settle();
    Settle();
    EXPECT_EQ(screen->frame->answers, std::vector<int>{0});
    queue->OnOK(L"Lock-pa55");
    Settle();
    EXPECT_EQ(ui->IsWindowPlaying(1), 0);
    EXPECT_EQ(screen->frame->answers, std::vector<int>{0});
}

TEST_F(WindowLifeTest, PositionsAndRangesReachBothTimelines)
{
    const std::string dav = pmtest::Media("clip.dav");
    void* h = PlayAndWait(dav, 3);
    ASSERT_NE(h, nullptr);
    const unsigned start = static_cast<unsigned>(pmtest::LocalEpoch(2024, 5, 1, 12, 0, 0));
    PumpUntil([&] { return screen->mainLine->ranges.count(3) && screen->mainLine->times.count(3); });
    EXPECT_EQ(screen->mainLine->ranges[3].start, start);
    EXPECT_EQ(screen->mainLine->ranges[3].name, L"clip");
    EXPECT_EQ(screen->mainLine->ranges[3].fileIndex, 4);
    // The detail timeline is the real panel: a row for the window, its
    // cursor on the reported time.
    const PlayProgressChannel* row = panel->FindChannel(3);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->segments.size(), 1u);
    EXPECT_EQ(row->segments[0].start, static_cast<int>(start));
    PumpUntil([&] { return screen->mainLine->times[3] > start; });
    const unsigned at = screen->mainLine->times[3];
    EXPECT_EQ(panel->GetChannelTime(3), static_cast<int>(at));
    EXPECT_GT(fakeGrid.frames[3], 0);

    // The group position goes to window -1.
    ui->GetListener()->OnPlayPositionChanged(nullptr, start + 2);
    EXPECT_EQ(screen->mainLine->times[-1], start + 2);

    // Closing removes the row.
    ui->CloseFiles(h, -1);
    EXPECT_EQ(panel->FindChannel(3), nullptr);
    EXPECT_EQ(screen->mainLine->ranges.count(3), 0u);
}

TEST_F(WindowLifeTest, EarlyTimeRangesWaitForTheAnswerOnlyWhileRequestsAreOnTheirWay)
{
    std::shared_ptr<CMainPlayListener> listener = ui->GetListener();
    void* h = reinterpret_cast<void*>(0x5000);
    // A recording without absolute time, reported before its answer.
    ui->AddOpeningCount(1);
    listener->OnPlayTimeInfoChanged(h, 0, 3600);
    EXPECT_TRUE(screen->mainLine->ranges.empty());
    ui->Task_PlayOneFile_Ret(1, h, Request("/tmp/early.mp4", 4), 0);
    ASSERT_EQ(screen->mainLine->ranges.count(4), 1u);
    EXPECT_EQ(screen->mainLine->ranges[4].start, GetTodayStartTime());
    EXPECT_EQ(screen->mainLine->ranges[4].end, GetTodayStartTime() + 3600);
    EXPECT_EQ(screen->mainLine->ranges[4].name, L"early");

    // No request on its way: dropped.
    void* other = reinterpret_cast<void*>(0x6000);
    listener->OnPlayTimeInfoChanged(other, 100, 200);
    ui->AddOpeningCount(1);
    ui->Task_PlayOneFile_Ret(1, other, Request("/tmp/late.mp4", 5), 0);
    EXPECT_EQ(screen->mainLine->ranges.count(5), 0u);
    // A start not below the end is ignored.
    listener->OnPlayTimeInfoChanged(other, 200, 200);
    EXPECT_EQ(screen->mainLine->ranges.count(5), 0u);
    // An answer when none is counted leaves the count at 0.
    ui->Task_PlayOneFile_Ret(0, nullptr, Request("/tmp/x.mp4", 6), 0);
    EXPECT_EQ(ui->GetOpeningCount(), 0);
}

TEST_F(WindowLifeTest, IndexCacheIsSavedOnceBuiltAndUsedAtTheNextOpen)
{
    const std::string dav = pmtest::Media("clip.dav");
    const std::wstring wdav = Wide(dav);
    QFile::remove(QString::fromStdWString(GetIndexFilePath(wdav)));
    void* h = PlayAndWait(dav, 0);
    ASSERT_NE(h, nullptr);
    _QUERY_FILE_INFO record;
    PumpUntil([&] {
        return ui->FindWindowPlayRecord(0, record) && record.indexBuilt == 1 && record.timeModeKnown == 1;
    });
    EXPECT_EQ(record.timeMode, 1) << "the layer reported a .dav recording";
    Settle();
    ASSERT_TRUE(IsIndexFileValid(wdav));
    const QString cache = QString::fromStdWString(GetIndexFilePath(wdav));
    EXPECT_TRUE(cache.startsWith(dataDir));

    // The next open hands the cache over, and a valid cache is not written
    // again: a cache the layer takes but never builds itself shows both.
    std::vector<char> saved;
    ASSERT_TRUE(ReadIndexFile(wdav, saved));
    const std::vector<char> marked = pmtest::MarkedIndexBlob(saved);
    ASSERT_FALSE(marked.empty());
    ASSERT_TRUE(SaveIndexFile(marked.data(), static_cast<int>(marked.size()), wdav));
    ui->CloseFiles(nullptr, -1);
    Settle();
    void* again = PlayAndWait(dav, 1);
    ASSERT_NE(again, nullptr);
    PumpUntil([&] { return ui->FindWindowPlayRecord(1, record) && record.indexBuilt == 1; });
    Settle();
    std::vector<char> handed;
    RunOnPlay([&] { handed = pmtest::IndexOf(*ui->GetPlayLogic()->GetPlayManager(), again); });
    EXPECT_EQ(handed, marked) << "the next open built its index instead of taking the cache";
    std::vector<char> kept;
    ASSERT_TRUE(ReadIndexFile(wdav, kept));
    EXPECT_EQ(kept, marked) << "a valid cache was written again";

    // An MP4 recording is only marked.
    QFile::remove(QString::fromStdWString(GetIndexFilePath(Wide(pmtest::Media("clip.mp4")))));
    ASSERT_NE(PlayAndWait(pmtest::Media("clip.mp4"), 2), nullptr);
    PumpUntil([&] { return ui->FindWindowPlayRecord(2, record) && record.indexBuilt == 1; });
    Settle();
    EXPECT_FALSE(QFile::exists(QString::fromStdWString(GetIndexFilePath(Wide(pmtest::Media("clip.mp4"))))));
}

TEST_F(WindowLifeTest, VideoInformation)
{
    const std::string dav = pmtest::Media("clip.dav");
    ASSERT_NE(PlayAndWait(dav, 0), nullptr);
    ui->PopVideoInfoDlg(-1);
    ui->PopVideoInfoDlg(5);
    Settle();
    EXPECT_TRUE(screen->videoInfos.empty());
    ui->PopVideoInfoDlg(0);
    PumpUntil([&] { return !screen->videoInfos.empty(); });
    EXPECT_EQ(screen->videoInfos[0][0], L"160*120");
    EXPECT_EQ(screen->videoInfos[0][3],
              CPlayManagerUILogic::FormatFileSize(QFileInfo(QString::fromStdString(dav)).size()));
    EXPECT_EQ(screen->videoInfos[0][4], Wide(dav));
    // Closed between the request and the answer: nothing is shown.
    ui->PopVideoInfoDlg(0);
    ui->CloseFiles(nullptr, 0);
    Settle();
    Settle();
    EXPECT_EQ(screen->videoInfos.size(), 1u);

    struct SizeCase {
        int64_t bytes;
        const wchar_t* text;
    };
    const SizeCase sizes[] = {{1048577, L"1.000 MB"}, {1048576, L"1024.000 KB"}, {1536, L"1.500 KB"}, {0, L"0.000 KB"}};
    for (const SizeCase& c : sizes)
        EXPECT_EQ(CPlayManagerUILogic::FormatFileSize(c.bytes), c.text) << c.bytes;
}

TEST_F(WindowLifeTest, ReopensAreBoundedPerUserAction)
{
    std::shared_ptr<CMainPlayListener> listener = ui->GetListener();
    const std::string missing = pmtest::TempDir() + "/gone.dav";
    int n = 0x7000;
    const auto playing = [&](int window) {
        void* h = reinterpret_cast<void*>(static_cast<intptr_t>(n += 0x10));
        FakePlaying(h, Request(missing, window));
        return h;
    };

    // The recording says it needs the key server's key: closed, re-opened
    // once with that type after a pause on a timer.
    void* h = playing(0);
    listener->OnGdprEncryptType(h, 2);
    EXPECT_EQ(ui->IsWindowPlaying(0), 0);
    PumpUntil([&] { return ui->GetOpeningCount() == 1; });
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });  // the missing file fails

    // The key from the key server opened it, but it does not fit: the
    // message, no further re-open.
    const size_t before = messages.size();
    h = playing(0);
    listener->OnCheckDigitalSign(h);
    EXPECT_EQ(ui->IsWindowPlaying(0), 0);
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_EQ(messages.back(), L"Failed to get password from server,Causes no play!");
    Settle();
    EXPECT_EQ(ui->GetOpeningCount(), 0);

    // The same type reported again in the same action: the message, no loop.
    h = playing(0);
    listener->OnGdprEncryptType(h, 2);
    EXPECT_EQ(messages.size(), before + 2);
    Settle();
    EXPECT_EQ(ui->GetOpeningCount(), 0);

    // Signature failures walk the recent passwords once, then stop.
    ui->AddRecentPassword(L"one");
    ui->AddRecentPassword(L"two");
    int reopens = 0;
    h = playing(1);
    for (int i = 0; i < 6; ++i) {
        const int opening = ui->GetOpeningCount();
        listener->OnCheckDigitalSign(h);
        if (ui->GetOpeningCount() > opening)
            ++reopens;
        PumpUntil([&] { return ui->GetOpeningCount() == 0; });
        h = playing(1);
    }
    EXPECT_EQ(reopens, 3) << "two recent passwords, then once without";
    EXPECT_EQ(ui->GetFilePassword(Wide(missing)), L"");

    // A new user action starts a new allowance.
    ui->AddOpeningCount(1);
    ui->PlayFileInWindow(Request(missing, 0), 0);
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    h = playing(0);
    listener->OnGdprEncryptType(h, 2);
    PumpUntil([&] { return ui->GetOpeningCount() == 1; });
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
}

}  // namespace

namespace {

TEST_F(WindowLifeTest, PasswordDialogOkCancelAndCloseWhileWaiting)
{
    const std::string locked = LockedRecording("pw-locked");
    ASSERT_FALSE(locked.empty());

    // OK: the waiting request is re-issued with the typed password and plays.
    Play(locked, 0);
    PumpUntil([&] { return prompt->shows == 1; });
    EXPECT_EQ(ui->IsWindowPlaying(0), 0);
    EXPECT_EQ(ui->GetOpeningCount(), 1);
    EXPECT_TRUE(queue->OnOK(L"Lock-pa55"));
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    EXPECT_EQ(ui->IsWindowPlaying(0), 1);
    ExpectConsistent("password OK");

    // Closed while the dialog waits: OK answers the request and opens nothing.
    ui->GetCredentials()->EraseFilePassword(Wide(locked));
    Play(locked, 1);
    PumpUntil([&] { return prompt->shows == 2; });
    ui->CloseFiles(nullptr, 1);
    EXPECT_EQ(fakeGrid.video[1], 0);
    EXPECT_TRUE(queue->OnOK(L"Lock-pa55"));
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    EXPECT_EQ(ui->IsWindowPlaying(1), 0);
    ExpectConsistent("closed while waiting");

    // Cancel: answered as failed; the cell goes back to no video.
    ui->GetCredentials()->EraseFilePassword(Wide(locked));
    Play(locked, 2);
    PumpUntil([&] { return prompt->shows == 3; });
    EXPECT_EQ(fakeGrid.video[2], 1);
    queue->OnCancel();
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    EXPECT_EQ(ui->IsWindowPlaying(2), 0);
    EXPECT_EQ(fakeGrid.video[2], 0);
    EXPECT_EQ(screen->files->hilit.count(Wide(locked)), 1u) << "window 0 still plays it";
    ExpectConsistent("cancel");
}

// The play loop marks the request it asks a password for; the main loop
// reads the caller's request meanwhile (as it copies and compares it). Each
// loop works on its own: the caller's request is never marked.
TEST_F(WindowLifeTest, ThePlayLoopAsksForAPasswordOnItsOwnCopyOfTheRequest)
{
    const std::string locked = LockedRecording("pw-copy");
    ASSERT_FALSE(locked.empty());

    QueryPtr request = Request(locked, 0);
    ui->AddOpeningCount(1);
    ui->PlayFileInWindow(request, 0);
    int reads = 0;
    PumpUntil([&] {
        const _QUERY_FILE_INFO seen = *request;
        reads += seen.passwordNeeded == 0 ? 1 : 0;
        return prompt->shows == 1;
    });
    EXPECT_GT(reads, 0);
    EXPECT_EQ(request->passwordNeeded, 0) << "the play loop marked the caller's request";
    EXPECT_EQ(request->attempts, 0);
    EXPECT_TRUE(queue->OnOK(L"Lock-pa55"));
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    EXPECT_EQ(ui->IsWindowPlaying(0), 1);
    ExpectConsistent("own copy");
}

}  // namespace
