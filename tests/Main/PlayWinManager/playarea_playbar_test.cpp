// The play bar offscreen over recording play commands: every control id, the
// refusal while files open, Stop's wait, the speed steps and labels, volume.
#include "playareatestenv.h"

#include "PlayWinManager/playareausage.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>

using namespace playarea;

namespace {

// Each test starts with four windows, the one at index 1 focused and holding a forward record at
// normal speed. The controls are driven through the bar's handlers and judged by the commands
// recorded.
class PlayBarTest : public PlayAreaFixture {
protected:
    void SetUp() override
    {
        PlayAreaFixture::SetUp();
        Build(1, 1280, 800);
        bar = screen->GetPlayBar();
        bar->EnableControls(true);
        grid = screen->GetVideoWindow();
        screen->GetLayoutBar()->SelectLayoutByCount(4);
        grid->SetFocusSubWin(grid->GetSubWinIDByIndex(1));
        // Commands carry the window's id and not its index, so the id is read once the focus is
        // set.
        window = grid->GetCurrentSubWinID();
        _QUERY_FILE_INFO r;
        r.window = window;
        // Index 6 is 1X, the middle of the thirteen speeds from 0 to 12. Speed and step clicks do
        // nothing for a window without a record.
        r.speedIndex = 6;
        r.forward = 1;
        commands->records[window] = r;
    }
    // A click on a toggle: the framework flips the check, then reports.
    void Toggle(int id)
    {
        CSFRadioBox* radio = bar->GetRadio(id);
        // The new state is worked out before SetCheck, and the handler gets the same value the
        // radio now shows.
        const int now = radio->GetCheck() ? 0 : 1;
        radio->SetCheck(now);
        bar->RADIO_OnClicked(now, id, POINT{1, 1});
    }
    // Plain buttons have no check to flip, so their id alone goes through the command handler.
    void Click(int id) { bar->Dlg_OnCommand(static_cast<uint32_t>(id)); }

    std::shared_ptr<CPlayBarEventImp> bar;
    CSFVideoWindow* grid = nullptr;
    int window = -1;
};

}  // namespace

TEST_F(PlayBarTest, EveryControlGivesItsCommand)
{
    const std::string w = std::to_string(window);
    struct Case {
        int id;
        bool toggle;
        std::vector<std::string> expected;
    } cases[] = {
        {CPlayBarEventImp::kRepeat, true, {"SetRepeatPlay(1)"}},
        {CPlayBarEventImp::kRepeat, true, {"SetRepeatPlay(0)"}},
        {CPlayBarEventImp::kPlay, true, {"Pause(0," + w + ")"}},
        {CPlayBarEventImp::kPlay, true, {"Pause(1," + w + ")"}},
        {CPlayBarEventImp::kReverse, true, {"SetPlayDirection(0," + w + ")", "SetPlaySpeed(6,1," + w + ")"}},
        {CPlayBarEventImp::kReverse, true, {"SetPlayDirection(1," + w + ")", "SetPlaySpeed(6,1," + w + ")"}},
        {CPlayBarEventImp::kMute, true, {"SetMutePlay(1)"}},
        {CPlayBarEventImp::kMute, true, {"SetMutePlay(0)"}},
        {CPlayBarEventImp::kSynchro, true, {"SetSynPlay(1)"}},
        {CPlayBarEventImp::kSynchro, true, {"SetSynPlay(0)"}},
        {CPlayBarEventImp::kPlayFromStart, false, {"PlayStartHead()"}},
        {CPlayBarEventImp::kPrevFrame, false, {"OneStepPlay(0)"}},
        {CPlayBarEventImp::kNextFrame, false, {"OneStepPlay(1)"}},
        {CPlayBarEventImp::kSpeedUp, false, {"SetPlaySpeed(7,2," + w + ")"}},
        {CPlayBarEventImp::kSpeedDown, false, {"SetPlaySpeed(6,1," + w + ")"}},
        {CPlayBarEventImp::kStop, false, {"CloseFiles(" + w + ")"}},
    };
    // The rows share one bar and must run in this order. Each toggle comes twice and ends as it
    // began, and speed up takes index 6 to 7 with factor 2 before speed down returns to 6 with
    // factor 1. Play is unchecked again by the time the frame buttons are tried, so they step by
    // one frame.
    for (const Case& c : cases) {
        commands->calls.clear();
        if (c.toggle)
            Toggle(c.id);
        else
            Click(c.id);
        // The whole list is compared, so an extra command or a wrong order fails too.
        EXPECT_EQ(commands->calls, c.expected) << c.id;
    }
    // The volume slider and the group-play flag.
    commands->calls.clear();
    bar->SF_OnSliderPos(CPlayBarEventImp::kVolume, 70);
    EXPECT_EQ(commands->Last(), "SetPlayVolume(70)");
    Toggle(CPlayBarEventImp::kGroupPlay);
    EXPECT_EQ(frame->playFlag, 0);
    // Synchronised play: Stop closes every window and ends it.
    commands->syn = 1;
    commands->calls.clear();
    Click(CPlayBarEventImp::kStop);
    EXPECT_EQ(commands->calls, (std::vector<std::string>{"CloseFiles(-1)", "SetSynPlay(0)"}));
    // The usage count goes out once however many controls were used.
    ResetPlayAreaUsageForTest();
    int reports = 0;
    SetPlayAreaUsageHook([&](const std::string& key) { reports += key == "PlayBar"; });
    Click(CPlayBarEventImp::kSpeedUp);
    Click(CPlayBarEventImp::kSpeedDown);
    Toggle(CPlayBarEventImp::kMute);
    // The hook holds a reference to the local counter and must be gone before the counter is.
    SetPlayAreaUsageHook({});
    EXPECT_EQ(reports, 1);
}

TEST_F(PlayBarTest, TogglesRefuseWhileFilesOpenAndKeepTheirState)
{
    commands->opening = 1;
    for (int id : {CPlayBarEventImp::kPlay, CPlayBarEventImp::kReverse, CPlayBarEventImp::kSynchro,
                   CPlayBarEventImp::kMute, CPlayBarEventImp::kRepeat}) {
        const int before = bar->GetRadio(id)->GetCheck();
        notes.clear();
        commands->calls.clear();
        Toggle(id);
        // Toggle has already flipped the check, so an unchanged state means that the handler put
        // it back when it refused.
        EXPECT_EQ(bar->GetRadio(id)->GetCheck(), before) << id;
        EXPECT_TRUE(commands->calls.empty()) << id;
        ASSERT_EQ(notes.size(), 1u) << id;
    }
    for (int id : {CPlayBarEventImp::kPrevFrame, CPlayBarEventImp::kNextFrame, CPlayBarEventImp::kPlayFromStart}) {
        commands->calls.clear();
        Click(id);
        EXPECT_TRUE(commands->calls.empty()) << id;
    }
}

TEST_F(PlayBarTest, StopWaitsForOpeningsWithoutSpinningAndStopsTheClickedWindow)
{
    commands->opening = 1;
    notes.clear();
    commands->calls.clear();
    Click(CPlayBarEventImp::kStop);
    Click(CPlayBarEventImp::kStop);  // a second click waits with the first
    EXPECT_TRUE(commands->calls.empty());
    EXPECT_TRUE(notes.empty());
    // The loop stays idle while it waits: a pass of the loop does not run
    // Stop again.
    const int asked = commands->openingAsked;
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
    // Stop running again on each pass would ask about 200 times here; the limit of 2 leaves room
    // for an occasional look.
    EXPECT_LE(commands->openingAsked - asked, 2);
    // The user moves to another window; the openings end.
    grid->SetFocusSubWin(grid->GetSubWinIDByIndex(2));
    // If the focus had not moved, closing the current window would look the same as closing the
    // one that was focused at the click.
    ASSERT_NE(grid->GetCurrentSubWinID(), window);
    commands->calls.clear();
    commands->opening = 0;
    PumpUntil([&] { return !commands->calls.empty(); });
    // The wait ends at the first command, so these further passes give the second click a chance
    // to send another. Exactly one close is expected.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(commands->calls, (std::vector<std::string>{"CloseFiles(" + std::to_string(window) + ")"}));
}

TEST_F(PlayBarTest, SpeedStepsAndLabels)
{
    const wchar_t* labels[] = {L"1/64X", L"1/32X", L"1/16X", L"1/8X", L"1/4X", L"1/2X", L"1X",
                               L"2X",    L"4X",    L"8X",    L"16X",  L"32X",  L"64X"};
    for (int i = 0; i <= 12; ++i) {
        EXPECT_EQ(CPlayBarEventImp::SpeedText(i), labels[i]);
        // The factor is 2 to the power of index minus 6: index 0 gives 1/64, 6 gives 1 and 12
        // gives 64.
        EXPECT_FLOAT_EQ(CPlayBarEventImp::SpeedFactor(i), std::pow(2.0f, float(i - 6)));
    }
    // An index outside 0 to 12 falls back to normal speed.
    for (int i : {-1, 13, 100}) {
        EXPECT_EQ(CPlayBarEventImp::SpeedText(i), L"1X");
        EXPECT_FLOAT_EQ(CPlayBarEventImp::SpeedFactor(i), 1.0f);
    }
    // Six steps lead from index 6 to the top index 12; the next click only brings a note and
    // leaves the label alone.
    for (int i = 0; i < 6; ++i)
        Click(CPlayBarEventImp::kSpeedUp);
    EXPECT_EQ(bar->GetSpeedLabelText(), L"64X");
    notes.clear();
    Click(CPlayBarEventImp::kSpeedUp);
    EXPECT_EQ(bar->GetSpeedLabelText(), L"64X");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], L"It's the max speed already!");
    // Twelve steps cover the whole range, from index 12 down to 0.
    for (int i = 0; i < 12; ++i)
        Click(CPlayBarEventImp::kSpeedDown);
    EXPECT_EQ(bar->GetSpeedLabelText(), L"1/64X");
    notes.clear();
    Click(CPlayBarEventImp::kSpeedDown);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], L"It's the min speed already!");

    // Reverse at 4X reads -4X; forward again sends index 8 with factor 4.
    commands->records[window].speedIndex = 8;
    // The label is built from the record and the direction together: index 8 gives 2 to the power
    // of 2, and reverse adds the minus sign.
    bar->SetButtonState(CPlayBarEventImp::kReverse, 1);
    EXPECT_EQ(bar->GetSpeedLabelText(), L"-4X");
    commands->calls.clear();
    Toggle(CPlayBarEventImp::kReverse);
    EXPECT_EQ(bar->GetSpeedLabelText(), L"4X");
    EXPECT_EQ(commands->Last(), "SetPlaySpeed(8,4," + std::to_string(window) + ")");
    // Without a record nothing moves.
    commands->records.clear();
    commands->calls.clear();
    Click(CPlayBarEventImp::kSpeedUp);
    Click(CPlayBarEventImp::kNextFrame);
    EXPECT_TRUE(commands->calls.empty());
}

TEST_F(PlayBarTest, StepsMoveToTheNextRecordingWhilePlaying)
{
    // With play checked, the frame buttons ask for a neighbouring recording instead of stepping a
    // single frame.
    bar->SetButtonState(CPlayBarEventImp::kPlay, 1);
    Click(CPlayBarEventImp::kNextFrame);
    EXPECT_EQ(frame->files->calls.back(), "tree1@" + std::to_string(window));
    // When no further recording is found, the step closes the window.
    frame->files->answerNext = false;
    commands->calls.clear();
    Click(CPlayBarEventImp::kPrevFrame);
    EXPECT_EQ(commands->calls, (std::vector<std::string>{"CloseFiles(" + std::to_string(window) + ")"}));
    // In disk mode the request goes to the record list rather than the tree. The answer is still
    // no, so only the request is checked.
    frame->files->diskMode = true;
    commands->calls.clear();
    Click(CPlayBarEventImp::kNextFrame);
    EXPECT_EQ(frame->files->calls.back(), "record10@" + std::to_string(window));
}

TEST_F(PlayBarTest, VolumeStepsAndTheSynchroNeighbours)
{
    bar->GetVolumeSlider()->SetPos(95);
    bar->VolumeUp();
    EXPECT_EQ(bar->GetVolumeSlider()->GetPos(), 100);
    commands->calls.clear();
    bar->VolumeUp();
    // At the top of the range the volume does not change, so no command goes out.
    EXPECT_TRUE(commands->calls.empty());
    bar->GetVolumeSlider()->SetPos(5);
    bar->VolumeDown();
    EXPECT_EQ(bar->GetVolumeSlider()->GetPos(), 0);
    EXPECT_EQ(commands->Last(), "SetPlayVolume(0)");

    bar->GetRadio(CPlayBarEventImp::kRepeat)->SetCheck(1);
    // Synchronised play excludes its neighbours both ways: turning it on clears repeat, and group
    // play then clears it.
    Toggle(CPlayBarEventImp::kSynchro);
    EXPECT_EQ(bar->GetRadio(CPlayBarEventImp::kRepeat)->GetCheck(), 0);
    bar->SetGroupPlayState(true);
    EXPECT_EQ(bar->IsSynchroChecked(), 0);
    EXPECT_EQ(frame->playFlag, 1);
    // Synchronised play shows the detail timeline under a smaller grid.
    const int gridBottom = Geometry(grid).bottom();
    bar->SetButtonState(CPlayBarEventImp::kSynchro, 1);
    EXPECT_EQ(screen->IsDetailTimeLineShown(), 1);
    // The bottom edge rises by 82 pixels at scale 1 and must return to the same place afterwards.
    EXPECT_EQ(gridBottom - Geometry(grid).bottom(), 160 - 78);
    bar->SetButtonState(CPlayBarEventImp::kSynchro, 0);
    EXPECT_EQ(screen->IsDetailTimeLineShown(), 0);
    EXPECT_EQ(Geometry(grid).bottom(), gridBottom);
}
