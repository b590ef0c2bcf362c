// CPlayAreaStandIn: the play-window screen until the real one is built: a
// grid of play windows (CSFVideoWindow) in a plain panel, played through the
// real play UI logic (CPlayManagerUILogic, with its play logic on ML_PLAY and
// its main play listener) and the password dialog. It plays, pauses, stops
// and closes; the play bar, layout bar, timelines and popups it stands in for
// only keep their state. Its preview and watermark stand-ins answer the close
// like the real ones: the preview posts page 2, the watermark check calls
// page 4 directly.
//
// Threading: GUI thread (ML_MAIN), except CanShowTrace, which the play logic
// calls from ML_PLAY (a constant). Ownership: held by the main window; it
// holds the play UI logic, which holds it weakly.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "PlayWinManager/iplaywinscreen.h"
#include "imainframeplayarea.h"
#include "ui/sfview.h"

class CMainFrameEventImp;
class CPlayManagerUILogic;
class CVerifierPasswordDlgEventImp;
class CSFVideoWindow;
class QTimer;

class CPlayAreaStandIn : public IMainFramePlayArea,
                         public ISFViewEvent,
                         public IPlayWinScreen,
                         public std::enable_shared_from_this<CPlayAreaStandIn> {
public:
    static std::shared_ptr<CPlayAreaStandIn> Create(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
    ~CPlayAreaStandIn() override;

    // ---- IMainFramePlayArea ----
    void MoveView(const RECT& rect) override;
    void ShowView(int show) override;
    bool IsFileListExpanded() override { return true; }
    void SetTimelineBackground(uint32_t) override {}
    void UpdateFullScreenUI(int) override {}
    void CloseAllPopups() override {}
    void HidePopups() override {}
    CSFVideoWindow* GetVideoWindow() override { return m_videoWindow; }
    bool IsVideoAreaShown() override { return true; }
    void ShowFourWindowLayout() override { SelectLayoutByCount(4); }
    bool IsToolButtonsEnabled() override { return m_toolButtons != 0; }
    void EnableToolButtons(int enable) override { m_toolButtons = enable; }
    void SelectLayoutByCount(int count) override;
    void ShowCustomLayoutDlg() override {}
    void SwitchToNextLayout() override {}
    int GetCurrentSubWinID() override;
    int GetSubWinIDByIndex(int index) override;
    void SnapPicture() override {}
    void CloseCutMode() override {}
    void SetSyncCursor(bool) override {}
    int IsPlayChecked() override { return m_playing; }
    int IsReverseChecked() override { return m_reverse; }
    int IsPlayBarSynchroChecked() override { return 0; }
    void SetButtonState(int id, int state) override;
    void PlayBarRadioClicked(int state, int id) override;
    void NextFrame() override {}
    void PrevFrame() override {}
    void SpeedUp() override {}
    void SpeedDown() override {}
    void StopPlay() override { CloseFiles(0, -1); }
    void VolumeUp() override {}
    void VolumeDown() override {}
    void SetSpeedLabel(int) override {}
    void SetGroupPlayState(int) override {}
    void ShutdownToolDialogs() override;
    void InsertToolFileLists(const std::vector<std::wstring>&) override {}
    void ClearToolFileLists() override {}
    void SetClosing() override;
    void CloseFiles(int handle, int window) override;
    void CertainCloseFiles(int handle, int window) override;
    void CloseFileToGetThumb() override;
    void OpenFileToGetThumb(int start) override;
    int GetOpeningCount() override;
    void AddOpeningCount(int count) override;
    int GetWaitingCount() override;
    void SetSynOpenCount(int count) override;
    void SetSynPlay(int on) override;
    void ResetWindowStates() override;
    bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) override;
    void PlayFileInWindow(const _QUERY_FILE_INFO& request) override;
    void EnableSynPlay(int on) override;
    int IsSynPlay() override;
    void EraseFilePassword(const std::wstring& path) override;

    // ---- IPlayWinScreen ----
    std::shared_ptr<IPlayWinFileList> GetFileList() override;
    std::shared_ptr<IPlayWinTimeLine> GetMainTimeLine() override { return nullptr; }
    std::shared_ptr<IPlayWinTimeLine> GetDetailTimeLine() override { return nullptr; }
    std::shared_ptr<IPlayWinMainFrame> GetMainFrame() override { return m_mainLink; }
    void SetTopToolBarPlayState(const std::wstring&, int, int, int) override {}
    void SetPlayBarButtonState(int id, bool on) override { SetButtonState(id, on ? 1 : 0); }
    void SetPlayBarSpeedLabel(int) override {}
    bool IsSynchroChecked() override { return false; }
    void OnCutWindowClosed(int) override {}
    void EnableFishEyeButton(int) override {}
    int GetSplitMode() override { return 0; }
    int GetFishEyeInstallType() override { return 0; }
    int GetFishEyeMode() override { return 0; }
    void ShowVideoInfo(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                       const std::wstring&) override {}
    int GetMapWindow() override { return -1; }
    void AddGpsPoint(const VideoGPS&) override {}
    void SetFocusSubWin(int window) override;
    bool CanShowTrace() override { return false; }

    // ---- the panel ----
    int OnCreate() override { return 1; }
    void OnSize(UINT type, int width, int height) override;

    std::shared_ptr<CPlayManagerUILogic> GetPlayUILogic() const { return m_uiLogic; }
    // Windows that play now.
    size_t GetPlayingCount() const;

private:
    explicit CPlayAreaStandIn(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
    void Init();
    // Logs each recording once it plays in a window (the program's log shows
    // what was played).
    void LogPlaying();

    std::weak_ptr<CMainFrameEventImp> m_mainWindow;
    std::shared_ptr<IPlayWinMainFrame> m_mainLink;
    std::shared_ptr<CPlayManagerUILogic> m_uiLogic;
    std::shared_ptr<CVerifierPasswordDlgEventImp> m_passwordDlg;
    CSFView* m_view = nullptr;
    CSFVideoWindow* m_videoWindow = nullptr;
    int m_toolButtons = 1;
    int m_playing = 0;
    int m_reverse = 0;
    std::unique_ptr<QTimer> m_watch;
    std::map<int, std::wstring> m_logged;  // window -> path logged as playing
};
