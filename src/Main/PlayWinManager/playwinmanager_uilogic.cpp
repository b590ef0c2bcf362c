// CPlayManagerUILogic: state, accessors, playing a file in a window and
// closing.
#include "PlayWinManager/playwinmanager_uilogic.h"

#include "PlayWinManager/mainplaylistener.h"
#include "PlayWinManager/playcredentialstore.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/passwordrequestqueue.h"
#include "services/servicehooks.h"
#include "services/translate.h"

#include <QThread>
#include <QTimer>

#include <cassert>

using namespace TessaroBase;

namespace {

// Also true when no ML_MAIN loop exists, so the asserts on it hold in a program that never set the
// loops up. With asserts compiled out nothing calls it, hence the maybe_unused.
[[maybe_unused]] bool OnMainLoop()
{
    std::shared_ptr<CSFMessageLoopManager> loops = CSFMessageLoopManager::GetInstance();
    return !loops->GetLoop(ML_MAIN) || loops->IsInLoopThread(ML_MAIN);
}

constexpr int kPlayButton = 180;
constexpr int kReverseButton = 186;
constexpr int kNormalSpeedIndex = 6;

}  // namespace

// ---- creation ----

std::shared_ptr<CPlayManagerUILogic> CPlayManagerUILogic::Create(const std::shared_ptr<IPlayWinScreen>& owner)
{
    // Creation takes two steps because shared_from_this() works only once a shared_ptr owns the
    // object. Init() hands out such pointers, so its work cannot move into the constructor.
    std::shared_ptr<CPlayManagerUILogic> logic(new CPlayManagerUILogic(owner));
    logic->Init();
    return logic;
}

CPlayManagerUILogic::CPlayManagerUILogic(const std::shared_ptr<IPlayWinScreen>& owner)
    : m_owner(owner), m_credentials(std::make_shared<CPlayCredentialStore>())
{
}

// Builds the two helpers that need a pointer to this object. The credential store passed on is the
// same one this object holds: a password set here by path is what the play logic reads when it
// opens that path. The grid is null if the owner has gone already.
void CPlayManagerUILogic::Init()
{
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    CSFVideoWindow* grid = owner ? owner->GetVideoWindow() : nullptr;
    m_listener = std::make_shared<CMainPlayListener>(shared_from_this(), grid);
    m_playLogic = CPlayManagerPlayLogic::Create(shared_from_this(), m_credentials);
}

CPlayManagerUILogic::~CPlayManagerUILogic()
{
    // The last reference may go on another loop: the thumbnail timer is then
    // cut off from this object and deleted on its own thread.
    if (m_thumbTimer && m_thumbTimer->thread() != QThread::currentThread()) {
        // The timer must not fire into an object being destroyed, so its connections go first.
        // release() then keeps the member's own destructor from deleting the timer on the wrong
        // thread; deleteLater() leaves that to the timer's event loop.
        m_thumbTimer->disconnect();
        m_thumbTimer.release()->deleteLater();
    }
    // The play logic and its play objects go on ML_PLAY, where they live:
    // the task holds the only reference of this object.
    if (m_playLogic && CSFMessageLoopManager::GetInstance()->GetLoop(ML_PLAY)) {
        // The pointer is moved into the task, which leaves m_playLogic empty here. Without an
        // ML_PLAY loop the task could never run, and the reference then simply goes with the
        // member on this thread.
        SF_POST_TASK(ML_PLAY, MakePlainTask([last = std::move(m_playLogic)]() mutable { last.reset(); }),
                     "release play logic", "CPlayManagerUILogic");
    }
}

// ---- accessors ----

std::map<int, _QUERY_FILE_INFO> CPlayManagerUILogic::GetWindowPlayRecords() const
{
    // The caller gets a copy taken under the lock and may walk it freely, but changes to it reach
    // nothing. A stored record is changed through ChangeWindowPlayRecord.
    std::lock_guard<std::mutex> lock(m_sharedLock);
    return m_windowRecords;
}

std::map<void*, int> CPlayManagerUILogic::GetHandleWindowMap() const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    return m_handleWindows;
}

bool CPlayManagerUILogic::FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    auto it = m_windowRecords.find(window);
    if (it == m_windowRecords.end())
        return false;
    out = it->second;
    return true;
}

// The callback runs with m_sharedLock held, and that mutex is not recursive: a callback that calls
// FindWindowPlayRecord, IsWindowPlaying or another locking method of this class would hang. Keep
// it to plain field changes. False means the window has no record, and the callback was not run.
bool CPlayManagerUILogic::ChangeWindowPlayRecord(int window, const std::function<void(_QUERY_FILE_INFO&)>& change)
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    auto it = m_windowRecords.find(window);
    if (it == m_windowRecords.end())
        return false;
    change(it->second);
    return true;
}

// A window counts as playing once it has a record, which AnswerPlayRequest stores when the open
// has succeeded. While its request is still on the way the answer is 0.
int CPlayManagerUILogic::IsWindowPlaying(int window) const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    return m_windowRecords.count(window) != 0 ? 1 : 0;
}

int CPlayManagerUILogic::FindWindowByHandle(void* handle) const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    auto it = m_handleWindows.find(handle);
    return it == m_handleWindows.end() ? -1 : it->second;
}

// The map is keyed by handle, so the window is searched for. The first match will do, because
// AnswerPlayRequest closes a window's old handle before it stores a new one.
void* CPlayManagerUILogic::FindHandleByWindow(int window) const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    for (const auto& hw : m_handleWindows) {
        if (hw.second == window)
            return hw.first;
    }
    return nullptr;
}

// The flag changes what both the argument and the result mean. With byWindow, value is a window
// and the result is its record's segmentKey; without it, value is a segmentKey and the result is 0
// if some window plays it. If window 2 plays segment 17, (2, true) gives 17, (17, false) gives 0
// and (5, false) gives -1.
int CPlayManagerUILogic::GetWindowPlayIndex(int value, bool byWindow) const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    if (byWindow) {
        for (const auto& hw : m_handleWindows) {
            if (hw.second != value)
                continue;
            auto it = m_windowRecords.find(value);
            return it == m_windowRecords.end() ? -1 : it->second.segmentKey;
        }
        return -1;
    }
    for (const auto& wr : m_windowRecords) {
        if (wr.second.segmentKey == value)
            return 0;
    }
    return -1;
}

// The result is 0 as well when the window has no handle or the play logic is missing, so 0 alone
// does not prove that a recording is open.
int CPlayManagerUILogic::GetFrameIDByWindow(int window)
{
    void* handle = FindHandleByWindow(window);
    std::shared_ptr<CPlayManager> manager = m_playLogic ? m_playLogic->GetPlayManager() : nullptr;
    return handle && manager ? manager->GetFrameID(handle) : 0;
}

unsigned CPlayManagerUILogic::GetLastPlayTimeByWindow(int window)
{
    void* handle = FindHandleByWindow(window);
    std::shared_ptr<CPlayManager> manager = m_playLogic ? m_playLogic->GetPlayManager() : nullptr;
    return handle && manager ? manager->GetLastPlayTime(handle) : 0;
}

// n may be negative. The count stops at zero: 1 with n = -3 gives 0, not -2. While it is above
// zero, CheckCloseDone holds back the close answer and CertainCloseFiles waits.
void CPlayManagerUILogic::AddOpeningCount(int n)
{
    m_openingCount += n;
    if (m_openingCount < 0)
        m_openingCount = 0;
}

void CPlayManagerUILogic::AddOneOpening()
{
    ++m_openingCount;
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    if (owner && owner->IsSynchroChecked())
        ++m_synOpenCount;
}

void CPlayManagerUILogic::SetAllWindowsForward()
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    for (auto& wr : m_windowRecords)
        wr.second.forward = 1;
}

void CPlayManagerUILogic::ResetWindowStates()
{
    {
        std::lock_guard<std::mutex> lock(m_sharedLock);
        for (auto& wr : m_windowRecords) {
            if (wr.second.queryType != 2)
                break;
            wr.second.queryType = 1;
        }
    }
    if (m_synPlay)
        SetSynPlay(0);
}

PlayHandleList CPlayManagerUILogic::PlayingHandles() const
{
    auto list = std::make_shared<std::vector<void*>>();
    std::lock_guard<std::mutex> lock(m_sharedLock);
    for (const auto& hw : m_handleWindows)
        list->push_back(hw.first);
    return list;
}

// A handle shown in a window is resolved through that window's record; one without a record may
// still belong to a thumbnail object, so m_thumbWaiting is tried next. An empty result means
// unknown, and the setters for key identifiers then store nothing.
std::wstring CPlayManagerUILogic::PathOfHandle(void* handle) const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    auto hw = m_handleWindows.find(handle);
    if (hw != m_handleWindows.end()) {
        auto wr = m_windowRecords.find(hw->second);
        if (wr != m_windowRecords.end())
            return wr->second.path;
    }
    auto thumb = m_thumbWaiting.find(handle);
    return thumb == m_thumbWaiting.end() ? std::wstring() : thumb->second;
}

// ---- playing a file in a window ----

void CPlayManagerUILogic::PlayFileInWindow(QueryPtr request, int encryptType)
{
    assert(OnMainLoop());
    if (!request)
        return;
    // A user's action: the listener's re-opens start over for the window.
    ReopenAllowance& allowance = m_reopens[request->window];
    // The new value is complete before it is assigned, so the old action number is still read: the
    // other fields go back to zero while action moves on, say from 4 to 5. Whatever was noted
    // under 4 can thus be told from the new action.
    allowance = ReopenAllowance{0u, 0, 0, allowance.action + 1};
    // The window's next recording (if it waited for one) is asked for now.
    m_awaitingNext.erase(request->window);
    PostWindowRequest(request, encryptType);
}

void CPlayManagerUILogic::PostWindowRequest(const QueryPtr& request, int encryptType)
{
    const int window = request->window;
    // Closes only what the window already shows. A request still being opened has no record yet
    // and is not closed here; the new id from PlayOneFile overtakes it, and the play task then
    // answers it as failed. This has to come before the bar and grid updates below, because
    // CloseFiles resets both.
    if (IsWindowPlaying(window))
        CloseFiles(nullptr, window);
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    CSFVideoWindow* grid = owner ? owner->GetVideoWindow() : nullptr;
    if (owner && grid && grid->GetCurrentSubWinID() == window) {
        owner->SetTopToolBarPlayState(request->path, 0, 0, 0);
        owner->SetPlayBarButtonState(kPlayButton, request->paused == 0);
        owner->SetPlayBarButtonState(kReverseButton, request->forward == 0);
        owner->SetPlayBarSpeedLabel(request->speedIndex);
    }
    if (std::shared_ptr<IPlayWinFileList> files = owner ? owner->GetFileList() : nullptr) {
        if (files->IsRecorderDiskMode())
            files->MarkRecordPlaying(request->segmentKey);
        else
            files->SetRecordingHilight(*request, true);
    }
    // The window is switched on when the request goes out, not when it succeeds. A failed answer
    // for the window's latest request switches it off again in AnswerPlayRequest.
    if (grid)
        grid->SetSubWinVideoByID(window, 1);
    // The first 0 lets the play task run its encryption test, the last 0 marks a fresh request
    // that gets a new id and does not continue one waiting for a password.
    PlayOneFile(request, 0, 0, 0, encryptType);
}

void CPlayManagerUILogic::PlayOneFile(QueryPtr request, int skipProbe, int reserved, int userPassword,
                                      int encryptType)
{
    (void)reserved;
    if (!request || !m_playLogic)
        return;
    int id = 0;
    if (userPassword == 1) {
        // The password dialog's OK: only the request that still waits for it
        // goes on; otherwise it is answered as failed and not opened again.
        id = m_playLogic->ReissueRequest(request->window);
        if (id == 0) {
            m_playLogic->PlayOneFile_Ret(request);
            return;
        }
    } else {
        // The new id makes an earlier request for this window outdated: Task_PlayOneFile compares
        // ids before it opens and again afterwards, and drops the object if it has been overtaken.
        id = m_playLogic->IssueRequest(request->window);
    }
    // AnswerPlayRequest matches the answer's id against this entry, and CloseFiles cancels a
    // request on its way through it. The entry goes again with the answer or the cancel.
    m_latestRequests[request->window] = LatestRequest{id, request};
    // The play loop works on a copy of its own (it marks the copy when it
    // asks for a password); this loop keeps the caller's.
    auto posted = std::make_shared<_QUERY_FILE_INFO>(*request);
    std::shared_ptr<IPlayObjectListener> listener = m_listener;
    PostPlay("&CPlayManagerPlayLogic::Task_PlayOneFile", &CPlayManagerPlayLogic::Task_PlayOneFile, listener, posted,
             skipProbe, id, userPassword, encryptType);
}

void CPlayManagerUILogic::ResetPlayBar()
{
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    if (!owner)
        return;
    owner->SetTopToolBarPlayState(std::wstring(), 0, 0, 0);
    owner->SetPlayBarButtonState(kPlayButton, false);
    owner->SetPlayBarSpeedLabel(kNormalSpeedIndex);
}

// The answer is handled in a method of its own because that has several early returns; the group
// check below has to follow all of them.
void CPlayManagerUILogic::Task_PlayOneFile_Ret(int result, void* handle, std::shared_ptr<_QUERY_FILE_INFO> request,
                                               int requestId)
{
    AnswerPlayRequest(result, handle, request, requestId);
    // A group whose other windows ended while this window's request was on
    // its way ends once that request has failed or was overtaken.
    if (request && !IsWindowPlaying(request->window))
        EndGroupIfAllEnded();
}

void CPlayManagerUILogic::AnswerPlayRequest(int result, void* handle, const std::shared_ptr<_QUERY_FILE_INFO>& request,
                                            int requestId)
{
    // Lowered before anything can return, even for an answer without a request, or a waiting close
    // would wait for an answer that has come. The test keeps it from going negative:
    // CheckCertainClose may have set the count to zero before a late answer arrives.
    if (m_openingCount > 0)
        --m_openingCount;
    if (!request)
        return;
    const int window = request->window;
    // Answers are told apart by their request id: an older request for the
    // same file is not the one the window waits for.
    auto latest = m_latestRequests.find(window);
    // If window 1 asked with id 7 and then with id 8, the answer to 7 is not the latest and leaves
    // the entry for 8 alone; the answer to 8 matches and removes it. An id of 0 never matches.
    const bool isLatest = latest != m_latestRequests.end() && requestId != 0 && latest->second.id == requestId;
    if (isLatest)
        m_latestRequests.erase(latest);
    // erase() both tests for the id and removes it, so a cancelled id is used up by its one
    // answer, whether the open succeeded or failed. A cancelled request that failed goes on below
    // as not the latest, since CloseFiles has removed its entry.
    const bool cancelled = requestId != 0 && m_cancelledRequests.erase(requestId) != 0;
    if (cancelled && result != 0 && handle) {
        // Opened just as its window closed: the window stays closed.
        auto list = std::make_shared<std::vector<void*>>(1, handle);
        // This handle never entered the maps, so CloseFiles could not find it; it is posted
        // directly and has to be counted here for its close answer.
        ++m_pendingCloses;
        PostPlay("&CPlayManagerPlayLogic::Task_CloseFiles", &CPlayManagerPlayLogic::Task_CloseFiles, list);
        return;
    }
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    CSFVideoWindow* grid = owner ? owner->GetVideoWindow() : nullptr;
    std::shared_ptr<IPlayWinFileList> files = owner ? owner->GetFileList() : nullptr;

    if (result != 0 && handle) {
        // One handle per window: whatever else the window shows goes first.
        void* old = FindHandleByWindow(window);
        // Has to come before the new entries are stored, because CloseFiles erases the record of
        // the window too, and outside the lock, because CloseFiles takes it. The handle test keeps
        // the newly opened object from being closed.
        if (old && old != handle)
            CloseFiles(old, window);
        unsigned start = 0, end = 0;
        // Time information can arrive before this answer, when the handle has no window yet. It is
        // taken here but passed on further down, once the maps hold the handle and a lookup by
        // handle finds the window. The fisheye start below is treated the same way.
        const bool early = m_listener->TakePendingTimeInfo(handle, start, end);
        {
            // Both maps change under one lock, so a reader on another thread never finds the new
            // handle without its record.
            std::lock_guard<std::mutex> lock(m_sharedLock);
            m_handleWindows[handle] = window;
            m_windowRecords[window] = *request;
        }
        if (grid)
            grid->SetSubWinVideoByID(window, 1);
        SetPlayColor(m_brightness, m_contrast, m_saturation, m_hue);
        if (early)
            m_listener->OnPlayTimeInfoChanged(handle, start, end);
        FISHEYE_MOUNTMODE mount = 0;
        FISHEYE_CALIBRATMODE mode = 0;
        if (m_listener->TakePendingFishEyeStart(handle, mount, mode))
            OnFishEyeStart(handle, mount, mode);
        // Lowered first, so that StartSynPlayIfReady no longer finds this window among those still
        // opening.
        if (m_synOpenCount > 0)
            --m_synOpenCount;
        StartSynPlayIfReady(handle);
        if (grid && grid->GetCurrentSubWinID() == window)
            PostPlay("&CPlayManagerPlayLogic::Task_OpenAudio", &CPlayManagerPlayLogic::Task_OpenAudio, handle);
        if (owner)
            owner->OnWindowPlayChanged();
        return;
    }

    // A failure of a request that a newer one for the window has overtaken
    // leaves the window to the newer one; its recording stays highlighted
    // only while some window plays or opens it.
    if (!isLatest || IsWindowPlaying(window)) {
        // Example: a window asked for A and then for B. When A fails, its highlight goes unless
        // another window plays or opens A; B and the window's picture area are not touched.
        if (files && !files->IsRecorderDiskMode() && !IsPathInUse(request->path))
            files->SetRecordingHilight(*request, false);
        return;
    }
    if (files && files->IsRecorderDiskMode()) {
        // One record that does not open leaves the disk's lists as they
        // are: the others may still play and download.
        if (files->IsDiskFailureCheckOn()) {
            // Closes every window and also cancels the requests still on their way. The check is
            // switched off at the end, so further failures from the same disk do not bring up the
            // message again while it stays off.
            CloseFiles(nullptr, -1);
            if (m_playLogic)
                m_playLogic->ClearPendingRequests();
            ResetPlayBar();
            ShowMsgBox(TranslateString(L"Failed to open the record!Please check the disk...").c_str(),
                       TranslateString(L"Prompt").c_str(), 0);
            files->SetDiskFailureCheck(false);
        }
    } else {
        if (grid && grid->GetCurrentSubWinID() == window)
            ResetPlayBar();
        // This relies on the request's own entry having been removed from m_latestRequests above.
        // Were it still there, the path would count as in use and the highlight would stay.
        if (files && !IsPathInUse(request->path))
            files->SetRecordingHilight(*request, false);
    }
    if (grid)
        grid->SetSubWinVideoByID(window, 0);
}

// Looks at requests on their way as well as at recordings shown, since either keeps a highlight
// alive. m_latestRequests is read without the lock, so this belongs on the main loop. Paths are
// compared exactly: two spellings of one file count as different.
bool CPlayManagerUILogic::IsPathInUse(const std::wstring& path) const
{
    for (const auto& wr : m_latestRequests) {
        if (wr.second.request && wr.second.request->path == path)
            return true;
    }
    std::lock_guard<std::mutex> lock(m_sharedLock);
    for (const auto& wr : m_windowRecords) {
        if (wr.second.path == path)
            return true;
    }
    return false;
}

// Several module types share one result: 3, 4, 5, 8 and 11 all give 1, while 9 gives 6. A type not
// listed gives 0. SetFileType stores the result as the record's timeMode, the value the play logic
// passes to CreatePlayObject.
int CPlayManagerUILogic::VideoFileTypeOfModuleType(int moduleFileType)
{
    switch (moduleFileType) {
    case 3:
    case 4:
    case 5:
    case 8:
    case 11:
        return 1;
    case 9:
        return 6;
    case 14:
        return 2;
    case 15:
        return 3;
    case 18:
        return 7;
    case 27:
        return 8;
    default:
        return 0;
    }
}

// A handle without a window is ignored. The lookup and the change lock separately; if the window
// closes in between, ChangeWindowPlayRecord finds no record and does nothing. timeModeKnown is set
// even when the type maps to 0.
void CPlayManagerUILogic::SetFileType(void* handle, int moduleFileType)
{
    const int window = FindWindowByHandle(handle);
    if (window < 0)
        return;
    ChangeWindowPlayRecord(window, [moduleFileType](_QUERY_FILE_INFO& r) {
        r.timeMode = VideoFileTypeOfModuleType(moduleFileType);
        r.timeModeKnown = 1;
    });
}

// ---- closing ----

void CPlayManagerUILogic::CloseFiles(void* handle, int window)
{
    assert(OnMainLoop());
    // Three ways to choose: a null handle with window -1 means all windows; a given handle picks
    // that object and the window argument is ignored; a null handle with another number picks that
    // window.
    const bool all = handle == nullptr && window == -1;
    std::vector<std::pair<void*, int>> closing;
    std::vector<_QUERY_FILE_INFO> records;
    {
        std::lock_guard<std::mutex> lock(m_sharedLock);
        for (const auto& hw : m_handleWindows) {
            if (all || (handle && hw.first == handle) || (!handle && hw.second == window)) {
                closing.push_back(hw);
                auto wr = m_windowRecords.find(hw.second);
                // Kept in step with closing, so index i means the same window in both lists. The
                // copy is needed because the file list is updated from it later; a missing record
                // becomes an empty one, which the path test below skips.
                records.push_back(wr == m_windowRecords.end() ? _QUERY_FILE_INFO() : wr->second);
                if (!all)
                    break;
            }
        }
    }
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    CSFVideoWindow* grid = owner ? owner->GetVideoWindow() : nullptr;
    std::shared_ptr<IPlayWinTimeLine> mainLine = owner ? owner->GetMainTimeLine() : nullptr;
    std::shared_ptr<IPlayWinTimeLine> detailLine = owner ? owner->GetDetailTimeLine() : nullptr;
    std::shared_ptr<IPlayWinFileList> files = owner ? owner->GetFileList() : nullptr;
    const bool diskMode = files && files->IsRecorderDiskMode();
    bool focusedClosed = false;
    // Runs after the lock is released: IsWindowPlaying and the other accessors take the same
    // non-recursive mutex, so a screen part that asks back from these calls would otherwise hang.
    for (size_t i = 0; i < closing.size(); ++i) {
        const int w = closing[i].second;
        if (mainLine)
            mainLine->RemoveWindow(w);
        if (detailLine)
            detailLine->RemoveWindow(w);
        if (grid) {
            grid->SetSubWinVideoByID(w, 0);
            focusedClosed = focusedClosed || grid->GetCurrentSubWinID() == w;
        }
        if (owner)
            owner->OnCutWindowClosed(w);
        if (files && !records[i].path.empty()) {
            if (diskMode)
                files->UnmarkRecordPlaying(records[i].segmentKey);
            else
                files->SetRecordingHilight(records[i], false);
        }
        // State kept by handle goes together with the window. A handle is a plain pointer, and a
        // later play object may get the same address and would inherit whatever stayed behind.
        m_listener->RemoveFeRegion(closing[i].first);
        m_listener->ForgetHandle(closing[i].first);
        m_shootingStates.erase(closing[i].first);
        m_synGroupMembers.erase(closing[i].first);
        m_splitRetries.erase(closing[i].first);
    }
    bool noneLeft = false;
    {
        std::lock_guard<std::mutex> lock(m_sharedLock);
        if (all) {
            m_handleWindows.clear();
            m_windowRecords.clear();
        } else {
            for (const auto& hw : closing) {
                m_handleWindows.erase(hw.first);
                m_windowRecords.erase(hw.second);
            }
        }
        noneLeft = m_handleWindows.empty();
    }
    // The play logic closes its group with its last member; so does this
    // side, so that the next windows form a group of their own.
    if (noneLeft && !closing.empty()) {
        m_synPlay = 0;
        m_synGroupMembers.clear();
    }
    if (owner && !closing.empty())
        owner->OnWindowPlayChanged();
    // Requests still on their way (or waiting for a password) of the closed
    // windows end here: their windows stay closed when they answer.
    std::vector<LatestRequest> cancelled;
    if (all) {
        for (auto& wr : m_latestRequests)
            cancelled.push_back(wr.second);
        m_latestRequests.clear();
        if (m_playLogic)
            m_playLogic->ClearPendingRequests();
    } else if (!handle && closing.empty() && window >= 0) {
        // The window shows nothing, but a recording may still be opening for it: that request is
        // cancelled instead. The entries leave m_latestRequests before the loop below, so that
        // IsPathInUse does not count the cancelled requests themselves.
        auto it = m_latestRequests.find(window);
        if (it != m_latestRequests.end()) {
            cancelled.push_back(it->second);
            m_latestRequests.erase(it);
        }
        if (m_playLogic)
            m_playLogic->ErasePendingRequest(window);
    } else if (m_playLogic) {
        for (const auto& hw : closing)
            m_playLogic->ErasePendingRequest(hw.second);
    }
    for (const LatestRequest& latest : cancelled) {
        const std::shared_ptr<_QUERY_FILE_INFO>& request = latest.request;
        if (!request)
            continue;
        // The play task may already be past its last check, so the id is remembered: if the object
        // still opens, AnswerPlayRequest closes it and does not show it.
        m_cancelledRequests.insert(latest.id);
        if (grid && !IsWindowPlaying(request->window))
            grid->SetSubWinVideoByID(request->window, 0);
        if (files && !diskMode && !IsPathInUse(request->path))
            files->SetRecordingHilight(*request, false);
    }
    // With no object to close no close answer will come, so the waiting close is checked right
    // here.
    if (closing.empty()) {
        CheckCloseDone();
        return;
    }
    if (focusedClosed || all) {
        if (owner)
            owner->SetPlayBarButtonState(kReverseButton, false);
        ResetPlayBar();
    }
    auto list = std::make_shared<std::vector<void*>>();
    for (const auto& hw : closing)
        list->push_back(hw.first);
    // Every close posted is answered once: the count adds up over closes that
    // overlap.
    m_pendingCloses += static_cast<int>(list->size());
    PostPlay("&CPlayManagerPlayLogic::Task_CloseFiles", &CPlayManagerPlayLogic::Task_CloseFiles, list);
}

void CPlayManagerUILogic::Task_CloseFiles_Ret(void* handle, int ok)
{
    (void)handle;
    (void)ok;
    // The test matters for answers that arrive after CheckCertainClose has given up and set the
    // count to zero.
    if (m_pendingCloses > 0)
        --m_pendingCloses;
    HideFishEyeButtonWithoutFisheye();
    CheckCloseDone();
}

void CPlayManagerUILogic::HideFishEyeButtonWithoutFisheye()
{
    bool fisheye = false;
    {
        std::lock_guard<std::mutex> lock(m_sharedLock);
        for (const auto& wr : m_windowRecords)
            fisheye = fisheye || wr.second.fisheyeStarted != 0;
    }
    if (!fisheye) {
        if (std::shared_ptr<IPlayWinScreen> owner = m_owner.lock())
            owner->EnableFishEyeButton(0);
    }
}

// The program's close is answered once no close and no open is outstanding. m_certainCloseWaiting
// blocks it too, because such a close has yet to run or to see its answers.
void CPlayManagerUILogic::CheckCloseDone()
{
    if (m_pendingCloses > 0 || m_openingCount > 0 || m_certainCloseWaiting)
        return;
    AnswerClose();
}

void CPlayManagerUILogic::AnswerClose()
{
    if (m_closeAnswered)
        return;
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    std::shared_ptr<IPlayWinMainFrame> frame = owner ? owner->GetMainFrame() : nullptr;
    if (!frame || !frame->IsClosing())
        return;
    // Set before the call, so that a close check reached from within it cannot answer a second
    // time.
    m_closeAnswered = true;
    frame->Task_OnCloseSuccess(0);
}

// With nothing outstanding the close happens at once. Otherwise it is put off, so that recordings
// still opening are in the maps when CloseFiles looks for them.
void CPlayManagerUILogic::CertainCloseFiles(void* handle, int window)
{
    if (m_pendingCloses < 1 && m_openingCount < 1) {
        CloseFiles(handle, window);
        return;
    }
    m_certainCloseWaiting = true;
    CheckCertainClose(handle, window, 0, false);
}

// Zero or a negative value brings back the built-in default for that setting.
void CPlayManagerUILogic::SetCloseRecheck(int intervalMs, int limit)
{
    m_closeRecheckMs = intervalMs > 0 ? intervalMs : kCloseRecheckMs;
    m_closeRecheckLimit = limit > 0 ? limit : kCloseRecheckLimit;
}

// Polls in two rounds. With a limit of 3, checks 0, 1 and 2 wait again and check 3 gives up on the
// opens and closes everything. checks then becomes -1, so the timer starts the second round at 0
// with gaveUp set; its check 3 stops waiting for the close answers.
void CPlayManagerUILogic::CheckCertainClose(void* handle, int window, int checks, bool gaveUp)
{
    if (m_pendingCloses < 1 && m_openingCount < 1) {
        m_certainCloseWaiting = false;
        // In the second round the files have been closed already, so only the close answer is left
        // to give.
        if (gaveUp)
            CheckCloseDone();
        else
            CloseFiles(handle, window);
        return;
    }
    if (checks >= m_closeRecheckLimit) {
        if (!gaveUp) {
            // Requests that never answer (a password dialog left open, a
            // stuck open) are given up: everything is closed now.
            m_openingCount = 0;
            // Cleared before the call, because CloseFiles may reach CheckCloseDone itself, which
            // would refuse to answer while the flag is set.
            m_certainCloseWaiting = false;
            CloseFiles(handle, window);
            if (m_pendingCloses < 1)
                return;
            m_certainCloseWaiting = true;
            checks = -1;
            gaveUp = true;
        } else {
            // Close answers that never come: the windows are closed on this
            // side; the play objects go with the play logic.
            m_pendingCloses = 0;
            m_certainCloseWaiting = false;
            HideFishEyeButtonWithoutFisheye();
            CheckCloseDone();
            return;
        }
    }
    std::weak_ptr<CPlayManagerUILogic> weak = weak_from_this();
    // The timer holds a weak pointer, so a pending check neither keeps this object alive nor runs
    // once it is gone.
    QTimer::singleShot(m_closeRecheckMs, [weak, handle, window, checks, gaveUp] {
        if (std::shared_ptr<CPlayManagerUILogic> self = weak.lock())
            self->CheckCertainClose(handle, window, checks + 1, gaveUp);
    });
}

// ---- passwords and key identifiers ----

int CPlayManagerUILogic::GetRecentPasswordCount() const { return m_credentials->GetRecentPasswordCount(); }
std::wstring CPlayManagerUILogic::GetRecentPassword(int i) const { return m_credentials->GetRecentPassword(i); }
void CPlayManagerUILogic::AddRecentPassword(const std::wstring& password)
{
    m_credentials->AddRecentPassword(password);
}
// The play logic looks the password up by path when it opens the file, so it has to be stored
// before PlayOneFile is called with userPassword 1.
void CPlayManagerUILogic::SetFilePassword(const std::wstring& path, const std::wstring& password)
{
    m_credentials->SetFilePassword(path, password);
}
std::wstring CPlayManagerUILogic::GetFilePassword(const std::wstring& path) const
{
    return m_credentials->GetFilePassword(path);
}
void CPlayManagerUILogic::EraseFilePassword(const std::wstring& path) { m_credentials->EraseFilePassword(path); }

// The identifier arrives by handle but is stored by path, where the play logic takes it from when
// it asks the key server. A handle with no known path stores nothing.
void CPlayManagerUILogic::SetVkekId(void* handle, unsigned char* id, int length)
{
    const std::wstring path = PathOfHandle(handle);
    if (!path.empty())
        m_credentials->SetVkekId(path, id, length);
}

void CPlayManagerUILogic::SetVkPasswdIds(void* handle, unsigned char* id1, int len1, unsigned char* id2, int len2,
                                         unsigned char* id3, int len3)
{
    const std::wstring path = PathOfHandle(handle);
    if (!path.empty())
        m_credentials->SetVkPasswdIds(path, id1, len1, id2, len2, id3, len3);
}

void CPlayManagerUILogic::OnPasswordCanceled(int window, int unused)
{
    (void)unused;
    // Only the focus moves; the request that waited for the password is not ended here.
    if (std::shared_ptr<IPlayWinScreen> owner = m_owner.lock())
        owner->SetFocusSubWin(window);
}

void CPlayManagerUILogic::PlayOneFile_Ret(QueryFileInfoPtr request)
{
    if (m_playLogic)
        m_playLogic->PlayOneFile_Ret(request);
}

void CPlayManagerUILogic::SetWaitingForPassword(int window, bool waiting)
{
    // The window says so instead of "Loading...", as for the key server's
    // password.
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    // An empty text takes the waiting message off again.
    if (CSFVideoWindow* grid = owner ? owner->GetVideoWindow() : nullptr)
        grid->SetSubWinWaitingText(window, waiting ? TranslateString(L"Waiting for the password...") : std::wstring());
}

// The play logic calls this directly from its play task and not through Reply, so it must not
// touch window state here. If the queue has gone, nobody is asked and the request goes on waiting.
void CPlayManagerUILogic::AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool exportQueue,
                                      bool firstAsk, bool force, int encryptType)
{
    if (std::shared_ptr<CPasswordRequestQueue> queue = m_passwordQueue.lock())
        queue->AskPassword(request, exportQueue, firstAsk, force, encryptType);
}

bool CPlayManagerUILogic::CanShowTrace()
{
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    return owner && owner->CanShowTrace();
}
