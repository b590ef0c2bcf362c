// CWatermarkLogic: the worker half of the watermark check. It owns the
// ML_WATERMARK worker (one for its whole life, stopped and joined by
// Shutdown) and runs every file task there: it probes a recording, opens it
// (a local file through CSFFile or a recorder-disk file through
// CWatermarkFileDisk, chosen once at the open), gets its password or key
// (typed, remembered by the play windows, or from the key server), opens a
// check stream of the playback layer with itself as the watermark listener
// and feeds the file in blocks of 128 KiB. Replies go to the UI logic as
// tasks on ML_MAIN.
//
// Outcomes a file can reach: percent 100 (read to its size and drained),
// -2 (a read gave no bytes before the size, the layer refused input, or a
// wait made no progress for kStallMs), opened 0 (the file or its stream could
// not be opened; percent -3 when the key server gave no key).
//
// Threading:
//  - Task_* run on ML_WATERMARK in posting order; they own the fields below
//    that are not atomics, and the files' ML_WATERMARK fields.
//  - The listener callbacks run on the layer's threads: they copy what they
//    get and post it (key material and type to ML_WATERMARK, texts and
//    error records to ML_MAIN); they touch no field.
//  - The stop requests and the abort flag are atomics, set by tasks and by
//    Shutdown (GUI thread), read inside the waits.
//  - Shutdown and the constructor run on the GUI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Watermark/iwatermarkkeyserver.h"
#include "Watermark/watermarktaskinfo.h"
#include "marlok/playsdkwrapper.h"
#include "services/query_file_info.h"

class CPlayManager;
class CPlayCredentialStore;
class CWaterMarkUILogic;
namespace TessaroBase {
class CSFThreadEx_Qt;
class CSFMessageLoop;
class CSFTask;
}

class CWatermarkLogic : public MARLOK::IWatermarkCheckListener,
                        public std::enable_shared_from_this<CWatermarkLogic> {
public:
    using FilePtr = std::shared_ptr<CWatermarkTaskInfo>;
    using QueryPtr = std::shared_ptr<_QUERY_FILE_INFO>;
    using Bytes = std::shared_ptr<std::vector<unsigned char>>;  // wiped when released

    static constexpr unsigned kStreamBufferSize = 0xE1000;
    static constexpr unsigned kMaterialBytes = 128;
    static constexpr unsigned kMaxKeyIdBytes = 64;
    static constexpr int kPollMs = 5;
    static constexpr int kStallMs = 30000;
    static constexpr int kShutdownWaitMs = 5000;
    // Percent codes beside 0..100.
    static constexpr int kReadFailed = -2;
    static constexpr int kKeyServerFailed = -3;
    static constexpr int kNoWatermarkKey = -4;  // no public key of the seals to check with

    // Starts the ML_WATERMARK worker and registers it. GUI thread.
    static std::shared_ptr<CWatermarkLogic> Create(const std::shared_ptr<CWaterMarkUILogic>& uiLogic,
                                                   std::weak_ptr<CPlayCredentialStore> credentials,
                                                   std::shared_ptr<IWatermarkKeyServer> keyServer);
    ~CWatermarkLogic() override;
    CWatermarkLogic(const CWatermarkLogic&) = delete;
    CWatermarkLogic& operator=(const CWatermarkLogic&) = delete;

    // ---- tasks (ML_WATERMARK) ----
    // The first task of a file: resets the per-file state, probes the file
    // and either opens it for the callback variant (probe -2 or less; reply
    // Task_InitWatermarkGetCallBack_Ret) or goes on as Task_InitWatermark.
    void Task_InitWatermarkGetCallBack(QueryPtr query, FilePtr file, int passwordGiven, int channel);
    void Task_InitWatermark(QueryPtr query, FilePtr file, int passwordGiven, int channel, int keyServerSkipped);
    void Task_Watermark(FilePtr file, int channel);
    void Task_WatermarkTmp(FilePtr file, int channel);
    void Task_StopWatermark(FilePtr file, int channel);
    // Stops every file of the list and confirms once.
    void Task_StopWatermarkList(std::vector<FilePtr> files, int channel);
    void Task_StopWatermarkKMS(FilePtr file, int unused);
    // Hand-over of what the layer reported for the stream handle.
    void Task_SetGdprType(void* handle, int type);
    void Task_SetKeyId(void* handle, Bytes keyId);
    void Task_SetPasswdIds(void* handle, Bytes keyId, Bytes iv, Bytes encrypted);

    // ---- listener (layer threads) ----
    void OnWatermarkCheckInfo(void* handle, char* text, int time, int detail, int unused, int textLen,
                              int kind) override;
    void OnGdprEncryptType(void* handle, int type) override;
    void OnVKEKIDBuffer(void* handle, unsigned char* id, int len) override;
    void OnAiderFrameBuffer(void* handle, unsigned char* keyId, int keyIdLen, unsigned char* iv, int ivLen,
                            unsigned char* password, int passwordLen) override;

    // ---- GUI thread ----
    // Asks the running task to give up its waits, lets every task posted
    // before this call run (at most timeoutMs), then stops and joins the
    // worker. True when the worker has ended.
    bool Shutdown(int timeoutMs = kShutdownWaitMs);
    // Any thread: posts a task to this logic's own worker (not to whatever
    // loop holds ML_WATERMARK now). False when the worker has stopped.
    bool PostToWorker(std::shared_ptr<TessaroBase::CSFTask> task, const char* name, const char* caller);
    // GUI thread: whether the worker still runs (false after a Shutdown
    // that joined it).
    bool IsWorkerRunning() const { return m_thread != nullptr; }

private:
    CWatermarkLogic(const std::shared_ptr<CWaterMarkUILogic>& uiLogic, std::weak_ptr<CPlayCredentialStore> credentials,
                    std::shared_ptr<IWatermarkKeyServer> keyServer);
    void Start();

    int Probe(const std::string& path);
    bool OpenFile(const FilePtr& file, const std::string& path);
    // The open steps after the file itself has been opened; probe is the
    // probe's answer (unused when the password was given).
    void OpenChecked(const QueryPtr& query, const FilePtr& file, int passwordGiven, int channel,
                     int keyServerSkipped, int probe);
    // A stream opened with the key of the password typed for the file (32
    // bytes into key); null after asking the password dialog instead.
    std::shared_ptr<MARLOK::CPlaySdkWrapper> OpenWithTypedPassword(const QueryPtr& query, const FilePtr& file,
                                                                   CPlayCredentialStore* store, unsigned char* key);
    void ReadBlock(const FilePtr& file, int channel, bool tmp);
    void StopFile(const FilePtr& file);
    void ResetFileState();
    // Asks the password dialog through the UI logic (on ML_MAIN); no reply.
    void AskForPassword(const QueryPtr& query, const FilePtr& file, bool raiseAttempts);
    std::shared_ptr<MARLOK::CPlaySdkWrapper> NewStream(const FilePtr& file);
    // One block: false when the file ended with a failure (percent set).
    bool FeedBlock(const FilePtr& file, uint32_t n);
    // Waits until the stream has processed its input; false on a stall or abort.
    bool Drain(const FilePtr& file);
    void Fail(const FilePtr& file, int code);
    bool StopRequested(int channel) const;
    void MeasureLocal(const FilePtr& file);
    template <class M, class... A>
    void Reply(const char* name, M member, A&&... args);
    // Runs one key-server exchange (ask) on a short-lived thread and waits
    // for it; false when a shutdown stopped the wait (the answer is dropped
    // with the exchange, which the thread releases when it ends).
    struct KeyExchange;
    template <class F>
    bool AskKeyServer(const std::shared_ptr<KeyExchange>& exchange, F ask);

    std::weak_ptr<CWaterMarkUILogic> m_pUILogic;
    std::weak_ptr<CPlayCredentialStore> m_credentials;
    std::shared_ptr<IWatermarkKeyServer> m_keyServer;
    std::shared_ptr<TessaroBase::CSFThreadEx_Qt> m_thread;  // GUI thread only
    std::shared_ptr<TessaroBase::CSFMessageLoop> m_loop;    // set by Start, never changed
    std::shared_ptr<CPlayManager> m_pPlayManager;           // ML_WATERMARK; made at the first probe

    std::atomic<int> m_bStopNormal{0};
    std::atomic<int> m_bStopPassword{0};
    std::atomic<bool> m_abort{false};
    std::atomic<int> m_stallMs{kStallMs};

    // ML_WATERMARK; reset for every file.
    void* m_hCurrentStream = nullptr;
    Bytes m_pKeyId;
    Bytes m_pVkekId, m_pIv, m_pEncryptedPasswd;
    int m_nGdprType = 0;
    int m_nProbeResult = 0;
    int m_bKmsStop = 0;
    int m_bKmsOk = 1;
};
