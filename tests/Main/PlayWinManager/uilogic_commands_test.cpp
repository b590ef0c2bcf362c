// The play commands of the play UI logic: which windows each command reaches
// and which task it posts (alone and in synchronised play), its refusals,
// the checks of synchronised play, split and fisheye bookkeeping, and the
// fisheye gesture arithmetic.
#include "uilogictestenv.h"

#include "services/servicehooks.h"

#include "marlok/fisheye.h"

#include <cmath>
#include <sstream>

using namespace uitest;

namespace {

class CommandsTest : public UiLogicFixture {
protected:
    void SetUp() override
    {
        UiLogicFixture::SetUp();
        SetNotifyHook([this](const wchar_t* text, bool) { notes.emplace_back(text); });
        ui->SetPostObserver([this](const CPlayManagerUILogic::PostedTask& t) { posted.push_back(Describe(t)); });
    }
    void TearDown() override
    {
        ui->SetPostObserver({});
        SetNotifyHook({});
        UiLogicFixture::TearDown();
    }

    // "Task_Name[windows] values", windows by the handles' windows.
    std::string Describe(const CPlayManagerUILogic::PostedTask& t)
    {
        std::ostringstream out;
        const std::string prefix = "&CPlayManagerPlayLogic::";
        out << (t.name.rfind(prefix, 0) == 0 ? t.name.substr(prefix.size()) : t.name) << "[";
        for (size_t i = 0; i < t.handles.size(); ++i) {
            auto w = windowOf.find(t.handles[i]);
            out << (i ? "," : "") << (w == windowOf.end() ? std::string("?") : std::to_string(w->second));
        }
        out << "]";
        for (double v : t.values)
            out << " " << v;
        return out.str();
    }

    std::string Take()
    {
        std::string all;
        for (const std::string& p : posted)
            all += (all.empty() ? "" : "; ") + p;
        posted.clear();
        return all;
    }

    // Fake play objects in windows 0, 2 and 5 (the play logic ignores handles
    // it does not know).
    void ThreeWindows(const std::string& stem = "/rec/Bus7_ch")
    {
        const int windows[] = {0, 2, 5};
        for (int i = 0; i < 3; ++i) {
            void* h = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 * (i + 1)));
            windowOf[h] = windows[i];
            QueryPtr r = Request(stem + std::to_string(i + 1) + "_20240501120000_20240501120003.dav", windows[i]);
            r->queryType = 1;
            r->indexBuilt = 1;
            r->startTime = 1000;
            r->endTime = 2000;
            FakePlaying(h, r);
        }
        Settle();
        posted.clear();
    }

    std::map<void*, int> windowOf;
    std::vector<std::string> posted;
    std::vector<std::wstring> notes;
};

struct CommandCase {
    const char* name;
    std::function<void(CPlayManagerUILogic&)> command;
    const char* expected;
};

TEST_F(CommandsTest, EachCommandReachesItsWindows)
{
    ThreeWindows();
    fakeGrid.focused = 2;
    const CommandCase cases[] = {
        {"volume 0", [](CPlayManagerUILogic& u) { u.SetPlayVolume(0); }, "Task_SetPlayVolume[0,2,5] -100"},
        {"volume 50", [](CPlayManagerUILogic& u) { u.SetPlayVolume(50); }, "Task_SetPlayVolume[0,2,5] 0"},
        {"volume 150", [](CPlayManagerUILogic& u) { u.SetPlayVolume(150); }, "Task_SetPlayVolume[0,2,5] 100"},
        {"volume -5", [](CPlayManagerUILogic& u) { u.SetPlayVolume(-5); }, "Task_SetPlayVolume[0,2,5] -100"},
        {"mute every window", [](CPlayManagerUILogic& u) { u.SetMutePlay(1); }, "Task_MutePlay[0,2,5] 1"},
        {"sound on in the focused window", [](CPlayManagerUILogic& u) { u.SetMutePlay(0); }, "Task_MutePlay[2] 0"},
        {"colour", [](CPlayManagerUILogic& u) { u.SetPlayColor(1, 2, 3, 4); },
         "Task_SetPlayColor[0,2,5] 1 2 3 4"},
        {"speed of window 5", [](CPlayManagerUILogic& u) { u.SetPlaySpeed(8, 4.0f, 5); }, "Task_SetPlaySpeed[5] 4"},
        {"speed of an empty window", [](CPlayManagerUILogic& u) { u.SetPlaySpeed(8, 4.0f, 7); }, ""},
        {"pause window 2", [](CPlayManagerUILogic& u) { u.Pause(1, 2); }, "Task_Pause[2] 1"},
        {"pause an empty window", [](CPlayManagerUILogic& u) { u.Pause(1, 7); }, ""},
        {"forward in window 0", [](CPlayManagerUILogic& u) { u.SetPlayDirection(1, 0); },
         "Task_SetPlayDirection[0] 1"},
        {"backward in window 0", [](CPlayManagerUILogic& u) { u.SetPlayDirection(0, 0); },
         "Task_SetPlayDirection[0] 0"},
        {"step in the focused window", [](CPlayManagerUILogic& u) { u.OneStepPlay(1); }, "Task_OneStepPlay[2] 1"},
        {"seek in the focused window", [](CPlayManagerUILogic& u) { u.Seek(nullptr, 1500, 2); },
         "Task_Seek[2] 1500; Task_OpenAudio[2]"},
        {"seek in another window", [](CPlayManagerUILogic& u) { u.Seek(nullptr, 1500, 5); }, "Task_Seek[5] 1500"},
        {"seek in an empty window", [](CPlayManagerUILogic& u) { u.Seek(nullptr, 1500, 7); }, ""},
        {"play from the start", [](CPlayManagerUILogic& u) { u.PlayStartHead(); },
         "Task_SeekRelativePos[0] 0; Task_SeekRelativePos[2] 0; Task_SeekRelativePos[5] 0"},
        {"snapshot", [](CPlayManagerUILogic& u) { u.SnapPicture(nullptr, L"/tmp/x.jpg", PM_IMAGE_JPEG, 2); },
         "Task_SnapPicure[2] 1"},
        {"snapshot of an empty window",
         [](CPlayManagerUILogic& u) { u.SnapPicture(nullptr, L"/tmp/x.jpg", PM_IMAGE_JPEG, 7); }, ""},
        {"shooting starts", [](CPlayManagerUILogic& u) { u.ContinuousShooting(1, 0, 2); },
         "Task_ContinuousShooting[2] 1"},
        {"shooting ends with the file, Repeat One off",
         [](CPlayManagerUILogic& u) { u.ContinuousShooting(0, 1, 2); }, ""},
        {"focus 2 -> 5", [](CPlayManagerUILogic& u) { u.ChangeAudio(5, 2); },
         "Task_CloseAudio[2]; Task_OpenAudio[5]"},
        {"focus 2 -> empty", [](CPlayManagerUILogic& u) { u.ChangeAudio(7, 2); }, "Task_CloseAudio[2]"},
        {"rotation", [](CPlayManagerUILogic& u) { u.SetRotateAngle(90); }, "Task_SetRotateAngle[0,2,5] 90"},
        {"denoise off", [](CPlayManagerUILogic& u) { u.SetDenoiseLevel(3, 0); },
         "Task_SetDenoiseLevel[0,2,5] 3 0"},
        {"tracks", [](CPlayManagerUILogic& u) { u.ShowTrace(5); }, "Task_ShowTrace[0,2,5] 5"},
        {"synchronised play of three channels", [](CPlayManagerUILogic& u) { u.SetSynPlay(1, nullptr); },
         "Task_SetPlayDirection[0] 1; Task_GroupSyn[0,2,5] 1 1"},
        {"group speed", [](CPlayManagerUILogic& u) { u.SetPlaySpeed(9, 8.0f, 5); }, "Task_GroupPlaySpeed[] 8"},
        {"group pause", [](CPlayManagerUILogic& u) { u.Pause(1, 2); }, "Task_GroupPause[] 1"},
        {"group direction", [](CPlayManagerUILogic& u) { u.SetPlayDirection(0, 2); },
         "Task_GroupPlayDirection[] 0"},
        {"group step refused", [](CPlayManagerUILogic& u) { u.OneStepPlay(1); }, ""},
        {"group seek while playing", [](CPlayManagerUILogic& u) { u.Seek(nullptr, 1500, 2); },
         "Task_GroupSeek[] 1500"},
        {"group play from the start does nothing", [](CPlayManagerUILogic& u) { u.PlayStartHead(); }, ""},
        {"Repeat One refused", [](CPlayManagerUILogic& u) { EXPECT_EQ(u.SetRepeatPlay(1), 0); }, ""},
        {"group volume still every window", [](CPlayManagerUILogic& u) { u.SetPlayVolume(50); },
         "Task_SetPlayVolume[0,2,5] 0"},
        {"synchronised play off", [](CPlayManagerUILogic& u) { u.SetSynPlay(0, nullptr); },
         "Task_GroupSyn[0,2,5] 0 1"},
        {"off again posts nothing", [](CPlayManagerUILogic& u) { u.SetSynPlay(0, nullptr); }, ""},
    };
    for (const CommandCase& c : cases) {
        c.command(*ui);
        EXPECT_EQ(Take(), c.expected) << c.name;
    }
    EXPECT_EQ(ui->GetRepeatPlay(), 0);
    _QUERY_FILE_INFO r;
    ASSERT_TRUE(ui->FindWindowPlayRecord(0, r));
    EXPECT_EQ(r.speedIndex, 9) << "the group speed reaches every record";
    EXPECT_EQ(r.forward, 0);
    EXPECT_EQ(r.paused, 1);
    EXPECT_NE(std::find(notes.begin(), notes.end(), L"Can not step play while synchronous playing!"), notes.end());
    EXPECT_EQ(screen->files->menuChecks.back(), std::make_pair(150, 0)) << "the menu goes back to Order";
}

TEST_F(CommandsTest, RefusalsAndWindowStates)
{
    ThreeWindows();
    fakeGrid.focused = 2;
    // Unmuting when the focused window is empty posts an empty list.
    fakeGrid.focused = 7;
    ui->SetMutePlay(0);
    EXPECT_EQ(Take(), "Task_MutePlay[] 0");
    fakeGrid.focused = 2;

    // Backward while the index is being built: the play logic asks whether
    // the index of the records found so far is in use (a card's long look
    // past its zeros); where none is, refused and Reverse cleared.
    ui->ChangeWindowPlayRecord(0, [](_QUERY_FILE_INFO& r) { r.indexBuilt = 0; });
    screen->buttons[186] = true;
    ui->SetPlayDirection(0, 0);
    EXPECT_EQ(Take(), "Task_SetPlayDirection[0] 0");
    EXPECT_TRUE(screen->buttons[186]);
    ui->Task_SetPlayDirection_FailedRet(std::make_shared<std::vector<void*>>(1, ui->FindHandleByWindow(0)), 0, 1);
    EXPECT_FALSE(screen->buttons[186]);
    EXPECT_EQ(notes.back(), L"System is creating index!Can not play in reverse!");
    _QUERY_FILE_INFO r;
    ASSERT_TRUE(ui->FindWindowPlayRecord(0, r));
    EXPECT_EQ(r.forward, 1);

    // A failed backward start turns the windows forward again.
    ui->ChangeWindowPlayRecord(5, [](_QUERY_FILE_INFO& x) { x.forward = 0; });
    screen->buttons[186] = true;
    ui->Task_SetPlayDirection_FailedRet(std::make_shared<std::vector<void*>>(1, reinterpret_cast<void*>(0x3000)), 0, 0);
    ASSERT_TRUE(ui->FindWindowPlayRecord(5, r));
    EXPECT_EQ(r.forward, 1);
    EXPECT_FALSE(screen->buttons[186]);
    EXPECT_EQ(notes.back(), L"Failed to play backward!");

    // Steps: refused at 2x, allowed at 1x; a backward step clears "ended".
    ui->ChangeWindowPlayRecord(2, [](_QUERY_FILE_INFO& x) { x.speedIndex = 7; });
    ui->OneStepPlay(1);
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(notes.back(), L"Can not step play while fast playing upon 2x speed!");
    ui->ChangeWindowPlayRecord(2, [](_QUERY_FILE_INFO& x) {
        x.speedIndex = 6;
        x.ended = 1;
    });
    ui->OneStepPlay(0);
    EXPECT_EQ(Take(), "Task_OneStepPlay[2] 0");
    ASSERT_TRUE(ui->FindWindowPlayRecord(2, r));
    EXPECT_EQ(r.ended, 0);
    EXPECT_EQ(r.stepForward, 0);

    // Pause state: 0 while a pause is on its way, 1 after the answer.
    ui->Pause(1, 2);
    EXPECT_EQ(ui->GetPauseState(), 0);
    Settle();
    EXPECT_EQ(ui->GetPauseState(), 1);
    Take();

    // Tool states stay with the window's record.
    ui->SetWindowToolState(1, 0, 5);
    ASSERT_TRUE(ui->FindWindowPlayRecord(5, r));
    EXPECT_EQ(r.zoomState, 1);
    EXPECT_EQ(r.dragState, 0);

    // Starting shooting twice starts again from zero; with Repeat One on the
    // stop at the end of a file is posted.
    void* h2 = reinterpret_cast<void*>(0x2000);
    ui->ContinuousShooting(1, 0, 2);
    ui->SetShootingState(h2, CPlayManagerUILogic::ShootingState{2, 5, 7});
    ui->ContinuousShooting(1, 0, 2);
    CPlayManagerUILogic::ShootingState state;
    ASSERT_TRUE(ui->FindShootingState(h2, state));
    EXPECT_EQ(state.taken, 0);
    ui->SetRepeatPlay(1);
    Take();
    ui->ContinuousShooting(0, 1, 2);
    EXPECT_EQ(Take(), "Task_ContinuousShooting[2] 0");
    EXPECT_FALSE(ui->FindShootingState(h2, state));
    ASSERT_TRUE(ui->FindWindowPlayRecord(2, r));
    EXPECT_EQ(r.shootingState, 0);

    // Resuming hands the first ended window (in handle order) to the
    // listener: with Repeat One on it starts again from the beginning.
    ui->ChangeWindowPlayRecord(5, [](_QUERY_FILE_INFO& x) { x.ended = 1; });
    ui->Pause(0, 2);
    EXPECT_EQ(Take(), "Task_Pause[2] 0; Task_SeekRelativePos[5] 0");
    ui->SetRepeatPlay(0);
}

struct SynCase {
    const char* name;
    const char* first;
    const char* second;
    int secondQueryType;
    int secondKey;
    int secondStart;
    bool disk;
    const wchar_t* refusal;  // null: accepted
};

TEST_F(CommandsTest, SynchronisedPlayChecks)
{
    const wchar_t* refused = L"Sync play cannot be performed!";
    const wchar_t* parsing = L"Sync play cannot be performed because system is still parsing video files!";
    const SynCase cases[] = {
        {"two channels of one recording", "/r/Bus7_ch1_20240501120000_20240501120003.dav",
         "/r/Bus7_ch2_20240501120000_20240501120003.dav", 1, 1, 0, false, nullptr},
        {"two recordings", "/r/Bus7_ch1_20240501120000_20240501120003.dav",
         "/r/Bus8_ch2_20240501120000_20240501120003.dav", 1, 1, 0, false, refused},
        {"another file key", "/r/Bus7_ch1_20240501120000_20240501120003.dav",
         "/r/Bus7_ch2_20240501120000_20240501120003.dav", 1, 2, 0, false, refused},
        {"second of query type 0", "/r/Bus7_ch1_20240501120000_20240501120003.dav",
         "/r/Bus7_ch2_20240501120000_20240501120003.dav", 0, 1, 0, false, refused},
        {"only the first name is parsed", "/r/Bus7_ch1_20240501120000_20240501120003.dav", "/r/Bus7_anything.dav",
         1, 1, 0, false, nullptr},
        {"first name outside the rule", "/r/Bus7.dav", "/r/Bus7_ch2_20240501120000_20240501120003.dav", 1, 1, 0,
         false, refused},
        {"path without a folder", "Bus7_ch1_20240501120000_20240501120003.dav",
         "/r/Bus7_ch2_20240501120000_20240501120003.dav", 1, 1, 0, false, refused},
        {"time range not known yet", "/r/Bus7_ch1_20240501120000_20240501120003.dav",
         "/r/Bus7_ch2_20240501120000_20240501120003.dav", 1, 1, -1, false, parsing},
        {"recorder disk: anything goes", "/r/a.dav", "/r/b.dav", 0, 9, -1, true, nullptr},
    };
    void* a = reinterpret_cast<void*>(0x100);
    void* b = reinterpret_cast<void*>(0x200);
    windowOf = {{a, 0}, {b, 1}};
    for (const SynCase& c : cases) {
        ui->SetSynPlay(0, nullptr);
        ui->CloseFiles(nullptr, -1);
        Settle();
        posted.clear();
        notes.clear();
        screen->files->diskMode = c.disk;
        QueryPtr ra = Request(c.first, 0);
        ra->startTime = ra->endTime = 100;
        QueryPtr rb = Request(c.second, 1);
        rb->queryType = c.secondQueryType;
        rb->fileKey = c.secondKey;
        rb->startTime = c.secondStart;
        rb->endTime = 200;
        FakePlaying(a, ra);
        FakePlaying(b, rb);
        posted.clear();
        const int result = ui->SetSynPlay(1, nullptr);
        if (!c.refusal) {
            EXPECT_EQ(result, 1) << c.name;
            EXPECT_EQ(ui->IsSynPlay(), 1) << c.name;
            EXPECT_EQ(Take(), "Task_GroupSyn[0,1] 1 1") << c.name;
        } else {
            EXPECT_EQ(result, 0) << c.name;
            EXPECT_EQ(ui->IsSynPlay(), 0) << c.name;
            EXPECT_FALSE(screen->buttons[185]) << c.name;
            ASSERT_FALSE(notes.empty()) << c.name;
            EXPECT_EQ(notes.back(), c.refusal) << c.name;
            EXPECT_EQ(Take(), "") << c.name;
        }
    }
    screen->files->diskMode = false;
    // No window at all.
    ui->SetSynPlay(0, nullptr);
    ui->CloseFiles(nullptr, -1);
    Settle();
    posted.clear();
    EXPECT_EQ(ui->SetSynPlay(1, nullptr), 0);
    EXPECT_EQ(notes.back(), refused);
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(ui->AllWindowsEnded(), 1);
}

TEST_F(CommandsTest, GroupStartResetsThePlayBarAndNeverOpensTwice)
{
    ThreeWindows();
    ui->ChangeWindowPlayRecord(5, [](_QUERY_FILE_INFO& r) {
        r.forward = 0;
        r.speedIndex = 8;
        r.paused = 1;
    });
    screen->files->canSync = false;
    screen->synchro = true;
    ui->SetRepeatPlay(1);
    EXPECT_EQ(ui->SetSynPlay(1, nullptr), 1);
    EXPECT_EQ(Take(), "Task_SetPlayDirection[5] 1; Task_GroupSyn[0,2,5] 1 1");
    EXPECT_EQ(screen->speedLabel, 6);
    EXPECT_TRUE(screen->buttons[180]);
    EXPECT_FALSE(screen->buttons[186]);
    EXPECT_EQ(ui->GetRepeatPlay(), 0);
    EXPECT_EQ(notes.back(), L"If sync play doesn't work well,please manually adjust playback files for bad Windows "
                            L"and restart sync play!");
    for (const auto& wr : ui->GetWindowPlayRecords()) {
        EXPECT_EQ(wr.second.speedIndex, 6);
        EXPECT_EQ(wr.second.paused, 0);
        EXPECT_EQ(wr.second.forward, 1);
    }
    // The group task has not run yet (the play logic's flag is still off):
    // a window that becomes ready again joins the group instead of opening a
    // second one, and a member is not added twice.
    ASSERT_EQ(ui->GetPlayLogic()->IsSynPlay(), 0);
    void* late = reinterpret_cast<void*>(0x4000);
    windowOf[late] = 8;
    QueryPtr r = Request("/rec/Bus7_ch4_20240501120000_20240501120003.dav", 8);
    r->queryType = 1;
    r->startTime = 1000;
    r->endTime = 2000;
    FakePlaying(late, r);
    Take();
    EXPECT_EQ(ui->SetSynPlay(1, late), 1);
    EXPECT_EQ(Take(), "Task_AddToPlayGroup[8]");
    EXPECT_EQ(ui->SetSynPlay(1, late), 1);
    EXPECT_EQ(ui->SetSynPlay(1, reinterpret_cast<void*>(0x1000)), 1);
    EXPECT_EQ(Take(), "");

    // A refusal while the group runs stops it for every other window.
    ui->GetPlayLogic()->SetSynPlay(1);
    ui->ChangeWindowPlayRecord(8, [](_QUERY_FILE_INFO& x) { x.endTime = -1; });
    EXPECT_EQ(ui->SetSynPlay(1, late), 0);
    EXPECT_EQ(Take(), "Task_GroupSyn[0,2,5] 0 1");
    ui->GetPlayLogic()->SetSynPlay(0);
}

TEST_F(CommandsTest, AutomaticStartWaitsForEveryFileAndTimeRange)
{
    screen->synchro = true;
    ui->SetSynOpenCount(2);
    void* a = reinterpret_cast<void*>(0x100);
    void* b = reinterpret_cast<void*>(0x200);
    windowOf = {{a, 0}, {b, 1}};
    QueryPtr ra = Request("/r/Bus7_ch1_20240501120000_20240501120003.dav", 0);
    QueryPtr rb = Request("/r/Bus7_ch2_20240501120000_20240501120003.dav", 1);
    rb->queryType = 1;
    FakePlaying(a, ra);
    EXPECT_EQ(ui->GetSynOpenCount(), 1);
    FakePlaying(b, rb);
    EXPECT_EQ(ui->GetSynOpenCount(), 0);
    EXPECT_EQ(ui->IsSynPlay(), 0) << "the time ranges are not known yet";
    ui->SetWindowPosInfo(a, 100, 200);
    ui->StartSynPlayIfReady(a);
    EXPECT_EQ(ui->IsSynPlay(), 0);
    posted.clear();
    ui->GetListener()->OnPlayTimeInfoChanged(b, 100, 200);
    EXPECT_EQ(ui->IsSynPlay(), 1);
    EXPECT_EQ(Take(), "Task_GroupSyn[0,1] 1 1");
    // Later reports of the same windows add nothing.
    ui->GetListener()->OnPlayTimeInfoChanged(a, 100, 200);
    EXPECT_EQ(Take(), "");
    // Synchro unchecked: nothing starts.
    ui->SetSynPlay(0, nullptr);
    Take();
    ui->StartSynPlayIfReady(a);
    EXPECT_EQ(ui->IsSynPlay(), 0);
    EXPECT_EQ(Take(), "");
    // Ended flags.
    ui->SetWindowEnded(a, 1);
    EXPECT_EQ(ui->AllWindowsEnded(), 0);
    ui->SetWindowEnded(b, 1);
    EXPECT_EQ(ui->AllWindowsEnded(), 1);
    ui->SetWindowEnded(reinterpret_cast<void*>(0x999), 0);
    EXPECT_EQ(ui->AllWindowsEnded(), 1);
    // In a group, a window whose request is on its way has not ended; when
    // that request fails, the group, whose other windows have ended, ends.
    ASSERT_EQ(ui->SetSynPlay(1, nullptr), 1);
    ui->PlayOneFile(Request("/r/Bus7_ch3_20240501120000_20240501120003.dav", 2), 1, 0, 0, 0);
    EXPECT_EQ(ui->AllWindowsEnded(), 0);
    EXPECT_FALSE(ui->EndGroupIfAllEnded());
    EXPECT_EQ(ui->GetWindowPlayRecords().size(), 2u);
    Settle();
    EXPECT_TRUE(ui->GetWindowPlayRecords().empty()) << "the group stays after its last window's request failed";
    EXPECT_EQ(ui->IsSynPlay(), 0);
}

// A group window whose recording ended waits for its next one. A refusal
// of that next recording before it was asked for ends the window (its last
// picture stays), and the group with it once every window has ended. A
// refusal for a window that waits for no next recording changes nothing.
TEST_F(CommandsTest, ARefusedNextRecordingEndsItsWindowAndThenTheGroup)
{
    void* a = reinterpret_cast<void*>(0x100);
    void* b = reinterpret_cast<void*>(0x200);
    windowOf = {{a, 0}, {b, 1}};
    QueryPtr rb = Request("/r/Bus7_ch2_20240501120000_20240501120003.dav", 1);
    rb->queryType = 1;
    FakePlaying(a, Request("/r/Bus7_ch1_20240501120000_20240501120003.dav", 0));
    FakePlaying(b, rb);
    ui->SetWindowPosInfo(a, 100, 200);
    ui->SetWindowPosInfo(b, 100, 200);
    ASSERT_EQ(ui->SetSynPlay(1, nullptr), 1);
    auto ended = [&](int window) {
        _QUERY_FILE_INFO r;
        return ui->FindWindowPlayRecord(window, r) ? r.ended : -1;
    };
    fakeGrid.snaps.clear();

    // Window 1 waits for nothing: its refusal changes nothing.
    ui->NextRecordingRefused(1);
    EXPECT_EQ(ended(1), 0);
    // Window 0 waits for its next recording, which is refused: it has ended
    // with its last picture on screen; the group plays on with window 1.
    ui->AwaitNextRecording(a);
    EXPECT_EQ(ui->AllWindowsEnded(), 0);
    ui->NextRecordingRefused(0);
    EXPECT_EQ(ended(0), 1);
    EXPECT_EQ(ended(1), 0);
    EXPECT_EQ(fakeGrid.snaps, std::vector<int>{0});
    EXPECT_EQ(ui->IsSynPlay(), 1);
    EXPECT_EQ(ui->GetWindowPlayRecords().size(), 2u);
    // Refused again (a retry of the same look-up): nothing more.
    ui->NextRecordingRefused(0);
    EXPECT_EQ(fakeGrid.snaps, std::vector<int>{0});
    // Window 1's last recording ends: the group ends.
    ui->SetWindowEnded(b, 1);
    EXPECT_TRUE(ui->EndGroupIfAllEnded());
    EXPECT_TRUE(ui->GetWindowPlayRecords().empty());
    EXPECT_EQ(ui->IsSynPlay(), 0);
}

TEST_F(CommandsTest, SplitGoesToPlainWindowsAndItsRetryIsBounded)
{
    ThreeWindows();
    ui->ChangeWindowPlayRecord(5, [](_QUERY_FILE_INFO& r) { r.fisheyeStarted = 1; });
    const CSFRect full(0, 0, 100, 100);
    fakeGrid.splitRects[0] = std::vector<CSFRect>(5, full);
    // Window 2 has no rectangles yet: the split stops there.
    ui->ChangeSplitMode(INNER_SPLIT_1P3);
    EXPECT_EQ(Take(), "Task_SetSplitMode[0] 1");
    EXPECT_EQ(fakeGrid.splitModes.count(5), 0u) << "fisheye windows are skipped";
    // No split: every plain window, rectangles or not.
    ui->ChangeSplitMode(INNER_SPLIT_NONE);
    EXPECT_EQ(Take(), "Task_SetSplitMode[0] 0; Task_SetSplitMode[2] 0");

    // A failure is asked again a bounded number of times, and not at all
    // once the window has closed.
    void* h0 = reinterpret_cast<void*>(0x1000);
    auto rects = std::make_shared<std::vector<CSFRect>>(5, full);
    for (int i = 0; i < CPlayManagerUILogic::kSplitRetryLimit + 3; ++i)
        ui->Task_SetSplitMode_Ret(h0, INNER_SPLIT_1P3, rects, 0);
    size_t retries = 0;
    for (const std::string& p : posted)
        retries += p == "Task_SetSplitMode[0] 1" ? 1 : 0;
    EXPECT_EQ(retries, static_cast<size_t>(CPlayManagerUILogic::kSplitRetryLimit));
    posted.clear();
    ui->CloseFiles(h0, -1);
    Take();
    ui->Task_SetSplitMode_Ret(h0, INNER_SPLIT_1P3, rects, 0);
    EXPECT_EQ(Take(), "");

    // Moving the borders sends the five rectangles of the window.
    CSFRect moved[5] = {full, full, full, full, full};
    ui->OnSplitRectChanged(2, moved);
    EXPECT_EQ(Take(), "Task_UpdateSplitRect[2]");
    ui->OnSplitRectChanged(7, moved);
    EXPECT_EQ(Take(), "");
}

TEST_F(CommandsTest, FisheyeSettingsGoOnlyToFisheyeWindowsWithTheirOwnCellSize)
{
    ThreeWindows();
    fakeGrid.cellSizes[0] = {640, 360};
    fakeGrid.cellSizes[2] = {320, 240};
    // Window 2's recording reports fisheye play: the popup applies the mode
    // with its cell's size, and only window 2 receives it.
    ui->OnFishEyeStart(reinterpret_cast<void*>(0x2000), 1, 7);
    EXPECT_EQ(Take(), "Task_SetFisheyeWindows[2] 1 7 320 240");
    EXPECT_EQ(screen->fisheyeButton, 1);
    EXPECT_EQ(fakeGrid.fisheyeCells[2], 1);
    EXPECT_EQ(fakeGrid.splitModes[2], INNER_SPLIT_NONE);
    ASSERT_EQ(screen->feStates.size(), 1u);
    EXPECT_EQ(screen->feStates[0], (std::vector<int>{1, 7, 320, 240}));
    // A second fisheye window of another size: each keeps its own size.
    ui->ChangeWindowPlayRecord(0, [](_QUERY_FILE_INFO& r) { r.fisheyeStarted = 1; });
    ui->SetFisheyeParameter(1, 9, 0, 0);
    EXPECT_EQ(Take(), "Task_SetFisheyeWindows[0,2] 1 9 640 360 320 240");
    // Re-applying after a layout change: fisheye windows only; a given cell
    // whatever its record says.
    ui->UpdateFisheyeWindows(-1);
    EXPECT_EQ(screen->feApplied, (std::vector<std::pair<int, int>>{{640, 360}, {320, 240}}));
    screen->feApplied.clear();
    ui->UpdateFisheyeWindows(5);
    EXPECT_EQ(screen->feApplied, (std::vector<std::pair<int, int>>{{0, 0}}));
    Take();
    // An unknown handle changes nothing.
    ui->OnFishEyeStart(reinterpret_cast<void*>(0x9999), 1, 7);
    EXPECT_EQ(Take(), "");
    // A fisheye start that overtakes the open answer of its window waits
    // for it.
    void* early = reinterpret_cast<void*>(0x5000);
    windowOf[early] = 6;
    fakeGrid.cellSizes[6] = {100, 80};
    ui->AddOpeningCount(1);
    ui->GetListener()->OnFishEyeStart(early, 3, 4);
    EXPECT_EQ(Take(), "");
    ui->Task_PlayOneFile_Ret(1, early, Request("/rec/fe.dav", 6), 0);
    ASSERT_EQ(screen->feStates.size(), 2u);
    EXPECT_EQ(screen->feStates[1], (std::vector<int>{3, 4, 100, 80}));
    ui->CloseFiles(early, -1);
    Take();

    // Replies: "not supported" only for the lens type 4 and modes 4, 5, 12;
    // the memory text for a real failure of another lens.
    notes.clear();
    ui->Task_SetFisheyeParameter_Ret(1, 4, 1, 12);
    ui->Task_SetFisheyeParameter_Ret(0, 4, 1, 7);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], L"This mode is not supported by the current video!");
    ui->Task_SetFisheyeParameter_Ret(0, 1, 1, 7);
    EXPECT_EQ(notes.back(), L"Lack of memory,please decrease playing video!");
    // No fisheye window answers ok: plain windows never cause the memory text.
    notes.clear();
    ui->ChangeWindowPlayRecord(0, [](_QUERY_FILE_INFO& r) { r.fisheyeStarted = 0; });
    ui->ChangeWindowPlayRecord(2, [](_QUERY_FILE_INFO& r) { r.fisheyeStarted = 0; });
    ui->SetFisheyeParameter(2, 3, 0, 0);
    EXPECT_EQ(Take(), "Task_SetFisheyeWindows[] 2 3");
    Settle();
    EXPECT_TRUE(notes.empty());

    // The panorama test answers 0 for a window without a handle.
    EXPECT_EQ(ui->IsPtInPanoRegion(7, 0, 10, 10), 0);
}

// ---- gestures ----

FISHEYE_EPTZ_INFO Gesture(int region, int outline, int px, int py, int mx, int my, int wheel = 0, int w = 400,
                          int h = 300)
{
    FISHEYE_EPTZ_INFO g;
    g.region = region;
    g.outlineRegion = outline;
    g.centreX = w / 2;
    g.centreY = h / 2;
    g.startX = px;
    g.startY = py;
    g.currentX = mx;
    g.currentY = my;
    g.wheel = wheel;
    g.right = w;
    g.bottom = h;
    return g;
}

std::string DragRequest(int mode, int install, const FISHEYE_EPTZ_INFO& g, unsigned tick = 1000)
{
    MARLOK::FISHEYE_EPTZPARAM r;
    r.command = 99;
    const int post = CPlayManagerUILogic::FisheyeDragRequest(mode, install, g, &r, tick);
    std::ostringstream out;
    out << post << ":" << r.command << "," << r.windowId << "," << r.amount << "," << r.moveX << "," << r.moveY;
    return out.str();
}

TEST(FisheyeGestures, RequestTable)
{
    CPlayManagerUILogic::ResetFisheyeGestures();
    struct Row {
        const char* name;
        int mode, install;
        FISHEYE_EPTZ_INFO g;
        unsigned tick;
        const char* expected;  // post:command,window,amount,moveX,moveY
    };
    const Row rows[] = {
        {"wheel up on a view", 8, 1, Gesture(0, 2, 0, 0, 0, 0, 1), 0, "1:1,0,4,0,0"},
        {"wheel down on the source inset", 7, 1, Gesture(-1, 3, 0, 0, 0, 0, -1), 0, "1:2,3,4,0,0"},
        {"wheel on the main window outside views", 8, 1, Gesture(0, -1, 0, 0, 0, 0, 1), 0, "0:0,0,0,0,0"},
        {"wheel of 2 notches", 8, 1, Gesture(1, 0, 0, 0, 0, 0, 2), 0, "0:0,0,0,0,0"},
        // Tilt: 75 px of a 300 px height is 22.5 degrees (2880 / 128).
        {"tilt down, first move", 3, 1, Gesture(0, -1, 100, 100, 100, 175), 0, "1:3,0,2880,0,0"},
        {"tilt goes on from the last point", 3, 1, Gesture(0, -1, 100, 100, 100, 100), 0, "1:4,0,2880,0,0"},
        {"a new press starts over", 3, 1, Gesture(0, -1, 50, 50, 50, 50), 0, "1:4,0,0,0,0"},
        // Pan: the height is the divisor, 360 degrees per height.
        {"pan right", 4, 1, Gesture(1, -1, 100, 100, 175, 100), 0, "1:6,1,11520,0,0"},
        {"pan left", 4, 1, Gesture(1, -1, 100, 100, 100, 100), 0, "1:5,1,11520,0,0"},
        // Angle turn around the centre (200, 150): a quarter turn clockwise.
        {"rotate a quarter turn", 7, 1, Gesture(0, -1, 200, 50, 300, 150), 0, "1:13,0,11520,0,0"},
        {"mode 21 side mount tilts", 21, 2, Gesture(-1, -1, 10, 10, 10, 40), 0, "1:3,0,1152,0,0"},
        {"mode 21 top mount rotates", 21, 1, Gesture(-1, -1, 200, 50, 100, 150), 0, "1:13,0,-11520,0,0"},
        {"mode 21 unknown mount: nothing filled", 21, 0, Gesture(-1, -1, 200, 50, 100, 150), 0, "1:0,0,0,0,0"},
        // Moving a view inside the panorama: throttled to one per 40 ms.
        {"panorama move", 4, 1, Gesture(1, 2, 0, 0, 40, 30), 5000, "1:32,2,1,819,819"},
        {"panorama move too soon", 4, 1, Gesture(1, 2, 0, 0, 80, 60), 5020, "0:0,0,0,0,0"},
        {"panorama move later", 4, 1, Gesture(1, 2, 0, 0, 80, 60), 5040, "1:32,2,1,819,819"},
        {"circle move", 9, 1, Gesture(0, 1, 0, 0, -40, 0), 0, "1:32,1,0,-819,0"},
        {"one-view move", 8, 1, Gesture(0, 0, 0, 0, 40, 30), 0, "1:32,0,1,1688,1663"},
        {"other view, modes 8/11/14", 11, 1, Gesture(2, 0, 0, 0, 40, 30), 0, "1:32,2,2,4095,4095"},
        {"other view, offset from the press", 12, 1, Gesture(2, 0, 10, 10, 50, 40), 0, "1:32,2,18,163,163"},
        {"other view, limited", 9, 1, Gesture(2, 0, 0, 0, 40000, -40000), 0, "1:32,2,18,8191,-8191"},
        {"other view of mode 5: nothing filled", 5, 1, Gesture(3, 0, 0, 0, 40, 30), 0, "1:0,0,0,0,0"},
        // An empty area never divides: nothing is posted.
        {"tilt over an empty area", 3, 1, Gesture(0, -1, 1, 1, 1, 9, 0, 400, 0), 0, "0:0,0,0,0,0"},
        {"view move over an empty area", 8, 1, Gesture(0, 0, 1, 1, 9, 9, 0, 0, 0), 0, "0:0,0,0,0,0"},
        {"other view over an empty area", 12, 1, Gesture(2, 0, 1, 1, 9, 9, 0, 0, 300), 0, "0:0,0,0,0,0"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DragRequest(row.mode, row.install, row.g, row.tick), row.expected) << row.name;
}

TEST(FisheyeGestures, MainWindowsAndAngles)
{
    const int modes[] = {1, 3, 4, 5, 12, 13, 14, 19, 21};
    const char* expected[] = {"0", "0", "1", "01", "6", "4", "4", "", ""};
    for (size_t i = 0; i < std::size(modes); ++i) {
        std::string mains;
        for (int index = 0; index < 8; ++index) {
            if (CPlayManagerUILogic::IsMainFisheyeWindow(index, modes[i]))
                mains += std::to_string(index);
        }
        EXPECT_EQ(mains, expected[i]) << "mode " << modes[i];
        EXPECT_EQ(CPlayManagerUILogic::IsMainFisheyeWindow(-1, modes[i]), 1);
    }
    constexpr double pi = 3.141592653589793;
    EXPECT_DOUBLE_EQ(CPlayManagerUILogic::GetPointAngle(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(CPlayManagerUILogic::GetPointAngle(0, 5), 0.0);
    EXPECT_DOUBLE_EQ(CPlayManagerUILogic::GetPointAngle(5, 0), pi / 2);
    EXPECT_DOUBLE_EQ(CPlayManagerUILogic::GetPointAngle(0, -5), pi);
    EXPECT_DOUBLE_EQ(CPlayManagerUILogic::GetPointAngle(-5, 0), 3 * pi / 2);
    EXPECT_NEAR(CPlayManagerUILogic::GetPointAngle(1, 1), pi / 4, 1e-6);
    EXPECT_NEAR(CPlayManagerUILogic::GetPointAngle(1, -1), 3 * pi / 4, 1e-6);
    EXPECT_NEAR(CPlayManagerUILogic::GetPointAngle(-1, -1), 5 * pi / 4, 1e-6);
    EXPECT_NEAR(CPlayManagerUILogic::GetPointAngle(-1, 1), 7 * pi / 4, 1e-6);
    // Crossing straight up both ways: from 350 to 10 degrees is +20 degrees
    // (within the rounding of the points to whole pixels).
    const int cx = 0, cy = 0;
    const auto at = [pi](double deg, int& x, int& y) {
        x = static_cast<int>(std::lround(1000 * std::sin(deg * pi / 180)));
        y = -static_cast<int>(std::lround(1000 * std::cos(deg * pi / 180)));
    };
    int px, py, lx, ly;
    at(10, px, py);
    at(350, lx, ly);
    EXPECT_NEAR(CPlayManagerUILogic::GetDragAngle(px, py, lx, ly, cx, cy), 20 * 128, 8);
    EXPECT_NEAR(CPlayManagerUILogic::GetDragAngle(lx, ly, px, py, cx, cy), -20 * 128, 8);
}

// The requests that gestures make, applied to a top-mounted lens: the view
// angles that the user ends up with.
TEST(FisheyeGestures, GoldenViewAngles)
{
    CPlayManagerUILogic::ResetFisheyeGestures();
    MARLOK::FisheyeLens lens;
    lens.mount = 1;
    lens.fovDeg = 180;
    MARLOK::FisheyeState st;
    ASSERT_TRUE(MARLOK::MakeFisheyeState(lens, 160, 120, 1, 8, 400, 300, &st));
    const auto apply = [&](int mode, const FISHEYE_EPTZ_INFO& g, unsigned tick = 0) {
        MARLOK::FISHEYE_EPTZPARAM r;
        ASSERT_EQ(CPlayManagerUILogic::FisheyeDragRequest(mode, 1, g, &r, tick), 1);
        MARLOK::ApplyFisheyeEptz(&st, r, g.region == -1);
    };
    const auto deg = [](double rad) { return std::lround(rad * 180.0 / 3.141592653589793 * 10) / 10.0; };
    const double pan0 = deg(st.views[0].pan), tilt0 = deg(st.views[0].tilt), fov0 = deg(st.views[0].hfov);
    // One view (mode 8): tilt down by a quarter of the height, then zoom in
    // two notches.
    apply(8, Gesture(0, -1, 200, 100, 200, 175));
    apply(8, Gesture(0, 2, 0, 0, 0, 0, 1));
    apply(8, Gesture(0, 2, 0, 0, 0, 0, 1));
    EXPECT_EQ(deg(st.views[0].pan), pan0);
    EXPECT_EQ(deg(st.views[0].tilt), std::min(90.0, tilt0 + 22.5));
    EXPECT_NEAR(deg(st.views[0].hfov), fov0 / 1.21, 0.11);
    // Circle with views (mode 9): a quarter-turn rotation of the picture.
    ASSERT_TRUE(MARLOK::MakeFisheyeState(lens, 160, 120, 1, 9, 400, 300, &st));
    apply(9, Gesture(0, -1, 200, 50, 300, 150));
    EXPECT_EQ(deg(st.rotation), 90.0);
    // Panorama with a view (mode 4): pan the panorama by a quarter turn.
    ASSERT_TRUE(MARLOK::MakeFisheyeState(lens, 160, 120, 1, 4, 400, 300, &st));
    const double panoPan = deg(st.views[1].pan);
    apply(4, Gesture(1, -1, 0, 0, 75, 0));
    EXPECT_EQ(deg(st.views[1].pan), panoPan + 90.0);
}

}  // namespace
