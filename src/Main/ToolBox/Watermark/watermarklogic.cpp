/*
 * Runs the watermark check of a recording on one worker thread: probe the file, open it, find a
 * password or key, open a playback stream and feed it block by block. The first task either opens
 * an ordinary file at once or starts a trial run without key material, during which the layer
 * reports the encryption type and key ids. Those reports come in on the listener callbacks, are
 * posted back to the worker as tasks and are kept until the second open picks its way of getting
 * the key from them. Each block task reads one block and posts one reply, so stop tasks can run
 * between blocks. Waits on the layer or the key server end early once the abort flag is up.
 */
#include "Watermark/watermarklogic.h"

#include <openssl/crypto.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "PlayManager/playmanager.h"
#include "PlayWinManager/playcredentialstore.h"
#include "Watermark/watermarkuilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfsystem.h"
#include "base/sftask.h"
#include "base/sfthreadex_qt.h"
#include "services/passwordkey.h"
#include "services/workerthread.h"

using namespace TessaroBase;
using SF_SOFT_BASE::CSFSystem;

namespace {

constexpr size_t kMaxTextBytes = 4096;

// Bytes that are wiped before they are freed.
CWatermarkLogic::Bytes Secret(const unsigned char* data, size_t length)
{
    // The bytes are copied here, so the caller's buffer may go as soon as this returns. The vector
    // is wiped by the deleter below when the last shared pointer to it is released, on whichever
    // thread that happens.
    auto* v = new std::vector<unsigned char>(data, data + length);
    return CWatermarkLogic::Bytes(v, [](std::vector<unsigned char>* p) {
        if (!p->empty())
            OPENSSL_cleanse(p->data(), p->size());
        delete p;
    });
}

// A key or password buffer on the stack, wiped when it goes.
struct WipedBuffer {
    // Zero-filled and one byte longer than kMaterialBytes, so content of up to 128 bytes is still
    // followed by a zero.
    unsigned char bytes[CWatermarkLogic::kMaterialBytes + 1] = {};
    ~WipedBuffer() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

// OPENSSL_cleanse is used because a plain memset before clear() could be optimised away, and
// clear() alone leaves the characters in memory.
void WipeString(std::wstring& s)
{
    if (!s.empty())
        OPENSSL_cleanse(&s[0], s.size() * sizeof(wchar_t));
    s.clear();
}

std::string Narrow(const std::wstring& path) { return QString::fromStdWString(path).toLocal8Bit().toStdString(); }

using Clock = std::chrono::steady_clock;

}  // namespace

// The buffers of one key-server exchange, shared by the worker that asks the
// server and the ML_WATERMARK thread that waits for it: whichever of the two
// is last releases them, wiped.
struct CWatermarkLogic::KeyExchange {
    WipedBuffer in[3];  // the key id; or the encrypted password, IV and key id
    unsigned inLen[3] = {};
    WipedBuffer out;    // the key, or the password
    // Goes to the server as the room in the buffer and is read back as the length of the answer,
    // so it must be checked against kMaterialBytes before use.
    unsigned outLen = CWatermarkLogic::kMaterialBytes;
    unsigned idLen = CWatermarkLogic::kMaterialBytes;
    int ok = 0;
    // Guarded by lock, like ok. The waiting side reads the output buffer after it has seen done
    // under the lock, so the asking thread can fill it without holding the lock.
    bool done = false;
    std::mutex lock;
    std::condition_variable cv;
};

std::shared_ptr<CWatermarkLogic> CWatermarkLogic::Create(const std::shared_ptr<CWaterMarkUILogic>& uiLogic,
                                                         std::weak_ptr<CPlayCredentialStore> credentials,
                                                         std::shared_ptr<IWatermarkKeyServer> keyServer)
{
    // The constructor is private, so make_shared cannot be used. The object must be owned by a
    // shared_ptr, because the listener callbacks build their tasks from weak_from_this().
    std::shared_ptr<CWatermarkLogic> logic(new CWatermarkLogic(uiLogic, std::move(credentials), std::move(keyServer)));
    logic->Start();
    return logic;
}

CWatermarkLogic::CWatermarkLogic(const std::shared_ptr<CWaterMarkUILogic>& uiLogic,
                                 std::weak_ptr<CPlayCredentialStore> credentials,
                                 std::shared_ptr<IWatermarkKeyServer> keyServer)
    : m_pUILogic(uiLogic), m_credentials(std::move(credentials)), m_keyServer(std::move(keyServer))
{
}

CWatermarkLogic::~CWatermarkLogic() = default;

// If the thread cannot be made or started, m_loop stays null and PostToWorker returns false from
// then on.
void CWatermarkLogic::Start()
{
    m_thread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    if (m_thread && StartWorkerThread(*m_thread, ML_WATERMARK) == 0) {
        m_loop = m_thread->GetLoop();
        CSFMessageLoopManager::GetInstance()->SetLoop(m_loop, ML_WATERMARK);
    }
}

bool CWatermarkLogic::PostToWorker(std::shared_ptr<CSFTask> task, const char* name, const char* caller)
{
    if (!task || !m_loop)
        return false;
    SetTaskDebugInfo(task, ML_WATERMARK, __FILE__, __LINE__, name, caller, 1);
    return m_loop->PostTask(std::move(task));
}

// Raises the abort flag, waits for a barrier task behind the tasks already queued, takes the loop
// out of the manager, then stops and joins the thread. After a failed join m_thread is kept, so
// the call can be repeated; after a good one a further call returns true at once.
bool CWatermarkLogic::Shutdown(int timeoutMs)
{
    if (!m_thread)
        return true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    m_abort.store(true);
    // Let the tasks posted so far (the stops) run, up to the deadline.
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    // Held by shared pointers, not on this stack: if the deadline passes first, the barrier may
    // still run after this function has returned.
    auto done = std::make_shared<bool>(false);
    auto barrier = MakePlainTask([state, done]() {
        std::lock_guard<std::mutex> lock(state->first);
        *done = true;
        state->second.notify_all();
    });
    if (m_loop && m_loop->PostTask(barrier)) {
        std::unique_lock<std::mutex> lock(state->first);
        state->second.wait_until(lock, deadline, [&] { return *done; });
    }
    std::shared_ptr<CSFMessageLoopManager> manager = CSFMessageLoopManager::GetInstance();
    // The slot is cleared only while it still holds this worker's loop, so a loop registered later
    // under the same id is left alone.
    if (manager->GetLoop(ML_WATERMARK) == m_loop)
        manager->RemoveLoop(ML_WATERMARK);
    m_thread->Stop();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The join gets at least 100 ms even when the barrier used up the time. With a timeout of 5000
    // ms and 4980 ms spent, 100 ms are allowed instead of 20, so the call can outlast its timeout
    // a little.
    const bool ended = m_thread->Join(static_cast<int>(std::max<int64_t>(left, 100)));
    if (ended)
        m_thread.reset();
    return ended;
}

// The thread is detached and shares ownership of the exchange, so when the wait is given up the
// late answer still lands in live memory. For the same reason ask must own what it uses and must
// not capture this.
template <class F>
bool CWatermarkLogic::AskKeyServer(const std::shared_ptr<KeyExchange>& exchange, F ask)
{
    try {
        StartProgramThread("watermark-key", [exchange, ask]() {
            const int ok = ask(*exchange);
            std::lock_guard<std::mutex> lock(exchange->lock);
            exchange->ok = ok;
            exchange->done = true;
            exchange->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be started. This counts as an answered exchange with a failed result, so
        // the caller takes its normal failure path; false is kept for a shutdown.
        exchange->ok = 0;
        return true;
    }
    std::unique_lock<std::mutex> lock(exchange->lock);
    // A closing program does not wait for the server: Shutdown sets the abort
    // flag, seen here within one slice.
    while (!exchange->done) {
        if (m_abort.load())
            return false;
        // Releases the lock while waiting, at most 20 ms a time. The loop tests done again after
        // each wake-up, so a spurious one does no harm.
        exchange->cv.wait_for(lock, std::chrono::milliseconds(kPollMs * 4));
    }
    return true;
}

template <class M, class... A>
void CWatermarkLogic::Reply(const char* name, M member, A&&... args)
{
    std::shared_ptr<CSFTask> task = MakeWeakTask(m_pUILogic, member, std::forward<A>(args)...);
    if (task)
        SF_POST_TASK(ML_MAIN, task, name, "CWatermarkLogic");
}

// ---- helpers ----

void CWatermarkLogic::ResetFileState()
{
    // Called by the first task of a file and not by Task_InitWatermark, which needs the type and
    // key ids gathered in between. Clearing m_hCurrentStream makes late reports from the previous
    // file's stream fail the handle comparison.
    m_nGdprType = 0;
    m_nProbeResult = 0;
    m_bKmsStop = 0;
    m_bKmsOk = 1;
    m_pKeyId.reset();
    m_pVkekId.reset();
    m_pIv.reset();
    m_pEncryptedPasswd.reset();
    m_hCurrentStream = nullptr;
}

// The answer steers the open: above -2 the file is opened at once, with -1 leading to the password
// dialog, while -2 or less starts the callback variant. When no play object can be made the answer
// is 0, so the file is treated as an ordinary one.
int CWatermarkLogic::Probe(const std::string& path)
{
    if (!m_pPlayManager)
        m_pPlayManager = CPlayManager::Create();
    void* handle = m_pPlayManager->CreatePlayObject(1);
    if (!handle)
        return 0;
    const int r = m_pPlayManager->GetTimePicture(handle, path.c_str(), 0);
    m_pPlayManager->ReleasePlayObject(handle);
    return r;
}

// Closes what the file object had open before, then fixes the disk mode in m_bDiskFile; reads,
// seeks and size queries follow that flag until the next open. A disk file is opened by its wide
// path, a local one by the narrowed path.
bool CWatermarkLogic::OpenFile(const FilePtr& file, const std::string& path)
{
    file->CloseFile();
    file->m_bDiskFile = CWatermarkFileDisk::IsRecorderDiskMode();
    if (file->m_bDiskFile)
        return file->m_diskFile.Open(file->m_strPath) != 0;
    return file->m_localFile.Open(path.c_str(), SF_SOFT_BASE::GENERIC_READ, SF_SOFT_BASE::FILE_SHARE_READ,
                                  SF_SOFT_BASE::OPEN_EXISTING, 0) != 0;
}

void CWatermarkLogic::MeasureLocal(const FilePtr& file)
{
    uint32_t high = 0;
    uint32_t low = 0;
    file->m_localFile.SeekToEnd(&high, &low);
    // The size comes in two 32-bit halves: high 1 and low 0 give 4294967296 bytes. The seek after
    // it matters as much, since the first block has to start at byte 0.
    file->m_nFileSize = (static_cast<uint64_t>(high) << 32) | low;
    file->m_localFile.Seek(0, SF_SOFT_BASE::FILE_BEGIN);
}

// Closes the old stream before making the new one and records the new handle as current. Reports
// are accepted by comparing with that handle, so a stream made without this method would have its
// type and key ids dropped.
std::shared_ptr<MARLOK::CPlaySdkWrapper> CWatermarkLogic::NewStream(const FilePtr& file)
{
    file->CloseStream();
    auto stream = std::make_shared<MARLOK::CPlaySdkWrapper>();
    stream->SetWatermarkListener(this);
    file->m_pWrapper = stream;
    file->m_hStream.store(stream.get());
    m_hCurrentStream = stream.get();
    return stream;
}

void CWatermarkLogic::AskForPassword(const QueryPtr& query, const FilePtr& file, bool raiseAttempts)
{
    // Makes the next OpenChecked look up a password in the credential store. No init reply is sent
    // on this path; the dialog request takes its place.
    query->passwordNeeded = 1;
    if (raiseAttempts)
        ++query->attempts;
    // The resumed check opens the file again.
    file->CloseStream();
    file->CloseFile();
    Reply("&CWaterMarkUILogic::Task_AskPassword", &CWaterMarkUILogic::Task_AskPassword, query, file->m_strPath,
          file->m_nIndex);
}

// Channel 0 has its own flag and any other channel uses the password flag, so stopping one kind of
// check leaves the other running.
bool CWatermarkLogic::StopRequested(int channel) const
{
    return (channel != 0 ? m_bStopPassword.load() : m_bStopNormal.load()) != 0;
}

void CWatermarkLogic::Fail(const FilePtr& file, int code)
{
    file->CloseStream();
    file->CloseFile();
    file->ReleaseReadBuffer();
    // Compared before the new code is stored; the other way round the flag would always be 0.
    file->m_bPercentChanged = file->m_nPercent.load() != code ? 1 : 0;
    file->m_nPercent = code;
}

// Offers the same block again every 5 ms while InputData returns 0. A negative result, a missing
// stream, an abort or m_stallMs without acceptance gives false, and the caller then sets the
// failure code.
bool CWatermarkLogic::FeedBlock(const FilePtr& file, uint32_t n)
{
    Clock::time_point since = Clock::now();
    for (;;) {
        const int r = file->m_pWrapper ? file->m_pWrapper->InputData(file->m_pReadBuffer.get(), n) : -1;
        if (r > 0)
            return true;
        if (r < 0 || m_abort.load())
            return false;
        if (Clock::now() - since > std::chrono::milliseconds(m_stallMs.load()))
            return false;
        CSFSystem::Sleep(kPollMs);
    }
}

bool CWatermarkLogic::Drain(const FilePtr& file)
{
    if (!file->m_pWrapper)
        return false;
    Clock::time_point since = Clock::now();
    // Starts at the maximum so that the first reading counts as progress.
    int64_t last = INT64_MAX;
    for (;;) {
        const int64_t left = static_cast<int64_t>(file->m_pWrapper->GetBufferValue(3)) +
                             file->m_pWrapper->GetSourceBufferRemain();
        if (left <= 0)
            return true;
        // The stall clock restarts whenever the remainder falls to a new low, so a slow drain may
        // take longer than m_stallMs in total. If it goes from 500 to 300 and then stays at 300,
        // the 30 seconds run from the reading of 300.
        if (left < last) {
            last = left;
            since = Clock::now();
        }
        if (m_abort.load() || Clock::now() - since > std::chrono::milliseconds(m_stallMs.load()))
            return false;
        CSFSystem::Sleep(kPollMs);
    }
}

// ---- tasks ----

void CWatermarkLogic::Task_InitWatermarkGetCallBack(QueryPtr query, FilePtr file, int passwordGiven, int channel)
{
    if (!query || !file)
        return;
    // Must come before the probe and the open, or the type and key ids of the previous file would
    // decide how this one is opened.
    ResetFileState();
    const std::string path = Narrow(file->m_strPath);
    const int r = Probe(path);
    m_nProbeResult = r;
    if (r > -2) {
        // An ordinary file: open it at once with the probe just made.
        if (!OpenFile(file, path)) {
            Reply("&CWaterMarkUILogic::Task_InitWatermark_Ret", &CWaterMarkUILogic::Task_InitWatermark_Ret, file, 0,
                  channel);
            return;
        }
        OpenChecked(query, file, passwordGiven, channel, 0, r);
        return;
    }
    // The callback variant: the layer tells the encryption type while the
    // file is fed without key material.
    if (!OpenFile(file, path)) {
        Reply("&CWaterMarkUILogic::Task_InitWatermarkGetCallBack_Ret",
              &CWaterMarkUILogic::Task_InitWatermarkGetCallBack_Ret, file, 0, channel);
        return;
    }
    std::shared_ptr<MARLOK::CPlaySdkWrapper> stream = NewStream(file);
    stream->SetStreamOpenMode(1);
    stream->OpenStream(kStreamBufferSize, nullptr);
    stream->Play(nullptr);
    if (file->m_bDiskFile) {
        file->m_nFileSize = file->m_diskFile.GetSize();
        if (file->m_nFileSize == 0)
            file->m_diskFile.Close();
        file->m_diskFile.Seek(0, 0, 0);
    } else {
        MeasureLocal(file);
    }
    file->m_nReadBytes = 0;
    file->m_nReads = 0;
    file->m_nPercent = 0;
    file->MakeReadBuffer();
    (channel != 0 ? m_bStopPassword : m_bStopNormal).store(0);
    // The store above takes back an earlier stop of this channel; with the flag still up, block
    // tasks would return without reading or replying.
    Reply("&CWaterMarkUILogic::Task_InitWatermarkGetCallBack_Ret", &CWaterMarkUILogic::Task_InitWatermarkGetCallBack_Ret,
          file, 1, channel);
}

void CWatermarkLogic::Task_InitWatermark(QueryPtr query, FilePtr file, int passwordGiven, int channel,
                                         int keyServerSkipped)
{
    if (!query || !file)
        return;
    const std::string path = Narrow(file->m_strPath);
    if (!OpenFile(file, path)) {
        Reply("&CWaterMarkUILogic::Task_InitWatermark_Ret", &CWaterMarkUILogic::Task_InitWatermark_Ret, file, 0,
              channel);
        return;
    }
    // A given password skips the probe, and OpenChecked then ignores the 0 passed for it. The type
    // and key ids from the callback run are still in the fields and choose the branch there.
    OpenChecked(query, file, passwordGiven, channel, keyServerSkipped, passwordGiven ? 0 : Probe(path));
}

std::shared_ptr<MARLOK::CPlaySdkWrapper> CWatermarkLogic::OpenWithTypedPassword(const QueryPtr& query,
                                                                                const FilePtr& file,
                                                                                CPlayCredentialStore* store,
                                                                                unsigned char* key)
{
    // Without a typed password the dialog is asked: a zero key is never used.
    std::wstring typed = store ? store->GetFilePassword(file->m_strPath) : std::wstring();
    const bool ok = !typed.empty() && DeriveKeyFromPassword(typed, key);
    WipeString(typed);
    if (!ok) {
        AskForPassword(query, file, true);
        return nullptr;
    }
    std::shared_ptr<MARLOK::CPlaySdkWrapper> stream = NewStream(file);
    stream->SetStreamOpenMode(1);
    stream->OpenStreamEX(kStreamBufferSize, key, 32, nullptr, 0);
    return stream;
}

// Expects the file to be open already. It ends in one of four ways: reply 1 with the file ready
// for block tasks, reply 0 with a negative percent, a request to the password dialog, or no reply
// at all when a shutdown cut the key-server wait.
void CWatermarkLogic::OpenChecked(const QueryPtr& query, const FilePtr& file, int passwordGiven, int channel,
                                  int keyServerSkipped, int probe)
{
    auto openFailed = [&](int code) {
        Fail(file, code);
        file->m_nPercent = code;
        Reply("&CWaterMarkUILogic::Task_InitWatermark_Ret", &CWaterMarkUILogic::Task_InitWatermark_Ret, file, 0,
              channel);
    };
    file->m_nFileSize = 0;
    file->m_nPercent = 0;
    if (file->m_bDiskFile) {
        file->m_nFileSize = file->m_diskFile.GetSize();
        // An empty disk file is refused here, before any password is asked for. A local file is
        // measured later, after its stream is open.
        if (file->m_nFileSize == 0) {
            openFailed(-1);
            return;
        }
    }
    // Skipped once a password was given; otherwise the same probe answer would bring the dialog
    // back each time.
    if (!passwordGiven) {
        m_nProbeResult = probe;
        if (probe == -1) {
            AskForPassword(query, file, false);
            return;
        }
        if (probe == -2 && m_nGdprType == 1) {
            AskForPassword(query, file, true);
            return;
        }
    }
    std::shared_ptr<CPlayCredentialStore> store = m_credentials.lock();
    std::wstring password;
    if (query->passwordNeeded && store) {
        password = store->GetFilePassword(file->m_strPath);
        if (password.empty()) {
            // With nothing stored for this file the entry at index 0 of the recent passwords is
            // tried and stored for the file, so the next lookup finds it directly.
            password = store->GetRecentPassword(0);
            if (!password.empty())
                store->SetFilePassword(file->m_strPath, password);
        }
    }
    std::string narrowPassword = QString::fromStdWString(password).toUtf8().toStdString();
    WipeString(password);
    // Wipes the password on each of the many returns below. It holds a reference and is declared
    // after the string, so it is destroyed first, while the string still exists.
    struct NarrowWipe {
        std::string& s;
        ~NarrowWipe()
        {
            if (!s.empty())
                OPENSSL_cleanse(&s[0], s.size());
        }
    } wipeNarrow{narrowPassword};

    std::shared_ptr<MARLOK::CPlaySdkWrapper> stream;
    WipedBuffer key;
    switch (m_nGdprType) {
    case 1:
        stream = OpenWithTypedPassword(query, file, store.get(), key.bytes);
        if (!stream)
            return;
        break;
    case 2: {
        // The key of the key id; an empty id never reaches the server.
        if (!m_pKeyId || m_pKeyId->empty() || !m_keyServer) {
            openFailed(kKeyServerFailed);
            return;
        }
        auto exchange = std::make_shared<CWatermarkLogic::KeyExchange>();
        // Fits: OnVKEKIDBuffer lets through ids of at most kMaxKeyIdBytes (64), and the buffer
        // holds 129 bytes.
        std::memcpy(exchange->in[0].bytes, m_pKeyId->data(), m_pKeyId->size());
        // The lambda takes its own shared pointer and a copy of the path, because after a shutdown
        // the key thread can outlive this logic.
        std::shared_ptr<IWatermarkKeyServer> server = m_keyServer;
        if (!AskKeyServer(exchange, [server, path = file->m_strPath](KeyExchange& x) {
                return server->GetVkekFormVkekID(x.in[0].bytes, x.idLen, x.out.bytes, x.outLen, path);
            }))
            return;  // shutting down: the answer is not waited for
        const unsigned keyLen = exchange->outLen;
        // The length comes back from the server, so it is checked before the copy below: 0 or 129
        // fails, 1 to 128 passes.
        if (!exchange->ok || keyLen == 0 || keyLen > kMaterialBytes) {
            openFailed(kKeyServerFailed);
            return;
        }
        std::memcpy(key.bytes, exchange->out.bytes, keyLen);
        stream = NewStream(file);
        stream->SetStreamOpenMode(1);
        stream->OpenStreamEX(kStreamBufferSize, key.bytes, static_cast<int>(keyLen), m_pKeyId->data(),
                             static_cast<int>(m_pKeyId->size()));
        break;
    }
    case 3: {
        WipedBuffer plain;
        unsigned plainLen = kMaterialBytes;
        // A nonzero keyServerSkipped goes straight to the typed password, without asking the
        // server again.
        bool typed = keyServerSkipped != 0;
        if (!typed) {
            int ok = 0;
            if (m_keyServer && m_pVkekId && m_pIv && m_pEncryptedPasswd) {
                auto exchange = std::make_shared<CWatermarkLogic::KeyExchange>();
                // The order fixes the meaning of the in[] slots: 0 is the encrypted password, 1
                // the IV, 2 the key id. The lambda below reads them by these indexes, so both must
                // change together.
                const std::vector<unsigned char>* values[3] = {m_pEncryptedPasswd.get(), m_pIv.get(), m_pVkekId.get()};
                for (int i = 0; i < 3; ++i) {
                    std::memcpy(exchange->in[i].bytes, values[i]->data(), values[i]->size());
                    exchange->inLen[i] = static_cast<unsigned>(values[i]->size());
                }
                std::shared_ptr<IWatermarkKeyServer> server = m_keyServer;
                if (!AskKeyServer(exchange, [server, path = file->m_strPath](KeyExchange& x) {
                        return server->GetPasswdFromKms(x.out.bytes, x.outLen, x.in[0].bytes, x.inLen[0],
                                                        x.in[1].bytes, x.inLen[1], x.in[2].bytes, x.inLen[2], path);
                    }))
                    return;  // shutting down: the answer is not waited for
                ok = exchange->ok;
                plainLen = exchange->outLen;
                if (ok && plainLen <= kMaterialBytes)
                    std::memcpy(plain.bytes, exchange->out.bytes, plainLen);
            }
            // A good result also needs a length of 1 to 128. An answer of ok with length 0 counts
            // as a failure, so no key is derived from an empty password.
            m_bKmsOk = ok && plainLen > 0 && plainLen <= kMaterialBytes ? 1 : 0;
            // Unlike the key id branch, a failed server is not the end here: the user can still
            // type the password.
            if (!m_bKmsOk) {
                AskForPassword(query, file, true);
                return;
            }
            // The server returned a password, not a key, so it is first turned into the 32-byte
            // key that the stream is opened with.
            DeriveKey(plain.bytes, static_cast<int>(plainLen), key.bytes, 32, nullptr, 0);
            stream = NewStream(file);
            stream->SetStreamOpenMode(1);
            stream->OpenStreamEX(kStreamBufferSize, key.bytes, 32, m_pVkekId->data(),
                                 static_cast<int>(m_pVkekId->size()));
        } else {
            stream = OpenWithTypedPassword(query, file, store.get(), key.bytes);
            if (!stream)
                return;
        }
        break;
    }
    default: {
        stream = NewStream(file);
        // The chain stops at the first step that fails. An empty password is passed as null, not
        // as an empty string.
        const bool ok = stream->SetStreamOpenMode(1) != 0 &&
                        stream->OpenStream(kStreamBufferSize, narrowPassword.empty() ? nullptr : narrowPassword.c_str()) != 0 &&
                        stream->Play(nullptr) != 0;
        if (!ok) {
            openFailed(-1);
            return;
        }
        // Without a usable public key the check cannot say anything.
        if (stream->EnableWaterMarkCallBackEx() == 0) {
            openFailed(kNoWatermarkKey);
            return;
        }
        break;
    }
    }
    if (m_nGdprType != 0) {
        // Without a usable public key the check cannot say anything.
        if (stream->EnableWaterMarkCallBackEx() == 0) {
            openFailed(kNoWatermarkKey);
            return;
        }
        stream->Play(nullptr);
    }
    file->MakeReadBuffer();
    // MeasureLocal also rewinds the file, so both branches leave it at its start for the first
    // block.
    if (!file->m_bDiskFile)
        MeasureLocal(file);
    else
        file->m_diskFile.Seek(0, 0, 0);
    file->m_nReadBytes = 0;
    file->m_nReads = 0;
    file->m_nPercent = 0;
    // Marks the percent as changed even when it was 0 before, so the start of a check is reported
    // as a change.
    file->m_bPercentChanged = 1;
    // The type has served its purpose and is cleared only on success. After a password request it
    // stays set, so the resumed open takes the same branch.
    m_nGdprType = 0;
    (channel != 0 ? m_bStopPassword : m_bStopNormal).store(0);
    Reply("&CWaterMarkUILogic::Task_InitWatermark_Ret", &CWaterMarkUILogic::Task_InitWatermark_Ret, file, 1, channel);
}

// One block; returns after the reply has been posted. `tmp`: the callback
// variant.
void CWatermarkLogic::ReadBlock(const FilePtr& file, int channel, bool tmp)
{
    auto reply = [&]() {
        if (tmp)
            Reply("&CWaterMarkUILogic::Task_WatermarkTmp_Ret", &CWaterMarkUILogic::Task_WatermarkTmp_Ret, file,
                  channel);
        else
            Reply("&CWaterMarkUILogic::Task_Watermark_Ret", &CWaterMarkUILogic::Task_Watermark_Ret, file, channel);
    };
    if (!file->m_pReadBuffer || !file->m_pWrapper) {
        Fail(file, kReadFailed);
        reply();
        return;
    }
    // Both readers are brought to a signed count, so 0 and negative results share the path for a
    // read that gave nothing.
    const int n = file->m_bDiskFile
                      ? file->m_diskFile.Read(file->m_pReadBuffer.get(), static_cast<int>(CWatermarkTaskInfo::kReadBufferSize))
                      : static_cast<int>(file->m_localFile.Read(file->m_pReadBuffer.get(), CWatermarkTaskInfo::kReadBufferSize));
    const uint64_t size = file->m_nFileSize.load();
    if (n > 0) {
        const uint64_t done = file->m_nReadBytes.load() + static_cast<uint64_t>(n);
        file->m_nReadBytes = done;
        ++file->m_nReads;
        if (!FeedBlock(file, static_cast<uint32_t>(n))) {
            Fail(file, kReadFailed);
            reply();
            return;
        }
        int p = 0;
        if (done == size) {
            // Draining has to come before CloseStream, so that the layer has worked through the
            // last blocks while the stream is still open.
            if (!Drain(file)) {
                Fail(file, kReadFailed);
                reply();
                return;
            }
            file->CloseStream();
            file->CloseFile();
            p = 100;
        } else if (size == 0 || done > size) {
            // No size to count against (or the file grew): the end comes with
            // the read that gives nothing.
            p = std::min(99, size == 0 ? file->m_nReads : 99);
        } else {
            // 131072 bytes done of 1000000 give 13. The value 100 is kept for a file that has been
            // read and drained.
            p = std::min<int>(99, static_cast<int>(done * 100 / size));
        }
        // Many blocks leave the percent as it was: a file of 1 GiB has 8192 blocks, about 82 to
        // each percent. The reply is posted all the same.
        if (p == file->m_nPercent.load()) {
            file->m_bPercentChanged = 0;
        } else {
            file->m_bPercentChanged = 1;
            file->m_nPercent = p;
            if (p == 100)
                file->ReleaseReadBuffer();
        }
        reply();
        return;
    }
    // Nothing read: the end of the file, or a file that ends before its size.
    if (tmp || file->m_nReadBytes.load() < size) {
        Fail(file, kReadFailed);
        reply();
        return;
    }
    if (!Drain(file)) {
        Fail(file, kReadFailed);
        reply();
        return;
    }
    file->CloseStream();
    file->CloseFile();
    file->m_bPercentChanged = file->m_nPercent.load() != 100 ? 1 : 0;
    file->m_nPercent = 100;
    file->ReleaseReadBuffer();
    reply();
}

// Block tasks still queued when a stop has run return here without a reply; the stop task sends
// its own.
void CWatermarkLogic::Task_Watermark(FilePtr file, int channel)
{
    if (!file || StopRequested(channel))
        return;
    ReadBlock(file, channel, false);
}

void CWatermarkLogic::Task_WatermarkTmp(FilePtr file, int channel)
{
    // Task_StopWatermarkKMS leaves this mark for one block task of the callback variant that may
    // still be queued. It is used up here, so one task is swallowed and the next one reads
    // normally.
    if (m_bKmsStop) {
        m_bKmsStop = 0;
        return;
    }
    if (!file || StopRequested(channel))
        return;
    ReadBlock(file, channel, true);
}

void CWatermarkLogic::StopFile(const FilePtr& file)
{
    if (!file)
        return;
    // When the counts are equal the stream is left alone, as ReadBlock closes it itself after
    // draining. Both counts are set to 0 below, so a repeated stop also finds them equal.
    if (file->m_pWrapper && file->m_nReadBytes.load() != file->m_nFileSize.load())
        file->CloseStream();
    file->CloseFile();
    file->m_nReadBytes = 0;
    file->m_nFileSize = 0;
}

void CWatermarkLogic::Task_StopWatermark(FilePtr file, int channel)
{
    (channel != 0 ? m_bStopPassword : m_bStopNormal).store(1);
    // The flag raised above stays up until the next successful open on this channel. A null file
    // is accepted: the flag is raised and the stop confirmed all the same.
    StopFile(file);
    Reply("&CWaterMarkUILogic::Task_StopWatermark_Ret", &CWaterMarkUILogic::Task_StopWatermark_Ret, channel);
}

void CWatermarkLogic::Task_StopWatermarkList(std::vector<FilePtr> files, int channel)
{
    (channel != 0 ? m_bStopPassword : m_bStopNormal).store(1);
    for (const FilePtr& f : files)
        StopFile(f);
    Reply("&CWaterMarkUILogic::Task_StopWatermark_Ret", &CWaterMarkUILogic::Task_StopWatermark_Ret, channel);
}

void CWatermarkLogic::Task_StopWatermarkKMS(FilePtr file, int)
{
    // Returns before m_bKmsStop is set, since with no stream to stop the mark would swallow a
    // later block task instead.
    if (!file || !file->m_pWrapper)
        return;
    file->CloseStream();
    file->CloseFile();
    // Ends the trial run without touching the channel's stop flag and without a reply.
    m_bKmsStop = 1;
    file->m_nReadBytes = 0;
    file->m_nFileSize = 0;
    file->ReleaseReadBuffer();
}

void CWatermarkLogic::Task_SetGdprType(void* handle, int type)
{
    // A report can still be queued when its stream has been replaced; the comparison drops it, so
    // it cannot change how the current file is opened.
    if (handle && handle == m_hCurrentStream)
        m_nGdprType = type;
}

void CWatermarkLogic::Task_SetKeyId(void* handle, Bytes keyId)
{
    if (!handle || handle != m_hCurrentStream)
        return;
    // An empty id is stored as null, which OpenChecked answers with kKeyServerFailed when the type
    // calls for a key id.
    m_pKeyId = keyId && !keyId->empty() ? keyId : nullptr;
}

void CWatermarkLogic::Task_SetPasswdIds(void* handle, Bytes keyId, Bytes iv, Bytes encrypted)
{
    if (!handle || handle != m_hCurrentStream)
        return;
    // All three or none: if one is missing, the values stored earlier are cleared too, so parts
    // from different reports are never sent together.
    const bool all = keyId && iv && encrypted && !keyId->empty() && !iv->empty() && !encrypted->empty();
    m_pVkekId = all ? keyId : nullptr;
    m_pIv = all ? iv : nullptr;
    m_pEncryptedPasswd = all ? encrypted : nullptr;
}

// ---- listener ----

void CWatermarkLogic::OnWatermarkCheckInfo(void* handle, char* text, int time, int detail, int, int textLen, int kind)
{
    // Of kind 1, a record with a nonzero detail, a null text or no length is dropped without a
    // reply. Other kinds go on as errors below.
    if (kind == 1 && detail == 0 && text && textLen > 0) {
        // A text of 5000 bytes is cut to 4096. It is converted to its own string here, so the
        // posted task does not depend on the layer's buffer.
        const size_t n = std::min(static_cast<size_t>(textLen), kMaxTextBytes);
        const std::wstring wide = QString::fromUtf8(text, static_cast<int>(n)).toStdWString();
        Reply("&CWaterMarkUILogic::Task_WaterMarkText", &CWaterMarkUILogic::Task_WaterMarkText, handle, wide,
              static_cast<long>(time));
    }
    if (kind != 1)
        Reply("&CWaterMarkUILogic::Task_WaterError", &CWaterMarkUILogic::Task_WaterError, handle,
              static_cast<long>(time), static_cast<long>(detail), static_cast<long>(kind));
}

void CWatermarkLogic::OnGdprEncryptType(void* handle, int type)
{
    // The type reaches ML_WATERMARK before the restart that the UI logic
    // posts in answer.
    std::shared_ptr<CSFTask> task = MakeWeakTask(weak_from_this(), &CWatermarkLogic::Task_SetGdprType, handle, type);
    PostToWorker(task, "&CWatermarkLogic::Task_SetGdprType", "CWatermarkLogic::OnGdprEncryptType");
    Reply("&CWaterMarkUILogic::OnWaterMarkGdprEncryptType", &CWaterMarkUILogic::OnWaterMarkGdprEncryptType, handle,
          type);
}

// Runs on a layer thread, so it copies the id and posts it without touching a field. An id of 0 or
// 65 bytes is posted as null, which clears one stored earlier for the same stream.
void CWatermarkLogic::OnVKEKIDBuffer(void* handle, unsigned char* id, int len)
{
    Bytes keyId;
    if (id && len > 0 && static_cast<unsigned>(len) <= kMaxKeyIdBytes)
        keyId = Secret(id, static_cast<size_t>(len));
    std::shared_ptr<CSFTask> task = MakeWeakTask(weak_from_this(), &CWatermarkLogic::Task_SetKeyId, handle, keyId);
    PostToWorker(task, "&CWatermarkLogic::Task_SetKeyId", "CWatermarkLogic::OnVKEKIDBuffer");
}

void CWatermarkLogic::OnAiderFrameBuffer(void* handle, unsigned char* keyId, int keyIdLen, unsigned char* iv, int ivLen,
                                         unsigned char* password, int passwordLen)
{
    Bytes a, b, c;
    // These limits are what lets OpenChecked copy the three values into its fixed buffers without
    // a check of its own. If one value is out of range, all three are posted as null.
    if (keyId && iv && password && keyIdLen > 0 && ivLen > 0 && passwordLen > 0 &&
        static_cast<unsigned>(keyIdLen) <= kMaxKeyIdBytes && static_cast<unsigned>(ivLen) <= kMaterialBytes &&
        static_cast<unsigned>(passwordLen) <= kMaterialBytes) {
        a = Secret(keyId, static_cast<size_t>(keyIdLen));
        b = Secret(iv, static_cast<size_t>(ivLen));
        c = Secret(password, static_cast<size_t>(passwordLen));
    }
    std::shared_ptr<CSFTask> task =
        MakeWeakTask(weak_from_this(), &CWatermarkLogic::Task_SetPasswdIds, handle, a, b, c);
    PostToWorker(task, "&CWatermarkLogic::Task_SetPasswdIds", "CWatermarkLogic::OnAiderFrameBuffer");
}
