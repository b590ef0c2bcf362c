// CPlayAreaStandIn: the play-window screen until the real one is built: a
// grid of play windows (CSFVideoWindow) in a plain panel, playing through the
// play logic (CPlayManagerPlayLogic on ML_PLAY). It plays, pauses, stops and
// closes; the play bar, layout bar, popups and timelines it stands in for
// only keep their state. Its preview and watermark stand-ins answer the
// close like the real ones: the preview posts page 2, the watermark check
// calls page 4 directly.
//
// Threading: GUI thread (ML_MAIN), except the IPlayManagerUILogic direct
// calls from ML_PLAY (AddThumbWaiting, RemoveThumbWaiting, CanShowTrace,
// SetAllWindowsForward, AskPassword), which touch nothing but post. The play
// logic is made, used and released on ML_PLAY only, through m_holder.
// Ownership: held by the main window; posted tasks keep it alive.
#pragma once

#include <map>
#include <memory>

#include "PlayWinManager/iplaymanageruilogic.h"
#include "PlayManager/iplayobjectlistener.h"
#include "imainframeplayarea.h"
#include "ui/sfview.h"

class CMainFrameEventImp;
class CSFVideoWindow;

class CPlayAreaStandIn : public IMainFramePlayArea,
                         public ISFViewEvent,
                         public IPlayManagerUILogic,
                         public IPlayObjectListener,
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
    int IsSynchroChecked() override { return 0; }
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
    void SetClosing() override { m_closing = true; }
    void CloseFiles(int handle, int window) override;
    void CertainCloseFiles(int handle, int window) override;
    void CloseFileToGetThumb() override {}
    void OpenFileToGetThumb(int) override {}
    int GetOpeningCount() override { return m_opening; }
    void AddOpeningCount(int count) override { m_opening += count; }
    int GetWaitingCount() override { return 0; }
    void SetSynOpenCount(int) override {}
    void SetSynPlay(int) override {}
    void ResetWindowStates() override {}
    bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) override;
    void PlayFileInWindow(const _QUERY_FILE_INFO& request) override;
    void EnableSynPlay(int) override {}
    int IsSynPlay() override { return 0; }
    void EraseFilePassword(const std::wstring&) override {}

    // ---- the panel ----
    int OnCreate() override { return 1; }
    void OnSize(UINT type, int width, int height) override;

    // ---- IPlayManagerUILogic (replies on ML_MAIN) ----
    void Task_PlayOneFile_Ret(int result, void* handle, std::shared_ptr<_QUERY_FILE_INFO> request) override;
    void Task_CloseFiles_Ret(void* handle, int ok) override;
    void Task_OpenFileToGetThumb_Ret(int, void*) override {}
    void Task_Pause_Ret(int, int) override {}
    void Task_SetPlayDirection_FailedRet(PlayHandleList, int) override {}
    void Task_GetVideoInfo_Ret(std::wstring, std::wstring, std::wstring) override {}
    void Task_SetFisheyeParameter_Ret(int, int, FISHEYE_MOUNTMODE, FISHEYE_CALIBRATMODE) override {}
    void Task_SetSplitMode_Ret(void*, INNER_SPLIT_MODE, SplitRects, int) override {}
    void SetAllWindowsForward() override {}
    void AddThumbWaiting(void*, const std::wstring&) override {}
    void RemoveThumbWaiting(void*) override {}
    bool CanShowTrace() override { return false; }
    void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool, bool, bool, int) override;

    // ---- IPlayObjectListener (frames, ML_MAIN) ----
    int OnQTRenderSubWin(void* handle, std::shared_ptr<unsigned char[]> rgb, std::shared_ptr<CSFSize> size,
                         std::shared_ptr<unsigned char[]> rgb2, std::shared_ptr<CSFSize> size2, int insetPlacement,
                         std::shared_ptr<std::atomic<bool>>& rendered) override;
    int OnDDRenderSubWinEx(void* handle, std::shared_ptr<int> inFlight, unsigned char* frame, int width, int height,
                           std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo) override;
    int OnDDRenderSubWinExFE(void* handle, std::shared_ptr<int> inFlight, RENDER_VIDEOINFO* main,
                             std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo,
                             RENDER_VIDEOINFO* second) override;

    // Frames shown so far (tests and the program's log).
    int GetFramesShown() const { return m_framesShown; }
    size_t GetPlayingCount() const { return m_handles.size(); }

private:
    struct Holder;
    explicit CPlayAreaStandIn(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
    void Init();
    int WindowOf(void* handle) const;
    template <class F>
    void RunOnPlay(const char* name, F&& call);
    void OnPlayClosed();

    std::weak_ptr<CMainFrameEventImp> m_mainWindow;
    std::shared_ptr<Holder> m_holder;
    CSFView* m_view = nullptr;
    CSFVideoWindow* m_videoWindow = nullptr;
    std::map<int, void*> m_handles;               // window id -> play handle
    std::map<int, _QUERY_FILE_INFO> m_records;    // window id -> what it plays
    int m_opening = 0;
    int m_toolButtons = 1;
    int m_playing = 0;
    int m_reverse = 0;
    bool m_closing = false;
    bool m_closeAnswered = false;
    int m_framesShown = 0;
};
