/*
 * Drives a watermark check from the GUI side as a chain of tasks and replies. Each step is posted
 * to the logic's worker; its reply looks at the file's percent and posts another round, or shows a
 * result and moves on. Channel 0 is the check queue, walked file by file, and the other channel is
 * the list of files that needed a password. A file starts in the callback variant and is restarted
 * with Task_InitWatermark when its encryption type is reported. Stopping takes two steps, a
 * request and its reply, and replies arriving from the request on are dropped.
 */
#include "Watermark/watermarkuilogic.h"

#include <algorithm>

#include "PlayWinManager/playcredentialstore.h"
#include "Watermark/watermarklogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "marlok/playsdkwrapper.h"
#include "services/appdirs.h"
#include "services/configmanager.h"

#include <QFile>
#include <QString>

using namespace TessaroBase;

std::shared_ptr<CWaterMarkUILogic> CWaterMarkUILogic::Create(std::weak_ptr<IWaterMarkView> view,
                                                             std::weak_ptr<IWatermarkHost> host,
                                                             std::shared_ptr<IWatermarkKeyServer> keyServer)
{
    std::shared_ptr<CWaterMarkUILogic> logic(
        new CWaterMarkUILogic(std::move(view), std::move(host), std::move(keyServer)));
    // Init calls shared_from_this, which needs a shared_ptr that already owns the object, so it
    // cannot run inside the constructor.
    logic->Init();
    return logic;
}

CWaterMarkUILogic::CWaterMarkUILogic(std::weak_ptr<IWaterMarkView> view, std::weak_ptr<IWatermarkHost> host,
                                     std::shared_ptr<IWatermarkKeyServer> keyServer)
    : m_view(std::move(view)), m_host(std::move(host)), m_keyServer(std::move(keyServer))
{
}

CWaterMarkUILogic::~CWaterMarkUILogic()
{
    if (m_logic)
        m_logic->Shutdown(CWatermarkLogic::kShutdownWaitMs);
}

int CWaterMarkUILogic::Init()
{
    // A repeated call keeps the existing logic and its worker.
    if (m_logic)
        return 1;
    // Stays empty when the host is already gone; the logic is created all the same.
    std::weak_ptr<CPlayCredentialStore> store;
    if (std::shared_ptr<IWatermarkHost> host = m_host.lock())
        store = host->GetCredentialStore();
    m_logic = CWatermarkLogic::Create(shared_from_this(), store, m_keyServer);
    return 1;
}

template <class M, class... A>
void CWaterMarkUILogic::Post(const char* name, const char* caller, M member, A&&... args)
{
    // To the logic's own worker: one worker serves this check for its life.
    if (m_logic)
        m_logic->PostToWorker(MakeTask(m_logic, member, std::forward<A>(args)...), name, caller);
}

CWaterMarkUILogic::QueryPtr CWaterMarkUILogic::MakeQuery(const FilePtr& file)
{
    auto query = std::make_shared<_QUERY_FILE_INFO>();
    query->path = file->m_strPath;
    // StartTaskEx finds the file again by this key when the query comes back with a password.
    query->segmentKey = file->m_nIndex;  // the watermark index
    query->recentPasswordIndex = 0;
    query->attempts = 0;
    query->passwordNeeded = 0;
    return query;
}

// A channel is held from the moment a stop is requested, through the pending flag, and stays held
// after the stop reply, through the stop flag, until a start clears that. The replies ask this
// first, so one still under way cannot post more work.
bool CWaterMarkUILogic::Held(int channel) const
{
    return channel != 0 ? (m_passwordStop != 0 || m_passwordStopPending) : (m_normalStop != 0 || m_stopPending);
}

// Advance takes a file's index plus one as the next queue position, so files must be added in
// order from index 0 without gaps.
void CWaterMarkUILogic::AddFile(const std::wstring& path, int index)
{
    m_checkQueue.push_back(std::make_shared<CWatermarkTaskInfo>(path, index));
}

void CWaterMarkUILogic::StartFromFirst()
{
    // The public keys of the seals, as the settings name them now.
    MARLOK::CPlaySdkWrapper::SetWatermarkKeyPath(
        QFile::encodeName(FindSettingPath(QString::fromStdWString(g_config.WatermarkKeyPath)).path).constData());
    m_currentIndex = 0;
    // Without this a run after a stop would stay held and its first reply would be dropped.
    // StartTask clears only the password channel's flag.
    m_normalStop = 0;
    StartTask(0, 0);
}

void CWaterMarkUILogic::StartTask(int index, int passwordGiven)
{
    if (index < 0 || index >= static_cast<int>(m_checkQueue.size()))
        return;
    m_passwordStop = 0;
    const FilePtr& file = m_checkQueue[static_cast<size_t>(index)];
    // The stop calls pick their file by this index, so it moves along with each start.
    m_currentIndex = index;
    // The probe, and the open of the callback variant, run on the worker.
    Post("&CWatermarkLogic::Task_InitWatermarkGetCallBack", "CWaterMarkUILogic::StartTask",
         &CWatermarkLogic::Task_InitWatermarkGetCallBack, MakeQuery(file), file, passwordGiven, 0);
}

void CWaterMarkUILogic::StartTaskEx(QueryPtr query, int)
{
    if (!query)
        return;
    auto it = std::find_if(m_passwordList.begin(), m_passwordList.end(),
                           [&](const FilePtr& f) { return f->m_nIndex == query->segmentKey; });
    // A stop on its way ends the run; the typed password comes too late.
    if (it == m_passwordList.end() || m_stopPending)
        return;
    const FilePtr entry = *it;
    // The stop reply of the main run may have set this flag; OnWaterMarkGdprEncryptType and
    // Task_AskPassword do nothing while it is set.
    m_normalStop = 0;
    if (std::shared_ptr<IWaterMarkView> view = m_view.lock()) {
        // The row may still hold the errors and sign of the earlier attempt, and the verdict is
        // drawn from them, so both go before the new check is posted.
        view->ClearErrorRecords(entry->m_nIndex);
        view->ClearResultColumns(entry->m_nIndex);
    }
    Post("&CWatermarkLogic::Task_InitWatermark", "CWaterMarkUILogic::StartTaskEx",
         &CWatermarkLogic::Task_InitWatermark, query, entry, 1, 0, 1);
}

// The restarted list holds plain addresses of queued records. It is emptied with the queue, or a
// new record at a reused address would be taken for a restarted one.
void CWaterMarkUILogic::ClearPendingFiles()
{
    m_checkQueue.clear();
    m_restarted.clear();
}

int CWaterMarkUILogic::StopWatermark()
{
    // A second request while one is pending posts nothing. An empty queue has no file to name, and
    // the size minus one below relies on this test.
    if (m_checkQueue.empty() || m_stopPending)
        return 0;
    m_stopPending = true;
    // Brings the index into the queue: with 3 files, -1 becomes 0 and 5 becomes 2.
    const size_t i = std::min(static_cast<size_t>(std::max(m_currentIndex, 0)), m_checkQueue.size() - 1);
    Post("&CWatermarkLogic::Task_StopWatermark", "CWaterMarkUILogic::StopWatermark",
         &CWatermarkLogic::Task_StopWatermark, m_checkQueue[i], 0);
    return 0;
}

// Unlike StopWatermark it sets no pending flag, so channel 0 is not held and the restart that
// follows it can go on.
int CWaterMarkUILogic::StopWatermarkKMS()
{
    if (m_checkQueue.empty())
        return 0;
    const size_t i = std::min(static_cast<size_t>(std::max(m_currentIndex, 0)), m_checkQueue.size() - 1);
    Post("&CWatermarkLogic::Task_StopWatermarkKMS", "CWaterMarkUILogic::StopWatermarkKMS",
         &CWatermarkLogic::Task_StopWatermarkKMS, m_checkQueue[i], 0);
    return 0;
}

// Hands over the whole list in one task, so one pending flag covers all its files.
int CWaterMarkUILogic::StopSecurityWatermark()
{
    if (m_passwordList.empty() || m_passwordStopPending)
        return 0;
    m_passwordStopPending = true;
    Post("&CWatermarkLogic::Task_StopWatermarkList", "CWaterMarkUILogic::StopSecurityWatermark",
         &CWatermarkLogic::Task_StopWatermarkList, m_passwordList, 1);
    return 0;
}

void CWaterMarkUILogic::AddPasswordFile(const std::wstring& path, int index)
{
    // Index 0 empties the list, so entries kept from before are dropped when the first file of a
    // run asks for a password.
    if (index == 0)
        m_passwordList.clear();
    // Asking again for the same index keeps the existing record, with its stream and counters.
    const bool present = std::any_of(m_passwordList.begin(), m_passwordList.end(),
                                     [&](const FilePtr& f) { return f->m_nIndex == index; });
    if (!present)
        m_passwordList.push_back(std::make_shared<CWatermarkTaskInfo>(path, index));
}

int CWaterMarkUILogic::GetRunningCount() const
{
    // Counts password files whose read bytes are still below their size. A record not yet opened
    // has 0 of 0 and does not count.
    return static_cast<int>(std::count_if(m_passwordList.begin(), m_passwordList.end(), [](const FilePtr& f) {
        return f->m_nReadBytes.load() < f->m_nFileSize.load();
    }));
}

// The stops are posted first, so they are queued before the worker is told to shut down. The
// result is that of the logic's shutdown, or true when there is no logic.
bool CWaterMarkUILogic::Shutdown(int timeoutMs)
{
    StopWatermark();
    StopSecurityWatermark();
    if (!m_logic)
        return true;
    return m_logic->Shutdown(timeoutMs);
}

// Only the check queue moves on by itself. With 3 files, index 1 leads to StartTask(2), while
// index 2 gives 3, past the end, and asks for a stop. A finished run thus ends like a cancelled
// one: the stop reply clears the queue and tells the view.
void CWaterMarkUILogic::Advance(const FilePtr& file, int channel)
{
    if (channel != 0 || Held(0))
        return;
    const int next = file->m_nIndex + 1;
    if (next < static_cast<int>(m_checkQueue.size()))
        StartTask(next, 0);
    else
        StopWatermark();
}

// ---- replies ----

void CWaterMarkUILogic::Task_InitWatermark_Ret(FilePtr file, int opened, int channel)
{
    if (!file || Held(channel))
        return;
    if (opened) {
        Post("&CWatermarkLogic::Task_Watermark", "CWaterMarkUILogic::Task_InitWatermark_Ret",
             &CWatermarkLogic::Task_Watermark, file, channel);
        return;
    }
    // A negative percent is the failure code itself, so -4 reaches the view as -4; zero or more
    // says nothing about the cause and becomes -1.
    const int code = file->m_nPercent.load() < 0 ? file->m_nPercent.load() : -1;
    if (std::shared_ptr<IWaterMarkView> view = m_view.lock())
        view->SetResult(file->m_nIndex, code);
    Advance(file, channel);
}

void CWaterMarkUILogic::Task_Watermark_Ret(FilePtr file, int channel)
{
    if (!file || Held(channel))
        return;
    std::shared_ptr<IWaterMarkView> view = m_view.lock();
    const int percent = file->m_nPercent.load();
    // The view is optional throughout: without one nothing is shown, but the run still advances.
    if (percent >= 0 && file->m_bPercentChanged.load() && view)
        view->ShowPercent(file->m_nIndex, percent);
    if (percent < 0) {
        if (view)
            view->SetResult(file->m_nIndex, percent);
        Advance(file, channel);
        return;
    }
    // Code 1 means read to the end, not genuine; the row's errors and sign decide the verdict. At
    // 40, say, neither branch applies and another round is posted. Each round returns through
    // here, so a stop takes effect between rounds.
    if (percent >= 100) {
        if (view) {
            view->ShowPercent(file->m_nIndex, 100);
            view->SetResult(file->m_nIndex, 1);
        }
        Advance(file, channel);
        return;
    }
    Post("&CWatermarkLogic::Task_Watermark", "CWaterMarkUILogic::Task_Watermark_Ret", &CWatermarkLogic::Task_Watermark,
         file, channel);
}

void CWaterMarkUILogic::Task_InitWatermarkGetCallBack_Ret(FilePtr file, int opened, int channel)
{
    if (!file || Held(channel))
        return;
    // Any failure to open is shown as -1 here; the percent is not consulted.
    if (!opened) {
        if (std::shared_ptr<IWaterMarkView> view = m_view.lock())
            view->SetResult(file->m_nIndex, -1);
        Advance(file, channel);
        return;
    }
    Post("&CWatermarkLogic::Task_WatermarkTmp", "CWaterMarkUILogic::Task_InitWatermarkGetCallBack_Ret",
         &CWatermarkLogic::Task_WatermarkTmp, file, channel);
}

void CWaterMarkUILogic::Task_WatermarkTmp_Ret(FilePtr file, int channel)
{
    if (!file || Held(channel))
        return;
    // Had this reply gone on, it could have written a result over the restarted check and advanced
    // the queue a second time.
    if (std::find(m_restarted.begin(), m_restarted.end(), file.get()) != m_restarted.end())
        return;  // restarted with its encryption type; this variant is over
    const int percent = file->m_nPercent.load();
    if (percent >= 0 && percent < 100) {
        Post("&CWatermarkLogic::Task_WatermarkTmp", "CWaterMarkUILogic::Task_WatermarkTmp_Ret",
             &CWatermarkLogic::Task_WatermarkTmp, file, channel);
        return;
    }
    // The variant ended without an encryption-type report: the file gets its
    // result (nothing was checked, so it cannot be original) and the run
    // goes on.
    if (std::shared_ptr<IWaterMarkView> view = m_view.lock()) {
        if (percent >= 100)
            view->ShowPercent(file->m_nIndex, 100);
        // 100 or more becomes code 1; a negative percent is passed on as the failure code.
        view->SetResult(file->m_nIndex, percent >= 100 ? 1 : percent);
    }
    Advance(file, channel);
}

// Turns the pending stop of a channel into a completed one, which keeps the channel held, and
// drops its files. The view hears StopCheck for either channel.
void CWaterMarkUILogic::Task_StopWatermark_Ret(int channel)
{
    m_currentIndex = 0;
    if (channel != 0) {
        m_passwordStop = 1;
        m_passwordStopPending = false;
        m_passwordList.clear();
    } else {
        m_normalStop = 1;
        m_stopPending = false;
        m_checkQueue.clear();
        m_restarted.clear();
    }
    if (std::shared_ptr<IWaterMarkView> view = m_view.lock())
        view->StopCheck();
}

CWaterMarkUILogic::FilePtr CWaterMarkUILogic::FindByStream(void* stream) const
{
    // A record whose stream was never opened also holds null, so a null stream would match the
    // wrong file.
    if (!stream)
        return nullptr;
    // A stopped check reports no more: what its cut-off stream still says
    // would only describe the cut.
    if (!Held(0)) {
        for (const FilePtr& f : m_checkQueue) {
            if (f->m_hStream.load() == stream)
                return f;
        }
    }
    if (!Held(1)) {
        for (const FilePtr& f : m_passwordList) {
            if (f->m_hStream.load() == stream)
                return f;
        }
    }
    return nullptr;
}

void CWaterMarkUILogic::Task_WaterError(void* stream, long time, long detail, long kind)
{
    std::shared_ptr<IWaterMarkView> view = m_view.lock();
    // The stream is the only link from a report to its row. A report that matches no file of a
    // channel still running is dropped.
    const FilePtr file = view ? FindByStream(stream) : nullptr;
    if (file)
        view->FormatErrorTime(time, detail, kind, file->m_nIndex);
}

void CWaterMarkUILogic::Task_WaterMarkText(void* stream, std::wstring text, long time)
{
    std::shared_ptr<IWaterMarkView> view = m_view.lock();
    const FilePtr file = view ? FindByStream(stream) : nullptr;
    if (file)
        view->OnWaterMarkText(text, time, file->m_nIndex);
}

void CWaterMarkUILogic::OnWaterMarkGdprEncryptType(void* stream, int)
{
    if (Held(0))
        return;
    // Posted before the restart below, so the worker is handed the stop first.
    StopWatermarkKMS();
    if (!m_view.lock())
        return;
    auto it = std::find_if(m_checkQueue.begin(), m_checkQueue.end(),
                           [&](const FilePtr& f) { return f->m_hStream.load() == stream; });
    if (it == m_checkQueue.end())
        return;
    const FilePtr file = *it;
    // Marked before the restart is posted, so that replies of the callback variant still to come
    // are ignored from here on. The queue position stays the same, and the restarted check
    // advances the run when it ends.
    m_restarted.push_back(file.get());
    Post("&CWatermarkLogic::Task_InitWatermark", "CWaterMarkUILogic::OnWaterMarkGdprEncryptType",
         &CWatermarkLogic::Task_InitWatermark, MakeQuery(file), file, 0, 0, 0);
}

void CWaterMarkUILogic::Task_AskPassword(QueryPtr query, std::wstring path, int index)
{
    if (!query || Held(0))
        return;
    // The file must be on the password list before the host asks, because StartTaskEx looks it up
    // there and does nothing if it is absent.
    AddPasswordFile(path, index);
    if (std::shared_ptr<IWatermarkHost> host = m_host.lock())
        host->AskPassword(query, true);
}
