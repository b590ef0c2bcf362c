// IMainFramePlayArea: what the main window, its UI logic, its title bar and
// its file-list pane use of the play-window screen (its view, play bar,
// layout bar, popups and tool dialogs) and of its play UI logic. The program
// serves it with CPlayAreaScreen over the play-window screen; tests with a
// recording fake.
//
// Threading: GUI thread (ML_MAIN) only, except IsSynPlay, which reads the
// play logic's atomic flag and may be called from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "services/query_file_info.h"
#include "services/toollistpaths.h"
#include "ui/sfwintypes.h"

class CPlayManagerUILogic;
class CSFVideoWindow;

class IMainFramePlayArea {
public:
    virtual ~IMainFramePlayArea() = default;

    // ---- the screen ----
    virtual void MoveView(const RECT& rect) = 0;
    virtual void ShowView(int show) = 0;
    virtual bool IsFileListExpanded() = 0;
    // Background of the main and the detail timeline.
    virtual void SetTimelineBackground(uint32_t colour) = 0;
    virtual void UpdateFullScreenUI(int fullScreen) = 0;
    virtual void CloseAllPopups() = 0;
    // The title bar's click: tool-box popup, layout chooser, picture-adjust,
    // fisheye and split popups.
    virtual void HidePopups() = 0;
    virtual CSFVideoWindow* GetVideoWindow() = 0;
    virtual bool IsVideoAreaShown() = 0;
    // The layout bar's four-window radio, as if the user checked it.
    virtual void ShowFourWindowLayout() = 0;
    virtual bool IsToolButtonsEnabled() = 0;
    // The tool buttons, the play bar's controls and the top tool bar's buttons.
    virtual void EnableToolButtons(int enable) = 0;
    virtual void SelectLayoutByCount(int count) = 0;
    virtual void ShowCustomLayoutDlg() = 0;
    virtual void SwitchToNextLayout() = 0;
    virtual int GetCurrentSubWinID() = 0;
    virtual int GetSubWinIDByIndex(int index) = 0;
    virtual void SnapPicture() = 0;
    virtual void CloseCutMode() = 0;
    virtual void SetSyncCursor(bool on) = 0;

    // ---- the play bar ----
    virtual int IsPlayChecked() = 0;
    virtual int IsReverseChecked() = 0;
    virtual int IsPlayBarSynchroChecked() = 0;
    virtual void SetButtonState(int id, int state) = 0;
    virtual void PlayBarRadioClicked(int state, int id) = 0;
    virtual void NextFrame() = 0;
    virtual void PrevFrame() = 0;
    virtual void SpeedUp() = 0;
    virtual void SpeedDown() = 0;
    virtual void StopPlay() = 0;
    virtual void VolumeUp() = 0;
    virtual void VolumeDown() = 0;
    virtual void SetSpeedLabel(int index) = 0;
    // Shows or hides the Group play control and clears its check.
    virtual void SetGroupPlayState(int visible) = 0;

    // ---- the tool dialogs (preview, watermark check, transcode) ----
    // Preview Shutdown (answers page 2, posted) and watermark Shutdown(1)
    // (answers page 4, directly).
    virtual void ShutdownToolDialogs() = 0;
    // The three windows share the list and each path's text, which nobody
    // changes afterwards; each fills its own list of handles from it a slice
    // per GUI task.
    virtual void InsertToolFileLists(CToolListPaths paths) = 0;
    virtual void ClearToolFileLists() = 0;

    // ---- the play UI logic ----
    // The play UI logic itself (null: a screen without one).
    virtual std::shared_ptr<CPlayManagerUILogic> GetPlayUILogic() { return nullptr; }
    virtual void SetClosing() = 0;
    virtual void CloseFiles(int handle, int window) = 0;
    // Shutdown: closes every window's file and answers page 0 once.
    virtual void CertainCloseFiles(int handle, int window) = 0;
    virtual void CloseFileToGetThumb() = 0;
    virtual void OpenFileToGetThumb(int start) = 0;
    virtual int GetOpeningCount() = 0;
    virtual void AddOpeningCount(int count) = 0;
    // Requests that wait in the password dialog.
    virtual int GetWaitingCount() = 0;
    virtual void SetSynOpenCount(int count) = 0;
    virtual void SetSynPlay(int on) = 0;
    virtual void ResetWindowStates() = 0;
    virtual bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) = 0;
    virtual void PlayFileInWindow(const _QUERY_FILE_INFO& request) = 0;
    // A request for the window was refused before it was asked for: a
    // window that waited for its next recording has ended.
    virtual void PlayRequestRefused(int window) { (void)window; }
    virtual void EnableSynPlay(int on) = 0;
    virtual int IsSynPlay() = 0;
    virtual void EraseFilePassword(const std::wstring& path) = 0;

    // ---- the map ----
    // A recording starts from the file list: the map follows a new route.
    // Not group play (group false): the selected window becomes the window
    // whose GPS records the map shows.
    virtual void ResetMapTrack(bool group) { (void)group; }
};
