// CPreviewPagePlayLogic: the play-loop half of the segment preview. One
// recording is opened by a main play object (shown in no window, it builds the
// index), then every window of the grid gets a play object of its own on the
// same recording, sought to the start of its segment and paused there; the
// player's commands then act on the windows' play objects together.
//
// The partner on ML_MAIN is CPreviewSimplePlayerUILogic: it posts the tasks
// of this class, receives the replies as tasks (through a weak pointer: a
// reply to a UI logic that is gone is skipped), and is the listener of every
// play object made here. Key material of the open recording (password, key,
// key identifier, derived key) stays here for the windows' play objects and is
// wiped when the recording is closed and when this object goes.
//
// Key-server lookups (encryption types 2 and 3) run on a short-lived worker
// thread, never on ML_PLAY: the load goes on as an ML_PLAY task when the
// answer is in, and is dropped (its play object released) when the preview
// closed or loaded another recording meanwhile. A lookup that fails never
// opens the recording with a zero key.
//
// Threading: every Task_* runs on ML_PLAY, in posting order; so do the probe
// (Task_LoadFileGetCallBack) and ClosePlayObject. SetUILogic is called on
// ML_MAIN before any task is posted. All fields are ML_PLAY-only except
// m_owner (written once before the first task). Calls into the UI logic from
// here are the thread-safe ones it documents (StartPreviewTimer, SetRetryCount,
// SetStepping, GetVkekId, GetVkPasswdIds, GetCredentials) and posted tasks.
// Ownership: made by the player window and shared with every task posted to
// it; make it and drop its last reference on ML_MAIN (its play manager's idle
// timer belongs to the GUI thread).
#pragma once

#include "PlayManager/playmanager.h"
#include "services/query_file_info.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CPreviewSimplePlayerUILogic;

class CPreviewPagePlayLogic : public std::enable_shared_from_this<CPreviewPagePlayLogic> {
public:
    using QueryPtr = std::shared_ptr<_QUERY_FILE_INFO>;
    using HandleList = std::shared_ptr<std::vector<void*>>;
    static constexpr unsigned kMaterialBytes = 128;
    // An index cache larger than this is not read (a recording's index is
    // far smaller; a bigger file is damaged or not ours).
    static constexpr int64_t kMaxIndexCacheBytes = 256LL * 1024 * 1024;

    // Key material: 128 bytes with a length, wiped when it goes.
    struct Material {
        std::array<unsigned char, kMaterialBytes> bytes{};
        unsigned length = 0;
        Material() = default;
        Material(const Material& other) = default;
        Material& operator=(const Material& other) = default;
        ~Material();
        unsigned char* data() { return bytes.data(); }
        const unsigned char* data() const { return bytes.data(); }
        void Wipe();
    };

    CPreviewPagePlayLogic();
    ~CPreviewPagePlayLogic();
    CPreviewPagePlayLogic(const CPreviewPagePlayLogic&) = delete;
    CPreviewPagePlayLogic& operator=(const CPreviewPagePlayLogic&) = delete;

    // ML_MAIN, before any task.
    void SetUILogic(const std::shared_ptr<CPreviewSimplePlayerUILogic>& uiLogic);

    // ---- opening (ML_PLAY) ----
    // The probe of a fresh load: a plain or password recording goes on to
    // Task_LoadFile; a GDPR one is opened with OpenGdpr so that its play
    // object reports the encryption type to the UI logic.
    void Task_LoadFileGetCallBack(QueryPtr request, int skipProbe, int passwordTyped, int encryptType);
    void Task_LoadFile(QueryPtr request, int skipProbe, int passwordTyped, int encryptType);
    // Closes the play object that reported the GDPR encryption type.
    void ClosePlayObject(void* handle);

    // ---- windows and commands (ML_PLAY) ----
    void Task_SaveRef(void* handle);
    void Task_Preview(void* mainHandle, std::wstring path, int index, unsigned count);
    void Task_Seek(void* handle, unsigned time, float fraction);
    void Task_PauseOne(void* handle, int action);
    void Task_FileEnd(void* handle, int count, int index);
    void Task_Pause(HandleList handles, int resume);
    void Task_StepBackward(HandleList handles);
    void Task_StepForward(HandleList handles);
    void Task_SetPlaySpeed(HandleList handles, float speed);
    void Task_CloseFiles(void* handle);
    void Task_CloseSecurityFiles(void* handle);
    void Task_Destroy(HandleList handles);

    // ---- inspection (ML_PLAY) ----
    std::shared_ptr<CPlayManager> GetPlayManager() const { return m_playManager; }
    size_t OpenHandleCount() const { return m_openHandles.size(); }
    void* GetMainHandle() const { return m_mainHandle; }
    // Told of each play-manager call that changes a play object's state
    // (name, handle, value), in order; for tests (ML_PLAY).
    using CallObserver = std::function<void(const char* call, void* handle, double value)>;
    void SetCallObserver(CallObserver observer) { m_observer = std::move(observer); }

private:
    struct KmsAnswer;

    // probeResult: the probe's result, or kNoProbe for a load that skips it.
    static constexpr int kNoProbe = INT32_MIN;
    void LoadFile(const QueryPtr& request, int probeResult, int passwordTyped, int encryptType);
    int Probe(const std::string& path);
    void* NewMainObject(const _QUERY_FILE_INFO& request);
    // false when the cache's buffer could not be had (reply sent).
    bool LoadIndexCache(void* handle);
    std::wstring LookUpPassword(const _QUERY_FILE_INFO& request, int recentCount, bool& fromRecent);
    void AskPassword(const QueryPtr& request, int firstAsk, int force, int encryptType);
    void StartKmsLookup(const QueryPtr& request, void* handle, int encryptType, const Material& keyId,
                        const Material& iv, const Material& encrypted);
    void Task_LoadFileKeyed(int generation, QueryPtr request, void* handle, int encryptType,
                            std::shared_ptr<KmsAnswer> answer);
    void FinishLoad(void* handle, int result, const std::wstring& error);
    void DropObject(void* handle, bool close);
    void ForgetKeys();
    void ReapWorkers(bool all);
    void Note(const char* call, void* handle, double value = 0) const;
    bool IsOpen(void* handle) const;

    template <class M, class... A>
    void Reply(const char* name, M member, A&&... args);

    static std::string ToLayerText(const std::wstring& text);

    std::weak_ptr<CPreviewSimplePlayerUILogic> m_owner;
    std::shared_ptr<CPlayManager> m_playManager;
    std::wstring m_currentPath;
    float m_currentSpeed = 0.0f;
    void* m_mainHandle = nullptr;
    void* m_gdprHandle = nullptr;  // the probe's OpenGdpr object, until closed
    int m_steppedBack = 0;
    std::vector<void*> m_openHandles;
    std::wstring m_filePassword;
    int m_encrypted = 0;
    std::wstring m_encryptedPath;  // the recording m_encrypted describes
    int m_encryptType = 0;
    unsigned m_keyIdLen = kMaterialBytes;
    unsigned m_keyLen = kMaterialBytes;
    std::unique_ptr<Material> m_key;
    std::unique_ptr<Material> m_keyId;
    std::unique_ptr<Material> m_derivedKey;
    int m_generation = 0;  // raised by every close: an older key-server answer is dropped
    CallObserver m_observer;

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> m_workers;  // ML_PLAY, and the destructor
};
