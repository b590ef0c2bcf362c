// CPlayManagerPlayLogic: the worker-side half of the play-window manager. One
// per play-window screen, made and owned by the play UI logic; it owns one
// play manager and opens, drives and closes play objects through it, and
// answers the UI logic with reply tasks posted to ML_MAIN
// (IPlayManagerUILogic).
//
// Play requests carry an internal request id. IssueRequest (the UI logic,
// when it posts Task_PlayOneFile) makes the id the window's current request;
// ErasePendingRequest / ClearPendingRequests (window closed) and a newer
// IssueRequest for the same window end it. A request that is no longer its
// window's current one opens nothing, and if it had already opened its object
// is closed and released before the reply (result 0): a window closed while
// opening stays closed, and two requests to one window never leave two
// objects. A request handed to the password dialog stays its window's current
// request, marked as waiting; ReissueRequest renews it for the dialog's OK.
//
// Threading:
//  - Task_* run on ML_PLAY, in posting order, and touch the play manager,
//    m_openRequests, m_groupHandle, m_volume, m_muted, m_rotate, m_traceFlags,
//    m_traceOpen, m_refusedIndex and m_groupSpeed there only. Task_PopDlg runs on ML_MAIN.
//  - IssueRequest, ReissueRequest, FindPendingRequest, ErasePendingRequest,
//    ClearPendingRequests, PlayOneFile_Ret, IsSynPlay, SetSynPlay,
//    GetPlayManager and IsPtInPanoRegion may be called from ML_MAIN.
//    m_stateLock guards m_pendingRequests, m_current, m_nextRequestId and
//    m_synPlay, and the writing of m_playManager (made once on ML_PLAY;
//    other loops read it through GetPlayManager); it is held only to read or
//    change them, never while calling the play manager, the UI logic, the credential store or posting.
//  - The credential store is thread-safe; the UI logic's direct calls lock on
//    their side. The key server is asked on ML_PLAY and blocks it for the
//    exchange (time-out 5000 ms per step).
#pragma once

#include "PlayManager/iplayobjectlistener.h"
#include "PlayManager/playmanager.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "PlayWinManager/iplaymanageruilogic.h"
#include "services/query_file_info.h"
#include "ui/sfrect.h"
#include "video/sfvideowindow.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CPlayCredentialStore;

// Picture type of a snapshot: 0 BMP, 1 JPEG.
enum PM_IMAGE_TYPE : int { PM_IMAGE_BMP = 0, PM_IMAGE_JPEG = 1 };

// A fisheye window and the size of its cell (0 x 0: the picture's own size).
struct FisheyeTarget {
    void* handle = nullptr;
    int width = 0;
    int height = 0;
};
using FisheyeTargets = std::shared_ptr<std::vector<FisheyeTarget>>;

class CPlayManagerPlayLogic : public std::enable_shared_from_this<CPlayManagerPlayLogic> {
public:
    using QueryPtr = std::shared_ptr<_QUERY_FILE_INFO>;
    static constexpr size_t kOpenMemoryCheck = 20u * 1024u * 1024u;
    static constexpr size_t kThumbMemoryCheck = 10u * 1024u * 1024u;
    static constexpr unsigned kMaterialBytes = 128;

    // Reads ShowTrace and Rotate from g_config. The play manager
    // (CPlayManager::Create) is made on ML_PLAY: at once when called there (or
    // when no ML_PLAY loop exists), else by the first task it posts to
    // ML_PLAY; GetPlayManager answers null until then. Drop the last
    // reference on ML_PLAY: the play manager's timer belongs to that thread,
    // and its play objects are released with it.
    static std::shared_ptr<CPlayManagerPlayLogic> Create(const std::shared_ptr<IPlayManagerUILogic>& uiLogic,
                                                         std::shared_ptr<CPlayCredentialStore> credentials);
    virtual ~CPlayManagerPlayLogic();
    CPlayManagerPlayLogic(const CPlayManagerPlayLogic&) = delete;
    CPlayManagerPlayLogic& operator=(const CPlayManagerPlayLogic&) = delete;

    // ---- requests (ML_MAIN) ----
    // A new request for the window: returns its id (> 0), now the window's
    // current request. Pass it as Task_PlayOneFile's requestId.
    int IssueRequest(int window);
    // For the password dialog's OK: when the window's current request is the
    // one waiting for a password, renews it and returns the new id; otherwise
    // (window closed, newer request) returns 0 and the request must not be
    // re-issued.
    int ReissueRequest(int window);

    // ---- tasks (ML_PLAY) ----
    // requestId 0 (a caller that issued none) takes a new id when the task runs.
    int Task_PlayOneFile(const std::shared_ptr<IPlayObjectListener>& listener, QueryPtr request, int skipProbe,
                         int requestId, int userPassword, int encryptType);
    void Task_CloseFiles(PlayHandleList handles);
    void Task_OpenFileToGetThumb(std::wstring path, const std::shared_ptr<IPlayObjectListener>& listener);
    void Task_CloseFileToGetThumb(void* handle);
    int Task_SetPlaySpeed(PlayHandleList handles, float speed);
    int Task_SetPlayColor(PlayHandleList handles, int brightness, int contrast, int saturation, int hue);
    int Task_SetPlayVolume(PlayHandleList handles, int volume);
    int Task_OpenAudio(void* handle);
    int Task_CloseAudio(void* handle);
    int Task_MutePlay(PlayHandleList handles, int mute);
    int Task_Pause(PlayHandleList handles, int pause);
    void Task_SetPlayDirection(PlayHandleList handles, int forward);
    void Task_SnapPicure(void* handle, std::wstring path, PM_IMAGE_TYPE type);
    void Task_ContinuousShooting(int on, void* handle);
    int Task_OneStepPlay(PlayHandleList handles, int forward);
    void Task_Seek(void* handle, unsigned int time);
    void Task_SeekRelativePos(void* handle, float position);
    void Task_GetVideoInfo(void* handle);
    void Task_SaveRef(void* handle, std::wstring path);
    void Task_ShowTrace(PlayHandleList handles, int flags);
    void Task_SetRotateAngle(PlayHandleList handles, int angle);
    void Task_SetDenoiseLevel(PlayHandleList handles, int level, int enabled);
    void Task_GroupSyn(PlayHandleList handles, int on, std::shared_ptr<IPlayObjectListener> listener, float speed);
    void Task_AddToPlayGroup(void* handle);
    void Task_GroupPause(int pause);
    void Task_GroupSeek(unsigned int time);
    void Task_GroupPlaySpeed(float speed);
    void Task_GroupPlayDirection(int forward);
    // The fisheye mounting and mode for the listed windows, each with its
    // own size; closed windows are skipped. Answers with the last window's
    // install style (0 with none).
    void Task_SetFisheyeWindows(FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibration, FisheyeTargets targets);
    void Task_SetFisheyeEptzParam(void* handle, std::shared_ptr<MARLOK::FISHEYE_EPTZPARAM> param, int value);
    void Task_SetSplitMode(void* handle, INNER_SPLIT_MODE mode, SplitRects& rects);
    void Task_UpdateSplitRect(void* handle, SplitRects& rects);
    // ML_MAIN: shows a key-server message (OK only) and returns when closed.
    void Task_PopDlg(std::wstring text, std::wstring title);

    // ML_PLAY: makes the play manager (once; see Create).
    void MakePlayManager();

    // ---- direct calls ----
    // Any loop; null until the play manager is made.
    std::shared_ptr<CPlayManager> GetPlayManager() const;
    int IsSynPlay() const;
    void SetSynPlay(int on);
    bool FindPendingRequest(int window, _QUERY_FILE_INFO& out) const;
    void ErasePendingRequest(int window);
    void ClearPendingRequests();
    // The password dialog's Cancel for a queued request.
    void PlayOneFile_Ret(QueryPtr request);
    int SetReserved(void* handle, int value);
    // ML_MAIN: result = the play manager's IsPtInPanoRegion.
    void IsPtInPanoRegion(void* handle, int region, int x, int y, int& result);
    // Any loop: says, in a notification naming the file and in the log, that
    // a local file cannot be played: damaged, empty or not a recording; or,
    // unreadable, that the card or disk it is on cannot be read (pulled or
    // failing: nothing of it could be read).
    static void ReportUnplayable(const _QUERY_FILE_INFO& request, bool unreadable = false);

    // ---- helpers (ML_PLAY) ----
    static float GetSpeedByIndex(int index);
    void OpenIVSTrack(void* handle);
    void CloseIVSTrack(void* handle);
    // Key-server exchanges; see the .cpp. Lengths are capacities on entry;
    // request (may be null) names the recording and the window a password
    // prompt is for.
    int GetVkekFormVkekID(unsigned char* keyId, unsigned& keyIdLen, unsigned char* key, unsigned& keyLen,
                          const _QUERY_FILE_INFO* request = nullptr);
    int GetPasswdFromKms(unsigned char* password, unsigned& passwordLen, const unsigned char* encrypted,
                         unsigned encryptedLen, const unsigned char* iv, unsigned ivLen, const unsigned char* keyId,
                         unsigned keyIdLen, const _QUERY_FILE_INFO* request = nullptr);

    // Inspection for the screens and tests (ML_PLAY).
    size_t OpenObjectCount() const { return m_openRequests.size(); }
    bool IsTrackOpen(void* handle) const { return m_traceOpen.count(handle) != 0; }
    bool FindOpenRequest(void* handle, _QUERY_FILE_INFO& out) const;
    int GetRotate() const { return m_rotate; }
    float GetGroupSpeed() const { return m_groupSpeed; }
    void* GetGroupHandle() const { return m_groupHandle; }
    // The group clock and the time of the frame each listed window shows, in
    // milliseconds of the local day; false without an open group or when a
    // window shows no frame yet.
    bool GroupFrameTimes(const std::vector<void*>& handles, int64_t& clockMs, std::vector<int64_t>& shownMs);
    // Told of each "stop" and "close" step of Task_CloseFiles, in order (ML_PLAY).
    using CloseObserver = std::function<void(const char* step, void* handle)>;
    void SetCloseObserver(CloseObserver observer) { m_closeObserver = std::move(observer); }

private:
    CPlayManagerPlayLogic(const std::shared_ptr<IPlayManagerUILogic>& uiLogic,
                          std::shared_ptr<CPlayCredentialStore> credentials);

    struct CurrentRequest {
        int id = 0;
        bool waitingForPassword = false;
    };

    // Open steps (playwinmanager_playlogic_open.cpp).
    int OpenByType(void* handle, const _QUERY_FILE_INFO& request, const std::wstring& password, int userPassword,
                   int encryptType, bool& askedPassword);
    int OpenWithUserPassword(void* handle, const std::string& path, const std::wstring& password,
                             const unsigned char* keyId, unsigned keyIdLen);
    int OpenKeyServerKey(void* handle, const _QUERY_FILE_INFO& request, const std::string& path);
    int OpenKeyServerPassword(void* handle, const _QUERY_FILE_INFO& request, const std::string& path,
                              int userPassword, bool& askedPassword);
    void HandIndexCache(void* handle, const std::wstring& path);
    int StartPlaying(void* handle, const _QUERY_FILE_INFO& request);
    void AskForPassword(const QueryPtr& request, int requestId, int encryptType);
    void ReplyPlay(int result, void* handle, const QueryPtr& request, int requestId);
    void DropObject(void* handle, bool close);
    // Closes and releases a thumbnail probe and takes it off the UI logic's
    // waiting list.
    void ReleaseThumbProbe(void* handle);
    bool IsCurrent(int window, int requestId) const;

    // A path or text as the playback layer takes it: the locale's narrow
    // encoding (UTF-8 here); "/" stays as it is.
    static std::string ToLayerText(const std::wstring& text);
    // The memory check before a play object is made: allocates and frees.
    static bool CanAllocate(size_t bytes);

    bool IsOpen(void* handle) const { return handle && m_openRequests.count(handle) != 0; }
    bool GroupActive() const;
    // Posts a reply to the UI logic when it still exists.
    template <class M, class... A>
    void Reply(const char* name, M member, A&&... args);

    // Guarded by m_stateLock.
    mutable std::mutex m_stateLock;
    std::map<int, _QUERY_FILE_INFO> m_pendingRequests;
    std::map<int, CurrentRequest> m_current;
    int m_nextRequestId = 0;
    int m_synPlay = 0;

    // ML_PLAY only (the play manager itself is thread-aware).
    std::shared_ptr<CPlayManager> m_playManager;
    std::weak_ptr<IPlayManagerUILogic> m_uiLogic;
    std::shared_ptr<CPlayCredentialStore> m_credentials;
    float m_groupSpeed = 1.0f;
    int m_volume = 0;
    int m_muted = 0;
    void* m_groupHandle = nullptr;
    std::map<void*, _QUERY_FILE_INFO> m_openRequests;
    int m_traceFlags = 0;
    int m_rotate = 0;
    std::set<void*> m_traceOpen;  // play objects whose overlay track is open
    std::set<void*> m_thumbProbes;  // thumbnail probes made and not released yet
    // Play objects whose open was handed a stored index that the layer
    // refused (another version's, or damaged): theirs is stored again.
    std::set<void*> m_refusedIndex;
    CloseObserver m_closeObserver;
};

template <class M, class... A>
void CPlayManagerPlayLogic::Reply(const char* name, M member, A&&... args)
{
    std::shared_ptr<IPlayManagerUILogic> ui = m_uiLogic.lock();
    if (!ui)
        return;
    SF_POST_TASK(TessaroBase::ML_MAIN,
                 TessaroBase::MakeWeakTask(std::weak_ptr<IPlayManagerUILogic>(ui), member, std::forward<A>(args)...),
                 name, "CPlayManagerPlayLogic");
}
