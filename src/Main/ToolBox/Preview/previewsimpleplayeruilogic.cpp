/*
 * Runs one preview at a time as a chain of tasks: work is posted to the play loop, and each reply
 * or player report starts the next step. A run closes what is open, loads the recording, saves its
 * index, then prepares the windows one after another by opening, seeking and pausing each. A stop
 * goes through the same closing chain and differs only at its end. The flags m_previewing,
 * m_closingFiles, m_stopRequested, m_reopen and m_destroyed decide whether a command or a late
 * reply still counts, so the order in which they are set matters. Key ids for protected recordings
 * are kept apart, under m_keyLock.
 */
#include "Preview/previewsimpleplayeruilogic.h"

#include "PlayWinManager/playcredentialstore.h"
#include "Preview/ipreviewplayerview.h"
#include "Preview/previewpageplaylogic.h"
#include "Preview/previewsegments.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/translate.h"
#include "video/sfvideowindow.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <openssl/crypto.h>

#include <cmath>
#include <cstring>

using namespace TessaroBase;

namespace {

const char* const kWrongThread = "fuction used In wrong Thread!";
const wchar_t* const kPreviewingText =
    L"This operation can't accomplish as the video is previewing now, please retry later!";
constexpr qint64 kMaxPreviewFileBytes = 4294967296LL;  // 4 GiB

// The result of the thread check is not used, so a call on the wrong loop still runs on.
void CheckMainLoop(const char* name)
{
    if (auto manager = CSFMessageLoopManager::GetInstance())
        manager->IsInLoopThread(ML_MAIN, name, kWrongThread);
}

}  // namespace

// ---- kept key material ----

CPreviewSimplePlayerUILogic::Secret::~Secret() { Wipe(); }

void CPreviewSimplePlayerUILogic::Secret::Set(const unsigned char* data, int length)
{
    // Wiping comes first, so input that is refused below leaves the secret empty and not holding
    // the previous value.
    Wipe();
    // Copied with its length (a zero byte inside is kept), at most 128 bytes.
    if (!data || length <= 0 || static_cast<unsigned>(length) > kMaterialBytes)
        return;
    bytes.assign(data, data + length);
}

void CPreviewSimplePlayerUILogic::Secret::Wipe()
{
    // clear() only sets the size to zero and leaves the bytes in memory. OPENSSL_cleanse
    // overwrites them in a way the compiler won't remove, so it must run before the clear.
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

// ---- making ----

std::shared_ptr<CPreviewSimplePlayerUILogic> CPreviewSimplePlayerUILogic::Create(
    const std::weak_ptr<IPreviewPlayerView>& view)
{
    return std::shared_ptr<CPreviewSimplePlayerUILogic>(new CPreviewSimplePlayerUILogic(view));
}

CPreviewSimplePlayerUILogic::CPreviewSimplePlayerUILogic(const std::weak_ptr<IPreviewPlayerView>& view)
    : m_view(view), m_previewTimer(new QTimer())
{
    m_previewTimer->setSingleShot(true);
    // The lambda holds a bare this. That works because the timer is a member and is stopped in the
    // destructor.
    QObject::connect(m_previewTimer.get(), &QTimer::timeout, [this] { OnPreviewTimeout(); });
    // Read once, here: the view must already have its credentials when it creates this object.
    if (std::shared_ptr<IPreviewPlayerView> v = view.lock())
        m_credentials = v->GetCredentials();
}

CPreviewSimplePlayerUILogic::~CPreviewSimplePlayerUILogic()
{
    m_previewTimer->stop();
    std::lock_guard<std::mutex> lock(m_keyLock);
    m_keyId.Wipe();
    for (Secret& id : m_ids)
        id.Wipe();
}

void CPreviewSimplePlayerUILogic::SetPlayLogic(const std::shared_ptr<CPreviewPagePlayLogic>& playLogic)
{
    m_playLogic = playLogic;
}

// The one way to the play logic. The work runs later on the play loop, so nothing is done yet when
// this returns. With no play logic the task is dropped and no reply follows, which would leave a
// chain standing where it is.
template <class M, class... A>
void CPreviewSimplePlayerUILogic::Post(const char* name, M member, A&&... args)
{
    if (!m_playLogic)
        return;
    SF_POST_TASK(ML_PLAY, MakeTask(m_playLogic, member, std::forward<A>(args)...), name,
                 "CPreviewSimplePlayerUILogic");
}

CSFVideoWindow* CPreviewSimplePlayerUILogic::VideoWindow() const
{
    std::shared_ptr<IPreviewPlayerView> view = m_view.lock();
    return view ? view->GetVideoWindow() : nullptr;
}

void CPreviewSimplePlayerUILogic::Message(const wchar_t* text, const wchar_t* title)
{
    // The texts are translated here, so callers pass the untranslated form. A null title becomes
    // an empty one.
    if (std::shared_ptr<IPreviewPlayerView> view = m_view.lock())
        view->ShowMessage(TranslateString(text), title ? TranslateString(title) : std::wstring());
}

void CPreviewSimplePlayerUILogic::StopTimer() { m_previewTimer->stop(); }

int CPreviewSimplePlayerUILogic::FindWindowByHandle(void* handle) const
{
    // Without this check a null handle could match a window entry that was stored with a null
    // handle.
    if (!handle)
        return -1;
    for (const auto& entry : m_windowHandles) {
        if (entry.second == handle)
            return entry.first;
    }
    return -1;
}

// Makes a new list on each call, so the play loop works on its own copy while the main loop goes
// on changing m_windowHandles.
std::shared_ptr<std::vector<void*>> CPreviewSimplePlayerUILogic::AllHandles() const
{
    auto list = std::make_shared<std::vector<void*>>();
    for (const auto& entry : m_windowHandles)
        list->push_back(entry.second);
    return list;
}

std::vector<void*> CPreviewSimplePlayerUILogic::GetWindowHandles() const { return *AllHandles(); }

// Used for the loads of protected recordings. fileIndex picks the recent password to try, and
// attempts carries the count of wrong entries so far. The first load of a run uses a request that
// has only the path set.
CPreviewSimplePlayerUILogic::QueryPtr CPreviewSimplePlayerUILogic::NewRequest(int fileIndex) const
{
    auto request = std::make_shared<_QUERY_FILE_INFO>();
    request->path = m_path;
    request->recentPasswordIndex = fileIndex;
    request->attempts = m_retryCount.load();
    request->timeMode = 1;
    request->forward = 1;
    request->passwordNeeded = 1;
    return request;
}

void CPreviewSimplePlayerUILogic::ForgetFilePassword()
{
    if (m_credentials && !m_path.empty())
        m_credentials->EraseFilePassword(m_path);
}

// ---- a run ----

void CPreviewSimplePlayerUILogic::StartPreview(const std::wstring& path)
{
    // An empty path asks for the recording in m_path again, for example after a new split count.
    if (path.empty() && m_path.empty())
        return;
    std::shared_ptr<IPreviewPlayerView> view = m_view.lock();
    if (!view)
        return;
    // The split list stays locked until one of the ends of the run unlocks it, so a new end must
    // do so as well.
    view->EnableSplitList(0);
    view->SetSpeedText(6);
    m_speed = 1.0f;
    if (!path.empty())
        m_path = path;
    // If a close is already under way, no second chain is started: the running one reads m_path
    // when it comes to its load step.
    if (m_closingFiles == 0) {
        m_stepping.store(0);
        CloseFiles();
    }
}

// Starts the closing chain with the main object. The window objects follow one at a time from
// Task_CloseFilesRet.
void CPreviewSimplePlayerUILogic::CloseFiles()
{
    std::shared_ptr<IPreviewPlayerView> view = m_view.lock();
    if (CSFVideoWindow* video = VideoWindow()) {
        for (const auto& entry : m_windowIndices)
            video->SetSubWinVideoByID(entry.first, 0);
    }
    // The count is read afresh for each chain, and a negative answer becomes 0.
    const int split = view ? view->GetSplitNum() : 0;
    m_splitCount = split > 0 ? static_cast<unsigned>(split) : 0;
    // Set during closing too, so that steps, speed changes and position reports are refused until
    // the run is ready or over.
    m_previewing = 1;
    m_closingFiles = 1;
    m_seekDone = 0;
    m_windowsDone = 0;
    // The member is emptied before the task is posted, so a late report from the old object no
    // longer matches m_currentHandle. The task is posted even for a null handle, because the chain
    // moves on only from its reply.
    void* handle = m_currentHandle;
    m_currentHandle = nullptr;
    m_pendingMain = nullptr;
    m_gdprProbe = nullptr;
    Post("&CPreviewPagePlayLogic::Task_CloseFiles", &CPreviewPagePlayLogic::Task_CloseFiles, handle);
}

void CPreviewSimplePlayerUILogic::Task_CloseFilesRet(int result)
{
    CheckMainLoop("CPreviewSimplePlayerUILogic::Task_CloseFilesRet");
    (void)result;
    std::shared_ptr<IPreviewPlayerView> view = m_view.lock();
    // Closes one window per reply. With four windows this method runs five times: four replies
    // each post one window, and the fifth finds the map empty and goes on below.
    if (!m_windowHandles.empty() && m_destroyed == 0) {
        const auto first = m_windowHandles.begin();
        const int id = first->first;
        void* handle = first->second;
        // The window leaves both maps before its close is posted, so late frames and positions for
        // its handle find no window.
        m_windowIndices.erase(id);
        if (view)
            view->ClearSegment(id);
        m_windowHandles.erase(first);
        Post("&CPreviewPagePlayLogic::Task_CloseFiles", &CPreviewPagePlayLogic::Task_CloseFiles, handle);
        return;
    }
    m_indexHandled = 0;
    m_windowIndices.clear();
    m_closingFiles = 0;
    if (m_destroyed)
        return;
    // m_reopen is 0 when the index of the main object failed. The run then ends without loading
    // again, and the flag goes back to 1 for the next one.
    if (m_reopen == 0) {
        if (view)
            view->EnableSplitList(1);
        m_path.clear();
        m_previewing = 0;
        m_reopen = 1;
        return;
    }
    if (m_stopRequested == 0) {
        if (m_path.empty()) {
            // Nothing to show: the run ends here.
            m_previewing = 0;
            if (view)
                view->EnableSplitList(1);
            return;
        }
        // A new run starts at the first recent password, with no wrong entries and with one GDPR
        // report allowed again.
        m_recentPosition = 0;
        m_retryCount.store(0);
        m_gdprHandled = 0;
        // In recorder disk mode the path is not tested as a local file, so neither the open test
        // nor the size limit applies.
        if (!view || !view->IsRecorderDiskMode()) {
            QFile file(QString::fromStdWString(m_path));
            if (!file.open(QIODevice::ReadOnly)) {
                m_previewing = 0;
                if (view) {
                    view->EnableSplitList(1);
                    view->SetSpeedText(6);
                }
                // Lets the next StopPreview clear the list selection. Task_PreviewRet sets it to 0
                // when a window fails, so that the selection survives that stop.
                m_releaseSelection = 1;
                return;
            }
            file.close();
            // A file of exactly 4294967296 bytes is refused too; one byte less is accepted.
            if (QFileInfo(QString::fromStdWString(m_path)).size() >= kMaxPreviewFileBytes) {
                m_previewing = 0;
                if (view)
                    view->EnableSplitList(1);
                Message(L"The file is bigger than 4G.It can not be previewed!", L"Prompt");
                m_releaseSelection = 1;
                return;
            }
        }
        // Maps each window id to its place in the grid. It must be filled before the load, because
        // the later steps find their window through it.
        if (CSFVideoWindow* video = VideoWindow()) {
            for (unsigned i = 0; i < m_splitCount; ++i)
                m_windowIndices[video->GetSubWinIDByIndex(static_cast<int>(i))] = i;
        }
        auto request = std::make_shared<_QUERY_FILE_INFO>();
        request->path = m_path;
        LoadPreviewFile(request, 0, 0, 0);
    } else {
        // The end of a stop: the flags go back to rest and the path is emptied, so a StartPreview
        // with an empty path does nothing until a recording is given.
        if (view) {
            view->SetSpeedText(6);
            view->EnableSplitList(1);
        }
        m_previewing = 0;
        m_windowsDone = 0;
        m_stopRequested = 0;
        m_path.clear();
    }
    m_releaseSelection = 1;
}

void CPreviewSimplePlayerUILogic::LoadPreviewFile(QueryPtr request, int skipProbe, int passwordTyped, int encryptType)
{
    if (!request || m_destroyed)
        return;
    // Kept for OnCheckDigitalSign, which needs the type of the last load to choose between another
    // recent password and asking the user.
    m_lastEncryptType = encryptType;
    // The probe runs on the play loop: a GDPR recording is opened there to
    // learn its kind, anything else goes on to the load.
    if (passwordTyped == 0 && encryptType == 0)
        Post("&CPreviewPagePlayLogic::Task_LoadFileGetCallBack", &CPreviewPagePlayLogic::Task_LoadFileGetCallBack,
             request, skipProbe, passwordTyped, encryptType);
    else
        Post("&CPreviewPagePlayLogic::Task_LoadFile", &CPreviewPagePlayLogic::Task_LoadFile, request, skipProbe,
             passwordTyped, encryptType);
}

void CPreviewSimplePlayerUILogic::Task_OnLoadFileSuccess(void* handle, int result, std::wstring error)
{
    CheckMainLoop("CPreviewSimplePlayerUILogic::Task_OnLoadFileSuccess");
    // A reply that arrives after a stop belongs to a run that is being closed.
    if (m_destroyed || m_stopRequested)
        return;
    if (!handle || result == 0) {
        StopTimer();
        // The load failed: the preview ends with a message, not stuck in
        // "previewing". A play object that opened but could not play goes too.
        if (handle && handle != m_currentHandle)
            m_currentHandle = handle;
        EndWithMessage(error.empty() ? L"open or play record failed!" : error.c_str());
        return;
    }
    // From here on m_currentHandle identifies the main object, so the early mark from
    // Task_OnMainHandle is no longer needed.
    m_currentHandle = handle;
    m_pendingMain = nullptr;
}

void CPreviewSimplePlayerUILogic::EndWithMessage(const wchar_t* text)
{
    Message(text, L"Prompt");
    StopPreview();
}

// Marks the object opened only to learn the kind of protection. OnFileRefFinished and OnFileEnd
// ignore its reports, and OnGdprEncryptType accepts no other.
void CPreviewSimplePlayerUILogic::Task_OnGdprProbe(void* handle) { m_gdprProbe = handle; }

// Marks the object being loaded, so that OnFileRefFinished can recognise its index report before
// the load's reply has set m_currentHandle.
void CPreviewSimplePlayerUILogic::Task_OnMainHandle(void* handle) { m_pendingMain = handle; }

// Serves two kinds of object: for the main one a finished index leads to saving it, for a window's
// object it leads to the seek to that window's start.
void CPreviewSimplePlayerUILogic::OnFileRefFinished(void* handle, int ok)
{
    if (m_stopRequested || m_destroyed || m_closingFiles || (handle && handle == m_gdprProbe))
        return;
    // The index report of the main object may come before the load's reply.
    if (!m_currentHandle && m_windowHandles.empty() && handle && handle == m_pendingMain)
        m_currentHandle = handle;
    if (handle == m_currentHandle) {
        // Only the first index report of the main object counts. A second would start preparing
        // the windows again.
        if (m_indexHandled == 1)
            return;
        m_indexHandled = 1;
        if (ok == 0) {
            StopTimer();
            // Makes the closing chain end without a new load. StopPreview also refuses to run
            // while this is 0.
            m_reopen = 0;
            m_stepping.store(0);
            CloseFiles();
            return;
        }
        Post("&CPreviewPagePlayLogic::Task_SaveRef", &CPreviewPagePlayLogic::Task_SaveRef, handle);
        return;
    }
    const int id = FindWindowByHandle(handle);
    if (id < 0 || ok == 0 || m_splitCount == 0)
        return;
    const auto it = m_windowIndices.find(id);
    if (it == m_windowIndices.end())
        return;
    // Window 1 of 4 gives 25.0. This call passes time 0 and a percentage, whereas Seek passes a
    // real time and a fraction such as 0.25, so don't mix the two forms.
    const float position = PreviewSegments::WindowPercent(it->second, m_splitCount);
    Post("&CPreviewPagePlayLogic::Task_Seek", &CPreviewPagePlayLogic::Task_Seek, handle, 0u, position);
}

void CPreviewSimplePlayerUILogic::Task_SaveIndexRet(void* handle, int result)
{
    CheckMainLoop("CPreviewSimplePlayerUILogic::Task_SaveIndexRet");
    (void)result;
    if (m_stopRequested || m_destroyed || handle != m_currentHandle)
        return;
    if (CSFVideoWindow* video = VideoWindow()) {
        for (const auto& entry : m_windowIndices)
            video->SetSubWinVideoByID(entry.first, 1);
    }
    // Starts window 0 only. Task_PauseOneRet starts the next window when the one before it is
    // paused.
    Post("&CPreviewPagePlayLogic::Task_Preview", &CPreviewPagePlayLogic::Task_Preview, m_currentHandle, m_path, 0,
         m_splitCount);
}

void CPreviewSimplePlayerUILogic::Task_PreviewRet(void* source, void* handle, int ok, int index, std::wstring error,
                                                  unsigned start, unsigned end)
{
    CheckMainLoop("CPreviewSimplePlayerUILogic::Task_PreviewRet");
    (void)source;
    if (m_destroyed)
        return;
    if (ok == 0) {
        // Keeps StopPreview below from clearing the list selection.
        m_releaseSelection = 0;
        StopTimer();
        // After the user's own stop a failing window is no news, so no message is shown.
        if (m_stopRequested == 0)
            Message(error.empty() ? L"open or play record failed!" : error.c_str(), L"Prompt");
        StopPreview();
        return;
    }
    // The map runs from window id to index, so the id for this index has to be searched for.
    int id = -1;
    for (const auto& entry : m_windowIndices) {
        if (entry.second == static_cast<unsigned>(index))
            id = entry.first;
    }
    if (id < 0)
        return;
    // From now on FindWindowByHandle knows this object, so its index, seek and position reports
    // reach the window.
    m_windowHandles[id] = handle;
    // Guards the division below and keeps the unsigned subtraction from wrapping.
    if (m_splitCount == 0 || end < start)
        return;
    const unsigned length = (end - start) / m_splitCount;
    // For a recording from 0 to 1000 in four windows, length is 250 and window 2 starts at 500.
    // The end handed to the view is the end of the recording, not the start of the next window.
    const unsigned segmentStart = length * static_cast<unsigned>(index) + start;
    std::shared_ptr<IPreviewPlayerView> view = m_view.lock();
    if (view)
        view->SetSegment(index, segmentStart, end);
    if (CSFVideoWindow* video = VideoWindow())
        video->SetFocusSubWin(video->GetSubWinIDByIndex(0));
}

void CPreviewSimplePlayerUILogic::OnSeekSuccess(void* handle)
{
    // Set before the checks below. It tells OnFileEnd that at least one seek has succeeded, so a
    // later end of file is a normal one.
    m_seekDone = 1;
    if (m_stopRequested || m_destroyed)
        return;
    // Only a window being prepared is paused at its start; a user's seek on a
    // ready preview keeps playing.
    if (m_previewing == 0 || FindWindowByHandle(handle) < 0)
        return;
    Post("&CPreviewPagePlayLogic::Task_PauseOne", &CPreviewPagePlayLogic::Task_PauseOne, handle, 0);
}

void CPreviewSimplePlayerUILogic::Task_PauseOneRet(void* handle, int result)
{
    CheckMainLoop("CPreviewSimplePlayerUILogic::Task_PauseOneRet");
    (void)result;
    if (m_stopRequested || m_destroyed || m_previewing == 0)
        return;
    // Counts the windows that stand paused, and so is also the index of the next one: after window
    // 0 it is 1.
    ++m_windowsDone;
    if (CSFVideoWindow* video = VideoWindow())
        video->SnapLastFrame(FindWindowByHandle(handle));
    // With a split of 4 the first three replies start windows 1 to 3, and the fourth ends the
    // preparation.
    if (static_cast<unsigned>(m_windowsDone) >= m_splitCount) {
        StopTimer();
        if (std::shared_ptr<IPreviewPlayerView> view = m_view.lock()) {
            view->EnableSplitList(1);
            view->SetSpeedText(6);
        }
        // Opens the way for steps, speed changes and position reports, which are refused while
        // this is set.
        m_previewing = 0;
        m_windowsDone = 0;
        return;
    }
    Post("&CPreviewPagePlayLogic::Task_Preview", &CPreviewPagePlayLogic::Task_Preview, m_currentHandle, m_path,
         m_windowsDone, m_splitCount);
}

void CPreviewSimplePlayerUILogic::OnFileEnd(void* handle)
{
    if (m_destroyed || m_stopRequested || (handle && handle == m_gdprProbe))
        return;
    const int id = FindWindowByHandle(handle);
    // The recording ended before a single seek succeeded. The stored password for this path is
    // forgotten, so it won't be used for the next try, and the run stops.
    if (m_seekDone == 0) {
        qDebug("preview: end of file before any window stood (window %d)", id);
        ForgetFilePassword();
        StopPreview();
        return;
    }
    qDebug("preview: end of file in window %d", id);
    if (id >= 0)
        Post("&CPreviewPagePlayLogic::Task_FileEnd", &CPreviewPagePlayLogic::Task_FileEnd, handle,
             static_cast<int>(m_splitCount), id);
}

void CPreviewSimplePlayerUILogic::StopPreview()
{
    // One stop at a time. With m_reopen at 0 a closing chain that ends the run is already on its
    // way.
    if (m_stopRequested != 0 || m_destroyed != 0 || m_reopen != 1)
        return;
    StopTimer();
    // Set before CloseFiles, so that replies still under way are dropped and the chain ends in its
    // stop branch.
    m_stopRequested = 1;
    std::shared_ptr<IPreviewPlayerView> view = m_view.lock();
    if (view && m_releaseSelection == 1)
        view->ClearSelection();
    const int split = view ? view->GetSplitNum() : 0;
    m_splitCount = split > 0 ? static_cast<unsigned>(split) : 0;
    // When a close is already running, the flag alone is enough: Task_CloseFilesRet reads it once
    // the last window is closed.
    if (m_closingFiles == 0) {
        m_stepping.store(0);
        CloseFiles();
    }
}

void CPreviewSimplePlayerUILogic::Task_NotEnoughRomAssigned()
{
    CheckMainLoop("CPreviewSimplePlayerUILogic::Task_NotEnoughRomAssigned");
    if (m_destroyed)
        return;
    Message(L"There is not enough system resource.Preview is failed!", L"Prompt");
    StopPreview();
}

void CPreviewSimplePlayerUILogic::Task_AskPassword(QueryPtr request, int firstAsk, int force, int encryptType)
{
    CheckMainLoop("CPreviewSimplePlayerUILogic::Task_AskPassword");
    if (m_destroyed || m_stopRequested || !request)
        return;
    // Without this the time limit could end the preview while the user is still typing.
    StopTimer();
    if (std::shared_ptr<IPreviewPlayerView> view = m_view.lock())
        view->AskPassword(request, firstAsk != 0, force != 0, encryptType);
}

// ---- time limit ----

void CPreviewSimplePlayerUILogic::StartPreviewTimer()
{
    // A QTimer must be started in its own thread, so the start goes through the main loop. The
    // weak task does not keep this object alive.
    std::weak_ptr<CPreviewSimplePlayerUILogic> self = weak_from_this();
    SF_POST_TASK(ML_MAIN, MakeWeakTask(self, &CPreviewSimplePlayerUILogic::Task_StartPreviewTimer),
                 "&CPreviewSimplePlayerUILogic::Task_StartPreviewTimer", "StartPreviewTimer");
}

void CPreviewSimplePlayerUILogic::Task_StartPreviewTimer()
{
    if (m_destroyed || m_stopRequested)
        return;
    // Starting a timer that is already running begins the limit anew.
    m_previewTimer->start(m_timeLimitMs);
}

void CPreviewSimplePlayerUILogic::OnPreviewTimeout()
{
    StopTimer();
    // A timeout that arrives once the windows are ready is ignored.
    if (m_destroyed || m_previewing == 0)
        return;
    Message(L"Can not enable frame by frame preview.");
    StopPreview();
}

// ---- commands ----

void CPreviewSimplePlayerUILogic::Pause(int play)
{
    // Acts on the windows together: 1 plays, 0 pauses. There is no check for a preview in
    // preparation here; the pane's click handler makes it before calling.
    Post("&CPreviewPagePlayLogic::Task_Pause", &CPreviewPagePlayLogic::Task_Pause, AllHandles(), play);
}

void CPreviewSimplePlayerUILogic::PauseOne(int windowId)
{
    if (m_previewing) {
        Message(kPreviewingText);
        return;
    }
    auto list = std::make_shared<std::vector<void*>>();
    const auto it = m_windowHandles.find(windowId);
    // An unknown window leaves the list empty, and the task is posted all the same.
    if (it != m_windowHandles.end())
        list->push_back(it->second);
    Post("&CPreviewPagePlayLogic::Task_Pause", &CPreviewPagePlayLogic::Task_Pause, list, 0);
}

int CPreviewSimplePlayerUILogic::StepBackward() { return Step(false); }

int CPreviewSimplePlayerUILogic::StepForward() { return Step(true); }

int CPreviewSimplePlayerUILogic::Step(bool forward)
{
    if (m_previewing) {
        Message(kPreviewingText);
        return 0;
    }
    // m_stepping lets one step through and refuses the next until it is 0 again; starting or
    // stopping a preview also resets it. Speeds below 2 may step, so 1X passes and 2X does not.
    if (m_speed < 2.0f && m_stepping.load() == 0) {
        m_stepping.store(1);
        if (forward)
            Post("&CPreviewPagePlayLogic::Task_StepForward", &CPreviewPagePlayLogic::Task_StepForward, AllHandles());
        else
            Post("&CPreviewPagePlayLogic::Task_StepBackward", &CPreviewPagePlayLogic::Task_StepBackward,
                 AllHandles());
        return 1;
    }
    // Tells the two refusals apart: below 2x it can only have been m_stepping.
    if (m_speed < 2.0f)
        Message(L"This operation can't accomplish as the videos are opening now, please retry later!");
    else
        Message(L"Can not step play while fast playing upon 2x speed!");
    return 0;
}

void CPreviewSimplePlayerUILogic::SetPlaySpeed(float speed)
{
    if (m_previewing) {
        Message(kPreviewingText);
        return;
    }
    if (m_windowHandles.empty())
        return;
    // Stored only when there are windows to apply it to. Step reads it to decide whether stepping
    // is allowed.
    m_speed = speed;
    Post("&CPreviewPagePlayLogic::Task_SetPlaySpeed", &CPreviewPagePlayLogic::Task_SetPlaySpeed, AllHandles(), speed);
}

// Works on the handle if there is one, otherwise on the window at the given index. The result says
// that the request was posted, not that the player has moved.
bool CPreviewSimplePlayerUILogic::Seek(void* handle, int time, int index)
{
    if (m_destroyed || m_stopRequested || m_splitCount == 0)
        return false;
    if (!handle && index >= 0) {
        for (const auto& entry : m_windowIndices) {
            if (entry.second != static_cast<unsigned>(index))
                continue;
            const auto it = m_windowHandles.find(entry.first);
            if (it != m_windowHandles.end())
                handle = it->second;
        }
    }
    // The window has no play object yet, or no longer has one.
    if (!handle)
        return false;
    // The point where the window's segment begins, as a fraction of the recording: index 1 of 4
    // gives 0.25.
    const float fraction = static_cast<float>(index) / static_cast<float>(m_splitCount);
    Post("&CPreviewPagePlayLogic::Task_Seek", &CPreviewPagePlayLogic::Task_Seek, handle, static_cast<unsigned>(time),
         fraction);
    return true;
}

void CPreviewSimplePlayerUILogic::CloseSecurityFiles()
{
    void* handle = m_currentHandle;
    // Emptied before posting, so further reports from this object are ignored. Unlike CloseFiles,
    // this leaves the windows and m_closingFiles alone, because a new load follows at once.
    m_currentHandle = nullptr;
    Post("&CPreviewPagePlayLogic::Task_CloseSecurityFiles", &CPreviewPagePlayLogic::Task_CloseSecurityFiles, handle);
}

void CPreviewSimplePlayerUILogic::ProcDestroy()
{
    StopTimer();
    // Makes the render callbacks find no window, and keeps StartPreview and StopPreview from
    // starting a closing chain.
    m_closingFiles = 1;
    m_windowHandles.clear();
    m_currentHandle = nullptr;
    Post("&CPreviewPagePlayLogic::Task_Destroy", &CPreviewPagePlayLogic::Task_Destroy,
         std::make_shared<std::vector<void*>>());
}

void CPreviewSimplePlayerUILogic::Task_OnCloseSuccess(int page)
{
    if (std::shared_ptr<IPreviewPlayerView> view = m_view.lock())
        view->OnCloseSuccess(page);
}

// ---- positions, frames ----

void CPreviewSimplePlayerUILogic::OnPlayPositionChanged(void* handle, unsigned int position)
{
    // While windows are being prepared, position reports are dropped, so the slider and the labels
    // don't follow that work.
    if (m_destroyed || m_stopRequested || m_previewing)
        return;
    const int id = FindWindowByHandle(handle);
    if (id < 0 || m_windowIndices.count(id) == 0)
        return;
    if (std::shared_ptr<IPreviewPlayerView> view = m_view.lock())
        view->UpdatePosition(id, position);
}

int CPreviewSimplePlayerUILogic::OnQTRenderSubWin(void* handle, std::shared_ptr<unsigned char[]> rgb,
                                                  std::shared_ptr<CSFSize> size, std::shared_ptr<unsigned char[]> rgb2,
                                                  std::shared_ptr<CSFSize> size2, int insetPlacement,
                                                  std::shared_ptr<std::atomic<bool>>& rendered)
{
    int result = 0;
    // During a close the frame is treated as belonging to no window, so nothing is drawn into a
    // grid that is being cleared.
    const int id = m_closingFiles ? -1 : FindWindowByHandle(handle);
    CSFVideoWindow* video = id >= 0 ? VideoWindow() : nullptr;
    if (video && rgb && size) {
        // Must stay before the store to rendered below, which gives the frame back. The second
        // picture is optional and goes in as null with size 0 by 0.
        video->RenderSubWin(id, RENDER_DATA_RGB32, rgb.get(), size->cx, size->cy, rgb2.get(), size2 ? size2->cx : 0,
                            size2 ? size2->cy : 0, insetPlacement);
        result = 1;
    }
    // The frame is released on every path.
    if (rendered)
        rendered->store(true, std::memory_order_release);
    return result;
}

int CPreviewSimplePlayerUILogic::OnDDRenderSubWin(void* handle, std::shared_ptr<int> inFlight, unsigned char* frame,
                                                  int a, int b)
{
    (void)inFlight;
    const int id = m_closingFiles ? -1 : FindWindowByHandle(handle);
    CSFVideoWindow* video = id >= 0 ? VideoWindow() : nullptr;
    if (!video || !frame)
        return 0;
    video->RenderOffScreenSurface(id, frame, a, b, -1, -1);
    return 1;
}

int CPreviewSimplePlayerUILogic::OnDDRenderSubWinEx(void* handle, std::shared_ptr<int> inFlight,
                                                    unsigned char* frame, int width, int height,
                                                    std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo)
{
    (void)inFlight, (void)overlayPort, (void)frameInfo;
    // The token is dropped when this returns, on every path: that releases
    // the decoder's frame.
    token.reset();
    const int id = m_closingFiles ? -1 : FindWindowByHandle(handle);
    CSFVideoWindow* video = id >= 0 ? VideoWindow() : nullptr;
    if (!video || !frame)
        return 0;
    video->RenderOffScreenSurface(id, frame, width, height, -1, -1);
    return 1;
}

int CPreviewSimplePlayerUILogic::OnDDRenderSubWinExFE(void* handle, std::shared_ptr<int> inFlight,
                                                      RENDER_VIDEOINFO* main, std::shared_ptr<SynSmartPtr> token,
                                                      int overlayPort, int frameInfo, RENDER_VIDEOINFO* second)
{
    (void)inFlight, (void)overlayPort, (void)frameInfo, (void)second, (void)token;
    const int id = m_closingFiles ? -1 : FindWindowByHandle(handle);
    CSFVideoWindow* video = id >= 0 ? VideoWindow() : nullptr;
    // Only the main picture is drawn. The second is ignored.
    if (!video || !main || !main->pData)
        return 0;
    video->RenderOffScreenSurface(id, main->pData, main->nWidth, main->nHeight, -1, -1);
    return 1;
}

// ---- protected recordings ----

void CPreviewSimplePlayerUILogic::OnGdprEncryptType(void* handle, int encryptType)
{
    if (m_destroyed || m_stopRequested || !handle || handle != m_gdprProbe)
        return;
    // Cleared first, so a repeated report from the same object fails the check above.
    m_gdprProbe = nullptr;
    // The probe object has done its work. The recording is opened again below, this time with its
    // type known.
    Post("&CPreviewPagePlayLogic::ClosePlayObject", &CPreviewPagePlayLogic::ClosePlayObject, handle);
    if (m_currentHandle == handle)
        m_currentHandle = nullptr;
    // One GDPR report per load: a second would only open the recording again
    // the same way.
    if (m_gdprHandled || encryptType == 0) {
        StopTimer();
        EndWithMessage(L"open or play record failed!");
        return;
    }
    m_gdprHandled = 1;
    auto request = NewRequest(0);
    // A type other than 0 sends LoadPreviewFile straight to the load, so the recording is not
    // probed again.
    LoadPreviewFile(request, 0, 0, encryptType);
}

void CPreviewSimplePlayerUILogic::OnCheckDigitalSign(void* handle)
{
    if (m_destroyed || m_stopRequested || handle != m_currentHandle)
        return;
    // The password used is wrong.
    ForgetFilePassword();
    // Each run starts at 0. With three recent passwords the first two failures lead to tries at
    // positions 1 and 2, and the third reaches 3 and asks the user.
    ++m_recentPosition;
    auto request = NewRequest(m_recentPosition);
    // Also empties m_currentHandle, so a second report from the same object can't use up another
    // password.
    CloseSecurityFiles();
    const int recent = m_credentials ? m_credentials->GetRecentPasswordCount() : 0;
    // Recent passwords are tried only for type 0. For other types the user is asked at once.
    if (m_recentPosition < recent && m_lastEncryptType == 0) {
        LoadPreviewFile(request, 1, 1, 0);
        return;
    }
    // Past the recent passwords the user is asked, saying the last one was
    // wrong; the dialog's Cancel ends the preview.
    request->attempts = m_retryCount.load() + 1;
    m_retryCount.store(request->attempts);
    StopTimer();
    if (std::shared_ptr<IPreviewPlayerView> view = m_view.lock())
        view->AskPassword(request, false, true, m_lastEncryptType);
}

void CPreviewSimplePlayerUILogic::OnVKEKIDBuffer(void* handle, unsigned char* id, int length)
{
    (void)handle;
    // Keeps GetVkekId from reading an id that is half replaced.
    std::lock_guard<std::mutex> lock(m_keyLock);
    m_keyId.Set(id, length);
}

// Keeps the three ids together or not at all: the old ones are wiped first, and one missing part
// refuses the whole set.
void CPreviewSimplePlayerUILogic::OnAiderFrameBuffer(void* handle, unsigned char* id1, int len1, unsigned char* id2,
                                                     int len2, unsigned char* id3, int len3)
{
    (void)handle;
    std::lock_guard<std::mutex> lock(m_keyLock);
    for (Secret& id : m_ids)
        id.Wipe();
    if (!id1 || !id2 || !id3 || len1 <= 0 || len2 <= 0 || len3 <= 0)
        return;
    m_ids[0].Set(id1, len1);
    m_ids[1].Set(id2, len2);
    m_ids[2].Set(id3, len3);
    // Set refuses an id longer than kMaterialBytes and leaves it empty. The other two are of no
    // use without it and are wiped as well.
    if (m_ids[0].Empty() || m_ids[1].Empty() || m_ids[2].Empty()) {
        for (Secret& id : m_ids)
            id.Wipe();
    }
}

bool CPreviewSimplePlayerUILogic::GetVkekId(unsigned char* out, unsigned* length)
{
    std::lock_guard<std::mutex> lock(m_keyLock);
    // On failure neither the buffer nor the length is written.
    if (!out || !length || m_keyId.Empty())
        return false;
    // The caller's buffer must hold kMaterialBytes, whatever the id's own length. An id of 16
    // bytes is followed by zeros up to the full size, and length reports 16.
    std::memset(out, 0, kMaterialBytes);
    std::memcpy(out, m_keyId.bytes.data(), m_keyId.bytes.size());
    *length = static_cast<unsigned>(m_keyId.bytes.size());
    return true;
}

bool CPreviewSimplePlayerUILogic::GetVkPasswdIds(unsigned char* keyId, unsigned* keyIdLen, unsigned char* iv,
                                                 unsigned* ivLen, unsigned char* encrypted, unsigned* encryptedLen)
{
    std::lock_guard<std::mutex> lock(m_keyLock);
    // The inputs are checked before the first write, so a failed call leaves the six outputs
    // untouched.
    if (!keyId || !keyIdLen || !iv || !ivLen || !encrypted || !encryptedLen || m_ids[0].Empty() ||
        m_ids[1].Empty() || m_ids[2].Empty())
        return false;
    // The order must match OnAiderFrameBuffer: its first id goes to keyId, the second to iv, the
    // third to encrypted. Each buffer must hold kMaterialBytes.
    unsigned char* outs[3] = {keyId, iv, encrypted};
    unsigned* lengths[3] = {keyIdLen, ivLen, encryptedLen};
    for (int i = 0; i < 3; ++i) {
        std::memset(outs[i], 0, kMaterialBytes);
        std::memcpy(outs[i], m_ids[i].bytes.data(), m_ids[i].bytes.size());
        *lengths[i] = static_cast<unsigned>(m_ids[i].bytes.size());
    }
    return true;
}
