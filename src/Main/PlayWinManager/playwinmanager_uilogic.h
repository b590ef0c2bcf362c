// CPlayManagerUILogic: the GUI-loop half of the play-window manager. One per
// play-window screen, made by the screen with Create and kept for its life.
// It owns the play logic (CPlayManagerPlayLogic, ML_PLAY), the main play
// listener (CMainPlayListener) and the credential store, and holds what the
// GUI knows of the play windows: which play handle plays in which window, a
// copy of every playing window's play record, the requests and closes still
// on their way, the colour of new windows and the thumbnail probes.
//
// Window life: idle -> requested (PlayFileInWindow posts Task_PlayOneFile
// with a request id of the play logic) -> playing (a successful
// Task_PlayOneFile_Ret writes the handle and the record together) -> closed
// (CloseFiles erases both at once and posts the close to ML_PLAY). A window
// has a record exactly when one handle maps to it.
//
// Counts: m_openingCount is raised for every request that will be answered
// (the main window's AddOpeningCount, the listener's re-opens) and lowered by
// each answer; m_pendingCloses is raised by the number of handles each close
// posts and lowered by each close answer. Neither goes below 0. The main
// window's shutdown is answered exactly once, when both are 0 (or when
// CertainCloseFiles has given up waiting, with every window closed).
//
// Synchronised play: m_synPlay is the UI's flag, on from the accepted request
// (the play bar's Synchro or the automatic start once every expected file and
// its time range is known); the play logic's own flag follows once its group
// task has run. While either is on, a window that becomes ready joins the
// group (once per handle); a second group is never opened. The group ends
// with the last recording of its last window: a window whose next recording
// is still looked up or opened, however slowly, has not ended; one whose next
// recording is refused before it is asked for has.
//
// Re-opens by the listener (a key that the recording reports it needs, a
// signature check that failed) are bounded per user action: each encryption
// type is tried once, and password re-tries walk the recent passwords once;
// PlayFileInWindow from a user action starts a new allowance.
//
// Threading: ML_MAIN, except the methods listed under "other loops", which
// the play logic (ML_PLAY), the preview, the export view and the watermark
// check call directly. m_sharedLock (private to the .cpp files of this class)
// guards m_windowRecords, m_handleWindows and m_thumbWaiting; it is held only
// to read or change them, never while calling out. The credential store
// locks for itself. The play logic's own lock is never taken while
// m_sharedLock is held.
#pragma once

#include "PlayWinManager/iplaymanageruilogic.h"
#include "PlayWinManager/iplaywinscreen.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/ipasswordplayowner.h"
#include "services/query_file_info.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

class CMainPlayListener;
class CPasswordRequestQueue;
class CPlayCredentialStore;
class QTimer;

class CPlayManagerUILogic : public IPlayManagerUILogic,
                            public IPasswordPlayOwner,
                            public std::enable_shared_from_this<CPlayManagerUILogic> {
public:
    using QueryPtr = std::shared_ptr<_QUERY_FILE_INFO>;

    static constexpr int kThumbTimeoutMs = 8000;
    // CertainCloseFiles re-checks every kCloseRecheckMs and gives up after
    // kCloseRecheckLimit checks (10 s); then it closes what it can and waits
    // as long again for the close answers before it answers the main window.
    static constexpr int kCloseRecheckMs = 20;
    static constexpr int kCloseRecheckLimit = 500;
    // Pause between closing a window and re-opening it with a key.
    static constexpr int kReopenDelayMs = 100;

    // A continuous-shooting state: pictures taken, time (or frame stamp) of
    // the last one.
    struct ShootingState {
        int taken = 0;
        unsigned lastTime = 0;
        int64_t lastStamp = 0;
    };

    // Makes the object and its listener and play logic (the play manager is
    // made on ML_PLAY). owner may be null in tests of the logic alone.
    static std::shared_ptr<CPlayManagerUILogic> Create(const std::shared_ptr<IPlayWinScreen>& owner);
    ~CPlayManagerUILogic() override;
    CPlayManagerUILogic(const CPlayManagerUILogic&) = delete;
    CPlayManagerUILogic& operator=(const CPlayManagerUILogic&) = delete;

    // ---- accessors ----
    std::map<int, _QUERY_FILE_INFO> GetWindowPlayRecords() const;  // other loops too
    std::map<void*, int> GetHandleWindowMap() const;               // other loops too
    std::shared_ptr<CPlayManagerPlayLogic> GetPlayLogic() const { return m_playLogic; }
    std::shared_ptr<CMainPlayListener> GetListener() const { return m_listener; }
    std::shared_ptr<CPlayCredentialStore> GetCredentials() const { return m_credentials; }
    std::shared_ptr<IPlayWinScreen> GetOwner() const { return m_owner.lock(); }  // other loops too
    // The screen's file list; null when the screen or the list is gone.
    std::shared_ptr<IPlayWinFileList> GetFileList() const
    {
        std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
        return owner ? owner->GetFileList() : nullptr;
    }
    // A copy of the window's record; false when the window does not play.
    bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) const;
    // Changes the window's record under the lock (change must not call out).
    bool ChangeWindowPlayRecord(int window, const std::function<void(_QUERY_FILE_INFO&)>& change);
    int IsWindowPlaying(int window) const;
    int FindWindowByHandle(void* handle) const;  // -1 when the handle plays nowhere
    void* FindHandleByWindow(int window) const;  // null when the window plays nothing
    int GetWindowPlayIndex(int value, bool byWindow) const;
    int GetFrameIDByWindow(int window);
    // The time of the frame the window shows last (0 when it plays nothing).
    unsigned GetLastPlayTimeByWindow(int window);
    void SetClosing() { m_closing = 1; }
    int IsClosing() const { return m_closing; }
    void AddOpeningCount(int n);
    int GetOpeningCount() const { return m_openingCount; }
    void AddOneOpening();
    int GetPendingCloses() const { return m_pendingCloses; }
    void ResetWindowStates();
    void SetPasswordQueue(std::weak_ptr<CPasswordRequestQueue> queue) { m_passwordQueue = std::move(queue); }

    // ---- playing a file in a window ----
    // A user's request (the main window, the file list): closes what the
    // window shows, prepares the bars and posts the request.
    void PlayFileInWindow(QueryPtr request, int encryptType);
    // Posts Task_PlayOneFile. userPassword 1 is the password dialog's OK for
    // the window's waiting request (re-issued, or answered as failed when the
    // window moved on); otherwise a new request of the window.
    void PlayOneFile(QueryPtr request, int skipProbe, int reserved, int userPassword, int encryptType) override;
    void Task_PlayOneFile_Ret(int result, void* handle, std::shared_ptr<_QUERY_FILE_INFO> request,
                              int requestId) override;
    void Task_ObjectReleased(void* handle) override;
    void SetFileType(void* handle, int moduleFileType);
    static int VideoFileTypeOfModuleType(int moduleFileType);

    // ---- closing ----
    // (null, -1) every window; (null, window) that window; (handle, any) the
    // handle's window.
    void CloseFiles(void* handle, int window);
    void Task_CloseFiles_Ret(void* handle, int ok) override;
    // CloseFiles once no request and no close is outstanding (re-checked on a
    // timer, bounded).
    void CertainCloseFiles(void* handle, int window);

    // ---- thumbnails ----
    void OpenFileToGetThumb(int force);
    void CloseFileToGetThumb(int itemId, void* handle);
    void Task_OpenFileToGetThumb_Ret(int timePicture, void* handle, std::wstring path) override;
    void SetThumbnailFailed();
    void SetThumbnailEncrypted(void* handle);
    void CancelThumbnail(const std::wstring& path);
    void AddThumbWaiting(void* handle, const std::wstring& path) override;  // ML_PLAY
    void RemoveThumbWaiting(void* handle) override;                         // ML_PLAY
    int GetThumbWaitingCount() const;
    void* FindThumbWaiting(const std::wstring& path) const;
    // The probe's path; false when the handle is not an open probe.
    bool GetThumbWaitingPath(void* handle, std::wstring& path) const;
    // The path of a probe this logic closed and whose release the play loop
    // has not reported yet; false for any other handle. What the probe
    // reported before its close reaches the GUI loop before that release,
    // but may come after the close took it off the waiting list.
    bool GetClosedThumbPath(void* handle, std::wstring& path) const;
    bool IsThumbTimerRunning() const;

    // ---- passwords and key identifiers (other loops too) ----
    int GetRecentPasswordCount() const;
    std::wstring GetRecentPassword(int i) const;
    void AddRecentPassword(const std::wstring& password) override;
    void SetFilePassword(const std::wstring& path, const std::wstring& password) override;
    std::wstring GetFilePassword(const std::wstring& path) const;
    void EraseFilePassword(const std::wstring& path);
    // Key material reported while a window's recording opens, kept by the
    // recording's path (ML_MAIN).
    void SetVkekId(void* handle, unsigned char* id, int length);
    void SetVkPasswdIds(void* handle, unsigned char* id1, int len1, unsigned char* id2, int len2, unsigned char* id3,
                        int len3);
    void OnPasswordCanceled(int window, int unused) override;
    void PlayOneFile_Ret(QueryFileInfoPtr request) override;
    void SetWaitingForPassword(int window, bool waiting) override;

    // ---- index and video information ----
    void SaveIndex(void* handle);
    void PopVideoInfoDlg(int window);
    void Task_GetVideoInfo_Ret(void* handle, std::wstring resolution, std::wstring frameRate,
                               std::wstring length) override;
    static std::wstring FormatFileSize(int64_t bytes);

    // ---- play controls (playwinmanager_uilogic_commands.cpp) ----
    // Each command updates the UI copy of the windows it reaches and posts
    // one task to ML_PLAY; in synchronised play one group task replaces the
    // per-window tasks. Refusals are notifications.

    // Returns the previous value, 0 when refused (synchronised play).
    int SetRepeatPlay(int on);
    int GetRepeatPlay() const { return m_repeatPlay; }
    // index 0..12, speed 2^(index - 6).
    void SetPlaySpeed(int index, float speed, int window);
    void SetPlayVolume(int volume);
    void SetMutePlay(int mute);
    void SetPlayColor(int brightness, int contrast, int saturation, int hue);
    void SetWindowPosInfo(void* handle, unsigned start, unsigned end);
    void Pause(int pause, int window);
    int GetPauseState() const { return m_pauseState; }
    void SetPlayDirection(int forward, int window);
    void OneStepPlay(int forward);
    void Seek(void* handle, unsigned time, int window);
    void SeekRelativePos(void* handle, float position, int window);
    void PlayStartHead();

    // ---- snapshots, continuous shooting, audio focus ----
    void SnapPicture(void* handle, std::wstring path, PM_IMAGE_TYPE type, int window);
    void SetWindowToolState(int zoom, int drag, int window);
    // on 1 starts continuous shooting in the window, 0 ends it.
    void ContinuousShooting(int on, int fromFileEnd, int window);
    bool FindShootingState(void* handle, ShootingState& out) const;
    void SetShootingState(void* handle, const ShootingState& state);
    void ChangeAudio(int newWindow, int oldWindow);

    // ---- synchronised group play ----
    int IsSynPlay() const { return m_synPlay; }
    // 1 done, 0 refused (with a notification). newHandle: a window that has
    // just become ready (the automatic start), null for the user's button.
    int SetSynPlay(int on, void* newHandle = nullptr);
    void EnableSynPlay(int on);
    void SetSynOpenCount(int count) { m_synOpenCount = count; }
    int GetSynOpenCount() const { return m_synOpenCount; }
    void StartSynPlayIfReady(void* handle);
    // 1 when every playing window's recording has ended and no request of a
    // window is on its way (ML_MAIN).
    int AllWindowsEnded() const;
    // In group play, once every window has ended so: closes every window and
    // ends the group; false (nothing done) otherwise.
    bool EndGroupIfAllEnded();
    void SetWindowEnded(void* handle, int ended);
    // The window's recording ended and its next one is looked up: the window
    // has not ended until the next recording is asked for, or refused.
    void AwaitNextRecording(void* handle);
    // A request for the window was refused before it was asked for (the
    // files changed, too many files, the program closes, the list no longer
    // holds it). A window that waited for its next recording has ended with
    // its last picture on screen; a group all of whose windows have ended
    // ends. Nothing for a window that waited for no next recording.
    void NextRecordingRefused(int window);
    void ResetSynPlayButton();

    // ---- fisheye and split ----
    // Sends mounting and mode to the windows in fisheye play, each with the
    // size of its own cell (the given size when the cell's is unknown).
    bool SetFisheyeParameter(FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE mode, int width, int height);
    void OnFishEyeStart(void* handle, FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE mode);
    void SetFisheyeEptzParam(int window, FISHEYE_EPTZ_INFO& gesture);
    void UpdateFisheyeWindows(int window);
    int IsPtInPanoRegion(int window, int region, int x, int y);
    void ChangeSplitMode(INNER_SPLIT_MODE mode);
    // rects: five rectangles.
    void OnSplitRectChanged(int window, const CSFRect* rects);
    // A failed split change is asked again at most this often per window.
    static constexpr int kSplitRetryLimit = 3;

    // ---- rotation, denoise, overlay tracks (every window, and later ones) ----
    void SetRotateAngle(int angle);
    void SetDenoiseLevel(int level, int on);
    void ShowTrace(int flags);

    // ---- fisheye gestures (playwinmanager_uilogic_gestures.cpp) ----
    // Turns a gesture into a pan/tilt/zoom request with the popup's mode and
    // mounting: 1 to post it, 0 to post nothing.
    int OnFisheyeDrag(FISHEYE_EPTZ_INFO& gesture, MARLOK::FISHEYE_EPTZPARAM* request);
    // The same for a given display mode and mounting at tick `tick` (ms).
    static int FisheyeDragRequest(int mode, int installType, const FISHEYE_EPTZ_INFO& gesture,
                                  MARLOK::FISHEYE_EPTZPARAM* request, unsigned tick);
    static int IsMainFisheyeWindow(int index, int mode);
    // The angle swept around centre c from l to p, in 1/128 degree
    // (clockwise on screen positive).
    static int GetDragAngle(int px, int py, int lx, int ly, int cx, int cy);
    // Bearing clockwise from straight up, 0 <= bearing < 2 pi (dy upward).
    static double GetPointAngle(int dx, int dy);
    // Tests: forget every drag (the memory otherwise lives for the program).
    static void ResetFisheyeGestures();
    // Tests: watch every task posted to ML_PLAY (name, handles, values).
    struct PostedTask {
        std::string name;
        std::vector<void*> handles;
        std::vector<double> values;
    };
    void SetPostObserver(std::function<void(const PostedTask&)> observer) { m_postObserver = std::move(observer); }

    // ---- re-opening, for the listener ----
    // The recording reported that it needs encryption type `type`: close and
    // re-open with that type after kReopenDelayMs, once per user action.
    void ReopenWithEncryptType(void* handle, int type);
    // The recording's signature check failed: forget its password and re-open
    // with the next recent password, within the per-action bound.
    void ReopenAfterSignatureFailure(void* handle);

    // ---- other replies and direct calls of the play logic ----
    void Task_Pause_Ret(int ok, int pause) override;
    void Task_SetPlayDirection_FailedRet(PlayHandleList failed, int forward, int indexMissing) override;
    void Task_SnapPicture_FailedRet(void* handle) override;
    void Task_SetFisheyeParameter_Ret(int ok, int installStyle, FISHEYE_MOUNTMODE mount,
                                      FISHEYE_CALIBRATMODE calibration) override;
    void Task_SetSplitMode_Ret(void* handle, INNER_SPLIT_MODE mode, SplitRects rects, int ok) override;
    void SetAllWindowsForward() override;  // ML_PLAY
    bool CanShowTrace() override;          // ML_PLAY
    void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool exportQueue, bool firstAsk, bool force,
                     int encryptType) override;  // ML_PLAY

    // Tests: a shorter re-check of CertainCloseFiles, a shorter thumbnail
    // time-out.
    void SetCloseRecheck(int intervalMs, int limit);
    void SetThumbTimeout(int ms) { m_thumbTimeoutMs = ms > 0 ? ms : kThumbTimeoutMs; }

private:
    explicit CPlayManagerUILogic(const std::shared_ptr<IPlayWinScreen>& owner);
    void Init();

    // What a listener re-open may still try in a window since the last user
    // action.
    struct ReopenAllowance {
        unsigned triedTypes = 0;  // bit per encryption type tried by a re-open
        int keyServerOpen = 0;    // the window's current request used a key-server key
        int signRetries = 0;      // re-opens after failed signature checks
        int action = 0;           // counts the user's requests for the window
    };

    template <class M, class... A>
    void PostPlay(const char* name, M member, A&&... args);
    void Notify(const wchar_t* text);
    CSFVideoWindow* Grid() const;
    int FocusedWindow() const;
    void* LastHandleOfWindow(int window) const;
    PlayHandleList HandlesOfWindow(int window) const;
    void ForEachRecord(const std::function<void(_QUERY_FILE_INFO&)>& change);
    int SynPlayChecks(const wchar_t*& refusal) const;
    int RefuseSynPlay(const wchar_t* text, bool stopRunning, bool synchro, const PlayHandleList& others);
    void PostSplitMode(void* handle, INNER_SPLIT_MODE mode, const SplitRects& rects);
    void PostWindowRequest(const QueryPtr& request, int encryptType);
    void AnswerPlayRequest(int result, void* handle, const QueryPtr& request, int requestId);
    void ResetPlayBar();
    void CloseHandles(const std::vector<std::pair<void*, int>>& closing, bool all);
    void CheckCloseDone();
    // The fisheye button goes off once no window plays fisheye.
    void HideFishEyeButtonWithoutFisheye();
    void AnswerClose();
    void CheckCertainClose(void* handle, int window, int checks, bool gaveUp);
    void StartThumbTimer();
    void StopThumbTimer();
    void OnThumbnailTimer();
    std::wstring SkinPicture(const wchar_t* name) const;
    std::wstring PathOfHandle(void* handle) const;
    // Some window plays the recording, or a request for it is on its way.
    bool IsPathInUse(const std::wstring& path) const;
    PlayHandleList PlayingHandles() const;

    std::weak_ptr<IPlayWinScreen> m_owner;
    std::shared_ptr<CPlayCredentialStore> m_credentials;
    std::shared_ptr<CMainPlayListener> m_listener;
    std::shared_ptr<CPlayManagerPlayLogic> m_playLogic;
    std::weak_ptr<CPasswordRequestQueue> m_passwordQueue;

    mutable std::mutex m_sharedLock;
    std::map<void*, int> m_handleWindows;               // guarded by m_sharedLock
    std::map<int, _QUERY_FILE_INFO> m_windowRecords;   // guarded by m_sharedLock
    std::map<void*, std::wstring> m_thumbWaiting;       // guarded by m_sharedLock

    // ML_MAIN only.
    std::map<void*, ShootingState> m_shootingStates;
    // Handles handed to the synchronised group since it was asked for.
    std::set<void*> m_synGroupMembers;
    // Split changes asked again per handle.
    std::map<void*, int> m_splitRetries;
    std::function<void(const PostedTask&)> m_postObserver;
    std::map<int, ReopenAllowance> m_reopens;
    // Probes closed with a handle (by the time-out among others), by handle,
    // with their path, until the play loop reports their release.
    std::map<void*, std::wstring> m_thumbClosed;
    // The last request posted for each window and not yet answered, with the
    // play logic's id for it. The play loop has a copy of its own.
    struct LatestRequest {
        int id = 0;
        std::shared_ptr<_QUERY_FILE_INFO> request;
    };
    std::map<int, LatestRequest> m_latestRequests;
    // Windows whose next recording is looked up (AwaitNextRecording) and not
    // asked for yet.
    std::set<int> m_awaitingNext;
    // Ids of requests whose windows closed before they were answered: an
    // object that they opened after all is closed when the answer comes.
    std::set<int> m_cancelledRequests;
    int m_closeRecheckMs = kCloseRecheckMs;
    int m_closeRecheckLimit = kCloseRecheckLimit;
    int m_thumbTimeoutMs = kThumbTimeoutMs;
    int m_openingCount = 0;
    int m_pendingCloses = 0;
    int m_pauseState = 1;
    int m_synOpenCount = -1;
    int m_brightness = 64;
    int m_contrast = 64;
    int m_saturation = 64;
    int m_hue = 64;
    int m_repeatPlay = 0;
    int m_synPlay = 0;
    int m_closing = 0;
    bool m_closeAnswered = false;
    bool m_certainCloseWaiting = false;
    bool m_thumbRequested = false;  // a probe was posted and not answered yet
    std::wstring m_thumbPostedPath;  // the recording of the probe posted last
    // The probes' one time-out, stopped and started again for each probe;
    // made on first use, on ML_MAIN.
    std::unique_ptr<QTimer> m_thumbTimer;
};

// What an observer sees of a task's argument.
template <class T>
void DescribeArgument(CPlayManagerUILogic::PostedTask& seen, const T& arg)
{
    if constexpr (std::is_same_v<T, PlayHandleList>) {
        if (arg)
            seen.handles.insert(seen.handles.end(), arg->begin(), arg->end());
    } else if constexpr (std::is_pointer_v<T>) {
        seen.handles.push_back(const_cast<void*>(static_cast<const void*>(arg)));
    } else if constexpr (std::is_same_v<T, FisheyeTargets>) {
        if (arg) {
            for (const FisheyeTarget& t : *arg) {
                seen.handles.push_back(t.handle);
                seen.values.push_back(t.width);
                seen.values.push_back(t.height);
            }
        }
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        seen.values.push_back(static_cast<double>(arg));
    }
}

template <class M, class... A>
void CPlayManagerUILogic::PostPlay(const char* name, M member, A&&... args)
{
    if (!m_playLogic)
        return;
    if (m_postObserver) {
        PostedTask seen;
        seen.name = name;
        (DescribeArgument(seen, args), ...);
        m_postObserver(seen);
    }
    SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakeTask(m_playLogic, member, std::forward<A>(args)...), name,
                 "CPlayManagerUILogic");
}
