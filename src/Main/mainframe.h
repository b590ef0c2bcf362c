// CMainFrameEventImp: the program's main window. It builds its children in a
// fixed order (title bar, play-window screen, file list, UI logic, message
// dialog, settings object), lays them out, takes files and folders from the
// command line, a drop or another start of the program, runs the keyboard
// shortcuts and full screen, and closes in two phases: the first close hides
// the window, saves the settings and asks the play windows (page 0), the
// preview (page 2) and the watermark check (page 4) to close their files;
// once all three have answered, in any order, or after 10 s (logged), the
// index folder is cleared (when the settings ask for it), the window closes
// for good and the OnClosed callback runs.
//
// Threading: GUI thread (ML_MAIN) only, except NotifySysInfo, which the
// system-load sampler calls on its own thread and which only posts a task.
// Ownership: made by CreateMainFrame; the program entry holds the one
// long-lived strong pointer. The children are held by shared pointers; the
// dialog facade is destroyed first in the destructor.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "services/sysinfomonitor.h"
#include "ui/sfdialog.h"

class CToolBarEventImp;
class CConfigEventImp;
class CMainFrameUILogic;
class CMsgDlgEventImp;
class IMainFramePlayArea;
class IMainFrameFileList;
class QTimer;
struct DialogStyle;

enum PAGE_INDEX : int {
    PAGE_PLAYWINDOWS = 0,
    PAGE_PREVIEW = 2,
    PAGE_WATERMARK = 4,
};

class CMainFrameEventImp : public ISFDialogEvent, public std::enable_shared_from_this<CMainFrameEventImp> {
public:
    static constexpr int kCloseTimeoutMs = 10000;
    static constexpr int kMaxPathChars = 256;

    // How the play area and the file list are made; the program passes its
    // screens, tests pass fakes. A null maker gives no child.
    struct ChildMakers {
        std::function<std::shared_ptr<IMainFramePlayArea>(const std::shared_ptr<CMainFrameEventImp>&)> playArea;
        std::function<std::shared_ptr<IMainFrameFileList>(const std::shared_ptr<CMainFrameEventImp>&)> fileList;
    };

    // file: the file or folder to open (an absolute path; empty: the saved
    // folders). startSampler: start the system-load sampler (tests: false).
    static std::shared_ptr<CMainFrameEventImp> Create(const std::wstring& file, ChildMakers makers,
                                                      bool startSampler = true);
    ~CMainFrameEventImp() override;
    CMainFrameEventImp(const CMainFrameEventImp&) = delete;
    CMainFrameEventImp& operator=(const CMainFrameEventImp&) = delete;

    // ---- children ----
    std::shared_ptr<CMainFrameUILogic> GetUILogic() const { return m_uiLogic; }
    std::shared_ptr<IMainFrameFileList> GetFileList() const { return m_fileList; }
    std::shared_ptr<IMainFramePlayArea> GetPlayWinManager() const { return m_playArea; }
    std::shared_ptr<CConfigEventImp> GetConfig() const { return m_config; }
    std::shared_ptr<CToolBarEventImp> GetToolBar() const { return m_toolBar; }
    CSFDialog* GetDialog() const { return m_dialog; }

    int IsClosing() const { return m_closing; }
    void SetClosing() { m_closing = 1; }
    int IsFullScreen() const { return m_fullScreen; }
    int SetFullScreen(int on);
    void LayoutFileListPane(int shown);

    // A screen confirms that it has closed (any order; unknown pages and
    // repeats are ignored).
    void Task_OnCloseSuccess(PAGE_INDEX page);
    void NotifySysInfo(double cpu, double net, double memory);
    // Runs once when the window has closed for good (the entry quits the
    // event loop there).
    void SetOnClosed(std::function<void()> onClosed) { m_onClosed = std::move(onClosed); }
    bool IsClosed() const { return m_closed; }
    // SIGTERM or SIGINT: every modal prompt that is open is closed as
    // cancelled (one left open would hold the play windows' answer until the
    // close time-out), then the window closes as by its Close button.
    void CloseOnSignal();

    // ---- framework events ----
    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    int Dlg_Close() override;
    void OnDlgNcActivate(int) override {}
    void OnDlgFileDrop(const wchar_t* path) override;
    // A path from a second start (the hand-over channel): the window
    // comes to the front and the path, when there is one, is opened.
    void OnDlgCopyData(intptr_t data) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;

    // The shortcut's key combination: Qt modifiers in the high half, the key
    // code in the low half.
    static uint64_t KeyCombination(UINT modifiers, UINT key);
    // The path a copy-data record carries, read by its byte count (text after
    // a zero byte is dropped), as HandedPathToOpen gives it.
    static QString PathFromCopyData(intptr_t data);
    // A path handed over by another program as it is opened: "." and ".."
    // parts resolved; empty when it is not an absolute path to an existing
    // file or folder.
    static QString HandedPathToOpen(const QString& path);
    // Whether a path handed over by another program is opened: the check a
    // drop gets (IsAcceptedRecording, which tells a refusal) on the path as
    // HandedPathToOpen gives it. The other program is answered by it.
    static bool TakesHandedPath(const QString& path);
    // True for a folder and for a file of an accepted recording type; a
    // refused file (of another type, or a FIFO, socket or device) is named in
    // a message that says why, and logged.
    static bool IsAcceptedRecording(const QString& path);
    // Shows the main window normally, above the others, active.
    void BringToFront();

    // Page states for tests: page -> 1 once confirmed.
    const std::map<PAGE_INDEX, int>& PageStates() const { return m_pageStates; }

    void RunShortcutAction(int action);
    // Tests: a shorter close time-out; an observer of every path that
    // reaches OnDlgFileDrop and is handed to the scan.
    void SetCloseTimeoutForTest(int ms) { m_closeTimeoutMs = ms; }
    void SetDropObserverForTest(std::function<void(const std::wstring&)> observer)
    {
        m_dropObserver = std::move(observer);
    }

private:
    CMainFrameEventImp(const std::wstring& file, ChildMakers makers);
    void InitMainWindow(bool startSampler);
    void Shutdown();
    void FinishClose(bool timedOut);

    CSFDialog* m_dialog = nullptr;
    std::shared_ptr<CToolBarEventImp> m_toolBar;
    std::shared_ptr<IMainFrameFileList> m_fileList;
    std::shared_ptr<IMainFramePlayArea> m_playArea;
    std::shared_ptr<CConfigEventImp> m_config;
    std::shared_ptr<CMainFrameUILogic> m_uiLogic;
    CSysInfoMonitor m_sysInfo;
    int m_fullScreen = 0;
    int m_closing = 0;
    std::map<PAGE_INDEX, int> m_pageStates;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    std::wstring m_file;
    ChildMakers m_makers;
    std::unique_ptr<DialogStyle> m_skin;
    QTimer* m_closeTimer = nullptr;
    bool m_closed = false;
    std::function<void()> m_onClosed;
    int m_closeTimeoutMs = kCloseTimeoutMs;
    std::function<void(const std::wstring&)> m_dropObserver;
    std::weak_ptr<CMsgDlgEventImp> m_msgDlg;  // the message dialog this window parents
};

// Makes the main window with the file to open (empty: the saved folders).
std::shared_ptr<CMainFrameEventImp> CreateMainFrame(const std::wstring& file,
                                                    CMainFrameEventImp::ChildMakers makers);
