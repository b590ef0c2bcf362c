/*
 * Runs playback on a bare view with one video grid, without the bars, timelines and tool dialogs
 * that CPlayAreaScreen drives. Init creates the view, the grid inside it, the play UI logic and
 * the password dialog, then a timer that logs what plays. Playback calls go straight to the UI
 * logic, while pausing is posted to the play loop. With no play bar to ask, the play and reverse
 * states are kept in two members, and the close answers of the missing tool dialogs are given
 * here.
 */
#include "playareastandin.h"

#include <QDebug>
#include <QTimer>
#include <QWidget>

#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "imainframefilelist.h"
#include "mainframe.h"
#include "services/verifierpassworddlgeventimp.h"
#include "ui/sffactory.h"
#include "video/defaultlayouts.h"
#include "video/sfvideofactory.h"
#include "video/sfvideowindow.h"

using namespace TessaroBase;

namespace {

// The play UI logic's view of the main window.
class MainFrameLink : public IPlayWinMainFrame {
public:
    // Weak for the same reason as the owner's own pointer: the play logic must not keep the main
    // window alive. Once the window is gone, IsClosing answers true and close reports are dropped.
    explicit MainFrameLink(std::weak_ptr<CMainFrameEventImp> main) : m_main(std::move(main)) {}
    bool IsClosing() override
    {
        auto main = m_main.lock();
        return !main || main->IsClosing();
    }
    void Task_OnCloseSuccess(int part) override
    {
        if (auto main = m_main.lock())
            main->Task_OnCloseSuccess(static_cast<PAGE_INDEX>(part));
    }

private:
    std::weak_ptr<CMainFrameEventImp> m_main;
};

}  // namespace

std::shared_ptr<CPlayAreaStandIn> CPlayAreaStandIn::Create(const std::shared_ptr<CMainFrameEventImp>& mainWindow)
{
    // Init is separate from the constructor because it hands out shared_from_this, which needs an
    // owning shared_ptr to exist already.
    std::shared_ptr<CPlayAreaStandIn> area(new CPlayAreaStandIn(mainWindow));
    area->Init();
    return area;
}

CPlayAreaStandIn::CPlayAreaStandIn(const std::shared_ptr<CMainFrameEventImp>& mainWindow)
    : m_mainWindow(mainWindow), m_mainLink(std::make_shared<MainFrameLink>(mainWindow))
{
}

// The timer stops first so no tick meets a half-destroyed object. The grid is destroyed before the
// view, since its window was created inside the view's window. Both are raw pointers, released
// only here through the factory functions.
CPlayAreaStandIn::~CPlayAreaStandIn()
{
    m_watch.reset();
    if (m_videoWindow)
        SFDestroyVideoWindow(m_videoWindow);
    if (m_view)
        SFDestroyView(m_view);
}

void CPlayAreaStandIn::Init()
{
    auto main = m_mainWindow.lock();
    m_view = SFCreateView(this);
    m_view->SetBGClr(0x101010u);
    // The one-pixel size is provisional; MoveView sets the real one, and OnSize then stretches the
    // grid over the view.
    m_view->Create(L"PlayArea", L"PlayArea", WS_VISIBLE | 0x40000000u, RECT{0, 0, 1, 1},
                   main ? main->GetUIWnd() : nullptr, 101);
    m_videoWindow = SFCreateVideoWindow(0, nullptr, 6, 6);
    m_videoWindow->Create(L"VideoWindow", RECT{0, 0, 100, 100}, m_view->GetUIWnd(), 102);
    m_videoWindow->SetDefaultLayout(LAYOUT_1, nullptr);
    m_videoWindow->ShowWindow(1);

    // The UI logic receives this object itself, so it must be created after construction has
    // finished and before the password dialog, which needs it as an owner.
    m_uiLogic = CPlayManagerUILogic::Create(shared_from_this());
    CSFVideoWindow* window = m_videoWindow;
    // The third argument is empty because there is no tool box here to answer password requests;
    // they all belong to the play logic.
    m_passwordDlg = CVerifierPasswordDlgEventImp::Create(
        main ? main->GetUIWnd() : nullptr, std::weak_ptr<IPasswordPlayOwner>(m_uiLogic), {},
        [window]() { return window->GetCurrentSubWinID(); });
    if (m_passwordDlg)
        m_uiLogic->SetPasswordQueue(m_passwordDlg->GetQueue());

    m_watch = std::make_unique<QTimer>();
    // A weak capture, because this object owns the timer and a shared one would keep both alive
    // for good.
    std::weak_ptr<CPlayAreaStandIn> weak = shared_from_this();
    QObject::connect(m_watch.get(), &QTimer::timeout, [weak]() {
        if (auto self = weak.lock())
            self->LogPlaying();
    });
    m_watch->start(200);
}

// Writes one line when a window's path differs from the last tick. Windows that stopped drop out
// with the map's replacement, so playing the same file there again is logged anew.
void CPlayAreaStandIn::LogPlaying()
{
    std::map<int, std::wstring> now;
    for (const auto& [window, record] : m_uiLogic->GetWindowPlayRecords()) {
        now[window] = record.path;
        auto it = m_logged.find(window);
        if (it == m_logged.end() || it->second != record.path)
            qInfo().noquote() << "Playing" << QString::fromStdWString(record.path) << "in window" << window;
    }
    m_logged = std::move(now);
}

void CPlayAreaStandIn::MoveView(const RECT& rect)
{
    RECT r = rect;
    if (m_view)
        m_view->MoveWindow(&r);
}

void CPlayAreaStandIn::ShowView(int show)
{
    if (m_view)
        m_view->ShowWindow(show);
}

// The grid always fills the whole view, starting at its top left corner.
void CPlayAreaStandIn::OnSize(UINT, int width, int height)
{
    if (m_videoWindow)
        m_videoWindow->MoveWindow(0, 0, width, height);
}

void CPlayAreaStandIn::SelectLayoutByCount(int n)
{
    // A negative type means no layout fits the count; the grid then keeps the one it has.
    const int type = VideoWindowLayoutForAtLeast(n, nullptr);
    if (!m_videoWindow || type < 0)
        return;
    m_videoWindow->SetDefaultLayout(static_cast<LAYOUT_TYPE>(type), nullptr);
}

// Falls back to cell 0 when there is no grid or no selection, so the result is never negative.
int CPlayAreaStandIn::GetCurrentSubWinID()
{
    const int id = m_videoWindow ? m_videoWindow->GetCurrentSubWinID() : -1;
    return id < 0 ? 0 : id;
}

int CPlayAreaStandIn::GetSubWinIDByIndex(int index)
{
    const int id = m_videoWindow ? m_videoWindow->GetSubWinIDByIndex(index) : -1;
    // Without a usable ID the position itself serves as one, for example 3 for index 3.
    return id < 0 ? index : id;
}

void CPlayAreaStandIn::SetFocusSubWin(int window)
{
    if (m_videoWindow)
        m_videoWindow->SetFocusSubWin(window);
}

// Only two buttons are remembered: 180 sets the play state and 186 the reverse state, each stored
// as 0 or 1. Other IDs are ignored.
void CPlayAreaStandIn::SetButtonState(int id, int state)
{
    if (id == 180)
        m_playing = state ? 1 : 0;
    else if (id == 186)
        m_reverse = state ? 1 : 0;
}

void CPlayAreaStandIn::PlayBarRadioClicked(int state, int id)
{
    // The state is stored for either button, but only 180 goes on to affect playback.
    SetButtonState(id, state);
    if (id != 180)
        return;
    // The handles are collected into a shared list, so the task can read them on the play loop
    // after this call has returned and without touching the UI logic's map.
    auto handles = std::make_shared<std::vector<void*>>();
    for (const auto& entry : m_uiLogic->GetHandleWindowMap())
        handles->push_back(entry.first);
    // The task's flag is the reverse of the button: play pressed (state 1) sends 0, play released
    // (state 0) sends 1. It applies to all recordings open at the time of the click.
    auto task = MakeTask(m_uiLogic->GetPlayLogic(), &CPlayManagerPlayLogic::Task_Pause, PlayHandleList(handles),
                         state ? 0 : 1);
    SF_POST_TASK(ML_PLAY, task, "&CPlayManagerPlayLogic::Task_Pause", "CPlayAreaStandIn::PlayBarRadioClicked");
}

void CPlayAreaStandIn::SetClosing() { m_uiLogic->SetClosing(); }
void CPlayAreaStandIn::CloseFiles(int, int window) { m_uiLogic->CloseFiles(nullptr, window); }
void CPlayAreaStandIn::CertainCloseFiles(int, int window) { m_uiLogic->CertainCloseFiles(nullptr, window); }
void CPlayAreaStandIn::CloseFileToGetThumb() { m_uiLogic->CloseFileToGetThumb(0, nullptr); }
void CPlayAreaStandIn::OpenFileToGetThumb(int start) { m_uiLogic->OpenFileToGetThumb(start); }
int CPlayAreaStandIn::GetOpeningCount() { return m_uiLogic->GetOpeningCount(); }
void CPlayAreaStandIn::AddOpeningCount(int count) { m_uiLogic->AddOpeningCount(count); }
int CPlayAreaStandIn::GetWaitingCount() { return m_passwordDlg ? m_passwordDlg->GetWaitingCount() : 0; }
void CPlayAreaStandIn::SetSynOpenCount(int count) { m_uiLogic->SetSynOpenCount(count); }
void CPlayAreaStandIn::SetSynPlay(int on) { m_uiLogic->SetSynPlay(on); }
void CPlayAreaStandIn::ResetWindowStates() { m_uiLogic->ResetWindowStates(); }
bool CPlayAreaStandIn::FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out)
{
    return m_uiLogic->FindWindowPlayRecord(window, out);
}
void CPlayAreaStandIn::EnableSynPlay(int) {}
int CPlayAreaStandIn::IsSynPlay() { return m_uiLogic->IsSynPlay(); }
void CPlayAreaStandIn::EraseFilePassword(const std::wstring& path) { m_uiLogic->EraseFilePassword(path); }
size_t CPlayAreaStandIn::GetPlayingCount() const { return m_uiLogic->GetHandleWindowMap().size(); }

void CPlayAreaStandIn::PlayFileInWindow(const _QUERY_FILE_INFO& request)
{
    m_uiLogic->PlayFileInWindow(std::make_shared<_QUERY_FILE_INFO>(request), 0);
    // Set as soon as the request is handed over, without waiting to learn whether the file opened.
    m_playing = 1;
}

// Reports both pages as closed, since the main window expects an answer for each. The posted one
// holds the main window weakly and lapses if the window is gone before it runs.
void CPlayAreaStandIn::ShutdownToolDialogs()
{
    // The preview answers by a posted task, the watermark check directly.
    std::weak_ptr<CMainFrameEventImp> weak = m_mainWindow;
    auto task = MakeWeakTask(weak, &CMainFrameEventImp::Task_OnCloseSuccess, PAGE_PREVIEW);
    SF_POST_TASK(ML_MAIN, task, "&CMainFrameEventImp::Task_OnCloseSuccess", "CPreviewDlgEventImp::Shutdown");
    if (auto main = m_mainWindow.lock())
        main->Task_OnCloseSuccess(PAGE_WATERMARK);
}

std::shared_ptr<IPlayWinFileList> CPlayAreaStandIn::GetFileList()
{
    auto main = m_mainWindow.lock();
    // Null when the main window is gone or its file list does not implement IPlayWinFileList.
    return main ? std::dynamic_pointer_cast<IPlayWinFileList>(main->GetFileList()) : nullptr;
}
