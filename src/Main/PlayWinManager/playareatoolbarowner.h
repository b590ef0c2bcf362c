// CPlayAreaToolBarOwner: the play-window screen as its tool bars and popups
// see it (IToolBarOwner). It forwards to the screen's video window, timelines,
// layout bar and play UI logic, and to the main window through the screen's
// main-window link.
//
// It makes the cut-video dialog (CCutVideoDlgEventImp) for the tool-box bar,
// over the screen's timeline host and play UI logic. The recorder disk's
// type and format, the record download and the transcode job go to the file
// list (IPlayWinFileList); without one they answer "no disk".
//
// Threading: ML_MAIN only. Ownership: held by the play-window screen, which
// the bars hold weakly through it; it holds the screen weakly.
#pragma once

#include <memory>

#include "itoolbarowner.h"

class CPlayWinManagerEventImp;

class CPlayAreaToolBarOwner : public IToolBarOwner {
public:
    explicit CPlayAreaToolBarOwner(std::weak_ptr<CPlayWinManagerEventImp> screen) : m_screen(std::move(screen)) {}

    void* GetUIWnd() override;
    CSFVideoWindow* GetVideoWindow() override;
    bool CanShowTrace() override;
    void HidePopupDlgs() override;
    void UncheckPopupButtons() override;
    void HideMultiLayoutDlg() override;
    std::shared_ptr<ICutModeDlg> CreateCutVideoDlg(void* parentWnd) override;
    void GetCurrentTimeRange(int& window, int& start, int& end) override;
    int GetCurrentWindow() override;
    int GetChannelTime(int window) override;
    void GetMainWindowRect(RECT* rect) override;
    void ActivateMainWindow() override;
    void OnCloseSuccess(int page) override;
    bool IsMainFrameAlive() override;
    bool IsExternDiskMode() override;
    int GetExternDiskType(int disk) override;
    void ShowFormatDlg() override;
    void ShowScreenshotDownload() override;
    int FormatDisk(int disk) override;
    void DownloadRecords(const std::vector<tagListRecordInfo>& records) override;
    void OnTranscodeListChanged(std::vector<std::wstring> sources, std::vector<std::wstring> targets,
                                int code) override;
    void StopTranscode() override;
    bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) override;
    std::map<int, _QUERY_FILE_INFO> GetWindowPlayRecords() override;
    int GetFrameIDByWindow(int window) override;
    void SnapPicture(const std::wstring& path, int imageType, int window) override;
    void ContinuousShooting(int on, int fromFileEnd, int window) override;
    void SetWindowToolState(int zoom, int drag, int window) override;
    void ShowTrace(int flags) override;
    void SetPlayColor(int bright, int contrast, int saturation, int hue) override;
    void ChangeSplitMode(int mode) override;
    int IsSynPlay() override;
    std::shared_ptr<CPlayCredentialStore> GetCredentials() override;
    void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk, bool force,
                     int encryptType) override;

private:
    std::weak_ptr<CPlayWinManagerEventImp> m_screen;
};
