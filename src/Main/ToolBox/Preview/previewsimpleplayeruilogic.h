// CPreviewSimplePlayerUILogic: the GUI half of the segment preview. It orders
// the work of a preview run (close what was shown, check the recording, have
// the play logic open it, wait for its index, prepare the windows one after
// the other, release the controls when all stand), turns the player's
// commands into play-logic tasks, and is the listener of every play object of
// the preview. The password dialog reaches LoadPreviewFile and StopPreview
// through the tool box.
//
// A run: StartPreview -> CloseFiles/Task_CloseFilesRet (one handle per task)
// -> checks and LoadPreviewFile -> Task_OnLoadFileSuccess -> OnFileRefFinished
// -> Task_SaveIndexRet -> per window: Task_PreviewRet -> OnFileRefFinished ->
// OnSeekSuccess -> Task_PauseOneRet -> ready. While "previewing" the commands
// are refused; any failure stops the preview with a message, so previewing
// never sticks.
//
// Threading: GUI thread (ML_MAIN), except the calls the play logic makes from
// ML_PLAY: StartPreviewTimer (posts the start to ML_MAIN), SetRetryCount and
// SetStepping (atomics), GetVkekId and GetVkPasswdIds (m_keyLock guards the
// kept key material; nothing else is done under it) and GetCredentials
// (fixed before the first task). Replies arrive as tasks holding a weak
// pointer. Key material is wiped when replaced and when this object goes,
// and never logged.
// Ownership: made by the player window (Create) and shared with the tasks.
#pragma once

#include "PlayManager/iplayobjectlistener.h"
#include "services/query_file_info.h"

#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CPlayCredentialStore;
class CPreviewPagePlayLogic;
class IPreviewPlayerView;
class CSFVideoWindow;

class CPreviewSimplePlayerUILogic : public IPlayObjectListener,
                                    public std::enable_shared_from_this<CPreviewSimplePlayerUILogic> {
public:
    using QueryPtr = std::shared_ptr<_QUERY_FILE_INFO>;
    static constexpr int kPreviewTimeLimitMs = 60000;
    static constexpr unsigned kMaterialBytes = 128;

    static std::shared_ptr<CPreviewSimplePlayerUILogic> Create(const std::weak_ptr<IPreviewPlayerView>& view);
    ~CPreviewSimplePlayerUILogic() override;
    CPreviewSimplePlayerUILogic(const CPreviewSimplePlayerUILogic&) = delete;
    CPreviewSimplePlayerUILogic& operator=(const CPreviewSimplePlayerUILogic&) = delete;

    void SetPlayLogic(const std::shared_ptr<CPreviewPagePlayLogic>& playLogic);
    std::shared_ptr<CPreviewPagePlayLogic> GetPlayLogic() const { return m_playLogic; }
    std::shared_ptr<IPreviewPlayerView> GetView() const { return m_view.lock(); }
    // For tests: the time limit of preparing the windows.
    void SetPreviewTimeLimit(int ms) { m_timeLimitMs = ms; }

    // ---- the player and the list dialog (ML_MAIN) ----
    void StartPreview(const std::wstring& path);
    void StopPreview();
    void LoadPreviewFile(QueryPtr request, int skipProbe, int passwordTyped, int encryptType);
    void CloseFiles();
    void CloseSecurityFiles();
    void Pause(int play);
    void PauseOne(int windowId);
    int StepBackward();
    int StepForward();
    void SetPlaySpeed(float speed);
    // True when a seek was sent to the play logic.
    bool Seek(void* handle, int time, int index);
    void SetClosing() { m_destroyed = 1; }
    void ProcDestroy();
    int IsPreviewing() const { return m_previewing; }
    int IsClosingFiles() const { return m_closingFiles; }
    const std::wstring& GetPath() const { return m_path; }
    std::vector<void*> GetWindowHandles() const;

    // ---- called by the play logic from ML_PLAY ----
    void StartPreviewTimer();
    void SetRetryCount(int count) { m_retryCount.store(count); }
    void SetStepping(int stepping) { m_stepping.store(stepping); }
    // Copy the kept material (zero-padded to 128 bytes) and its length; false
    // (nothing copied) when none is kept.
    bool GetVkekId(unsigned char* out, unsigned* length);
    bool GetVkPasswdIds(unsigned char* keyId, unsigned* keyIdLen, unsigned char* iv, unsigned* ivLen,
                        unsigned char* encrypted, unsigned* encryptedLen);
    std::shared_ptr<CPlayCredentialStore> GetCredentials() const { return m_credentials; }

    // ---- replies of the play logic (ML_MAIN tasks) ----
    void Task_OnLoadFileSuccess(void* handle, int result, std::wstring error);
    void Task_CloseFilesRet(int result);
    void Task_SaveIndexRet(void* handle, int result);
    void Task_PreviewRet(void* source, void* handle, int ok, int index, std::wstring error, unsigned start,
                         unsigned end);
    void Task_PauseOneRet(void* handle, int result);
    void Task_NotEnoughRomAssigned();
    void Task_AskPassword(QueryPtr request, int firstAsk, int force, int encryptType);
    void Task_StartPreviewTimer();
    void Task_OnCloseSuccess(int page);
    // The play object about to be opened only to learn a GDPR recording's kind.
    void Task_OnGdprProbe(void* handle);
    // The main play object of a load, told before it is opened.
    void Task_OnMainHandle(void* handle);

    // ---- IPlayObjectListener (ML_MAIN) ----
    int OnQTRenderSubWin(void* handle, std::shared_ptr<unsigned char[]> rgb, std::shared_ptr<CSFSize> size,
                         std::shared_ptr<unsigned char[]> rgb2, std::shared_ptr<CSFSize> size2, int insetPlacement,
                         std::shared_ptr<std::atomic<bool>>& rendered) override;
    int OnDDRenderSubWin(void* handle, std::shared_ptr<int> inFlight, unsigned char* frame, int a, int b) override;
    int OnDDRenderSubWinEx(void* handle, std::shared_ptr<int> inFlight, unsigned char* frame, int width, int height,
                           std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo) override;
    int OnDDRenderSubWinExFE(void* handle, std::shared_ptr<int> inFlight, RENDER_VIDEOINFO* main,
                             std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo,
                             RENDER_VIDEOINFO* second) override;
    void OnFileRefFinished(void* handle, int ok) override;
    void OnGdprEncryptType(void* handle, int encryptType) override;
    void OnFileEnd(void* handle) override;
    void OnVKEKIDBuffer(void* handle, unsigned char* id, int length) override;
    void OnAiderFrameBuffer(void* handle, unsigned char* id1, int len1, unsigned char* id2, int len2,
                            unsigned char* id3, int len3) override;
    void OnPlayPositionChanged(void* handle, unsigned int position) override;
    void OnSeekSuccess(void* handle) override;
    void OnCheckDigitalSign(void* handle) override;

private:
    explicit CPreviewSimplePlayerUILogic(const std::weak_ptr<IPreviewPlayerView>& view);

    struct Secret {
        std::vector<unsigned char> bytes;  // at most kMaterialBytes
        ~Secret();
        void Set(const unsigned char* data, int length);
        void Wipe();
        bool Empty() const { return bytes.empty(); }
    };

    void OnPreviewTimeout();
    int Step(bool forward);
    void StopTimer();
    void Message(const wchar_t* text, const wchar_t* title = nullptr);
    void EndWithMessage(const wchar_t* text);
    int FindWindowByHandle(void* handle) const;  // window id, -1 when none
    std::shared_ptr<std::vector<void*>> AllHandles() const;
    QueryPtr NewRequest(int fileIndex) const;
    void ForgetFilePassword();
    CSFVideoWindow* VideoWindow() const;

    template <class M, class... A>
    void Post(const char* name, M member, A&&... args);

    std::map<int, unsigned> m_windowIndices;  // window id -> index
    std::map<int, void*> m_windowHandles;     // window id -> play handle
    std::weak_ptr<IPreviewPlayerView> m_view;
    std::shared_ptr<CPreviewPagePlayLogic> m_playLogic;
    std::shared_ptr<CPlayCredentialStore> m_credentials;  // fixed at construction (the view's)
    void* m_currentHandle = nullptr;
    unsigned m_splitCount = 0;
    std::wstring m_path;
    int m_closingFiles = 0;
    int m_destroyed = 0;
    int m_previewing = 0;
    int m_windowsDone = 0;
    int m_stopRequested = 0;
    int m_reopen = 1;
    int m_releaseSelection = 1;
    std::unique_ptr<QTimer> m_previewTimer;
    int m_timeLimitMs = kPreviewTimeLimitMs;
    float m_speed = 1.0f;
    int m_indexHandled = 0;
    std::atomic<int> m_stepping{0};
    int m_recentPosition = 0;
    std::atomic<int> m_retryCount{0};
    int m_seekDone = 0;
    void* m_pendingMain = nullptr;  // the main object of the running load
    void* m_gdprProbe = nullptr;  // its reports other than the kind are ignored
    int m_gdprHandled = 0;      // the GDPR report of this load has been acted on
    int m_lastEncryptType = 0;  // of the last load, for a re-ask after a wrong password

    mutable std::mutex m_keyLock;
    Secret m_keyId;                            // guarded by m_keyLock
    Secret m_ids[3];                           // guarded by m_keyLock
};
