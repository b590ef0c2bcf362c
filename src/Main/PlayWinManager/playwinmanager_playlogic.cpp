/*
 * Tracks which play request is current in each window and gives access to the play manager, which
 * may be made later on ML_PLAY. Each new request gets an id that replaces the window's previous
 * one, so a late result can be recognised with IsCurrent. Requests, the synchronised play flag and
 * the manager pointer are handled under m_stateLock in the request methods and accessors; the open
 * request and trace sets are used without it. The helpers at the end cover speed factors, path
 * text and trace display.
 */
#include "PlayWinManager/playwinmanager_playlogic.h"

#include "PlayWinManager/playcredentialstore.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"

#include <QFile>
#include <QString>

#include <new>

using namespace TessaroBase;

std::shared_ptr<CPlayManagerPlayLogic> CPlayManagerPlayLogic::Create(
    const std::shared_ptr<IPlayManagerUILogic>& uiLogic, std::shared_ptr<CPlayCredentialStore> credentials)
{
    std::shared_ptr<CPlayManagerPlayLogic> logic(new CPlayManagerPlayLogic(uiLogic, std::move(credentials)));
    std::shared_ptr<TessaroBase::CSFMessageLoopManager> loops = TessaroBase::CSFMessageLoopManager::GetInstance();
    // The play manager is made on ML_PLAY. Made elsewhere, the play manager
    // follows in the first task of ML_PLAY, ahead of every task posted later.
    if (loops->IsInLoopThread(TessaroBase::ML_PLAY) || !loops->GetLoop(TessaroBase::ML_PLAY)) {
        logic->MakePlayManager();
    } else {
        // Create returns before this task has run, so GetPlayManager can give null for a while.
        SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakeTask(logic, &CPlayManagerPlayLogic::MakePlayManager),
                     "&CPlayManagerPlayLogic::MakePlayManager", "CPlayManagerPlayLogic");
    }
    return logic;
}

void CPlayManagerPlayLogic::MakePlayManager()
{
    // Made before the lock is taken, so construction does not run under m_stateLock. If a manager
    // is already set, this one is released after the lock, as locals are destroyed in reverse
    // order.
    std::shared_ptr<CPlayManager> manager = CPlayManager::Create();
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (!m_playManager)
        m_playManager = std::move(manager);
}

CPlayManagerPlayLogic::CPlayManagerPlayLogic(const std::shared_ptr<IPlayManagerUILogic>& uiLogic,
                                             std::shared_ptr<CPlayCredentialStore> credentials)
    : m_uiLogic(uiLogic),
      m_credentials(credentials ? std::move(credentials) : std::make_shared<CPlayCredentialStore>()),
      m_traceFlags(g_config.ShowTrace),
      m_rotate(g_config.Rotate)
{
}

CPlayManagerPlayLogic::~CPlayManagerPlayLogic()
{
    // Members go in reverse order; closing play objects is the play manager's
    // business when it is released.
    m_openRequests.clear();
}

// ---- requests ----

int CPlayManagerPlayLogic::IssueRequest(int window)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (++m_nextRequestId <= 0)
        m_nextRequestId = 1;
    // Overwriting the entry makes the older request stale: if window 2 had id 7 and now gets 8,
    // IsCurrent(2, 7) turns false. The counter is shared by all windows.
    m_current[window] = CurrentRequest{m_nextRequestId, false};
    return m_nextRequestId;
}

int CPlayManagerPlayLogic::ReissueRequest(int window)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    auto it = m_current.find(window);
    // Only a request waiting for its password may be given a new id; otherwise the result is 0,
    // meaning no request. The pending request data is left in place.
    if (it == m_current.end() || !it->second.waitingForPassword)
        return 0;
    if (++m_nextRequestId <= 0)
        m_nextRequestId = 1;
    it->second = CurrentRequest{m_nextRequestId, false};
    return m_nextRequestId;
}

bool CPlayManagerPlayLogic::IsCurrent(int window, int requestId) const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    auto it = m_current.find(window);
    return it != m_current.end() && it->second.id == requestId;
}

bool CPlayManagerPlayLogic::FindPendingRequest(int window, _QUERY_FILE_INFO& out) const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    auto it = m_pendingRequests.find(window);
    if (it == m_pendingRequests.end())
        return false;
    out = it->second;
    return true;
}

void CPlayManagerPlayLogic::ErasePendingRequest(int window)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Both maps are emptied for the window together, so a result still on its way with the old id
    // fails IsCurrent.
    m_pendingRequests.erase(window);
    m_current.erase(window);
}

void CPlayManagerPlayLogic::ClearPendingRequests()
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_pendingRequests.clear();
    // The id counter is not reset, so a late result from before the clear does not match the next
    // request.
    m_current.clear();
}

void CPlayManagerPlayLogic::PlayOneFile_Ret(QueryPtr request)
{
    if (!request || m_uiLogic.expired())
        return;
    int requestId = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        // Only the request that waits for the password ends here; a newer
        // request for the window keeps its entry.
        auto it = m_current.find(request->window);
        if (it != m_current.end() && it->second.waitingForPassword) {
            requestId = it->second.id;
            m_current.erase(it);
            m_pendingRequests.erase(request->window);
        }
    }
    // Sent after the lock is released, and also when no request was waiting; the id is then 0.
    Reply("&CPlayManagerUILogic::Task_PlayOneFile_Ret", &IPlayManagerUILogic::Task_PlayOneFile_Ret, 0,
          static_cast<void*>(nullptr), request, requestId);
}

int CPlayManagerPlayLogic::IsSynPlay() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    return m_synPlay;
}

void CPlayManagerPlayLogic::SetSynPlay(int on)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_synPlay = on;
}

std::shared_ptr<CPlayManager> CPlayManagerPlayLogic::GetPlayManager() const
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    // The returned copy keeps the manager alive while the caller uses it outside the lock.
    return m_playManager;
}

int CPlayManagerPlayLogic::SetReserved(void* handle, int value)
{
    std::shared_ptr<CPlayManager> manager = GetPlayManager();
    return manager ? manager->SetReserved(handle, value) : 0;
}

bool CPlayManagerPlayLogic::FindOpenRequest(void* handle, _QUERY_FILE_INFO& out) const
{
    // No lock is taken, so this must not run while another thread changes m_openRequests.
    auto it = m_openRequests.find(handle);
    if (it == m_openRequests.end())
        return false;
    out = it->second;
    return true;
}

// ---- helpers ----

std::string CPlayManagerPlayLogic::ToLayerText(const std::wstring& text)
{
    return QFile::encodeName(QString::fromStdWString(text)).toStdString();
}

bool CPlayManagerPlayLogic::CanAllocate(size_t bytes)
{
    // nothrow gives null instead of an exception. The block is freed on return, so true only says
    // that the memory was available at that moment. bytes must be at least 1, as the last byte is
    // written.
    std::unique_ptr<char[]> probe(new (std::nothrow) char[bytes]);
    if (!probe)
        return false;
    // Touched, so the check is not optimised away.
    volatile char* touch = probe.get();
    touch[0] = 0;
    touch[bytes - 1] = 0;
    return true;
}

float CPlayManagerPlayLogic::GetSpeedByIndex(int index)
{
    if (index < 0 || index > 12)
        return 1.0f;
    // Index 6 is normal speed and each step doubles or halves it: 8 gives 1 << 2 = 4, 4 gives 1/4,
    // and the ends 0 and 12 give 1/64 and 64.
    return index >= 6 ? static_cast<float>(1 << (index - 6)) : 1.0f / static_cast<float>(1 << (6 - index));
}

// IsSynPlay takes m_stateLock, so this must not be called with that lock held. Only the value 1
// counts as on.
bool CPlayManagerPlayLogic::GroupActive() const { return m_groupHandle && IsSynPlay() == 1; }

void CPlayManagerPlayLogic::OpenIVSTrack(void* handle)
{
    if (m_traceFlags == 0 || !handle || m_traceOpen.count(handle) != 0)
        return;
    std::shared_ptr<IPlayManagerUILogic> ui = m_uiLogic.lock();
    if (!ui || !ui->CanShowTrace())
        return;
    // Needs the play manager to be set already. The handle is recorded only on success, so a
    // failed open can be tried again.
    if (m_playManager->OpenIVSTrack(handle, m_traceFlags) == 1)
        m_traceOpen.insert(handle);
}

void CPlayManagerPlayLogic::CloseIVSTrack(void* handle)
{
    if (m_traceFlags == 0)
        return;
    // If closing does not return 1 the handle stays recorded, and OpenIVSTrack will keep skipping
    // it.
    if (m_playManager->CloseIVSTrack(handle) == 1)
        m_traceOpen.erase(handle);
}

void CPlayManagerPlayLogic::Task_PopDlg(std::wstring text, std::wstring title)
{
    ShowMsgBox(text.c_str(), title.c_str(), 0);
}
