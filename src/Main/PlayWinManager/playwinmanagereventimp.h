// CPlayWinManagerEventImp: the play-window screen, the part of the main window
// that holds the grid of play windows (a CSFVideoWindow), the bars around it
// (play bar, layout bar, top tool bar, tool-box bar, the timelines' place) and
// the popups of playing (fisheye, picture adjust, inner split, layout
// chooser). It owns every child screen of the play area and the play UI logic,
// and is the object through which the rest of the program reaches them.
//
// Before the first play it shows a home picture and an "open file" button; the
// grid appears with ShowVideoArea and stays.
//
// The timelines are the real ones (CMainTimeLineEventImp,
// CDetailTimeLineEventImp), answered through CPlayAreaTimeLineHost.
// The top tool bar, the tool-box bar (with the tool-box popup and the cut
// dialog), the picture-adjust, split and video-information popups are the
// real ones, reaching the screen through CPlayAreaToolBarOwner; the main window
// is reached through IPlayAreaMainFrame.
//
// Threading: ML_MAIN only, except CanShowTrace (IPlayWinScreen), which the
// play logic calls on ML_PLAY: it reads only atomics that the GUI thread
// publishes (PublishTraceState) and never touches a widget.
#pragma once

#include "PlayWinManager/iplayareacommands.h"
#include "PlayWinManager/iplayareamainframe.h"
#include "PlayWinManager/iplayareatoolbar.h"
#include "PlayWinManager/iplaywinscreen.h"
#include "base/sftimer.h"
#include "services/toollistpaths.h"
#include "ui/sffactory.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CCutVideoDlgEventImp;
class CDetailTimeLineEventImp;
class CFishEyeDlgEventImp;
class CLayoutBarEventImp;
class CMainTimeLineEventImp;
class CPlayAreaTimeLineHost;
class CPlayAreaToolBarOwner;
class CShowSettingDlgEventImp;
class CSplitDlgEventImp;
class CToolBoxBarEventImp;
class CTopToolBarEventImp;
class CVideoInfoDlgEventImp;
class CPlayBarEventImp;
class CPlayManagerUILogic;
struct ToolDialogFactories;

class CPlayWinManagerEventImp : public ISFViewEvent,
                                public ISFVideoWindowEvent,
                                public ISFRadioBoxEvent,
                                public ISFMenuEvent,
                                public IPlayWinScreen,
                                public std::enable_shared_from_this<CPlayWinManagerEventImp> {
    SF_DECLARE_MSGMAP()
public:
    enum : int {
        kVideoWindowId = 102,
        kOpenButton = 116,
        kGripButton = 117,
        kFullScreen = 118,
        kFishEye = 120,
        kAdjust = 121,
        kFold = 122,
        kInnerSplit = 235,
        kMenuFullScreen = 520,
        kMenuLayoutFirst = 522,
        kMenuLayoutCustom = 531,
        kMenuSnap = 532,
        kMenuShooting = 533,
        kMenuAmplify = 534,
        kMenuProperty = 535,
        kMenuViewCut = 541,
    };
    static constexpr int kHideBarsMs = 5000;
    static constexpr int kFloatButtonMs = 2000;

    // commands null: the play UI logic's own (CPlayAreaCommands);
    // toolFactories null: the tool box's real tool dialogs.
    static std::shared_ptr<CPlayWinManagerEventImp> Create(
        std::weak_ptr<IPlayAreaMainFrame> mainFrame, std::shared_ptr<IPlayAreaCommands> commands = nullptr,
        std::shared_ptr<const ToolDialogFactories> toolFactories = nullptr);
    CPlayWinManagerEventImp(std::weak_ptr<IPlayAreaMainFrame> mainFrame, std::shared_ptr<IPlayAreaCommands> commands);
    ~CPlayWinManagerEventImp() override;
    CPlayWinManagerEventImp(const CPlayWinManagerEventImp&) = delete;
    CPlayWinManagerEventImp& operator=(const CPlayWinManagerEventImp&) = delete;

    // ---- ISFViewEvent ----
    int OnCreate() override;
    void OnDestroy() override {}
    void OnSize(UINT type, int width, int height) override;
    void OnLButtonDown(UINT flags, POINT pt) override;

    // ---- ISFVideoWindowEvent ----
    void OnLayoutChanged() override;
    void OnFocusWndChanged(int newId, int oldId) override;
    void VideoWidow_OnMouseMove(int index, int id, POINT screenPt) override;
    void VideoWidow_OnFishEyeEptz(int reserved, int id, FISHEYE_EPTZ_INFO& info) override;
    int VideoWidow_InPtInFishEyeRegion(int id, int region, int x, int y) override;
    void VideoWidow_OnAnimationFinished(int id) override;
    void VideoWidow_OnSplitRectChanged(int id, CSFRect* rects) override;
    void OnShowFloatBtn() override;
    void OnRightBtnClick(int index, int id, int screenX, int screenY) override;
    void VideoWidow_OnAmplifyCancel() override;

    // ---- toggles and menu ----
    void RADIO_OnClicked(int checked, int id, POINT point) override;
    void Menu_OnAction(int id) override;

    // ---- getters ----
    std::shared_ptr<CPlayManagerUILogic> GetPlayManagerUILogic() const { return m_uiLogic; }
    std::shared_ptr<IPlayAreaCommands> GetCommands() const { return m_commands; }
    CSFView* GetView() const { return m_view; }
    std::shared_ptr<CPlayBarEventImp> GetPlayBar() const { return m_playBar; }
    std::shared_ptr<CLayoutBarEventImp> GetLayoutBar() const { return m_layoutBar; }
    std::shared_ptr<CFishEyeDlgEventImp> GetFishEyeDlg() const { return m_fishEyeDlg; }
    std::shared_ptr<IPlayAreaTopToolBar> GetTopToolBar() const;
    std::shared_ptr<CTopToolBarEventImp> GetTopToolBarScreen() const { return m_topToolBar; }
    std::shared_ptr<CToolBoxBarEventImp> GetToolBoxBar() const { return m_toolBoxBar; }
    // The tool-box bar's cut dialog (null before the bar exists).
    std::shared_ptr<CCutVideoDlgEventImp> GetCutVideoDlg() const;
    // What the timelines and the cut dialog see of this screen.
    std::shared_ptr<CPlayAreaTimeLineHost> GetTimeLineHost() const { return m_timeLineHost; }
    std::shared_ptr<CShowSettingDlgEventImp> GetShowSettingDlg() const { return m_showSettingDlg; }
    std::shared_ptr<CSplitDlgEventImp> GetSplitDlg() const { return m_splitDlg; }
    std::shared_ptr<CVideoInfoDlgEventImp> GetVideoInfoDlg() const { return m_videoInfoDlg; }
    std::shared_ptr<IPlayAreaMainFrame> GetMainFrameArea() const { return m_mainFrame.lock(); }
    std::shared_ptr<CMainTimeLineEventImp> GetMainTimeLinePanel() const { return m_mainTimeLine; }
    std::shared_ptr<CDetailTimeLineEventImp> GetDetailTimeLinePanel() const { return m_detailTimeLine; }
    CSFMenu* GetMenu() const { return m_menu; }
    CSFRadioBox* GetRadio(int id) const;

    // ---- state helpers ----
    void ShowVideoArea();
    int IsVideoAreaShown() const { return m_videoAreaShown; }
    int IsFileListExpanded() const { return m_fileListExpanded; }
    void EnableToolButtons(bool enable);
    int IsToolButtonsEnabled() const { return m_toolButtonsEnabled; }
    void HideFoldButton();
    void UncheckPopupButtons();
    void SetDetailTimeLineShown(bool shown) { m_detailTimeLineShown = shown ? 1 : 0; }
    int IsDetailTimeLineShown() const { return m_detailTimeLineShown; }
    void SetBottomPanelHeight(int height);
    // Makes the detail timeline (detail) or the main timeline the bottom
    // panel and lays the grid out for it.
    void ShowBottomPanel(bool detail);
    // The detail timeline's change button: the main timeline, except on a
    // recorder disk.
    void SwitchToMainTimeLine();
    void PlaceBottomPanelFullScreen();
    void ShowControlBars(bool show);
    // Shows the fisheye and inner-split buttons the focused window offers,
    // left of the adjust button, and moves the layout bar aside for them.
    void PlacePopupButtons();
    void PlacePopupButtons(int focused);
    static constexpr int kPopupButtonStep = 28;  // unscaled: a button and its gap
    void UpdateFullScreenUI(bool on);
    void CloseAllPopups();
    // The main window's close: the tool box's tool dialogs answer it.
    void ShutdownToolDialogs();
    // The main window's file list, for the preview, watermark and transcode
    // dialogs.
    void InsertToolFileLists(CToolListPaths paths);
    void ClearToolFileLists();
    void HidePopupDlgs();
    void SetMenuLayoutCheck(int actionId);
    void ResetUIText();
    void OpenFileDlg();
    // Publishes, on the GUI thread, what CanShowTrace reads on ML_PLAY.
    void PublishTraceState();

    // ---- IPlayWinScreen ----
    CSFVideoWindow* GetVideoWindow() override { return m_videoWindow; }
    std::shared_ptr<IPlayWinFileList> GetFileList() override;
    std::shared_ptr<IPlayWinTimeLine> GetMainTimeLine() override;
    std::shared_ptr<IPlayWinTimeLine> GetDetailTimeLine() override;
    std::shared_ptr<IPlayWinMainFrame> GetMainFrame() override { return m_mainFrame.lock(); }
    void SetTopToolBarPlayState(const std::wstring& name, int snap, int zoom, int drag) override;
    void SetPlayBarButtonState(int id, bool on) override;
    void SetPlayBarSpeedLabel(int speedIndex) override;
    bool IsSynchroChecked() override;
    void OnCutWindowClosed(int window) override;
    void EnableFishEyeButton(int on) override;
    void OnWindowPlayChanged() override;
    int GetSplitMode() override;
    int GetFishEyeInstallType() override;
    int GetFishEyeMode() override;
    void ShowVideoInfo(const std::wstring& resolution, const std::wstring& frameRate, const std::wstring& length,
                       const std::wstring& size, const std::wstring& path) override;
    int GetMapWindow() override { return m_mapWindow; }
    // The file list starts a recording in this window: the map follows it.
    void SetMapWindow(int window) { m_mapWindow = window; }
    void AddGpsPoint(const VideoGPS& record) override;
    void SetFocusSubWin(int window) override;
    bool CanShowTrace() override;
    int IsPlayChecked() override;
    void SetFishEyeState(int mount, int mode, int width, int height) override;
    void ApplyFishEyeMode(int radioId, int width, int height) override;

    int m_bottomPanelHeight = 78;  // written by the timelines

private:
    int InitView();
    void BuildVideoWindowStyle(ImageVideoWindowStyle& style, bool reset) const;
    void TogglePopup(int id);
    void SetFullScreenLook(bool on);
    static void OnTimer(int timerId, void* user);

    int m_floatTimerId = 0;
    CSFView* m_view = nullptr;
    std::weak_ptr<IPlayAreaMainFrame> m_mainFrame;
    std::shared_ptr<IPlayAreaCommands> m_commands;
    CSFVideoWindow* m_videoWindow = nullptr;
    CSFRadioBox* m_foldRadio = nullptr;
    CSFView* m_videoBackground = nullptr;
    CSFView* m_bottomBackground = nullptr;
    CSFPictureCtrl* m_homePicture = nullptr;
    CSFButton* m_openButton = nullptr;
    CSFButton* m_gripButton = nullptr;
    CSFRadioBox* m_fullScreenRadio = nullptr;
    CSFRadioBox* m_fishEyeRadio = nullptr;
    CSFRadioBox* m_adjustRadio = nullptr;
    CSFRadioBox* m_innerSplitRadio = nullptr;
    CSFPictureCtrl* m_partingLine = nullptr;
    std::shared_ptr<const ToolDialogFactories> m_toolFactories;
    std::shared_ptr<CPlayAreaToolBarOwner> m_toolBarOwner;
    std::shared_ptr<CTopToolBarEventImp> m_topToolBar;
    std::shared_ptr<CPlayBarEventImp> m_playBar;
    std::shared_ptr<CPlayAreaTimeLineHost> m_timeLineHost;
    std::shared_ptr<CMainTimeLineEventImp> m_mainTimeLine;
    std::shared_ptr<CDetailTimeLineEventImp> m_detailTimeLine;
    CSFView* m_mainTimeLineView = nullptr;  // the two timelines' views
    CSFView* m_detailTimeLineView = nullptr;
    std::shared_ptr<CLayoutBarEventImp> m_layoutBar;
    std::shared_ptr<CToolBoxBarEventImp> m_toolBoxBar;
    std::shared_ptr<CPlayManagerUILogic> m_uiLogic;
    std::shared_ptr<CShowSettingDlgEventImp> m_showSettingDlg;
    std::shared_ptr<CFishEyeDlgEventImp> m_fishEyeDlg;
    std::shared_ptr<CSplitDlgEventImp> m_splitDlg;
    std::shared_ptr<CVideoInfoDlgEventImp> m_videoInfoDlg;
    CSFMenu* m_menu = nullptr;
    CSFMenu* m_layoutMenu = nullptr;
    SF_SOFT_BASE::CSFTimer m_hideBarsTimer;
    SF_SOFT_BASE::CSFTimer m_floatButtonTimer;
    int m_fileListExpanded = 1;
    RECT m_foldRect{0, 0, 0, 0};
    int m_detailTimeLineShown = 0;
    int m_videoAreaShown = 0;
    int m_toolButtonsEnabled = 0;
    int m_mapWindow = -1;
    int m_menuWindow = -1;  // the cell the context menu was opened on
    int m_controlBarsShown = 1;
    int m_layoutBarLeft = 0;  // the layout bar's place without the popup buttons
    int m_viewHeight = 0;
    RECT m_adjustRect{0, 0, 0, 0};

    // Published on ML_MAIN by PublishTraceState, read by CanShowTrace.
    std::atomic<int> m_traceClosing{0};
    std::atomic<int> m_traceZooming{0};
    std::atomic<int> m_traceSplitSelection{0};
    std::atomic<int> m_traceRotated{0};
};
