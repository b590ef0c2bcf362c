// CPlayAreaScreen: the play-window screen (CPlayWinManagerEventImp) as the
// main window sees it (IMainFramePlayArea). It builds the screen inside the
// main window, answers the screen's needs of the main window
// (IPlayAreaMainFrame) by forwarding them to CMainFrameEventImp, gives the
// play UI logic the password dialog, asks the key-server password when an
// exchange first needs it, and logs each recording once it plays
// (the program's log shows what was played).
//
// The tool dialogs (preview, watermark check, ...) belong to the screen's
// tool-box popup; at close it answers for them (ShutdownToolDialogs).
//
// Threading: GUI thread (ML_MAIN) only, except IsSynPlay (the play UI logic's
// flag). Ownership: held by the main window; it holds the screen, which holds
// the main-window link weakly; the link and this object hold the main window
// weakly.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "imainframeplayarea.h"

class CMainFrameEventImp;
class CPlayWinManagerEventImp;
class CKmsPasswordDlgEventImp;
class CVerifierPasswordDlgEventImp;
class IPlayAreaMainFrame;
class QTimer;
struct ToolDialogFactories;

class CPlayAreaScreen : public IMainFramePlayArea, public std::enable_shared_from_this<CPlayAreaScreen> {
public:
    // toolFactories null: the tool box's real tool dialogs (tests replace the
    // map's web view).
    static std::shared_ptr<CPlayAreaScreen> Create(const std::shared_ptr<CMainFrameEventImp>& mainWindow,
                                                   std::shared_ptr<const ToolDialogFactories> toolFactories = nullptr);
    ~CPlayAreaScreen() override;
    CPlayAreaScreen(const CPlayAreaScreen&) = delete;
    CPlayAreaScreen& operator=(const CPlayAreaScreen&) = delete;

    std::shared_ptr<CPlayWinManagerEventImp> GetScreen() const { return m_screen; }

    // ---- IMainFramePlayArea: the screen ----
    void MoveView(const RECT& rect) override;
    void ShowView(int show) override;
    bool IsFileListExpanded() override;
    void SetTimelineBackground(uint32_t colour) override;
    void UpdateFullScreenUI(int fullScreen) override;
    void CloseAllPopups() override;
    void HidePopups() override;
    CSFVideoWindow* GetVideoWindow() override;
    bool IsVideoAreaShown() override;
    void ShowFourWindowLayout() override;
    bool IsToolButtonsEnabled() override;
    void EnableToolButtons(int enable) override;
    void SelectLayoutByCount(int count) override;
    void ShowCustomLayoutDlg() override;
    void SwitchToNextLayout() override;
    int GetCurrentSubWinID() override;
    int GetSubWinIDByIndex(int index) override;
    void SnapPicture() override;
    // The cut dialog leaves cut mode (the file list deletes or rebuilds).
    void CloseCutMode() override;
    // The detail timeline shows one cursor at the group's time.
    void SetSyncCursor(bool on) override;

    // ---- IMainFramePlayArea: the play bar ----
    int IsPlayChecked() override;
    int IsReverseChecked() override;
    int IsPlayBarSynchroChecked() override;
    void SetButtonState(int id, int state) override;
    void PlayBarRadioClicked(int state, int id) override;
    void NextFrame() override;
    void PrevFrame() override;
    void SpeedUp() override;
    void SpeedDown() override;
    void StopPlay() override;
    void VolumeUp() override;
    void VolumeDown() override;
    void SetSpeedLabel(int index) override;
    void SetGroupPlayState(int visible) override;

    // ---- IMainFramePlayArea: the tool dialogs ----
    void ShutdownToolDialogs() override;
    void InsertToolFileLists(CToolListPaths paths) override;
    void ClearToolFileLists() override;

    // ---- IMainFramePlayArea: the play UI logic ----
    std::shared_ptr<CPlayManagerUILogic> GetPlayUILogic() override;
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
    void PlayRequestRefused(int window) override;
    void EnableSynPlay(int on) override;
    int IsSynPlay() override;
    void EraseFilePassword(const std::wstring& path) override;

    // ---- IMainFramePlayArea: the map ----
    void ResetMapTrack(bool group) override;

    // Windows that play now.
    size_t GetPlayingCount() const;

private:
    explicit CPlayAreaScreen(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
    void Init(std::shared_ptr<const ToolDialogFactories> toolFactories);
    void LogPlaying();
    // No more key-server password prompts: a waiting exchange goes on without.
    void CloseKmsPrompt();
    // The text window (a cell ID) shows while its opening waits for the
    // key-server password, or "Loading..." again.
    void ShowWaitingForPassword(int window, bool waiting);

    std::weak_ptr<CMainFrameEventImp> m_mainWindow;
    std::shared_ptr<IPlayAreaMainFrame> m_link;
    std::shared_ptr<CPlayWinManagerEventImp> m_screen;
    std::shared_ptr<CPlayManagerUILogic> m_uiLogic;
    std::shared_ptr<CVerifierPasswordDlgEventImp> m_passwordDlg;
    std::shared_ptr<CKmsPasswordDlgEventImp> m_kmsPasswordDlg;
    std::unique_ptr<QTimer> m_watch;
    std::map<int, std::wstring> m_logged;  // window -> path logged as playing
};
