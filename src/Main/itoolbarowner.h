// IToolBarOwner: the play-window screen as the tool bars and popups of the
// play area see it (the top tool bar, the tool-box bar and popup, the colour
// and split popups, the video-information dialog). The play-window screen
// implements it by forwarding to its video window, its timelines, the main
// window, the file list and its play UI logic; tests give a recording fake.
// Every screen holds its owner weakly and does nothing once it has gone.
//
// Threading: ML_MAIN only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ToolBox/Download/listrecordinfo.h"
#include "services/query_file_info.h"
#include "ui/sfwintypes.h"

class CPlayCredentialStore;
class CSFVideoWindow;
class ICutModeDlg;

class IToolBarOwner {
public:
    virtual ~IToolBarOwner() = default;

    // ---- the play-window screen ----
    // The screen's widget: the parent of the bars and popups.
    virtual void* GetUIWnd() = 0;
    // The grid of play windows (may be null).
    virtual CSFVideoWindow* GetVideoWindow() = 0;
    // Overlay tracks may be shown (no zoomed cell, no inner split, no rotation).
    virtual bool CanShowTrace() = 0;
    // Hides the picture-adjust, fisheye and split popups and unchecks their buttons.
    virtual void HidePopupDlgs() = 0;
    // Unchecks the picture-adjust, fisheye and inner-split buttons.
    virtual void UncheckPopupButtons() = 0;
    // Hides the layout bar's layout chooser.
    virtual void HideMultiLayoutDlg() = 0;
    // Makes the cut-video dialog (hidden) under the given parent, for the
    // tool-box bar that holds it; null when there is none.
    virtual std::shared_ptr<ICutModeDlg> CreateCutVideoDlg(void* parentWnd) = 0;

    // ---- the timelines ----
    // The main timeline's current window (negative: none) and its range
    // (local time values).
    virtual void GetCurrentTimeRange(int& window, int& start, int& end) = 0;
    virtual int GetCurrentWindow() = 0;
    // The detail timeline's play position of the window.
    virtual int GetChannelTime(int window) = 0;

    // ---- the main window ----
    // Its window rectangle in screen coordinates (right and bottom inclusive).
    virtual void GetMainWindowRect(RECT* rect) = 0;
    virtual void ActivateMainWindow() = 0;
    // CMainFrameEventImp::Task_OnCloseSuccess(page).
    virtual void OnCloseSuccess(int page) = 0;
    // The main window is still there (not closing).
    virtual bool IsMainFrameAlive() = 0;

    // ---- the file list ----
    // The file list shows a recorder disk.
    virtual bool IsExternDiskMode() = 0;
    // The type of a recorder disk (-1: the disk selected in the file list).
    virtual int GetExternDiskType(int disk) = 0;
    // The file list's format: reports when nothing can be formatted, else
    // calls back CToolBoxDlgEventImp::ShowFormatDlg with the disk.
    virtual void ShowFormatDlg() = 0;
    // The file list's screenshot download: reports when the disk has no
    // pictures, else shows the screenshot dialog modally.
    virtual void ShowScreenshotDownload() = 0;
    // Starts formatting a disk (the format dialog's OK).
    virtual int FormatDisk(int disk) = 0;
    // The record download dialog's ticked records.
    virtual void DownloadRecords(const std::vector<tagListRecordInfo>& records) = 0;
    // The transcode dialog's job (CFileListEventImp::OnTranscodeListChanged)
    // and its stop.
    virtual void OnTranscodeListChanged(std::vector<std::wstring> sources, std::vector<std::wstring> targets,
                                        int code) = 0;
    virtual void StopTranscode() = 0;

    // ---- the play UI logic ----
    virtual bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) = 0;
    virtual std::map<int, _QUERY_FILE_INFO> GetWindowPlayRecords() = 0;
    virtual int GetFrameIDByWindow(int window) = 0;
    // imageType 0 BMP, 1 JPEG.
    virtual void SnapPicture(const std::wstring& path, int imageType, int window) = 0;
    virtual void ContinuousShooting(int on, int fromFileEnd, int window) = 0;
    virtual void SetWindowToolState(int zoom, int drag, int window) = 0;
    virtual void ShowTrace(int flags) = 0;
    virtual void SetPlayColor(int bright, int contrast, int saturation, int hue) = 0;
    // Inner split mode 0, 1 or 2.
    virtual void ChangeSplitMode(int mode) = 0;
    virtual int IsSynPlay() = 0;
    // The play windows' password store and dialog, for the preview.
    virtual std::shared_ptr<CPlayCredentialStore> GetCredentials() = 0;
    virtual void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk, bool force,
                             int encryptType) = 0;
};
