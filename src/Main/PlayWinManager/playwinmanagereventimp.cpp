/*
 * Builds the playback screen, lays out its bars, popups and video grid, and passes their events on
 * to the play logic, the bars and the main frame. OnCreate makes the children and hands them
 * shared pointers to this screen, so the screen must already be owned by a shared_ptr by then.
 * OnSize places the children and stores the rectangles from which PlacePopupButtons later moves
 * the popup buttons and the layout bar. The main frame is held weakly and locked at each use,
 * because it may be gone. Full screen has its own path: the bars cover the video, appear on mouse
 * movement and are hidden by a timer.
 */
#include "PlayWinManager/playwinmanagereventimp.h"

#include "PlayWinManager/cutvideodlg.h"
#include "PlayWinManager/detailtimeline.h"
#include "PlayWinManager/fisheyedlgeventimp.h"
#include "PlayWinManager/layoutbareventimp.h"
#include "PlayWinManager/maintimeline.h"
#include "PlayWinManager/multilayoutdlgeventimp.h"
#include "PlayWinManager/playareacommands.h"
#include "PlayWinManager/playareaskins.h"
#include "PlayWinManager/playareatimelinehost.h"
#include "PlayWinManager/playareatoolbarowner.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "video/sfvideofactory.h"
#include "Preview/previewdlgeventimp.h"
#include "ToolBox/Transcode/transcodedlgeventimp.h"
#include "ToolBox/Watermark/watermarkdlgeventimp.h"
#include "showsettingdlgeventimp.h"
#include "splitdlgeventimp.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "toptoolbareventimp.h"
#include "videoinfodlgeventimp.h"

#include <QWidget>

#include <cmath>

namespace {

// The order is shared: entry k belongs to menu action kMenuLayoutFirst + k and to button 210 + k
// of the layout chooser, so a new layout has to keep all three in step.
const wchar_t* const kLayoutKeys[10] = {L"1_View", L"4_View",  L"6_View",  L"8_View",  L"9_View",
                                        L"13_View", L"16_View", L"25_View", L"36_View", L"Custom"};

// Radio boxes need their own overload because their MoveWindow takes a second argument. The copy
// is there because MoveWindow wants a pointer to a rectangle that it may change.
void MoveTo(CSFRadioBox* radio, const RECT& rc)
{
    RECT r = rc;
    radio->MoveWindow(&r, 0);
}

template <class C>
void MoveTo(C* control, const RECT& rc)
{
    RECT r = rc;
    control->MoveWindow(&r);
}

// A toggle's rectangle on the screen (right and bottom inclusive), and
// whether it is shown.
bool ToggleOnScreen(CSFRadioBox* radio, RECT* rect)
{
    // The rectangle is left untouched when the toggle is hidden or is no QWidget, so the caller
    // can try another toggle with the same variable. A toggle 20 wide at x 100 spans 100 to 119.
    auto* w = dynamic_cast<QWidget*>(radio);
    if (!w || !w->isVisible())
        return false;
    const QPoint tl = w->mapToGlobal(QPoint(0, 0));
    *rect = RECT{tl.x(), tl.y(), tl.x() + w->width() - 1, tl.y() + w->height() - 1};
    return true;
}

}  // namespace

SF_BEGIN_MSGMAP(CPlayWinManagerEventImp)
SF_ON_COMMAND(116, OpenFileDlg)
SF_END_MSGMAP()

std::shared_ptr<CPlayWinManagerEventImp> CPlayWinManagerEventImp::Create(
    std::weak_ptr<IPlayAreaMainFrame> mainFrame, std::shared_ptr<IPlayAreaCommands> commands,
    std::shared_ptr<const ToolDialogFactories> toolFactories)
{
    // The view is made after the object has its shared owner, because OnCreate calls
    // shared_from_this, which fails inside a constructor. The tool factories must also be set by
    // then, since OnCreate passes them to the tool-box bar.
    auto screen = std::make_shared<CPlayWinManagerEventImp>(std::move(mainFrame), std::move(commands));
    screen->m_toolFactories = std::move(toolFactories);
    screen->InitView();
    return screen;
}

CPlayWinManagerEventImp::CPlayWinManagerEventImp(std::weak_ptr<IPlayAreaMainFrame> mainFrame,
                                                 std::shared_ptr<IPlayAreaCommands> commands)
    : m_mainFrame(std::move(mainFrame)), m_commands(std::move(commands))
{
}

CPlayWinManagerEventImp::~CPlayWinManagerEventImp()
{
    // The timers go first: their callback gets a bare pointer to this screen and uses the children
    // released below.
    m_hideBarsTimer.Stop();
    m_floatButtonTimer.Stop();
    // Children go in reverse order of their making; the play UI logic goes
    // after the screens that call it.
    m_videoInfoDlg.reset();
    m_splitDlg.reset();
    m_fishEyeDlg.reset();
    m_showSettingDlg.reset();
    m_topToolBar.reset();
    m_layoutBar.reset();
    m_playBar.reset();
    m_toolBoxBar.reset();
    m_commands.reset();
    m_detailTimeLine.reset();
    m_mainTimeLine.reset();
    m_timeLineHost.reset();
    m_uiLogic.reset();
}

int CPlayWinManagerEventImp::InitView()
{
    auto frame = m_mainFrame.lock();
    m_view = SFCreateView(this);
    m_view->SetBackground(L"bg_monitor.png");
    // Without a main frame the view is created with no parent window.
    m_view->Create(L"", L"PlayWinManager", 0x50000000, RECT{0, 0, 900, 500}, frame ? frame->GetUIWnd() : nullptr,
                   106);
    return 0;
}

void CPlayWinManagerEventImp::BuildVideoWindowStyle(ImageVideoWindowStyle& style, bool reset) const
{
    style.strNoVideo = L"NoVideo.png";
    style.strCloseNormal = L"btn_videoclose_n.png";
    style.strCloseHover = L"btn_videoclose_h.png";
    style.strClosePressed = L"btn_videoclose_p.png";
    style.strSnapNormal = L"btn_videosnap_n.png";
    style.strSnapHover = L"btn_videosnap_h.png";
    style.strSnapPressed = L"btn_videosnap_p.png";
    style.strAmplifyNormal = L"btn_local-amplification_n.png";
    style.strAmplifyPressed = L"btn_local-amplification_p.png";
    style.strAmplifyHover = L"btn_local-amplification_h.png";
    style.strDragPressed = L"btn_drag_p.png";
    style.strDragNormal = L"btn_drag_n.png";
    style.strButtonSize = L"16,16";
    style.strCellBackground = L"131313";
    style.strWindowBackground = L"313131";
    // The reset flag changes this colour and nothing else in the style.
    style.strSelectedBar = reset ? L"fa0000" : L"00a335";
    style.strHiddenBar = L"586f1b";
    style.strSelectedHidden = L"00fa00";
    style.strFocusFrame = L"00a335";
    style.strBarThickness = L"2";
    style.strDashThickness = L"2";
    // These two texts are translated when the style is built, so a change of language needs a new
    // style, which ResetUIText sets.
    style.strLoadingText = TranslateString(L"Loading...");
    style.strReplayText = TranslateString(L"Replay");
}

int CPlayWinManagerEventImp::OnCreate()
{
    void* parent = GetUIWnd();
    // A provisional size for the children; OnSize gives them their real places.
    const RECT r{0, 0, 900, 500};
    auto self = shared_from_this();

    m_videoBackground = SFCreateView(nullptr);
    m_videoBackground->SetBGClr(0x191919u);
    m_videoBackground->SetFrameClr(0x313131u, 255, 1);
    m_videoBackground->Create(L"", L"", 0x50000000, r, parent, 0);

    m_homePicture = SFCreatePictureCtrl(nullptr);
    m_homePicture->Create(L"", 0x50000000, r, parent, static_cast<UINT>(-1));
    m_homePicture->SetImage(L"pic_home bg.png");

    m_openButton = SFCreateButton(nullptr);
    ImageButtonStyle open = PlayAreaButtonSkin(L"open_button");
    m_openButton->SetSkin(&open);
    m_openButton->Create(Translate(L"OpenFile"), 0x10010000, r, parent, kOpenButton);
    m_openButton->SetTextColor(0xffffffu);

    ImageVideoWindowStyle style;
    BuildVideoWindowStyle(style, false);
    m_videoWindow = SFCreateVideoWindow(0, this, 8, 8);
    m_videoWindow->SetSkin(&style);
    m_videoWindow->Create(L"VideoWindow", RECT{0, 0, 400, 400}, parent, kVideoWindowId);
    // The grid starts hidden behind the home picture and the open button. ShowVideoArea swaps
    // them.
    m_videoWindow->ShowWindow(0);

    m_foldRadio = SFCreateRadioBox(this);
    ImageRadioBox fold = PlayAreaRadioSkin({L"btn_listContract.png", L"btn_listContract.png", L"btn_listContract.png",
                                            L"btn_listExpend.png", L"btn_listExpend.png", L"btn_listExpend.png",
                                            L"btn_listContract.png", L"btn_listExpend.png"});
    m_foldRadio->SetSkin(&fold);
    m_foldRadio->Create(L"", 0x10030000, r, parent, kFold);
    // Checked means that the file list is unfolded, which is the state at the start.
    m_foldRadio->SetCheck(1);
    m_foldRadio->SetTooltipEnable(1);
    m_foldRadio->SetToolTipText(Translate(L"Fold"));

    m_bottomBackground = SFCreateView(nullptr);
    m_bottomBackground->SetBGClr(29, 29, 29, 178);
    m_bottomBackground->SetFrameClr(0x1d1d1du, 255, 1);
    m_bottomBackground->Create(L"", L"", 0x50000000, r, parent, 0);

    // The play logic comes first because the default commands are built on it. Commands given to
    // the constructor are kept, which lets a caller put in its own.
    m_uiLogic = CPlayManagerUILogic::Create(self);
    if (!m_commands)
        m_commands = std::make_shared<CPlayAreaCommands>(m_uiLogic);
    m_timeLineHost = std::make_shared<CPlayAreaTimeLineHost>(self);
    m_mainTimeLine = CMainTimeLineEventImp::Create(m_timeLineHost);
    m_detailTimeLine = CDetailTimeLineEventImp::Create(m_timeLineHost);
    m_mainTimeLineView = m_mainTimeLine->GetView();
    m_detailTimeLineView = m_detailTimeLine->GetView();
    // One of the two time lines is shown at a time, and the main one begins.
    m_detailTimeLineView->ShowWindow(0);
    m_toolBarOwner = std::make_shared<CPlayAreaToolBarOwner>(self);
    m_toolBoxBar = CreateToolBoxBar(m_toolBarOwner, m_toolFactories.get());
    m_playBar = CPlayBarEventImp::Create(self);
    m_layoutBar = CLayoutBarEventImp::Create(self);
    m_topToolBar = CreateTopToolBar(m_toolBarOwner);
    m_videoInfoDlg = CreateVideoInfoDlg(m_toolBarOwner);
    m_showSettingDlg = CreateShowSettingDlg(m_toolBarOwner);
    m_fishEyeDlg = CFishEyeDlgEventImp::Create(self);
    m_splitDlg = CreateSplitDlg(m_toolBarOwner);

    m_gripButton = SFCreateButton(nullptr);
    ImageButtonStyle grip;
    grip.strNormal = grip.strHover = grip.strPressed = grip.strDisabled = L"btn_drag screen.png";
    m_gripButton->SetSkin(&grip);
    m_gripButton->Create(L"", 0x10010000, r, parent, kGripButton);
    // The grip is just a picture in the corner, so it takes no clicks. One image serves for all
    // its states.
    m_gripButton->EnableWindow(0);

    // The skin is taken by value because SetSkin wants a pointer to an object that can be changed.
    auto makeToggle = [&](ImageRadioBox skin, DWORD ws, int id, const wchar_t* tip) {
        CSFRadioBox* radio = SFCreateRadioBox(this);
        radio->SetSkin(&skin);
        radio->Create(L"", ws, r, parent, static_cast<UINT>(id));
        radio->SetCheck(0);
        radio->SetTooltipEnable(1);
        radio->SetToolTipText(Translate(tip));
        return radio;
    };
    m_fullScreenRadio = makeToggle(
        PlayAreaRadioSkin({L"btn_ifullscreen_n.png", L"btn_ifullscreen_h.png", L"btn_ifullscreen_p.png",
                           L"btn_fullscreen_n.png", L"btn_fullscreen_h.png", L"btn_fullscreen_p.png",
                           L"btn_ifullscreen_d.png", L"btn_fullscreen_d.png"}),
        0x10030000, kFullScreen, L"Full Screen");
    m_fishEyeRadio = makeToggle(PlayAreaToggleSkin(L"btn_fisheye"), 0x10010000, kFishEye, L"FishEye");
    // The fisheye button has its own switch, EnableFishEyeButton, and is not touched by
    // EnableToolButtons.
    m_fishEyeRadio->SetEnabled(0);
    m_adjustRadio = makeToggle(PlayAreaToggleSkin(L"btn_adjust"), 0x10010000, kAdjust, L"Adjust");
    m_innerSplitRadio = makeToggle(PlayAreaToggleSkin(L"btn_split3"), 0x10010000, kInnerSplit, L"InnerSplit");

    m_partingLine = SFCreatePictureCtrl(nullptr);
    m_partingLine->Create(L"", 0x50000000, r, parent, static_cast<UINT>(-1));
    m_partingLine->SetImage(L"parting line.png");

    // This has to follow the making of the three toggles, which EnableToolButtons uses without a
    // check.
    EnableToolButtons(false);

    m_menu = SFCreateMenu(this);
    m_menu->Create(0, r, parent, 0);
    m_menu->AddAction(Translate(L"Full Screen"), kMenuFullScreen);
    m_menu->AddSeparator();
    m_layoutMenu = SFCreateMenu(this);
    m_layoutMenu->Create(0, r, parent, 0);
    for (int k = 0; k < 10; ++k) {
        m_layoutMenu->AddAction(Translate(kLayoutKeys[k]), kMenuLayoutFirst + k);
        m_layoutMenu->SetActionCheckable(kMenuLayoutFirst + k, true);
        // The layouts behave like a radio group, and the single view is marked at the start.
        m_layoutMenu->SetActionChecked(kMenuLayoutFirst + k, k == 0);
    }
    m_menu->AddMenu(m_layoutMenu, L"", Translate(L"ViewCut"), kMenuViewCut);
    m_menu->AddAction(Translate(L"Snap"), kMenuSnap);
    m_menu->AddAction(Translate(L"ContinueShooting"), kMenuShooting);
    m_menu->AddAction(Translate(L"Amplify"), kMenuAmplify);
    m_menu->AddAction(Translate(L"Property"), kMenuProperty);
    // The first values for CanShowTrace are taken once the video window and the split dialog
    // exist.
    PublishTraceState();
    return 1;
}

void CPlayWinManagerEventImp::OnSize(UINT, int W, int H)
{
    // A size that arrives before OnCreate has made the layout bar is ignored, since the controls
    // placed below may not exist yet.
    if (!m_layoutBar)
        return;
    const int s = GetUiSizeScale();
    const int top = 35 * s;
    const int c78 = 78 * s;
    // The height left between the top bar and the bottom panel: at scale 1 and H 800 it is 800 -
    // 78 - 35 = 687. The fold button and the home picture are centred with it.
    const int vh = H - c78 - top;
    // The free width on each side of the play bar, after all fixed widths are taken off. At scale
    // 1 those add up to 948, so a width of 1300 leaves 352, or 176 a side.
    int m = static_cast<int>(std::trunc((W - 150.0 * s - 530.0 * s - 130.0 * s - 22.0 * s - 80.0 * s - 36.0 * s) / 2));
    // In a window too narrow for all the bars, the play bar overlaps the tool-box bar by 10
    // pixels.
    if (m < 0)
        m = -10;
    if (m_topToolBar)
        MoveTo(m_topToolBar->GetView(), RECT{0, 0, W, top});
    m_bottomBackground->MoveWindow(0, vh + 20 * s, W, H - 1);
    MoveTo(m_videoBackground, RECT{-1, top + 1, W + 1, top + vh + 1});
    // The video ends above the bottom panel, whose current height ShowBottomPanel keeps in
    // m_bottomPanelHeight.
    MoveTo(m_videoWindow, RECT{0, top + 1, W, H + 1 - m_bottomPanelHeight * s});
    const int foldY = (vh - 100 * s) / 2 + top + 1;
    m_foldRect = RECT{0, foldY, 20 * s, foldY + 100 * s};
    MoveTo(m_foldRadio, m_foldRect);
    const int homeLeft = static_cast<int>(std::trunc((W - 521.0 * s) / 2));
    const int homeTop = static_cast<int>(std::trunc((vh - 463.0 * s) / 2 - 35));
    m_homePicture->MoveWindow(homeLeft, homeTop, 521 * s, 463 * s);
    const int openLeft = static_cast<int>(std::trunc((W - 130.0 * s) / 2));
    const int openTop = static_cast<int>(std::trunc((vh - 50.0 * s) / 2 + 100.0 * s));
    m_openButton->MoveWindow(openLeft, openTop, 130 * s, 50 * s);
    // Both time lines end where the bottom bars begin, 48 units above the lower edge; the detailed
    // one reaches 82 units higher.
    MoveTo(m_detailTimeLineView, RECT{0, H - 158 * s, W, H - 48 * s});
    MoveTo(m_mainTimeLineView, RECT{0, H - 76 * s, W, H - 48 * s});
    MoveTo(m_toolBoxBar->GetView(), RECT{0, H - 48 * s, 150 * s, H - 1});
    const int playLeft = 150 * s + m;
    MoveTo(m_playBar->GetView(), RECT{playLeft, H - 48 * s, playLeft + 530 * s, H - 1});
    // This is the layout bar's place when no popup button is shown. With W 1300 at scale 1 it is
    // 326 + 530 + 176 + 60 = 1092. PlacePopupButtons does the actual move.
    m_layoutBarLeft = playLeft + 530 * s + m + 60;
    MoveTo(m_gripButton, RECT{W - 15 * s + 1, H - 15 * s + 1, W - 3 * s, H - 3 * s});
    m_adjustRect = RECT{W - 74 * s + 2, H - 35 * s + 1, W - 54 * s + 1, H - 15 * s};
    // The height, the adjust rectangle and the layout bar's left edge must all be stored before
    // ShowControlBars below, which places the popup buttons from them.
    m_viewHeight = H;
    MoveTo(m_adjustRadio, m_adjustRect);
    MoveTo(m_fullScreenRadio, RECT{W - 42 * s + 1, H - 35 * s + 1, W - 22 * s, H - 15 * s});

    auto frame = m_mainFrame.lock();
    if (!frame || !frame->IsFullScreen()) {
        ShowControlBars(true);
        m_gripButton->ShowWindow(1);
        m_toolBoxBar->GetView()->ShowWindow(1);
        // ShowControlBars has just shown this strip along with the bars. In a normal window it is
        // not wanted, so it is hidden afterwards.
        m_bottomBackground->ShowWindow(0);
        return;
    }
    ShowControlBars(false);
    m_gripButton->ShowWindow(0);
    m_toolBoxBar->GetView()->ShowWindow(0);
    // In full screen the video takes the whole area, which replaces the places set above. The bars
    // begin hidden, and mouse movement brings them back over the picture.
    MoveTo(m_videoBackground, RECT{-1, 0, W + 1, H - 1});
    MoveTo(m_videoWindow, RECT{0, 0, W, H - 1});
    // The strip behind the bars starts higher when the detailed time line is the one in use.
    m_bottomBackground->MoveWindow(0, m_detailTimeLineShown ? H - 158 * s : vh + 20 * s, W, H - 1);
    m_foldRadio->ShowWindow(0);
}

void CPlayWinManagerEventImp::ShowControlBars(bool show)
{
    const int v = show ? 1 : 0;
    // Stored before PlacePopupButtons at the end, which reads it so as not to show a popup button
    // while the bars are hidden.
    m_controlBarsShown = v;
    if (m_topToolBar)
        m_topToolBar->GetView()->ShowWindow(v);
    (m_detailTimeLineShown ? m_detailTimeLineView : m_mainTimeLineView)->ShowWindow(v);
    m_playBar->GetView()->ShowWindow(v);
    m_layoutBar->GetView()->ShowWindow(v);
    m_partingLine->ShowWindow(v);
    m_adjustRadio->ShowWindow(v);
    m_fullScreenRadio->ShowWindow(v);
    m_bottomBackground->ShowWindow(v);
    PlacePopupButtons();
}

void CPlayWinManagerEventImp::PlacePopupButtons()
{
    // With no video window the focused window is -1.
    PlacePopupButtons(m_videoWindow ? m_videoWindow->GetCurrentSubWinID() : -1);
}

void CPlayWinManagerEventImp::PlacePopupButtons(int focused)
{
    // Bars can be shown or hidden before everything is made; the buttons are then placed by a
    // later call.
    if (!m_layoutBar || !m_fishEyeRadio || !m_innerSplitRadio)
        return;
    // The focused window decides: a fisheye recording offers the fisheye
    // popup, any other the inner split (a fisheye window is never split).
    bool split = false, fisheye = false;
    _QUERY_FILE_INFO r;
    // A window without a play record offers neither button.
    if (m_uiLogic && m_uiLogic->FindWindowPlayRecord(focused, r)) {
        fisheye = r.fisheyeStarted != 0;
        split = !fisheye;
    }
    // From the adjust button leftwards: inner split, fisheye, then the
    // parting line; the layout bar gives up the room they take.
    const int s = GetUiSizeScale();
    int left = m_adjustRect.left;
    // The buttons are placed from right to left: each one shown moves the edge one step further
    // left, and a hidden one takes no room.
    auto place = [&](CSFRadioBox* radio, CSFDialog* popup, bool shown) {
        if (shown) {
            left -= kPopupButtonStep * s;
            MoveTo(radio, RECT{left, m_adjustRect.top, left + 20 * s - 1, m_adjustRect.bottom});
        } else if (popup && popup->IsDlgVisible()) {
            popup->ShowWindow(0);  // the popup goes with its button
            radio->SetCheck(0);
        }
        radio->ShowWindow(shown && m_controlBarsShown ? 1 : 0);
    };
    place(m_innerSplitRadio, m_splitDlg ? m_splitDlg->GetDialog() : nullptr, split);
    place(m_fishEyeRadio, m_fishEyeDlg ? m_fishEyeDlg->GetDlg() : nullptr, fisheye);
    // The parting line stands 11 units left of the leftmost button and is 2 units wide.
    MoveTo(m_partingLine, RECT{left - 11 * s, m_adjustRect.top + 6 * s, left - 11 * s + 2 * s,
                               m_adjustRect.top + 6 * s + 8 * s});
    // The layout bar moves left by exactly the room the shown buttons took, which is 0 when there
    // are none.
    const int layoutLeft = m_layoutBarLeft - (m_adjustRect.left - left);
    const int H = m_viewHeight;
    MoveTo(m_layoutBar->GetView(), RECT{layoutLeft, H - 48 * s, layoutLeft + 130 * s, H - 1});
}

void CPlayWinManagerEventImp::OnWindowPlayChanged() { PlacePopupButtons(); }

void CPlayWinManagerEventImp::SetBottomPanelHeight(int height)
{
    RECT rc{0, 0, 0, 0};
    m_view->GetViewWindowRect(&rc);
    const int w = rc.right - rc.left + 1;
    const int h = rc.bottom - rc.top + 1;
    const int s = GetUiSizeScale();
    // This resizes the video alone. The height is not stored here, so a caller that wants it to
    // survive the next OnSize must set m_bottomPanelHeight too, as ShowBottomPanel does.
    MoveTo(m_videoWindow, RECT{0, 35 * s + 1, w - 1, h + 1 - height * s});
}

void CPlayWinManagerEventImp::ShowBottomPanel(bool detail)
{
    SetDetailTimeLineShown(detail);
    // The height is stored in full screen as well, where the video does not use it, so that OnSize
    // finds the right value after leaving full screen.
    m_bottomPanelHeight = detail ? 160 : 78;
    m_detailTimeLineView->ShowWindow(detail ? 1 : 0);
    m_mainTimeLineView->ShowWindow(detail ? 0 : 1);
    auto frame = m_mainFrame.lock();
    // In full screen the video keeps the whole area, so the strip behind the bars moves and the
    // video does not.
    if (frame && frame->IsFullScreen())
        PlaceBottomPanelFullScreen();
    else
        SetBottomPanelHeight(m_bottomPanelHeight);
}

void CPlayWinManagerEventImp::SwitchToMainTimeLine()
{
    if (m_detailTimeLine)
        m_detailTimeLine->SwitchToMainTimeLine();
}

void CPlayWinManagerEventImp::PlaceBottomPanelFullScreen()
{
    RECT rc{0, 0, 0, 0};
    m_view->GetViewWindowRect(&rc);
    const int s = GetUiSizeScale();
    // The strip is placed from the lower edge: 158 units up for the detailed time line and 93 for
    // the main one.
    m_bottomBackground->MoveWindow(0, rc.bottom - (m_detailTimeLineShown ? 158 : 93) * s,
                                   rc.right - rc.left + 1, rc.bottom - 1);
}

void CPlayWinManagerEventImp::SetFullScreenLook(bool on)
{
    // 0x1d1d1d is the same colour as 29, 29, 29, so the two calls differ in the fourth value and
    // not in the colour.
    for (CSFView* v : {m_mainTimeLineView, m_detailTimeLineView, m_layoutBar->GetView(), m_playBar->GetView()}) {
        if (on)
            v->SetBGClr(29, 29, 29, 0);
        else
            v->SetBGClr(0x1d1d1du);
    }
    // The time lines have a background colour of their own besides that of their view, and it is
    // set when leaving full screen.
    if (!on) {
        m_mainTimeLine->SetBackgroundColor(0x1d1d1du);
        m_detailTimeLine->SetBackgroundColor(0x1d1d1du);
    }
    if (on)
        m_topToolBar->GetView()->SetBGClr(29, 29, 29, 178);
    else
        m_topToolBar->GetView()->SetBGClr(0x181818u);
    // The text names what the next click will do, not the present state. The button's tip and the
    // menu entry have to agree.
    const wchar_t* text = on ? L"Exit Full Screen" : L"Full Screen";
    m_fullScreenRadio->SetToolTipText(Translate(text));
    m_menu->SetActionText(kMenuFullScreen, Translate(text));
}

void CPlayWinManagerEventImp::UpdateFullScreenUI(bool on)
{
    // Brings the button and the colours in line with a state that was changed elsewhere. It does
    // not ask the frame to change anything.
    m_fullScreenRadio->SetCheck(on ? 1 : 0);
    SetFullScreenLook(on);
}

void CPlayWinManagerEventImp::ShowVideoArea()
{
    // The first call swaps the home page for the video grid; further calls do nothing while the
    // flag is set.
    if (m_videoAreaShown)
        return;
    m_videoAreaShown = 1;
    m_foldRadio->ShowWindow(0);
    m_homePicture->ShowWindow(0);
    m_openButton->ShowWindow(0);
    m_videoWindow->ShowWindow(1);
}

void CPlayWinManagerEventImp::EnableToolButtons(bool enable)
{
    // The value is kept and passed on to the three toggles. They are used without a check, so this
    // must not run before they are made.
    m_toolButtonsEnabled = enable ? 1 : 0;
    if (m_topToolBar)
        m_topToolBar->EnableButtons(enable);
    m_innerSplitRadio->SetEnabled(m_toolButtonsEnabled);
    m_fullScreenRadio->SetEnabled(m_toolButtonsEnabled);
    m_adjustRadio->SetEnabled(m_toolButtonsEnabled);
}

void CPlayWinManagerEventImp::EnableFishEyeButton(int on)
{
    m_fishEyeRadio->SetEnabled(on ? 1 : 0);
    // The button's place also depends on the focused window's record, so the row is laid out
    // again.
    PlacePopupButtons();
}

void CPlayWinManagerEventImp::HideFoldButton() { m_foldRadio->ShowWindow(0); }

void CPlayWinManagerEventImp::UncheckPopupButtons()
{
    // This clears the check marks and leaves the popups alone. CloseAllPopups is the counterpart
    // that hides the popups and leaves the marks.
    m_adjustRadio->SetCheck(0);
    m_fishEyeRadio->SetCheck(0);
    m_innerSplitRadio->SetCheck(0);
}

void CPlayWinManagerEventImp::CloseAllPopups()
{
    // The tool-box dialog can be missing, while the other three are used directly and must have
    // been made by OnCreate.
    if (auto toolBox = m_toolBoxBar->GetToolBoxDlg())
        toolBox->Hide();
    m_showSettingDlg->Hide();
    m_fishEyeDlg->HideDlg();
    m_splitDlg->Hide();
}

void CPlayWinManagerEventImp::ShutdownToolDialogs()
{
    if (auto toolBox = m_toolBoxBar ? m_toolBoxBar->GetToolBoxDlg() : nullptr)
        toolBox->ShutdownToolDialogs();
}

void CPlayWinManagerEventImp::InsertToolFileLists(CToolListPaths paths)
{
    auto toolBox = m_toolBoxBar ? m_toolBoxBar->GetToolBoxDlg() : nullptr;
    if (!toolBox)
        return;
    // The same list goes to each of the three tools, so it must not be moved into one of them. A
    // dialog that does not exist is skipped.
    if (auto preview = toolBox->GetPreviewDlg())
        preview->InsertFileList(paths);
    if (auto waterMark = toolBox->GetWaterMarkDlg())
        waterMark->InsertFileList(paths);
    if (auto transcode = toolBox->GetTranscodeDlg())
        transcode->InsertFileList(paths);
}

void CPlayWinManagerEventImp::ClearToolFileLists()
{
    auto toolBox = m_toolBoxBar ? m_toolBoxBar->GetToolBoxDlg() : nullptr;
    if (!toolBox)
        return;
    // The same three dialogs as in InsertToolFileLists; a tool added to one method belongs in the
    // other as well.
    if (auto preview = toolBox->GetPreviewDlg())
        preview->ClearFileList();
    if (auto waterMark = toolBox->GetWaterMarkDlg())
        waterMark->ClearFileList();
    if (auto transcode = toolBox->GetTranscodeDlg())
        transcode->ClearFileList();
}

void CPlayWinManagerEventImp::HidePopupDlgs()
{
    if (!m_mainFrame.lock())
        return;
    struct Popup {
        CSFDialog* dlg;
        CSFRadioBox* button;
    };
    // Each popup is paired with its button. A hidden popup leaves its button's mark as it is, and
    // a visible one takes the mark away with it.
    for (const Popup& p : {Popup{m_showSettingDlg->GetDialog(), m_adjustRadio},
                           Popup{m_fishEyeDlg->GetDlg(), m_fishEyeRadio},
                           Popup{m_splitDlg->GetDialog(), m_innerSplitRadio}}) {
        if (p.dlg && p.dlg->IsDlgVisible()) {
            p.dlg->ShowWindow(0);
            p.button->SetCheck(0);
        }
    }
}

void CPlayWinManagerEventImp::OnLButtonDown(UINT, POINT)
{
    // A click on the free area closes what stands open over it, both the popups of this screen and
    // those of the main frame and its file list.
    if (auto frame = m_mainFrame.lock()) {
        frame->HideCpuPopup();
        if (auto files = frame->GetFileList())
            files->CloseChannelSelectPopup();
    }
    if (auto toolBox = m_toolBoxBar ? m_toolBoxBar->GetToolBoxDlg() : nullptr)
        toolBox->Hide();
    if (m_layoutBar && m_layoutBar->GetMultiLayoutDlg())
        m_layoutBar->GetMultiLayoutDlg()->HideDlg();
    HidePopupDlgs();
}

void CPlayWinManagerEventImp::SetMenuLayoutCheck(int actionId)
{
    // One layout is marked at a time. An id outside the range clears all the marks.
    for (int id = kMenuLayoutFirst; id <= kMenuLayoutCustom; ++id)
        m_layoutMenu->SetActionChecked(id, id == actionId);
}

void CPlayWinManagerEventImp::TogglePopup(int id)
{
    if (!m_mainFrame.lock())
        return;
    m_layoutBar->HideMultiLayoutDlg();
    struct Popup {
        int id;
        CSFDialog* dlg;
        CSFRadioBox* button;
        // How far the popup's left edge lies to the left of its button.
        int shift;
    };
    const Popup popups[3] = {{kFishEye, m_fishEyeDlg->GetDlg(), m_fishEyeRadio, 100},
                             {kAdjust, m_showSettingDlg->GetDialog(), m_adjustRadio, 140},
                             {kInnerSplit, m_splitDlg->GetDialog(), m_innerSplitRadio, 55}};
    const Popup* own = nullptr;
    // At most one popup is open: the loop picks the wanted one and closes the others together with
    // their buttons' marks.
    for (const Popup& p : popups) {
        if (p.id == id) {
            own = &p;
        } else if (p.dlg && p.dlg->IsDlgVisible()) {
            p.dlg->ShowWindow(0);
            p.button->SetCheck(0);
        }
    }
    if (!own || !own->dlg)
        return;
    // A second press closes the popup again. The button's own mark is not changed here.
    if (own->dlg->IsDlgVisible()) {
        own->dlg->ShowWindow(0);
    } else {
        RECT d{0, 0, 0, 0};
        RECT b{0, 0, 0, 0};
        own->dlg->GetDlgWindowRect(&d);
        // A button the bars keep hidden (fisheye, inner split) has no place
        // of its own: the popup then stands above the adjust button, inside
        // the play area.
        if (!ToggleOnScreen(own->button, &b))
            ToggleOnScreen(m_adjustRadio, &b);
        const int w = d.right - d.left;
        const int h = d.bottom - d.top;
        // For the adjust button at x 1000 the popup starts at 860. If it is 300 wide and the play
        // area ends at 1100, it would reach 1160, so it moves left to 800.
        int left = b.left - own->shift;
        RECT view{0, 0, 0, 0};
        m_view->GetViewWindowRect(&view);
        if (view.right > view.left && left + w > view.right)
            left = view.right - w;
        // The popup ends 8 pixels above its button: with the button's top at 700 and a height of
        // 200 it spans 492 to 692.
        RECT to{left, b.top - h - 8, left + w, b.top - 8};
        own->dlg->MoveWindow(&to);
        own->dlg->ShowWindow(1);
    }
    // Button 194 is the one the menu's amplify entry presses. A press of the inner split button
    // switches it off, whether the popup has just opened or closed.
    if (id == kInnerSplit && m_topToolBar->IsButtonChecked(194))
        m_topToolBar->RADIO_OnClicked(0, 194, POINT{1, 1});
}

void CPlayWinManagerEventImp::RADIO_OnClicked(int checked, int id, POINT)
{
    auto frame = m_mainFrame.lock();
    switch (id) {
    case kFullScreen:
        if (!frame)
            return;
        // The frame is asked only when its state differs from the button. If it refuses, the
        // button goes back to its former mark, so it keeps showing the real state.
        if (checked && !frame->IsFullScreen()) {
            if (frame->SetFullScreen(true))
                SetFullScreenLook(true);
            else
                m_fullScreenRadio->SetCheck(0);
        } else if (!checked && frame->IsFullScreen()) {
            if (frame->SetFullScreen(false))
                SetFullScreenLook(false);
            else
                m_fullScreenRadio->SetCheck(1);
        }
        break;
    case kFold:
        // The frame moves the file list; the button changes its look even when the frame is gone.
        if (frame)
            frame->LayoutFileListPane(checked != 0);
        if (checked) {
            MoveTo(m_foldRadio, m_foldRect);
            m_foldRadio->SetToolTipText(Translate(L"Fold"));
            m_fileListExpanded = 1;
        } else {
            // The rectangle keeps its width and starts at x 0. OnSize stores it with a left edge
            // of 0, so both branches put the button in the same place.
            RECT rc = m_foldRect;
            rc.right -= rc.left;
            rc.left = 0;
            MoveTo(m_foldRadio, rc);
            m_foldRadio->SetToolTipText(Translate(L"Unfold"));
            m_fileListExpanded = 0;
        }
        break;
    case kFishEye:
    case kAdjust:
    case kInnerSplit:
        TogglePopup(id);
        break;
    default:
        break;
    }
}

void CPlayWinManagerEventImp::Menu_OnAction(int id)
{
    // The entries act through the handlers of the matching buttons, so the menu and the buttons
    // have the same effect.
    auto chooser = m_layoutBar ? m_layoutBar->GetMultiLayoutDlg() : nullptr;
    if (id == kMenuFullScreen) {
        auto frame = m_mainFrame.lock();
        const bool full = frame && frame->IsFullScreen();
        // The mark is set by hand before the handler runs, because the handler corrects it only
        // when the frame refuses.
        m_fullScreenRadio->SetCheck(full ? 0 : 1);
        RADIO_OnClicked(full ? 0 : 1, kFullScreen, POINT{1, 1});
    } else if (id >= kMenuLayoutFirst && id <= kMenuLayoutCustom) {
        // The chooser's buttons start at 210 in the same order as the menu, so the third layout is
        // button 212.
        if (chooser)
            chooser->RADIO_OnClicked(1, 210 + (id - kMenuLayoutFirst), POINT{1, 1});
    } else if (id == kMenuSnap) {
        m_topToolBar->SnapPicture();
    } else if (id == kMenuShooting) {
        // This entry works as a switch: it passes the opposite of the button's present state. The
        // amplify entry below, in contrast, passes 1 each time.
        m_topToolBar->RADIO_OnClicked(m_topToolBar->IsButtonChecked(193) ? 0 : 1, 193, POINT{1, 1});
    } else if (id == kMenuAmplify) {
        m_topToolBar->RADIO_OnClicked(1, 194, POINT{1, 1});
    } else if (id == kMenuProperty) {
        if (m_uiLogic)
            m_uiLogic->PopVideoInfoDlg(m_menuWindow);
    }
}

void CPlayWinManagerEventImp::OnRightBtnClick(int index, int id, int screenX, int screenY)
{
    // The play state is asked by the cell's index, while the information entry later uses the
    // window id.
    const bool playing = m_videoWindow && m_videoWindow->IsPlayVideo(index);
    // The information entry asks about the cell that was clicked, which
    // need not be the focused one.
    m_menuWindow = id;
    // These four entries need a running video; full screen and the layouts stay available on an
    // empty cell.
    for (int action : {kMenuSnap, kMenuShooting, kMenuAmplify, kMenuProperty})
        m_menu->SetActionEnable(action, playing);
    m_menu->Popup(screenX, screenY);
}

void CPlayWinManagerEventImp::OnLayoutChanged()
{
    // No single window is meant here, so -1 is passed; the end of an animation names its window
    // instead.
    if (m_commands)
        m_commands->UpdateFisheyeWindows(-1);
}

void CPlayWinManagerEventImp::VideoWidow_OnAnimationFinished(int id)
{
    if (m_commands)
        m_commands->UpdateFisheyeWindows(id);
}

void CPlayWinManagerEventImp::VideoWidow_OnMouseMove(int, int, POINT)
{
    auto frame = m_mainFrame.lock();
    if (!frame || !frame->IsFullScreen())
        return;
    // The top bar stands for all the bars, as ShowControlBars shows and hides them together.
    if (!m_topToolBar->GetView()->isShow())
        ShowControlBars(true);
    // Each movement starts the wait anew, so the bars go once the mouse has been still for
    // kHideBarsMs.
    m_hideBarsTimer.Stop();
    m_hideBarsTimer.Start(kHideBarsMs, &CPlayWinManagerEventImp::OnTimer, this);
}

void CPlayWinManagerEventImp::OnShowFloatBtn()
{
    auto frame = m_mainFrame.lock();
    m_floatButtonTimer.Stop();
    // A stopped timer's id goes with it: Qt hands it to the next timer
    // started (the bars' hide timer), which would be taken for this one.
    m_floatTimerId = 0;
    // The fold button has no place in full screen. The earlier timer is stopped before this check,
    // so it cannot fire afterwards.
    if (frame && frame->IsFullScreen())
        return;
    m_foldRadio->ShowWindow(1);
    m_floatTimerId = m_floatButtonTimer.Start(kFloatButtonMs, &CPlayWinManagerEventImp::OnTimer, this);
}

void CPlayWinManagerEventImp::OnTimer(int timerId, void* user)
{
    // Both timers share this static callback, so the screen arrives as the user pointer and the id
    // tells the timers apart.
    auto* screen = static_cast<CPlayWinManagerEventImp*>(user);
    // The test for 0 keeps a cleared m_floatTimerId from matching.
    if (timerId != 0 && timerId == screen->m_floatTimerId) {
        screen->m_foldRadio->ShowWindow(0);
        return;
    }
    auto frame = screen->m_mainFrame.lock();
    if (!frame || !frame->IsFullScreen())
        return;
    // The bars stay while one of the popups is open, because the popup stands over them and its
    // button would vanish beneath it.
    auto visible = [](CSFDialog* d) { return d && d->IsDlgVisible(); };
    auto chooser = screen->m_layoutBar->GetMultiLayoutDlg();
    if (visible(screen->m_showSettingDlg->GetDialog()) || visible(screen->m_fishEyeDlg->GetDlg()) ||
        visible(screen->m_splitDlg->GetDialog()) || (chooser && visible(chooser->GetDlg())))
        return;
    screen->ShowControlBars(false);
}

void CPlayWinManagerEventImp::VideoWidow_OnAmplifyCancel()
{
    // The flags have to be refreshed first, because CanShowTrace reads the stored values and not
    // the widgets.
    PublishTraceState();
    if (m_uiLogic)
        m_uiLogic->ShowTrace(CanShowTrace() ? g_config.ShowTrace : 0);
}

void CPlayWinManagerEventImp::VideoWidow_OnFishEyeEptz(int, int id, FISHEYE_EPTZ_INFO& info)
{
    if (m_uiLogic)
        m_uiLogic->SetFisheyeEptzParam(id, info);
}

int CPlayWinManagerEventImp::VideoWidow_InPtInFishEyeRegion(int id, int region, int x, int y)
{
    // Without play logic no point counts as being inside the region.
    return m_uiLogic ? m_uiLogic->IsPtInPanoRegion(id, region, x, y) : 0;
}

void CPlayWinManagerEventImp::VideoWidow_OnSplitRectChanged(int id, CSFRect* rects)
{
    if (m_uiLogic)
        m_uiLogic->OnSplitRectChanged(id, rects);
}

int CPlayWinManagerEventImp::IsPlayChecked() { return m_playBar ? m_playBar->IsPlayChecked() : 0; }

void CPlayWinManagerEventImp::SetFishEyeState(int mount, int mode, int width, int height)
{
    if (m_fishEyeDlg)
        m_fishEyeDlg->SetFishEyeState(mount, mode, width, height);
}

void CPlayWinManagerEventImp::ApplyFishEyeMode(int radioId, int width, int height)
{
    if (m_fishEyeDlg)
        m_fishEyeDlg->ApplyFishEyeMode(radioId, width, height);
}

void CPlayWinManagerEventImp::OnFocusWndChanged(int newId, int oldId)
{
    if (!m_mainFrame.lock())
        return;
    auto commands = m_commands;
    // The map shows the route of the focused playing window (outside
    // synchronised play); the map window itself comes with the tool-box bar.
    if (commands && !commands->IsSynPlay() && newId != m_mapWindow && m_uiLogic &&
        m_uiLogic->IsWindowPlaying(newId)) {
        // The old window's route leaves the map with its points.
        auto toolBox = m_toolBoxBar ? m_toolBoxBar->GetToolBoxDlg() : nullptr;
        if (auto map = toolBox ? toolBox->GetMapDlg() : nullptr) {
            if (IMapPageView* view = map->GetMapView())
                view->Clear();
            map->ClearPoints();
        }
        m_mapWindow = newId;
    }
    if (CSFPlayProgressPanel* panel = m_detailTimeLine->GetPanel())
        panel->SetHighlightChannel(newId);
    // A window that is still opening has no play record yet, so its waiting request is looked up
    // instead and the bars already show its settings.
    _QUERY_FILE_INFO r;
    bool found = commands && commands->FindWindowPlayRecord(newId, r);
    if (!found && m_uiLogic && m_uiLogic->GetPlayLogic())
        found = m_uiLogic->GetPlayLogic()->FindPendingRequest(newId, r);
    if (found) {
        // The record holds the opposite of what the buttons show: reverse is lit when forward is
        // 0, and play is lit when paused is 0.
        m_playBar->SetButtonState(CPlayBarEventImp::kReverse, r.forward ? 0 : 1);
        m_playBar->SetButtonState(CPlayBarEventImp::kPlay, r.paused ? 0 : 1);
        m_playBar->SetSpeedLabel(static_cast<unsigned>(r.speedIndex));
        m_topToolBar->SetPlayState(r.path, r.shootingState, r.zoomState, r.dragState);
    } else {
        // An empty window puts the bars back to their resting state, so that nothing of the
        // previous window stays on them.
        m_playBar->SetButtonState(CPlayBarEventImp::kReverse, 0);
        m_playBar->SetButtonState(CPlayBarEventImp::kPlay, 0);
        m_playBar->SetSpeedLabel(CPlayBarEventImp::kNormalSpeed);
        m_topToolBar->SetPlayState(L"", 0, 0, 0);
    }
    m_mainTimeLine->SwitchWindow(newId, oldId);
    // The cut dialog exists only if the tool-box bar has made it.
    if (auto cut = GetCutVideoDlg())
        cut->OnPlayWindowChanged(newId, oldId);
    // The sound moves from the old window to the new one.
    if (commands)
        commands->ChangeAudio(newId, oldId);
    // The grid tells before it takes the new window as its current one.
    PlacePopupButtons(newId);
    PublishTraceState();
}

void CPlayWinManagerEventImp::PublishTraceState()
{
    // The state of the widgets is copied into atomics, so that CanShowTrace can be asked without
    // touching a widget. The copies are as old as the last call, so a change of one of these
    // states needs a new call.
    m_traceClosing.store(m_uiLogic ? m_uiLogic->IsClosing() : 0);
    m_traceZooming.store(m_videoWindow ? m_videoWindow->IsZooming() : 0);
    m_traceSplitSelection.store(m_splitDlg ? m_splitDlg->GetSelection() : 0);
    auto frame = m_mainFrame.lock();
    m_traceRotated.store(frame && frame->IsRotated() ? 1 : 0);
}

bool CPlayWinManagerEventImp::CanShowTrace()
{
    // While closing, the answer is yes whatever the other flags say.
    if (m_traceClosing.load())
        return true;
    // A zoomed, split or rotated picture rules the trace out; one of the three is enough.
    return m_traceZooming.load() == 0 && m_traceSplitSelection.load() == 0 && m_traceRotated.load() == 0;
}

void CPlayWinManagerEventImp::OpenFileDlg()
{
    if (auto frame = m_mainFrame.lock())
        frame->OpenFileDialog();
}

void CPlayWinManagerEventImp::ResetUIText()
{
    m_openButton->SetWindowTextW(Translate(L"OpenFile"));
    // The video window takes its texts from its style, so the whole style is built again in the
    // new language.
    ImageVideoWindowStyle style;
    BuildVideoWindowStyle(style, true);
    m_videoWindow->SetSkin(&style);
    m_fishEyeRadio->SetToolTipText(Translate(L"FishEye"));
    m_adjustRadio->SetToolTipText(Translate(L"Adjust"));
    m_innerSplitRadio->SetToolTipText(Translate(L"InnerSplit"));
    auto frame = m_mainFrame.lock();
    // The text depends on the present state, by the same rule as in SetFullScreenLook.
    const wchar_t* full = frame && frame->IsFullScreen() ? L"Exit Full Screen" : L"Full Screen";
    m_fullScreenRadio->SetToolTipText(Translate(full));
    m_menu->SetActionText(kMenuFullScreen, Translate(full));
    m_menu->SetActionText(kMenuViewCut, Translate(L"ViewCut"));
    m_menu->SetActionText(kMenuSnap, Translate(L"Snap"));
    m_menu->SetActionText(kMenuShooting, Translate(L"ContinueShooting"));
    m_menu->SetActionText(kMenuAmplify, Translate(L"Amplify"));
    m_menu->SetActionText(kMenuProperty, Translate(L"Property"));
    // The labels change in place, so the ids and the marks of the layouts are kept.
    for (int k = 0; k < 10; ++k)
        m_layoutMenu->SetActionText(kMenuLayoutFirst + k, Translate(kLayoutKeys[k]));
    m_mainTimeLine->ResetUIText();
    m_detailTimeLine->ResetUIText();
    if (m_playBar) m_playBar->RetranslateUI();
}

CSFRadioBox* CPlayWinManagerEventImp::GetRadio(int id) const
{
    // An id that belongs to none of the toggles gives null, so the result must be checked.
    switch (id) {
    case kFullScreen: return m_fullScreenRadio;
    case kFishEye: return m_fishEyeRadio;
    case kAdjust: return m_adjustRadio;
    case kFold: return m_foldRadio;
    case kInnerSplit: return m_innerSplitRadio;
    default: return nullptr;
    }
}

std::shared_ptr<IPlayAreaTopToolBar> CPlayWinManagerEventImp::GetTopToolBar() const { return m_topToolBar; }

std::shared_ptr<IPlayWinFileList> CPlayWinManagerEventImp::GetFileList()
{
    auto frame = m_mainFrame.lock();
    // Null when the main frame is gone, so callers have to check.
    return frame ? frame->GetFileList() : nullptr;
}

std::shared_ptr<IPlayWinTimeLine> CPlayWinManagerEventImp::GetMainTimeLine() { return m_mainTimeLine; }

std::shared_ptr<IPlayWinTimeLine> CPlayWinManagerEventImp::GetDetailTimeLine() { return m_detailTimeLine; }

void CPlayWinManagerEventImp::SetTopToolBarPlayState(const std::wstring& name, int snap, int zoom, int drag)
{
    m_topToolBar->SetPlayState(name, snap, zoom, drag);
}

void CPlayWinManagerEventImp::SetPlayBarButtonState(int id, bool on) { m_playBar->SetButtonState(id, on ? 1 : 0); }

void CPlayWinManagerEventImp::SetPlayBarSpeedLabel(int speedIndex)
{
    m_playBar->SetSpeedLabel(static_cast<unsigned>(speedIndex));
}

bool CPlayWinManagerEventImp::IsSynchroChecked() { return m_playBar && m_playBar->IsSynchroChecked(); }

std::shared_ptr<CCutVideoDlgEventImp> CPlayWinManagerEventImp::GetCutVideoDlg() const
{
    // The bar hands the dialog out under a more general type. The cast gives null for a different
    // kind of dialog as well as for a missing one.
    return m_toolBoxBar ? std::dynamic_pointer_cast<CCutVideoDlgEventImp>(m_toolBoxBar->GetCutVideoDlg()) : nullptr;
}

void CPlayWinManagerEventImp::OnCutWindowClosed(int window)
{
    if (auto cut = GetCutVideoDlg())
        cut->OnPlayWindowClosed(window);
}

int CPlayWinManagerEventImp::GetSplitMode() { return m_splitDlg ? m_splitDlg->GetSplitMode() : 0; }

// Before the dialog exists, the install type and the mode both read as 1. The fallback of 0 in
// OnFisheyeDrag is a different case: there the whole screen is gone.
int CPlayWinManagerEventImp::GetFishEyeInstallType() { return m_fishEyeDlg ? m_fishEyeDlg->GetInstallType() : 1; }

int CPlayWinManagerEventImp::GetFishEyeMode() { return m_fishEyeDlg ? m_fishEyeDlg->GetFishEyeMode() : 1; }

void CPlayWinManagerEventImp::ShowVideoInfo(const std::wstring& resolution, const std::wstring& frameRate,
                                            const std::wstring& length, const std::wstring& size,
                                            const std::wstring& path)
{
    // Task_GetVideoInfo_Ret ends here with the size already formatted as text.
    m_videoInfoDlg->SetVideoInfo(resolution, frameRate, length, size, path);
}

void CPlayWinManagerEventImp::AddGpsPoint(const VideoGPS& record)
{
    // Without a tool-box dialog the point is dropped and not kept for later.
    if (auto toolBox = m_toolBoxBar ? m_toolBoxBar->GetToolBoxDlg() : nullptr)
        toolBox->AddGpsPoint(record, true);
}

void CPlayWinManagerEventImp::SetFocusSubWin(int window)
{
    if (m_videoWindow)
        m_videoWindow->SetFocusSubWin(window);
}
