// The play-window screen offscreen: construction and placement at both
// scales, the toggles, menu and popups, focus changes and the trace state.
#include "playareatestenv.h"

#include "PlayWinManager/playareausage.h"
#include "mediagen.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include "ui/sfbutton.h"
#include "ui/sfmenu.h"
#include "ui/sfradiobox.h"
#include "ui/sfstatic.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace playarea;

namespace {

class ScreenTest : public PlayAreaFixture, public ::testing::WithParamInterface<int> {};

template <class Facade>
int Left(Facade* facade)
{
    return Geometry(facade).left();
}

}  // namespace

TEST_P(ScreenTest, BuildsAndPlacesEverythingAtItsScale)
{
    const int s = GetParam();
    Build(s, 1280 * s, 800 * s);
    ASSERT_NE(screen->GetVideoWindow(), nullptr);
    auto bar = screen->GetPlayBar();
    auto layout = screen->GetLayoutBar();
    ASSERT_TRUE(bar && layout && screen->GetFishEyeDlg() && layout->GetMultiLayoutDlg());
    ASSERT_TRUE(layout->GetMultiLayoutDlg()->GetCustomLayoutDlg());

    // Before the first play: home picture and open button, no grid.
    EXPECT_FALSE(dynamic_cast<QWidget*>(screen->GetVideoWindow())->isVisible());
    EXPECT_EQ(screen->IsVideoAreaShown(), 0);
    EXPECT_EQ(screen->GetRadio(CPlayWinManagerEventImp::kFold)->GetCheck(), 1);
    EXPECT_EQ(screen->IsToolButtonsEnabled(), 0);

    // Bottom row: tool-box 150s, margin m, play bar 530s, +60, layout bar.
    const int W = 1280 * s, H = 800 * s;
    const int m = (W - 150 * s - 530 * s - 130 * s - 22 * s - 80 * s - 36 * s) / 2;
    const QRect playBar = Geometry(bar->GetView()->GetUIWnd());
    EXPECT_EQ(playBar.left(), 150 * s + m);
    EXPECT_EQ(playBar.top(), H - 48 * s);
    EXPECT_EQ(Geometry(layout->GetView()->GetUIWnd()).left(), 150 * s + m + 530 * s + m + 60);

    // The play bar's row: four toggles, the large play button, the buttons.
    const int toggles[] = {CPlayBarEventImp::kRepeat, CPlayBarEventImp::kGroupPlay, CPlayBarEventImp::kSynchro,
                           CPlayBarEventImp::kReverse};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Left(bar->GetRadio(toggles[i])), (i + 1) * (32 * s - 1)) << i;
    if (s == 1) {
        EXPECT_EQ(Left(bar->GetRadio(CPlayBarEventImp::kPlay)), 155);
        EXPECT_EQ(Left(bar->GetButton(CPlayBarEventImp::kStop)), 206);
        EXPECT_EQ(Left(bar->GetButton(CPlayBarEventImp::kSpeedDown)), 299);
        EXPECT_EQ(Left(bar->GetButton(CPlayBarEventImp::kSpeedUp)), 383);
        EXPECT_EQ(Left(bar->GetRadio(CPlayBarEventImp::kMute)), 414);
        EXPECT_EQ(Left(bar->GetVolumeSlider()), 445);
        EXPECT_EQ(Left(layout->GetRadio(CLayoutBarEventImp::kFourWindows)), 31);
        EXPECT_EQ(Left(layout->GetSwitchButton()), 93);
    }
    // After making: Mute on, volume 50, "1X", the step controls disabled.
    EXPECT_EQ(bar->GetRadio(CPlayBarEventImp::kMute)->GetCheck(), 1);
    EXPECT_EQ(bar->GetVolumeSlider()->GetPos(), 50);
    EXPECT_EQ(bar->GetSpeedLabelText(), L"1X");
    EXPECT_FALSE(dynamic_cast<QWidget*>(bar->GetButton(CPlayBarEventImp::kStop))->isEnabled());
    EXPECT_TRUE(dynamic_cast<QWidget*>(bar->GetRadio(CPlayBarEventImp::kPlay))->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Scales, ScreenTest, ::testing::Values(1, 2));

class ScreenCommandTest : public PlayAreaFixture {};

TEST_F(ScreenCommandTest, MarginOfTheBottomRowAtItsEdges)
{
    Build(1, 948, 600);
    auto bar = screen->GetPlayBar();
    struct Case {
        int width;
        int left;
    } cases[] = {{948, 150}, {947, 150}, {946, 140}, {1000, 176}};
    for (const Case& c : cases) {
        Resize(c.width, 600);
        EXPECT_EQ(Geometry(bar->GetView()->GetUIWnd()).left(), c.left) << c.width;
    }
}

TEST_F(ScreenCommandTest, FullScreenLaysTheGridOverEverything)
{
    Build(1, 1280, 800);
    screen->EnableToolButtons(true);
    CSFRadioBox* full = screen->GetRadio(CPlayWinManagerEventImp::kFullScreen);
    full->SetCheck(1);
    screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kFullScreen, POINT{1, 1});
    EXPECT_TRUE(frame->fullScreen);
    EXPECT_EQ(Geometry(screen->GetVideoWindow()), QRect(0, 36, 1280, 687));
    // The resize that follows the change lays the grid over everything.
    screen->OnSize(0, 1280, 800);
    EXPECT_EQ(Geometry(screen->GetVideoWindow()), QRect(0, 0, 1280, 799));
    EXPECT_FALSE(dynamic_cast<QWidget*>(screen->GetPlayBar()->GetView())->isVisible());
    // Moving over the grid brings the bars back.
    screen->VideoWidow_OnMouseMove(0, 0, POINT{5, 5});
    EXPECT_TRUE(dynamic_cast<QWidget*>(screen->GetPlayBar()->GetView())->isVisible());
    // A refused change puts the button back.
    frame->allowFullScreen = false;
    full->SetCheck(0);
    screen->RADIO_OnClicked(0, CPlayWinManagerEventImp::kFullScreen, POINT{1, 1});
    EXPECT_EQ(full->GetCheck(), 1);
    EXPECT_TRUE(frame->fullScreen);
}

TEST_F(ScreenCommandTest, FoldButtonFoldsTheFileList)
{
    Build(1, 1280, 800);
    screen->RADIO_OnClicked(0, CPlayWinManagerEventImp::kFold, POINT{1, 1});
    screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kFold, POINT{1, 1});
    EXPECT_EQ(frame->paneShown, (std::vector<bool>{false, true}));
    EXPECT_EQ(screen->IsFileListExpanded(), 1);
}

TEST_F(ScreenCommandTest, PopupButtonsKeepOnePopupOpen)
{
    Build(1, 1280, 800);
    screen->EnableFishEyeButton(1);
    screen->EnableToolButtons(true);
    CSFDialog* fish = screen->GetFishEyeDlg()->GetDlg();
    CSFDialog* adjust = screen->GetShowSettingDlg()->GetDialog();
    screen->GetRadio(CPlayWinManagerEventImp::kFishEye)->SetCheck(1);
    screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kFishEye, POINT{1, 1});
    EXPECT_TRUE(fish->IsDlgVisible());
    screen->GetRadio(CPlayWinManagerEventImp::kAdjust)->SetCheck(1);
    screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kAdjust, POINT{1, 1});
    EXPECT_FALSE(fish->IsDlgVisible());
    EXPECT_EQ(screen->GetRadio(CPlayWinManagerEventImp::kFishEye)->GetCheck(), 0);
    EXPECT_TRUE(adjust->IsDlgVisible());
    screen->RADIO_OnClicked(0, CPlayWinManagerEventImp::kAdjust, POINT{1, 1});
    EXPECT_FALSE(adjust->IsDlgVisible());
    // A background click closes whatever is open.
    screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kInnerSplit, POINT{1, 1});
    EXPECT_TRUE(screen->GetSplitDlg()->GetDialog()->IsDlgVisible());
    screen->OnLButtonDown(0, POINT{5, 5});
    EXPECT_FALSE(screen->GetSplitDlg()->GetDialog()->IsDlgVisible());
}

TEST_F(ScreenCommandTest, MenuActionsAndTheirChecks)
{
    Build(1, 1280, 800);
    auto chooser = screen->GetLayoutBar()->GetMultiLayoutDlg();
    // Snap, ContinueShooting and Amplify need a playing cell.
    screen->OnRightBtnClick(0, 0, 10, 10);
    auto* menu = dynamic_cast<QWidget*>(screen->GetMenu());
    ASSERT_NE(menu, nullptr);
    menu->hide();

    struct Case {
        int action;
        int windows;
        int chooserRadio;
        int quickButton;  // 0: none checked
    } cases[] = {{522, 1, 210, 210}, {523, 4, 211, 211}, {524, 6, 212, 0}, {525, 8, 213, 0},
                 {526, 9, 214, 214}, {527, 13, 215, 0},  {528, 16, 216, 0}, {529, 25, 217, 0},
                 {530, 36, 218, 0}};
    for (const Case& c : cases) {
        screen->Menu_OnAction(c.action);
        EXPECT_EQ(screen->GetVideoWindow()->GetCurrentSubWinCount(), c.windows) << c.action;
        EXPECT_EQ(chooser->GetRadio(c.chooserRadio)->GetCheck(), 1) << c.action;
        for (int q : {210, 211, 214})
            EXPECT_EQ(screen->GetLayoutBar()->GetRadio(q)->GetCheck(), q == c.quickButton ? 1 : 0) << c.action;
        EXPECT_EQ(screen->IsVideoAreaShown(), 1);
    }
    // Snap, continuous shooting and amplification go to the top tool bar.
    screen->Menu_OnAction(CPlayWinManagerEventImp::kMenuShooting);
    EXPECT_EQ(screen->GetTopToolBar()->IsButtonChecked(193), 1);
    screen->Menu_OnAction(CPlayWinManagerEventImp::kMenuShooting);
    EXPECT_EQ(screen->GetTopToolBar()->IsButtonChecked(193), 0);
    screen->Menu_OnAction(CPlayWinManagerEventImp::kMenuAmplify);
    EXPECT_EQ(screen->GetTopToolBar()->IsButtonChecked(194), 1);
    // Opening the split popup switches amplification off.
    screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kInnerSplit, POINT{1, 1});
    EXPECT_EQ(screen->GetTopToolBar()->IsButtonChecked(194), 0);
    screen->Menu_OnAction(9999);  // nothing
}

TEST_F(ScreenCommandTest, FocusChangeShowsTheWindowsStateOrAPendingRequest)
{
    Build(1, 1280, 800);
    _QUERY_FILE_INFO r;
    r.window = 2;
    r.forward = 0;
    r.paused = 0;
    r.speedIndex = 8;
    r.path = L"/data/rec/ch2.dav";
    commands->records[2] = r;
    screen->OnFocusWndChanged(2, 0);
    auto bar = screen->GetPlayBar();
    EXPECT_EQ(bar->IsReverseChecked(), 1);
    EXPECT_EQ(bar->IsPlayChecked(), 1);
    EXPECT_EQ(bar->GetSpeedLabelText(), L"-4X");
    EXPECT_EQ(commands->Last(), "ChangeAudio(2,0)");
    screen->OnFocusWndChanged(5, 2);
    EXPECT_EQ(bar->IsReverseChecked(), 0);
    EXPECT_EQ(bar->IsPlayChecked(), 0);
    EXPECT_EQ(bar->GetSpeedLabelText(), L"1X");

    // Window 7 waits for the password of its recording: nothing plays there
    // yet, and the play bar shows the request's state.
    const std::string locked = pmtest::TempDir() + "/focus-locked.dav";
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(pmtest::Media("clip.mp4"), locked, "--password Lock-pa55")));
    std::shared_ptr<CPlayManagerUILogic> ui = screen->GetPlayManagerUILogic();
    PumpUntil([&] { return ui->GetPlayLogic()->GetPlayManager() != nullptr; });
    uitest::QueryPtr request = uitest::MakeRequest(locked, 7);
    request->forward = 0;
    request->speedIndex = 8;
    ui->AddOpeningCount(1);
    ui->PlayFileInWindow(request, 0);
    PumpUntil([&] { return ui->GetPlayLogic()->FindPendingRequest(7, r) && r.passwordNeeded == 1; });
    ASSERT_EQ(ui->IsWindowPlaying(7), 0);
    screen->OnFocusWndChanged(7, 5);
    EXPECT_EQ(bar->IsReverseChecked(), 1);
    EXPECT_EQ(bar->IsPlayChecked(), 1);
    EXPECT_EQ(bar->GetSpeedLabelText(), L"-4X");
    EXPECT_EQ(commands->Last(), "ChangeAudio(7,5)");
}

TEST_F(ScreenCommandTest, CanShowTraceReadsOnlyWhatTheGuiPublished)
{
    Build(1, 1280, 800);
    EXPECT_TRUE(screen->CanShowTrace());
    frame->rotated = true;
    EXPECT_TRUE(screen->CanShowTrace());  // not published yet
    screen->PublishTraceState();
    EXPECT_FALSE(screen->CanShowTrace());
    // Another thread reads while the GUI thread publishes: it never asks the
    // main window itself, and sees each value the GUI published.
    frame->askedOffThread = 0;
    std::atomic<bool> stop{false};
    // One count per answer: each only grows, so both above zero means both
    // answers were seen, whenever the counts are read.
    std::atomic<int> allowed{0}, refused{0};
    std::thread reader([&] {
        while (!stop.load())
            ++(screen->CanShowTrace() ? allowed : refused);
    });
    // Until the reader saw both answers; the bound is reached only by a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int i = 0; (allowed.load() + refused.load() < 1000 || allowed.load() == 0 || refused.load() == 0) &&
                    std::chrono::steady_clock::now() < limit;
         ++i) {
        frame->rotated = (i % 2) == 0;
        screen->PublishTraceState();
        std::this_thread::yield();
    }
    stop = true;
    reader.join();
    EXPECT_GT(allowed.load(), 0);
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(frame->askedOffThread.load(), 0) << "the reading thread asked the main window";
    frame->rotated = true;
    screen->PublishTraceState();
    EXPECT_FALSE(screen->CanShowTrace());
    frame->rotated = false;
    screen->PublishTraceState();
    EXPECT_TRUE(screen->CanShowTrace());
}

namespace {

// What a person sees of the screen: every widget's kind, visibility,
// enabled state, tooltip, text and check, the place of those shown, and the
// texts of its menus (hidden popups lay themselves out when they open).
std::vector<std::string> Looks(QWidget* root, CSFMenu* menu)
{
    std::vector<std::string> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const bool shown = w->isVisibleTo(root);
        const QRect g = shown ? w->geometry() : QRect();
        QString line = QStringLiteral("%1 %2,%3 %4x%5 v%6 e%7 [%8]")
                           .arg(QLatin1String(w->metaObject()->className()))
                           .arg(g.x())
                           .arg(g.y())
                           .arg(g.width())
                           .arg(g.height())
                           .arg(shown)
                           .arg(w->isEnabled())
                           .arg(w->toolTip());
        wchar_t text[256] = {};
        if (auto* button = dynamic_cast<CSFButton*>(w)) {
            button->GetWindowTextW(text, 256);
            line += QStringLiteral(" text=") + QString::fromWCharArray(text);
        }
        if (auto* label = dynamic_cast<CSFStatic*>(w)) {
            label->GetStaticText(text, 256);
            line += QStringLiteral(" label=") + QString::fromWCharArray(text);
        }
        if (auto* radio = dynamic_cast<CSFRadioBox*>(w))
            line += QStringLiteral(" check=%1").arg(radio->GetCheck());
        out.push_back(line.toStdString());
    }
    if (auto* widget = dynamic_cast<QWidget*>(menu)) {
        for (QAction* a : widget->actions())
            out.push_back("menu " + a->text().toStdString());
    }
    return out;
}

}  // namespace

// The texts are made again in the same language: nothing a person sees
// changes, whatever the screen's state (full screen, nine windows, a
// playing window at 4X, sound on).
TEST_F(ScreenCommandTest, ResetUITextKeepsEverything)
{
    Build(2, 2560, 1600);
    screen->EnableToolButtons(true);
    screen->Menu_OnAction(526);
    CSFRadioBox* full = screen->GetRadio(CPlayWinManagerEventImp::kFullScreen);
    full->SetCheck(1);
    screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kFullScreen, POINT{1, 1});
    ASSERT_TRUE(frame->fullScreen);
    auto bar = screen->GetPlayBar();
    bar->SetButtonState(CPlayBarEventImp::kPlay, 1);
    bar->SetButtonState(CPlayBarEventImp::kMute, 0);
    bar->SetSpeedLabel(8);
    QCoreApplication::processEvents();
    const std::vector<std::string> before = Looks(holder.get(), screen->GetMenu());
    ASSERT_NE(bar->GetSpeedLabelText(), L"1X");

    screen->ResetUIText();
    bar->RetranslateUI();
    screen->GetLayoutBar()->ResetUIText();
    screen->GetLayoutBar()->GetMultiLayoutDlg()->ResetUIText();
    screen->GetLayoutBar()->GetMultiLayoutDlg()->GetCustomLayoutDlg()->ResetUIText();
    screen->GetFishEyeDlg()->ResetUIText();
    QCoreApplication::processEvents();
    const std::vector<std::string> after = Looks(holder.get(), screen->GetMenu());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(screen->GetVideoWindow()->GetCurrentSubWinCount(), 9);
}
