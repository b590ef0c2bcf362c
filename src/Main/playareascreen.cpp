/*
 * Adapts the play-window screen to the calls the main window makes, and the main window to the
 * calls the screen makes. Init builds the screen on a MainFrameLink, then attaches the cut
 * dialog's record source, both password prompts, the usage hooks and the logging timer. After
 * that, calls from the main window go through m_screen to one of its bars or dialogs, or through
 * m_uiLogic to playback, and calls back from the screen go through the link. The usage hooks and
 * the key-server asker are set through free functions, not on a member, so the destructor has to
 * take them out again.
 */
#include "playareascreen.h"

#include <QDebug>
#include <QTimer>

#include "Config/config.h"
#include "PlayWinManager/cutvideodlg.h"
#include "PlayWinManager/detailtimeline.h"
#include "PlayWinManager/iplayareamainframe.h"
#include "PlayWinManager/layoutbareventimp.h"
#include "PlayWinManager/maintimeline.h"
#include "PlayWinManager/multilayoutdlgeventimp.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "filelistpane.h"
#include "imainframefilelist.h"
#include "mainframe.h"
#include "ToolBox/Download/downloadmanager.h"
#include "KmsExchange/kmsexchange.h"
#include "PlayWinManager/playareausage.h"
#include "toolbarusage.h"
#include "usagereport.h"
#include "services/kmspassworddlgeventimp.h"
#include "services/translate.h"
#include "services/verifierpassworddlgeventimp.h"
#include "toolboxbareventimp.h"
#include "toolbareventimp.h"
#include "cpudlgeventimp.h"
#include "toolboxdlgeventimp.h"
#include "video/sfvideowindow.h"

using namespace TessaroBase;

namespace {

// The main window as the play-window screen sees it.
class MainFrameLink : public IPlayAreaMainFrame {
public:
    // Holds the main window weakly, so the screen that keeps this link does not keep its own
    // parent alive. Each call locks the pointer anew and falls back to a neutral answer once the
    // window is gone.
    explicit MainFrameLink(std::weak_ptr<CMainFrameEventImp> main) : m_main(std::move(main)) {}

    bool IsClosing() override
    {
        // A main window that no longer exists counts as closing, so late callers stop instead of
        // carrying on.
        auto main = m_main.lock();
        return !main || main->IsClosing();
    }
    void Task_OnCloseSuccess(int part) override
    {
        if (auto main = m_main.lock())
            main->Task_OnCloseSuccess(static_cast<PAGE_INDEX>(part));
    }
    void* GetUIWnd() override
    {
        auto main = m_main.lock();
        return main ? main->GetUIWnd() : nullptr;
    }
    bool IsFullScreen() override
    {
        auto main = m_main.lock();
        return main && main->IsFullScreen();
    }
    int SetFullScreen(bool on) override
    {
        auto main = m_main.lock();
        return main ? main->SetFullScreen(on ? 1 : 0) : 0;
    }
    void LayoutFileListPane(bool shown) override
    {
        // Two steps: the pane itself is shown or hidden first, then the main window lays out
        // around it. In full screen the first step is skipped, so the pane's visibility stays as
        // it was and only the layout call is made.
        auto main = m_main.lock();
        if (!main)
            return;
        // Folded, the play area takes the pane's place; the pane must not
        // show through or take clicks behind it.
        if (auto files = main->GetFileList(); files && !main->IsFullScreen())
            files->ShowView(shown ? 1 : 0);
        main->LayoutFileListPane(shown ? 1 : 0);
    }
    void OnDlgFileDrop(const wchar_t* path) override
    {
        if (auto main = m_main.lock())
            main->OnDlgFileDrop(path);
    }
    void OpenFileDialog() override
    {
        auto main = m_main.lock();
        if (auto files = main ? main->GetFileList() : nullptr)
            files->OpenFileDialog();
    }
    std::shared_ptr<IPlayWinFileList> GetFileList() override
    {
        // The main window hands out its file list under another interface; the cast yields null if
        // that object does not also implement IPlayWinFileList, so callers must check the result.
        auto main = m_main.lock();
        return main ? std::dynamic_pointer_cast<IPlayWinFileList>(main->GetFileList()) : nullptr;
    }
    void SetFileListPlayFlag(int flag) override
    {
        // The play flag is reached through the concrete CFileListPane and its panel. With any
        // other kind of file list the cast gives null and the flag is dropped silently.
        auto main = m_main.lock();
        auto pane = main ? std::dynamic_pointer_cast<CFileListPane>(main->GetFileList()) : nullptr;
        if (pane && pane->GetPanel())
            pane->GetPanel()->SetPlayFlag(flag != 0);
    }
    bool IsRotated() override
    {
        auto main = m_main.lock();
        auto config = main ? main->GetConfig() : nullptr;
        return config && config->IsRotated();
    }
    void GetDlgWindowRect(RECT* rect) override
    {
        // Leaves rect untouched when the main window or its dialog is missing, so the caller
        // should fill it with a usable value beforehand.
        auto main = m_main.lock();
        if (main && main->GetDialog() && rect)
            main->GetDialog()->GetDlgWindowRect(rect);
    }
    void ActiveWindow() override
    {
        auto main = m_main.lock();
        if (main && main->GetDialog())
            main->GetDialog()->ActiveWindow();
    }
    void HideCpuPopup() override
    {
        auto main = m_main.lock();
        auto bar = main ? main->GetToolBar() : nullptr;
        if (auto cpu = bar ? bar->GetCpuDlg() : nullptr)
            cpu->Hide();
    }

private:
    std::weak_ptr<CMainFrameEventImp> m_main;
};

// The file list's recorder-disk records as the cut dialog's export side
// reads them (empty without a file list).
std::vector<ExportDiskRecord> DiskRecordsOf(const std::shared_ptr<CMainFrameEventImp>& main)
{
    // Builds a fresh copy on each call, so the cut dialog works on a snapshot and not on the
    // panel's own list.
    std::vector<ExportDiskRecord> out;
    auto pane = main ? std::dynamic_pointer_cast<CFileListPane>(main->GetFileList()) : nullptr;
    auto panel = pane ? pane->GetPanel() : nullptr;
    if (!panel)
        return out;
    // Fetched once for the whole loop. It may be null, in which case each record keeps its numeric
    // type code but gets the name "TypeInvalid".
    auto manager = pane->GetDownloadManager();
    for (const tagListRecordInfo& r : panel->GetExternRecordList()) {
        ExportDiskRecord d;
        d.channel = r.nChannel;
        d.size = r.nSize;
        // Both times are narrowed to 32 unsigned bits to fit the export record.
        d.start = static_cast<uint32_t>(r.stStart.GetTime());
        d.end = static_cast<uint32_t>(r.stEnd.GetTime());
        d.path = r.strPath;
        d.typeCode = r.nRecordType;
        d.typeName = manager ? manager->GetRecordTypeName(r.nRecordType) : std::wstring(L"TypeInvalid");
        d.canCut = r.nCuttable;
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace

// Construction takes two steps because Init calls shared_from_this, which works only after a
// shared_ptr owns the object; calling it from the constructor would throw. Plain new is used since
// make_shared cannot reach the private constructor.
std::shared_ptr<CPlayAreaScreen> CPlayAreaScreen::Create(const std::shared_ptr<CMainFrameEventImp>& mainWindow,
                                                         std::shared_ptr<const ToolDialogFactories> toolFactories)
{
    std::shared_ptr<CPlayAreaScreen> area(new CPlayAreaScreen(mainWindow));
    area->Init(std::move(toolFactories));
    return area;
}

CPlayAreaScreen::CPlayAreaScreen(const std::shared_ptr<CMainFrameEventImp>& mainWindow)
    : m_mainWindow(mainWindow), m_link(std::make_shared<MainFrameLink>(mainWindow))
{}

// Tears down from the outside in: first the global hooks and the key-server asker, so nothing
// calls in any more, then the timer, then the password dialog, the UI logic and the screen. The
// password dialog goes before the screen because its callback holds a raw pointer to the screen's
// video window.
CPlayAreaScreen::~CPlayAreaScreen()
{
    SetToolBarUsageHook({});
    SetPlayAreaUsageHook({});
    CloseKmsPrompt();
    m_watch.reset();
    m_passwordDlg.reset();
    m_uiLogic.reset();
    m_screen.reset();
}

// Runs once, from Create. The screen has to come first, as the UI logic, cut dialog, tool box and
// video window used further down are all fetched from it.
void CPlayAreaScreen::Init(std::shared_ptr<const ToolDialogFactories> toolFactories)
{
    auto main = m_mainWindow.lock();
    m_screen = CPlayWinManagerEventImp::Create(m_link, nullptr, std::move(toolFactories));
    // The gaps between the bottom bars show the screen's own background; the
    // shared monitor fill is the main window's tone, so the screen takes the
    // bars' shade instead.
    if (CSFView* view = m_screen->GetView()) {
        view->SetBackground(nullptr);
        view->SetBGClr(0x1d1d1du);
    }
    m_uiLogic = m_screen->GetPlayManagerUILogic();
    if (auto cut = m_screen->GetCutVideoDlg()) {
        std::weak_ptr<CMainFrameEventImp> weakMain = m_mainWindow;
        // The list is read when the dialog asks, not now, so it reflects the records present at
        // that moment. The weak pointer keeps the callback from extending the main window's life;
        // without the window the result is an empty list.
        cut->SetDiskRecordSource([weakMain]() { return DiskRecordsOf(weakMain.lock()); });
    }
    CSFVideoWindow* window = m_screen->GetVideoWindow();
    if (m_uiLogic) {
        // The tool box answers the password requests of its preview and
        // watermark check.
        auto bar = m_screen->GetToolBoxBar();
        // Stays empty when there is no tool box bar or dialog; the password dialog is then created
        // with the play logic as its only owner.
        std::weak_ptr<IPasswordToolBoxOwner> toolBox;
        if (auto dlg = bar ? bar->GetToolBoxDlg() : nullptr)
            toolBox = dlg;
        m_passwordDlg = CVerifierPasswordDlgEventImp::Create(
            main ? main->GetUIWnd() : nullptr, std::weak_ptr<IPasswordPlayOwner>(m_uiLogic), toolBox,
            [window]() { return window ? window->GetCurrentSubWinID() : 0; });
        // The link runs both ways: the dialog gets the UI logic as a weak pointer, and the logic
        // gets the dialog's queue to put its requests in.
        if (m_passwordDlg)
            m_uiLogic->SetPasswordQueue(m_passwordDlg->GetQueue());
    }
    // The tool bars' and the play bar's first uses count like the other
    // screens', each with its own code.
    SetToolBarUsageHook([](const std::string& key) { ReportUsageOnce(key.c_str()); });
    SetPlayAreaUsageHook([](const std::string& key) { ReportUsageOnce(key.c_str()); });
    // The key-server password is asked when an exchange first needs it.
    m_kmsPasswordDlg = CKmsPasswordDlgEventImp::Create(main ? main->GetUIWnd() : nullptr);
    if (m_kmsPasswordDlg) {
        std::weak_ptr<CKmsPasswordDlgEventImp> weakPrompt = m_kmsPasswordDlg;
        std::weak_ptr<CPlayAreaScreen> weakSelf = shared_from_this();
        // Replaces the process-wide asker. It captures only weak pointers, so a leftover asker can
        // neither keep this object alive nor use a destroyed prompt. Its result tells the exchange
        // whether a password was given; a vanished prompt counts as not given.
        SetKmsPasswordAsker([weakPrompt, weakSelf](const std::wstring& server, const std::wstring& user,
                                                   bool refused, const KmsAskFor& askFor) {
            auto prompt = weakPrompt.lock();
            if (!prompt)
                return false;
            KmsPasswordQuestion question{server, user, askFor.file, refused, {}};
            if (askFor.origin != KmsAskOrigin::PlayWindows) {
                // Only questions from the tools get this callback; those from the play windows
                // leave it empty. It looks up the asking tool window when called, not when the
                // question is built, and returns null if any link of the chain is missing.
                question.over = [weakSelf]() -> void* {
                    auto self = weakSelf.lock();
                    auto bar = self ? self->m_screen->GetToolBoxBar() : nullptr;
                    auto tools = bar ? bar->GetToolBoxDlg() : nullptr;
                    return tools ? tools->GetAskingToolWindow() : nullptr;
                };
            }
            // While the prompt is unanswered, the window that opens the
            // recording says so instead of "Loading...".
            const int cell = askFor.origin == KmsAskOrigin::PlayWindows ? askFor.window : -1;
            const auto mark = [weakSelf, cell](bool waiting) {
                if (cell < 0)
                    return;
                // The text changes a window, so it is set on the GUI loop whichever thread the
                // exchange runs on. The weak task does nothing if this object is gone by then.
                SF_POST_TASK(ML_MAIN,
                             MakeWeakTask(weakSelf, &CPlayAreaScreen::ShowWaitingForPassword, cell, waiting),
                             "&CPlayAreaScreen::ShowWaitingForPassword", "KmsPasswordAsker");
            };
            mark(true);
            // Ask returns only with the outcome, so the waiting text has to be posted before it.
            // It is taken back afterwards whether or not a password was given.
            const bool given = prompt->Ask(question);
            mark(false);
            return given;
        });
    }

    m_watch = std::make_unique<QTimer>();
    std::weak_ptr<CPlayAreaScreen> weak = shared_from_this();
    // The timer is owned by this object, so the callback captures it weakly; a shared pointer here
    // would form a cycle and the destructor would never run.
    QObject::connect(m_watch.get(), &QTimer::timeout, [weak]() {
        if (auto self = weak.lock())
            self->LogPlaying();
    });
    m_watch->start(200);
}

// Finds newly started recordings by comparing the current records with those of the previous tick,
// 200 ms earlier. If window 3 plays a.dav on two ticks running, only the first writes a line; if
// it then switches to b.dav, that is logged as new.
void CPlayAreaScreen::LogPlaying()
{
    if (!m_uiLogic)
        return;
    std::map<int, std::wstring> now;
    for (const auto& [window, record] : m_uiLogic->GetWindowPlayRecords()) {
        now[window] = record.path;
        auto it = m_logged.find(window);
        if (it == m_logged.end() || it->second != record.path)
            qInfo().noquote() << "Playing" << QString::fromStdWString(record.path) << "in window" << window;
    }
    // Replacing the whole map also forgets windows that stopped, so the same file opened there
    // again later is logged again. A file closed and reopened between two ticks is not noticed.
    m_logged = std::move(now);
}

// ---------------------------------------------------------------- the screen

void CPlayAreaScreen::MoveView(const RECT& rect)
{
    // MoveWindow takes a pointer to a modifiable RECT, so it gets a copy of the caller's constant
    // one.
    RECT r = rect;
    if (CSFView* view = m_screen->GetView())
        view->MoveWindow(&r);
}

void CPlayAreaScreen::ShowView(int show)
{
    if (CSFView* view = m_screen->GetView())
        view->ShowWindow(show);
}

bool CPlayAreaScreen::IsFileListExpanded() { return m_screen->IsFileListExpanded() != 0; }

void CPlayAreaScreen::SetTimelineBackground(uint32_t colour)
{
    if (auto timeline = m_screen->GetMainTimeLinePanel())
        timeline->SetBackgroundColor(colour);
    if (auto timeline = m_screen->GetDetailTimeLinePanel())
        timeline->SetBackgroundColor(colour);
}

void CPlayAreaScreen::UpdateFullScreenUI(int fullScreen) { m_screen->UpdateFullScreenUI(fullScreen != 0); }

void CPlayAreaScreen::CloseAllPopups() { m_screen->CloseAllPopups(); }

// Covers three separate owners: the tool box dialog, the layout chooser under the layout bar, and
// the screen's remaining popups. The bars are optional, the last call is made regardless.
void CPlayAreaScreen::HidePopups()
{
    if (auto toolBox = m_screen->GetToolBoxBar() ? m_screen->GetToolBoxBar()->GetToolBoxDlg() : nullptr)
        toolBox->Hide();
    if (auto bar = m_screen->GetLayoutBar())
        bar->HideMultiLayoutDlg();
    m_screen->HidePopupDlgs();
}

CSFVideoWindow* CPlayAreaScreen::GetVideoWindow() { return m_screen->GetVideoWindow(); }

bool CPlayAreaScreen::IsVideoAreaShown() { return m_screen->IsVideoAreaShown() != 0; }

// Goes through the layout bar's own click handler with state 1 (checked), so the bar and the grid
// change together as if the user had pressed the button. The point is only a filler for the click
// position.
void CPlayAreaScreen::ShowFourWindowLayout()
{
    if (auto bar = m_screen->GetLayoutBar())
        bar->RADIO_OnClicked(1, CLayoutBarEventImp::kFourWindows, POINT{1, 1});
}

bool CPlayAreaScreen::IsToolButtonsEnabled() { return m_screen->IsToolButtonsEnabled() != 0; }

// Switches the play bar's controls along with the screen's tool buttons. IsToolButtonsEnabled asks
// the screen alone, so changing one of the two elsewhere would let them drift apart.
void CPlayAreaScreen::EnableToolButtons(int enable)
{
    m_screen->EnableToolButtons(enable != 0);
    if (auto bar = m_screen->GetPlayBar())
        bar->EnableControls(enable != 0);
}

void CPlayAreaScreen::SelectLayoutByCount(int count)
{
    if (auto bar = m_screen->GetLayoutBar())
        bar->SelectLayoutByCount(count);
}

void CPlayAreaScreen::ShowCustomLayoutDlg()
{
    auto bar = m_screen->GetLayoutBar();
    if (auto chooser = bar ? bar->GetMultiLayoutDlg() : nullptr)
        chooser->ShowCustomLayoutDlg();
}

void CPlayAreaScreen::SwitchToNextLayout()
{
    auto bar = m_screen->GetLayoutBar();
    if (auto chooser = bar ? bar->GetMultiLayoutDlg() : nullptr)
        chooser->SwitchToNextLayout();
}

// Never returns a negative ID: with no grid or no selected cell, -1 becomes 0, which callers can
// pass on as a cell ID.
int CPlayAreaScreen::GetCurrentSubWinID()
{
    CSFVideoWindow* grid = m_screen->GetVideoWindow();
    const int id = grid ? grid->GetCurrentSubWinID() : -1;
    return id < 0 ? 0 : id;
}

// Translates a position in the grid to a cell ID. If the grid is missing or reports a negative ID,
// the index itself is returned, so index 5 gives 5.
int CPlayAreaScreen::GetSubWinIDByIndex(int index)
{
    CSFVideoWindow* grid = m_screen->GetVideoWindow();
    const int id = grid ? grid->GetSubWinIDByIndex(index) : -1;
    return id < 0 ? index : id;
}

void CPlayAreaScreen::SnapPicture()
{
    if (auto bar = m_screen->GetTopToolBar())
        bar->SnapPicture();
}

void CPlayAreaScreen::CloseCutMode()
{
    if (auto cut = m_screen->GetCutVideoDlg())
        cut->CloseCutMode();
}

// ---------------------------------------------------------------- the play bar

int CPlayAreaScreen::IsPlayChecked()
{
    auto bar = m_screen->GetPlayBar();
    return bar ? bar->IsPlayChecked() : 0;
}

int CPlayAreaScreen::IsReverseChecked()
{
    auto bar = m_screen->GetPlayBar();
    return bar ? bar->IsReverseChecked() : 0;
}

int CPlayAreaScreen::IsPlayBarSynchroChecked()
{
    auto bar = m_screen->GetPlayBar();
    return bar ? bar->IsSynchroChecked() : 0;
}

void CPlayAreaScreen::SetButtonState(int id, int state)
{
    if (auto bar = m_screen->GetPlayBar())
        bar->SetButtonState(id, state);
}

// Acts as a click on the play bar's button, so the handler's effects follow. SetButtonState calls
// a different method of the bar and passes no click position.
void CPlayAreaScreen::PlayBarRadioClicked(int state, int id)
{
    if (auto bar = m_screen->GetPlayBar())
        bar->RADIO_OnClicked(state, id, POINT{1, 1});
}

void CPlayAreaScreen::NextFrame()
{
    if (auto bar = m_screen->GetPlayBar())
        bar->OnSFBtnNextFrame();
}

void CPlayAreaScreen::PrevFrame()
{
    if (auto bar = m_screen->GetPlayBar())
        bar->OnSFBtnPrevFrame();
}

void CPlayAreaScreen::SpeedUp()
{
    if (auto bar = m_screen->GetPlayBar())
        bar->OnSFBtnSpeedUp();
}

void CPlayAreaScreen::SpeedDown()
{
    if (auto bar = m_screen->GetPlayBar())
        bar->OnSFBtnSpeedDown();
}

void CPlayAreaScreen::StopPlay()
{
    if (auto bar = m_screen->GetPlayBar())
        bar->OnSFBtnStop();
}

void CPlayAreaScreen::VolumeUp()
{
    if (auto bar = m_screen->GetPlayBar())
        bar->VolumeUp();
}

void CPlayAreaScreen::VolumeDown()
{
    if (auto bar = m_screen->GetPlayBar())
        bar->VolumeDown();
}

void CPlayAreaScreen::SetSpeedLabel(int index)
{
    // Negative indexes are dropped before the cast; -1 would otherwise turn into 4294967295.
    if (auto bar = m_screen->GetPlayBar(); bar && index >= 0)
        bar->SetSpeedLabel(static_cast<unsigned>(index));
}

void CPlayAreaScreen::SetGroupPlayState(int visible)
{
    if (auto bar = m_screen->GetPlayBar())
        bar->SetGroupPlayState(visible != 0);
}

// ---------------------------------------------------------------- tool dialogs

void CPlayAreaScreen::ShutdownToolDialogs()
{
    // The tool box answers for the preview (page 2) and the watermark check
    // (page 4).
    if (m_screen)
        m_screen->ShutdownToolDialogs();
}

void CPlayAreaScreen::InsertToolFileLists(CToolListPaths paths)
{
    if (m_screen)
        m_screen->InsertToolFileLists(paths);
}

void CPlayAreaScreen::ClearToolFileLists()
{
    if (m_screen)
        m_screen->ClearToolFileLists();
}

// ---------------------------------------------------------------- play UI logic

std::shared_ptr<CPlayManagerUILogic> CPlayAreaScreen::GetPlayUILogic() { return m_uiLogic; }
// The prompt is closed first so that an exchange waiting for a password goes on without one and
// does not hold up the close. The closing flag must be set before the state is published, or the
// play loop would read the old value.
void CPlayAreaScreen::SetClosing()
{
    CloseKmsPrompt();
    m_uiLogic->SetClosing();
    // The play loop reads the closing state through the screen.
    m_screen->PublishTraceState();
}

// The asker posts this twice for each prompt, with true and then false. The window is a cell ID,
// not a position in the grid.
void CPlayAreaScreen::ShowWaitingForPassword(int window, bool waiting)
{
    if (CSFVideoWindow* video = m_screen->GetVideoWindow())
        video->SetSubWinWaitingText(window, waiting ? TranslateString(L"Waiting for the password...") : L"");
}

// The asker is removed before the dialog closes, so no new question can arrive at a closed prompt.
// The dialog pointer is kept, so the call may come twice, once from SetClosing and once from the
// destructor.
void CPlayAreaScreen::CloseKmsPrompt()
{
    if (!m_kmsPasswordDlg)
        return;
    SetKmsPasswordAsker({});
    m_kmsPasswordDlg->Close();
}

void CPlayAreaScreen::SetSyncCursor(bool on)
{
    if (auto detail = m_screen->GetDetailTimeLine())
        detail->ShowCommonCursor(on);
}

// The handle argument is ignored here and in CertainCloseFiles; the UI logic gets a null handle
// and finds the recording by its window.
void CPlayAreaScreen::CloseFiles(int, int window) { m_uiLogic->CloseFiles(nullptr, window); }
void CPlayAreaScreen::CertainCloseFiles(int, int window) { m_uiLogic->CertainCloseFiles(nullptr, window); }
void CPlayAreaScreen::CloseFileToGetThumb() { m_uiLogic->CloseFileToGetThumb(0, nullptr); }
void CPlayAreaScreen::OpenFileToGetThumb(int start) { m_uiLogic->OpenFileToGetThumb(start); }
int CPlayAreaScreen::GetOpeningCount() { return m_uiLogic->GetOpeningCount(); }
void CPlayAreaScreen::AddOpeningCount(int count) { m_uiLogic->AddOpeningCount(count); }
int CPlayAreaScreen::GetWaitingCount() { return m_passwordDlg ? m_passwordDlg->GetWaitingCount() : 0; }
void CPlayAreaScreen::SetSynOpenCount(int count) { m_uiLogic->SetSynOpenCount(count); }
void CPlayAreaScreen::SetSynPlay(int on) { m_uiLogic->SetSynPlay(on); }
void CPlayAreaScreen::ResetWindowStates() { m_uiLogic->ResetWindowStates(); }
bool CPlayAreaScreen::FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out)
{
    return m_uiLogic->FindWindowPlayRecord(window, out);
}
void CPlayAreaScreen::PlayFileInWindow(const _QUERY_FILE_INFO& request)
{
    // The request is copied into shared ownership, so the UI logic can hold on to it after the
    // caller's reference has ended.
    m_uiLogic->PlayFileInWindow(std::make_shared<_QUERY_FILE_INFO>(request), 0);
}
void CPlayAreaScreen::PlayRequestRefused(int window) { m_uiLogic->NextRecordingRefused(window); }
void CPlayAreaScreen::EnableSynPlay(int on) { m_uiLogic->EnableSynPlay(on); }
int CPlayAreaScreen::IsSynPlay() { return m_uiLogic->IsSynPlay(); }
void CPlayAreaScreen::EraseFilePassword(const std::wstring& path) { m_uiLogic->EraseFilePassword(path); }
void CPlayAreaScreen::ResetMapTrack(bool group)
{
    if (!m_screen) return;
    // For a single window the map is first pointed at the currently selected cell, then its track
    // is reset, so the new track belongs to that cell. For a group the map's window is left as it
    // is.
    if (!group) {
        if (CSFVideoWindow* video = m_screen->GetVideoWindow()) m_screen->SetMapWindow(video->GetCurrentSubWinID());
    }
    auto bar = m_screen->GetToolBoxBar();
    auto toolBox = bar ? bar->GetToolBoxDlg() : nullptr;
    if (auto map = toolBox ? toolBox->GetMapDlg() : nullptr) map->ResetTrack();
}

// Counts entries of the handle-to-window map, whereas LogPlaying reads the play records; the two
// are separate sources.
size_t CPlayAreaScreen::GetPlayingCount() const { return m_uiLogic->GetHandleWindowMap().size(); }
