// Shared fixture of the tool-bar tests: a QApplication with ML_MAIN on the
// test thread and ML_PLAY on a worker (the preview the tool box makes needs
// both), a play-window screen that records every call the bars make, a video
// window stand-in, and hooks that record message boxes, notifications and
// usage counts.
#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "icutmodedlg.h"
#include "nullmapview.h"
#include "itoolbarowner.h"
#include "pmtestenv.h"
#include "ui/sfdialog.h"
#include "video/sfvideowindow.h"

namespace tbtest {

class FakeVideoWindow : public CSFVideoWindow {
public:
    int GetCurrentSubWinID() override { return current; }
    void SetFrameZoomMode(int on) override { zoom = on; }
    void SetDragMode(int on) override { drag = on; }
    int IsPlayVideo(int index) override { return index == current ? playsVideo : 0; }

    int current = 0;
    int zoom = -1;
    int drag = -1;
    int playsVideo = 0;
};

using NullMapView = ::NullMapView;

// The cut dialog as the tool-box bar sees it: a hidden dialog (to place and
// show) that records the range, state, pause and channel choice it is given.
class FakeCutDlg : public ISFDialogEvent, public ICutModeDlg {
public:
    explicit FakeCutDlg(void* parentWnd);
    ~FakeCutDlg() override;
    FakeCutDlg(const FakeCutDlg&) = delete;
    FakeCutDlg& operator=(const FakeCutDlg&) = delete;

    CSFDialog* GetDlg() const override { return m_dlg; }
    void SetCutRange(int, int w, int s, int e, float, float) override
    {
        window = w;
        start = s;
        end = e;
    }
    void SetCutState(int s) override { state = s; }
    void PausePlayback(bool pause) override { paused = pause; }
    void EnableChannelSelect(bool enable) override { channelSelect = enable; }
    void CloseCutMode() override;
    int Dlg_OnInitDialog(bool) override { return 1; }

    int window = -1;
    int start = 0;
    int end = 0;
    int state = 0;
    bool paused = false;
    bool channelSelect = false;
    int closes = 0;

private:
    CSFDialog* m_dlg = nullptr;
};

class FakeScreen : public IToolBarOwner {
public:
    FakeScreen();
    ~FakeScreen() override;

    void* GetUIWnd() override { return widget.get(); }
    CSFVideoWindow* GetVideoWindow() override { return &video; }
    bool CanShowTrace() override { return canShowTrace; }
    void HidePopupDlgs() override { Log("HidePopupDlgs"); }
    void UncheckPopupButtons() override { Log("UncheckPopupButtons"); }
    void HideMultiLayoutDlg() override { Log("HideMultiLayoutDlg"); }
    std::shared_ptr<ICutModeDlg> CreateCutVideoDlg(void* parentWnd) override
    {
        cut = std::make_shared<FakeCutDlg>(parentWnd);
        return cut;
    }
    void GetCurrentTimeRange(int& window, int& start, int& end) override;
    int GetCurrentWindow() override { return rangeWindow; }
    int GetChannelTime(int) override { return channelTime; }
    void GetMainWindowRect(RECT* rect) override { *rect = mainRect; }
    void ActivateMainWindow() override { Log("ActivateMainWindow"); }
    void OnCloseSuccess(int page) override { closed.push_back(page); }
    bool IsMainFrameAlive() override { return true; }
    void OnTranscodeListChanged(std::vector<std::wstring>, std::vector<std::wstring>, int) override
    {
        Log("OnTranscodeListChanged");
    }
    void StopTranscode() override { Log("StopTranscode"); }
    bool IsExternDiskMode() override { return diskMode; }
    int GetExternDiskType(int disk) override;
    void ShowFormatDlg() override { Log("ShowFormatDlg"); }
    void ShowScreenshotDownload() override { Log("ShowScreenshotDownload"); }
    int FormatDisk(int disk) override;
    void DownloadRecords(const std::vector<tagListRecordInfo>&) override { Log("DownloadRecords"); }
    bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) override;
    std::map<int, _QUERY_FILE_INFO> GetWindowPlayRecords() override { return records; }
    int GetFrameIDByWindow(int) override { return frameId; }
    void SnapPicture(const std::wstring& path, int imageType, int window) override;
    void ContinuousShooting(int on, int fromFileEnd, int window) override;
    void SetWindowToolState(int zoom, int drag, int window) override;
    void ShowTrace(int flags) override;
    void SetPlayColor(int bright, int contrast, int saturation, int hue) override;
    void ChangeSplitMode(int mode) override;
    int IsSynPlay() override { return synPlay; }
    std::shared_ptr<CPlayCredentialStore> GetCredentials() override { return nullptr; }
    void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>&, bool, bool, int) override {}

    void Log(const std::string& entry) { calls.push_back(entry); }

    std::unique_ptr<QWidget> widget;
    FakeVideoWindow video;
    bool canShowTrace = true;
    int rangeWindow = 0;
    int rangeStart = 0;
    int rangeEnd = 0;
    int channelTime = 0;
    int frameId = 0;
    RECT mainRect{0, 0, 1279, 799};
    bool diskMode = false;
    int diskType = 0;
    int synPlay = 0;
    bool writeSnapshots = true;  // SnapPicture writes a small file there
    std::map<int, _QUERY_FILE_INFO> records;
    std::vector<std::string> calls;
    std::vector<int> closed;
    std::vector<std::wstring> snapshots;
    std::shared_ptr<FakeCutDlg> cut;  // the last one made
};

class ToolBarsFixture : public pmtest::LoopsFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<QGuiApplication> MakeApp() override;

    // Ends the next modal run with `code` once it has started (checked on
    // every turn of the loop); `seen` records whether one ran. target: the
    // dialog's widget, for a dialog shown before its modal run.
    void EndNextModal(int code, bool* seen = nullptr, void* target = nullptr);
    // A folder below the test's temporary folder, created empty.
    QString TempDir(const QString& folder);
    // Makes a copy of the tree's skin folder for the scale the skin folder of
    // the screens. Dialogs lay out only with their frame image.
    void UseTestSkin(int scale);

    std::shared_ptr<FakeScreen> screen;
    std::vector<std::wstring> boxes;
    std::vector<std::wstring> notes;
    std::vector<std::string> usage;
    // Run when a message box or a notification is shown.
    std::function<void()> onMessage;
};

// "b:c:s:h" and other compact forms of the recorded calls.
std::string Join(const std::vector<std::string>& items);

}  // namespace tbtest
