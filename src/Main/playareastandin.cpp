#include "playareastandin.h"

#include <QDebug>
#include <QWidget>

#include "PlayWinManager/playcredentialstore.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "mainframe.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "ui/sffactory.h"
#include "video/defaultlayouts.h"
#include "video/sfvideofactory.h"
#include "video/sfvideowindow.h"

using namespace TessaroBase;

// The play logic, touched on ML_PLAY only.
struct CPlayAreaStandIn::Holder {
    std::shared_ptr<CPlayManagerPlayLogic> logic;
};

std::shared_ptr<CPlayAreaStandIn> CPlayAreaStandIn::Create(const std::shared_ptr<CMainFrameEventImp>& mainWindow)
{
    std::shared_ptr<CPlayAreaStandIn> area(new CPlayAreaStandIn(mainWindow));
    area->Init();
    return area;
}

CPlayAreaStandIn::CPlayAreaStandIn(const std::shared_ptr<CMainFrameEventImp>& mainWindow)
    : m_mainWindow(mainWindow), m_holder(std::make_shared<Holder>())
{
}

CPlayAreaStandIn::~CPlayAreaStandIn()
{
    if (m_videoWindow)
        SFDestroyVideoWindow(m_videoWindow);
    if (m_view)
        SFDestroyView(m_view);
}

template <class F>
void CPlayAreaStandIn::RunOnPlay(const char* name, F&& call)
{
    auto task = MakePlainTask(std::forward<F>(call));
    SF_POST_TASK(ML_PLAY, task, name, "CPlayAreaStandIn");
}

void CPlayAreaStandIn::Init()
{
    auto main = m_mainWindow.lock();
    m_view = SFCreateView(this);
    m_view->SetBGClr(0x101010u);
    m_view->Create(L"PlayArea", L"PlayArea", WS_VISIBLE | 0x40000000u, RECT{0, 0, 1, 1},
                   main ? main->GetUIWnd() : nullptr, 101);
    m_videoWindow = SFCreateVideoWindow(0, nullptr, 6, 6);
    m_videoWindow->Create(L"VideoWindow", RECT{0, 0, 100, 100}, m_view->GetUIWnd(), 102);
    m_videoWindow->SetDefaultLayout(LAYOUT_1, nullptr);
    m_videoWindow->ShowWindow(1);

    std::shared_ptr<Holder> holder = m_holder;
    std::shared_ptr<IPlayManagerUILogic> ui = shared_from_this();
    RunOnPlay("CPlayManagerPlayLogic::Create", [holder, ui]() {
        holder->logic = CPlayManagerPlayLogic::Create(ui, std::make_shared<CPlayCredentialStore>());
    });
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

void CPlayAreaStandIn::OnSize(UINT, int width, int height)
{
    if (m_videoWindow)
        m_videoWindow->MoveWindow(0, 0, width, height);
}

void CPlayAreaStandIn::SelectLayoutByCount(int n)
{
    const int type = VideoWindowLayoutForAtLeast(n, nullptr);
    if (!m_videoWindow || type < 0)
        return;
    m_videoWindow->SetDefaultLayout(static_cast<LAYOUT_TYPE>(type), nullptr);
}

int CPlayAreaStandIn::GetCurrentSubWinID()
{
    const int id = m_videoWindow ? m_videoWindow->GetCurrentSubWinID() : -1;
    return id < 0 ? 0 : id;
}

int CPlayAreaStandIn::GetSubWinIDByIndex(int index)
{
    const int id = m_videoWindow ? m_videoWindow->GetSubWinIDByIndex(index) : -1;
    return id < 0 ? index : id;
}

void CPlayAreaStandIn::SetButtonState(int id, int state)
{
    if (id == 180)
        m_playing = state ? 1 : 0;
    else if (id == 186)
        m_reverse = state ? 1 : 0;
}

void CPlayAreaStandIn::PlayBarRadioClicked(int state, int id)
{
    SetButtonState(id, state);
    if (id != 180)
        return;
    auto handles = std::make_shared<std::vector<void*>>();
    for (const auto& entry : m_handles)
        handles->push_back(entry.second);
    std::shared_ptr<Holder> holder = m_holder;
    const int pause = state ? 0 : 1;
    RunOnPlay("&CPlayManagerPlayLogic::Task_Pause", [holder, handles, pause]() {
        if (holder->logic)
            holder->logic->Task_Pause(handles, pause);
    });
}

bool CPlayAreaStandIn::FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out)
{
    auto it = m_records.find(window);
    if (it == m_records.end())
        return false;
    out = it->second;
    return true;
}

void CPlayAreaStandIn::PlayFileInWindow(const _QUERY_FILE_INFO& request)
{
    if (m_closing)
        return;
    CloseFiles(0, request.window);
    auto query = std::make_shared<_QUERY_FILE_INFO>(request);
    std::shared_ptr<Holder> holder = m_holder;
    std::shared_ptr<IPlayObjectListener> listener = shared_from_this();
    RunOnPlay("&CPlayManagerPlayLogic::Task_PlayOneFile", [holder, listener, query]() {
        if (holder->logic)
            holder->logic->Task_PlayOneFile(listener, query, 0, 0, 0, 0);
    });
    m_playing = 1;
}

void CPlayAreaStandIn::CloseFiles(int, int window)
{
    auto handles = std::make_shared<std::vector<void*>>();
    for (auto it = m_handles.begin(); it != m_handles.end();) {
        if (window == -1 || it->first == window) {
            handles->push_back(it->second);
            m_records.erase(it->first);
            if (m_videoWindow)
                m_videoWindow->SetSubWinVideoByID(it->first, 0);
            it = m_handles.erase(it);
        } else {
            ++it;
        }
    }
    if (handles->empty())
        return;
    std::shared_ptr<Holder> holder = m_holder;
    RunOnPlay("&CPlayManagerPlayLogic::Task_CloseFiles", [holder, handles]() {
        if (holder->logic)
            holder->logic->Task_CloseFiles(handles);
    });
}

void CPlayAreaStandIn::CertainCloseFiles(int, int)
{
    m_closing = true;
    CloseFiles(0, -1);
    // After the closes queued before it: release the play logic (and its play
    // manager) on its own loop, then answer the main window.
    std::shared_ptr<Holder> holder = m_holder;
    std::weak_ptr<CPlayAreaStandIn> weak = shared_from_this();
    auto task = MakePlainTask([holder, weak]() {
        holder->logic.reset();
        auto reply = MakeWeakTask(weak, &CPlayAreaStandIn::OnPlayClosed);
        SF_POST_TASK(ML_MAIN, reply, "&CPlayAreaStandIn::OnPlayClosed", "CPlayAreaStandIn::CertainCloseFiles");
    });
    if (!SF_POST_TASK(ML_PLAY, task, "CPlayAreaStandIn::ReleasePlayLogic", "CPlayAreaStandIn::CertainCloseFiles"))
        OnPlayClosed();
}

void CPlayAreaStandIn::OnPlayClosed()
{
    if (m_closeAnswered)
        return;
    m_closeAnswered = true;
    if (auto main = m_mainWindow.lock())
        main->Task_OnCloseSuccess(PAGE_PLAYWINDOWS);
}

void CPlayAreaStandIn::ShutdownToolDialogs()
{
    // The preview answers by a posted task, the watermark check directly.
    std::weak_ptr<CMainFrameEventImp> weak = m_mainWindow;
    auto task = MakeWeakTask(weak, &CMainFrameEventImp::Task_OnCloseSuccess, PAGE_PREVIEW);
    SF_POST_TASK(ML_MAIN, task, "&CMainFrameEventImp::Task_OnCloseSuccess", "CPreviewDlgEventImp::Shutdown");
    if (auto main = m_mainWindow.lock())
        main->Task_OnCloseSuccess(PAGE_WATERMARK);
}

int CPlayAreaStandIn::WindowOf(void* handle) const
{
    for (const auto& entry : m_handles) {
        if (entry.second == handle)
            return entry.first;
    }
    return -1;
}

void CPlayAreaStandIn::Task_PlayOneFile_Ret(int result, void* handle, std::shared_ptr<_QUERY_FILE_INFO> request)
{
    if (m_opening > 0)
        --m_opening;
    if (!result || !handle || !request) {
        if (request)
            qInfo().noquote() << "Could not play" << QString::fromStdWString(request->path);
        return;
    }
    if (m_closing) {
        auto handles = std::make_shared<std::vector<void*>>(1, handle);
        std::shared_ptr<Holder> holder = m_holder;
        RunOnPlay("&CPlayManagerPlayLogic::Task_CloseFiles", [holder, handles]() {
            if (holder->logic)
                holder->logic->Task_CloseFiles(handles);
        });
        return;
    }
    m_handles[request->window] = handle;
    m_records[request->window] = *request;
    if (m_videoWindow)
        m_videoWindow->SetSubWinVideoByID(request->window, 1);
    qInfo().noquote() << "Playing" << QString::fromStdWString(request->path) << "in window" << request->window;
}

void CPlayAreaStandIn::Task_CloseFiles_Ret(void*, int) {}

void CPlayAreaStandIn::AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool, bool, bool, int)
{
    // No password dialog in the stand-in: the opening ends with a notice.
    std::weak_ptr<CPlayAreaStandIn> weak = shared_from_this();
    const std::wstring path = request ? request->path : std::wstring();
    auto task = MakePlainTask([weak, path]() {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->m_opening > 0)
            --self->m_opening;
        NotifyMsg((TranslateString(L"The recording is encrypted:") + L" " + path).c_str(), true);
    });
    SF_POST_TASK(ML_MAIN, task, "CPlayAreaStandIn::AskPassword", "CPlayManagerPlayLogic");
}

int CPlayAreaStandIn::OnQTRenderSubWin(void* handle, std::shared_ptr<unsigned char[]> rgb,
                                       std::shared_ptr<CSFSize> size, std::shared_ptr<unsigned char[]>,
                                       std::shared_ptr<CSFSize>, int, std::shared_ptr<std::atomic<bool>>& rendered)
{
    const int window = WindowOf(handle);
    if (window >= 0 && m_videoWindow && rgb && size) {
        m_videoWindow->RenderSubWin(window, RENDER_DATA_RGB32, rgb.get(), size->cx, size->cy, nullptr, 0, 0, 0);
        ++m_framesShown;
    }
    if (rendered)
        rendered->store(true, std::memory_order_release);
    return 1;
}

int CPlayAreaStandIn::OnDDRenderSubWinEx(void* handle, std::shared_ptr<int>, unsigned char* frame, int width,
                                         int height, std::shared_ptr<SynSmartPtr>, int overlayPort, int)
{
    const int window = WindowOf(handle);
    if (window >= 0 && m_videoWindow && frame) {
        m_videoWindow->RenderOffScreenSurface(window, frame, width, height, overlayPort, 0);
        ++m_framesShown;
    }
    return 1;
}

int CPlayAreaStandIn::OnDDRenderSubWinExFE(void* handle, std::shared_ptr<int>, RENDER_VIDEOINFO* main,
                                           std::shared_ptr<SynSmartPtr>, int overlayPort, int, RENDER_VIDEOINFO* second)
{
    const int window = WindowOf(handle);
    if (window >= 0 && m_videoWindow && main) {
        m_videoWindow->RenderOffScreenSurfaceFE(window, main, overlayPort, 0, second);
        ++m_framesShown;
    }
    return 1;
}
