/*
 * Opens recordings for the preview and drives their play objects on ML_PLAY, posting each outcome
 * to the UI logic on ML_MAIN. A load probes the file, opens a main object in the way its
 * encryption type demands, and for some types first asks a key server on a worker thread.
 * Task_Preview then opens one more object per segment window, reusing the password, the keys or
 * the index left by the main load. m_openHandles lists the objects to be closed at the end, and
 * m_generation makes answers from before a close recognisable as stale.
 */
#include "Preview/previewpageplaylogic.h"

#include "KmsExchange/kmsexchange.h"
#include "PlayWinManager/playcredentialstore.h"
#include "Preview/previewsegments.h"
#include "Preview/previewsimpleplayeruilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/indexcache.h"
#include "services/passwordkey.h"
#include "services/workerthread.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>
#include <new>

using namespace TessaroBase;

namespace {

const char* const kWrongThread = "fuction used In wrong Thread!";

// Hands the check and its message to the loop manager; the result is not used, so the calling task
// carries on either way.
void CheckPlayLoop(const char* name)
{
    if (auto manager = CSFMessageLoopManager::GetInstance())
        manager->IsInLoopThread(ML_PLAY, name, kWrongThread);
}

void WipeString(std::wstring& s)
{
    // clear() alone would leave the characters in the buffer, and OPENSSL_cleanse is not optimised
    // away as a plain memset could be.
    if (!s.empty())
        OPENSSL_cleanse(&s[0], s.size() * sizeof(wchar_t));
    s.clear();
}

void WipeString(std::string& s)
{
    if (!s.empty())
        OPENSSL_cleanse(&s[0], s.size());
    s.clear();
}

}  // namespace

// What a key-server lookup brought back, carried from the worker to ML_PLAY.
struct CPreviewPagePlayLogic::KmsAnswer {
    // The key and password may be used only when this is nonzero; a failed lookup leaves their
    // lengths at 0.
    int ok = 0;
    Material keyId;     // type 2: the identifier asked for; type 3: the recording's
    Material key;       // type 2: the key
    Material password;  // type 3: the recording's password
};

// Wiping here means that leaving a scope or resetting a pointer is enough to clear a key.
CPreviewPagePlayLogic::Material::~Material() { Wipe(); }

void CPreviewPagePlayLogic::Material::Wipe()
{
    // Clears the whole buffer rather than just length bytes, since a failed call may have written
    // more than it reported.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    length = 0;
}

CPreviewPagePlayLogic::CPreviewPagePlayLogic() : m_playManager(CPlayManager::Create()) {}

CPreviewPagePlayLogic::~CPreviewPagePlayLogic()
{
    // Workers come first, because destroying a std::thread that is still joinable ends the
    // program. Closing play objects is the work of Task_Destroy and is not done here.
    ReapWorkers(true);
    ForgetKeys();
    WipeString(m_filePassword);
}

void CPreviewPagePlayLogic::SetUILogic(const std::shared_ptr<CPreviewSimplePlayerUILogic>& uiLogic)
{
    m_owner = uiLogic;
}

template <class M, class... A>
void CPreviewPagePlayLogic::Reply(const char* name, M member, A&&... args)
{
    // The task holds only a weak pointer, so a reply to a UI logic that is gone is dropped, either
    // here or when the task runs.
    std::shared_ptr<CPreviewSimplePlayerUILogic> owner = m_owner.lock();
    if (!owner)
        return;
    SF_POST_TASK(ML_MAIN, MakeWeakTask(std::weak_ptr<CPreviewSimplePlayerUILogic>(owner), member,
                                       std::forward<A>(args)...),
                 name, "CPreviewPagePlayLogic");
}

std::string CPreviewPagePlayLogic::ToLayerText(const std::wstring& text)
{
    // Gives the local file name encoding, in which the play layer gets its paths. Passwords go
    // through the same conversion.
    return QFile::encodeName(QString::fromStdWString(text)).toStdString();
}

void CPreviewPagePlayLogic::Note(const char* call, void* handle, double value) const
{
    if (m_observer)
        m_observer(call, handle, value);
}

bool CPreviewPagePlayLogic::IsOpen(void* handle) const
{
    // Compares pointers without following them, so it may be asked about a handle already
    // released. The GDPR object is not in this list.
    return handle && std::find(m_openHandles.begin(), m_openHandles.end(), handle) != m_openHandles.end();
}

void CPreviewPagePlayLogic::DropObject(void* handle, bool close)
{
    if (!handle)
        return;
    // An object that never opened, or whose open failed, is released without stop and close.
    if (close) {
        m_playManager->Stop(handle);
        m_playManager->Close(handle);
    }
    m_playManager->ReleasePlayObject(handle);
    // The lists are cleaned here so that no later close finds the handle again. m_gdprHandle is
    // left to the caller.
    m_openHandles.erase(std::remove(m_openHandles.begin(), m_openHandles.end(), handle), m_openHandles.end());
    if (m_mainHandle == handle)
        m_mainHandle = nullptr;
    Note("release", handle);
}

void CPreviewPagePlayLogic::ForgetKeys()
{
    // The lengths go back to the full buffer size. The typed password is not part of this and is
    // wiped separately.
    m_keyIdLen = kMaterialBytes;
    m_keyLen = kMaterialBytes;
    m_key.reset();  // each wipes itself
    m_keyId.reset();
    m_derivedKey.reset();
}

// ---- opening ----

int CPreviewPagePlayLogic::Probe(const std::string& path)
{
    // A throwaway object asks for the picture at time 0, and the return code tells the protection:
    // LoadFile reads 1 as unprotected, -1 as needing a password and -2 as the GDPR kind. 0 also
    // stands for an object that could not be created, and then the load goes on without a verdict.
    void* probe = m_playManager->CreatePlayObject(1);
    if (!probe)
        return 0;
    const int result = m_playManager->GetTimePicture(probe, path.c_str(), 0);
    m_playManager->ReleasePlayObject(probe);
    return result;
}

void CPreviewPagePlayLogic::AskPassword(const QueryPtr& request, int firstAsk, int force, int encryptType)
{
    // The attempt is counted in the caller's request, while the UI logic gets a copy, so later
    // changes on this loop do not reach the queued question.
    ++request->attempts;
    if (std::shared_ptr<CPreviewSimplePlayerUILogic> owner = m_owner.lock())
        owner->SetRetryCount(request->attempts);
    Reply("&CPreviewSimplePlayerUILogic::Task_AskPassword", &CPreviewSimplePlayerUILogic::Task_AskPassword,
          std::make_shared<_QUERY_FILE_INFO>(*request), firstAsk, force, encryptType);
}

bool CPreviewPagePlayLogic::LoadIndexCache(void* handle)
{
    // Returns false only when memory ran out, and then the handle is already released and the user
    // told, so the caller must stop. A missing, empty or unreadable cache returns true, and the
    // recording opens without it.
    if (!IsIndexFileValid(m_currentPath))
        return true;
    QFile file(QString::fromStdWString(GetIndexFilePath(m_currentPath)));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const qint64 size = file.size();
    // A file no longer than its header carries no index.
    if (size <= static_cast<qint64>(kIndexHeaderSize))
        return true;
    const qint64 length = size - static_cast<qint64>(kIndexHeaderSize);
    // The size comes from the disk, so it is bounded before it decides an allocation.
    if (length > kMaxIndexCacheBytes) {
        qWarning("preview: index cache of %lld bytes ignored", static_cast<long long>(length));
        return true;
    }
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[static_cast<size_t>(length)]);
    if (!data) {
        file.close();
        DropObject(handle, false);
        Reply("&CPreviewSimplePlayerUILogic::Task_NotEnoughRomAssigned",
              &CPreviewSimplePlayerUILogic::Task_NotEnoughRomAssigned);
        return false;
    }
    if (!file.seek(static_cast<qint64>(kIndexHeaderSize)) ||
        file.read(reinterpret_cast<char*>(data.get()), length) != length)
        return true;
    // The index is handed over before the object is opened, as in Task_Preview.
    m_playManager->SetRefValue(handle, data.get(), static_cast<unsigned>(length));
    Note("index", handle, static_cast<double>(length));
    return true;
}

std::wstring CPreviewPagePlayLogic::LookUpPassword(const _QUERY_FILE_INFO& request, int recentCount, bool& fromRecent)
{
    fromRecent = false;
    std::shared_ptr<CPreviewSimplePlayerUILogic> owner = m_owner.lock();
    std::shared_ptr<CPlayCredentialStore> store = owner ? owner->GetCredentials() : nullptr;
    if (!store)
        return std::wstring();
    // A password stored for this very recording wins over the recent ones. The recent list is
    // tried only at the index the request names, and fromRecent lets the caller store the password
    // once it has worked.
    std::wstring password = store->GetFilePassword(m_currentPath);
    if (!password.empty())
        return password;
    const int index = request.recentPasswordIndex;
    if (index >= 0 && index < recentCount) {
        fromRecent = true;
        return store->GetRecentPassword(index);
    }
    return std::wstring();
}

void* CPreviewPagePlayLogic::NewMainObject(const _QUERY_FILE_INFO& request)
{
    void* handle = m_playManager->CreatePlayObject(1);
    m_mainHandle = handle;
    if (!handle)
        return nullptr;
    std::shared_ptr<IPlayObjectListener> listener = m_owner.lock();
    m_playManager->SetPlayObjectListener(handle, listener);
    // Index and password lookups read m_currentPath, so they must come after this call. It changes
    // only when an object was created.
    m_currentPath = request.path;
    return handle;
}

void CPreviewPagePlayLogic::Task_LoadFileGetCallBack(QueryPtr request, int skipProbe, int passwordTyped,
                                                     int encryptType)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_LoadFileGetCallBack");
    if (!request)
        return;
    // Results above -2 take the ordinary load: a -1, for example, goes on to LoadFile, which asks
    // for the password. The probe result is passed along so the file is not probed twice.
    const int result = Probe(ToLayerText(request->path));
    if (result > -2) {
        LoadFile(request, skipProbe ? kNoProbe : result, passwordTyped, encryptType);
        return;
    }
    // GDPR: the play object reports the kind of protection once it opened.
    m_encryptedPath = request->path;
    m_encrypted = 1;
    // Only one GDPR object is kept, so the earlier one is closed before its handle is overwritten.
    if (m_gdprHandle)
        DropObject(m_gdprHandle, true);
    void* handle = NewMainObject(*request);
    m_gdprHandle = handle;
    if (!handle)
        return;
    if (!LoadIndexCache(handle)) {
        // LoadIndexCache has released the object, so the handle must not stay behind for
        // Task_CloseFiles to close again.
        m_gdprHandle = nullptr;
        return;
    }
    // Told before the object can report anything.
    Reply("&CPreviewSimplePlayerUILogic::Task_OnGdprProbe", &CPreviewSimplePlayerUILogic::Task_OnGdprProbe, handle);
    const std::string path = ToLayerText(m_currentPath);
    m_playManager->OpenGdpr(handle, path.c_str(), nullptr);
    m_playManager->PlayGdpr(handle, nullptr, 0);
}

void CPreviewPagePlayLogic::ClosePlayObject(void* handle)
{
    CheckPlayLoop("CPreviewPagePlayLogic::ClosePlayObject");
    if (!handle)
        return;
    // Unlike DropObject this leaves m_openHandles alone; the GDPR object that Task_CloseFiles
    // passes in is not listed there.
    m_playManager->SetAiderFrameCallBack(handle, 1);
    m_playManager->Stop(handle);
    m_playManager->Close(handle);
    m_playManager->ReleasePlayObject(handle);
    if (m_gdprHandle == handle)
        m_gdprHandle = nullptr;
    if (m_mainHandle == handle)
        m_mainHandle = nullptr;
    Note("release", handle);
}

void CPreviewPagePlayLogic::Task_LoadFile(QueryPtr request, int skipProbe, int passwordTyped, int encryptType)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_LoadFile");
    if (!request)
        return;
    // The caller skips the probe when it already knows the protection, for instance after a
    // password was given.
    const int probe = skipProbe ? kNoProbe : Probe(ToLayerText(request->path));
    LoadFile(request, probe, passwordTyped, encryptType);
}

void CPreviewPagePlayLogic::LoadFile(const QueryPtr& request, int probeResult, int passwordTyped, int encryptType)
{
    // Types 0 and 1 finish here, type 2 always continues in Task_LoadFileKeyed, and type 3 does so
    // unless the user typed a password. Each path ends in one of three ways: a FinishLoad reply, a
    // password question or an out-of-memory notice.
    std::shared_ptr<CPreviewSimplePlayerUILogic> owner = m_owner.lock();
    std::shared_ptr<CPlayCredentialStore> store = owner ? owner->GetCredentials() : nullptr;
    const int recentCount = store ? store->GetRecentPasswordCount() : 0;
    m_encryptType = encryptType;
    // What the flag says of an earlier recording is not carried over.
    if (request->path != m_encryptedPath) {
        // The flag is reset only for another path, so a retry of the same recording keeps what an
        // earlier probe found out.
        m_encrypted = 0;
        m_encryptedPath = request->path;
    }
    if (probeResult != kNoProbe) {
        // The question ends this load; no play object exists yet, so nothing needs releasing.
        if (probeResult == -1) {
            m_encrypted = 1;
            AskPassword(request, 1, 0, 0);
            return;
        }
        if (probeResult == 1)
            m_encrypted = 0;
        // Only type 1 needs the user at this point. Other types fall through and open with the
        // type given.
        if (probeResult == -2) {
            m_encrypted = 1;
            if (encryptType == 1) {
                AskPassword(request, 1, 0, 1);
                return;
            }
        }
    }
    // This also covers a skipped probe. Task_Preview chooses its way of opening by this flag
    // together with the type, so both have to agree.
    if (encryptType != 0)
        m_encrypted = 1;
    if (owner)
        owner->StartPreviewTimer();

    void* handle = NewMainObject(*request);
    if (!handle) {
        FinishLoad(nullptr, 0, std::wstring());
        return;
    }
    // Listed before the open, so that every later exit, and a close arriving during a key lookup,
    // can find and release it.
    m_openHandles.push_back(handle);
    Note("create", handle);
    Reply("&CPreviewSimplePlayerUILogic::Task_OnMainHandle", &CPreviewSimplePlayerUILogic::Task_OnMainHandle, handle);
    if (!LoadIndexCache(handle))
        return;
    const std::string path = ToLayerText(m_currentPath);

    // The previous recording's password goes before a new one is looked up. For an unprotected
    // recording it stays empty and a null password is passed to Open.
    WipeString(m_filePassword);
    bool fromRecent = false;
    if (m_encrypted == 1)
        m_filePassword = LookUpPassword(*request, recentCount, fromRecent);

    // Results are gathered with &=, so one failed call keeps the total at 0: 1 & 0 is 0, and a
    // later 1 does not bring it back.
    int result = 1;
    switch (encryptType) {
    case 0: {
        std::string password = ToLayerText(m_filePassword);
        result &= m_playManager->Open(handle, path.c_str(), m_filePassword.empty() ? nullptr : password.c_str());
        // The byte copy is wiped as soon as Open has used it; m_filePassword stays for the segment
        // windows.
        WipeString(password);
        Note("open", handle, result);
        result &= m_playManager->Play(handle, nullptr, 0);
        result &= m_playManager->SetSpeed(handle, 1.0f);
        // A recent password is kept for the recording only once it opened it.
        if (result && fromRecent && store)
            store->SetFilePassword(m_currentPath, m_filePassword);
        FinishLoad(handle, result, std::wstring());
        return;
    }
    case 1: {
        const std::wstring typed = store ? store->GetFilePassword(m_currentPath) : std::wstring();
        // The key is kept in a member because Task_Preview opens each segment window of this
        // recording with it.
        m_derivedKey.reset(new (std::nothrow) Material());
        if (typed.empty() || !m_derivedKey || !DeriveKeyFromPassword(typed, m_derivedKey->data())) {
            // No password, no key: the user is asked rather than a zero key tried.
            DropObject(handle, false);
            AskPassword(request, 1, 0, 1);
            return;
        }
        m_derivedKey->length = 32;
        result &= m_playManager->OpenEx(handle, path.c_str(), m_derivedKey->data(), 32, nullptr, 0);
        Note("open", handle, result);
        m_playManager->SetAiderFrameCallBack(handle, 1);
        break;
    }
    case 2: {
        Material keyId, none;
        if (owner)
            owner->GetVkekId(keyId.data(), &keyId.length);
        // The object waits unopened while the worker asks; the empty materials fill the parameters
        // that type 2 does not use.
        StartKmsLookup(request, handle, 2, keyId, none, none);
        return;
    }
    case 3: {
        Material keyId, iv, encrypted;
        if (owner)
            owner->GetVkPasswdIds(keyId.data(), &keyId.length, iv.data(), &iv.length, encrypted.data(),
                                  &encrypted.length);
        // Without a typed password the server is asked for it; a typed one skips the server.
        if (passwordTyped == 0) {
            StartKmsLookup(request, handle, 3, keyId, iv, encrypted);
            return;
        }
        const std::wstring typed = store ? store->GetFilePassword(m_currentPath) : std::wstring();
        m_derivedKey.reset(new (std::nothrow) Material());
        if (typed.empty() || !m_derivedKey || !DeriveKeyFromPassword(typed, m_derivedKey->data())) {
            DropObject(handle, false);
            // Asked as a repeat and with force set, because the user has already been through the
            // first question for this recording.
            AskPassword(request, 0, 1, 3);
            return;
        }
        m_derivedKey->length = 32;
        result &= m_playManager->OpenEx(handle, path.c_str(), m_derivedKey->data(), 32, nullptr, 0);
        Note("open", handle, result);
        if (!result) {
            // A null handle skips Play below and makes FinishLoad report failure.
            DropObject(handle, false);
            handle = nullptr;
        } else {
            m_playManager->SetAiderFrameCallBack(handle, 1);
        }
        break;
    }
    default:
        result = 0;
        break;
    }
    if (handle)
        result &= m_playManager->Play(handle, nullptr, 0);
    FinishLoad(handle, result, std::wstring());
}

void CPreviewPagePlayLogic::FinishLoad(void* handle, int result, const std::wstring& error)
{
    // A null handle is reported as result 0 whatever the caller passed.
    Reply("&CPreviewSimplePlayerUILogic::Task_OnLoadFileSuccess", &CPreviewSimplePlayerUILogic::Task_OnLoadFileSuccess,
          handle, handle ? result : 0, error);
}

void CPreviewPagePlayLogic::StartKmsLookup(const QueryPtr& request, void* handle, int encryptType,
                                           const Material& keyId, const Material& iv, const Material& encrypted)
{
    // Finished threads are collected here, so the list does not grow with each lookup.
    ReapWorkers(false);
    auto answer = std::make_shared<KmsAnswer>();
    // For type 2 this identifier is also the input of the lookup, so it is filled in before the
    // worker starts.
    answer->keyId = keyId;
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The worker holds no strong reference, so a slow server cannot keep this object alive.
    std::weak_ptr<CPreviewPagePlayLogic> self = weak_from_this();
    // Taken now and compared when the answer arrives: started at generation 3 and closed
    // meanwhile, the answer meets generation 4 and is dropped.
    const int generation = m_generation;
    // The worker reads its own copy, since AskPassword changes the request's attempt count on
    // ML_PLAY.
    auto copy = std::make_shared<_QUERY_FILE_INFO>(*request);
    Note("kms", handle, encryptType);
    try {
        std::thread worker = StartProgramThread("preview-key", [self, generation, copy, handle, encryptType, answer,
                                                               iv = Material(iv), encrypted = Material(encrypted),
                                                               done]() mutable {
            KmsAskFor askFor;
            askFor.file = copy->path;
            askFor.origin = KmsAskOrigin::Preview;
            if (encryptType == 2) {
                // The lengths go in as buffer capacity and come back as the bytes written; they
                // count only on success.
                unsigned idLen = kMaterialBytes;
                unsigned keyLen = kMaterialBytes;
                answer->ok = GetVkekFormVkekID(answer->keyId.data(), idLen, answer->key.data(), keyLen, nullptr,
                                               askFor);
                answer->keyId.length = answer->ok ? idLen : 0;
                answer->key.length = answer->ok ? keyLen : 0;
            } else {
                unsigned length = kMaterialBytes;
                answer->ok = GetPasswdFromKms(answer->password.data(), length, encrypted.data(), encrypted.length,
                                              iv.data(), iv.length, answer->keyId.data(), answer->keyId.length,
                                              nullptr, askFor);
                answer->password.length = answer->ok ? length : 0;
            }
            // The worker's own copies are cleared as soon as the server call is over, before the
            // answer is posted.
            iv.Wipe();
            encrypted.Wipe();
            SF_POST_TASK(ML_PLAY,
                         MakeWeakTask(self, &CPreviewPagePlayLogic::Task_LoadFileKeyed, generation, copy, handle,
                                      encryptType, answer),
                         "&CPreviewPagePlayLogic::Task_LoadFileKeyed", "CPreviewPagePlayLogic::StartKmsLookup");
            // Set last, so that a join in ReapWorkers waits only for a thread that has nothing
            // left to do.
            done->store(true);
        });
        m_workers.push_back(Worker{std::move(worker), done});
    } catch (const std::system_error&) {
        // The thread could not be started. The waiting object would never be opened, so it is
        // released and the load reported as failed.
        DropObject(handle, false);
        FinishLoad(nullptr, 0, std::wstring());
    }
}

void CPreviewPagePlayLogic::Task_LoadFileKeyed(int generation, QueryPtr request, void* handle, int encryptType,
                                               std::shared_ptr<KmsAnswer> answer)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_LoadFileKeyed");
    ReapWorkers(false);
    // The preview closed or moved on while the server was asked.
    if (generation != m_generation || !IsOpen(handle) || handle != m_mainHandle) {
        // A handle no longer listed was released by a close and must not be touched; one still
        // listed would otherwise stay unopened until the end. No reply is sent, as that load is
        // over for the UI logic.
        if (IsOpen(handle))
            DropObject(handle, false);
        return;
    }
    // Still the right path, because the handle was just found to be the current main object.
    const std::string path = ToLayerText(m_currentPath);
    int result = 1;
    if (encryptType == 2) {
        // A type 2 key does not come from a password, so there is nothing to ask the user and the
        // load ends with a message.
        if (!answer->ok) {
            DropObject(handle, false);
            FinishLoad(nullptr, 0, L"Failed to get password from server,Causes no play!");
            return;
        }
        // Copied into members because the segment windows are opened with the same key and
        // identifier after the answer is gone.
        m_key.reset(new (std::nothrow) Material(answer->key));
        m_keyId.reset(new (std::nothrow) Material(answer->keyId));
        if (!m_key || !m_keyId) {
            DropObject(handle, false);
            Reply("&CPreviewSimplePlayerUILogic::Task_NotEnoughRomAssigned",
                  &CPreviewSimplePlayerUILogic::Task_NotEnoughRomAssigned);
            return;
        }
        m_keyLen = m_key->length;
        m_keyIdLen = m_keyId->length;
        result &= m_playManager->OpenEx(handle, path.c_str(), m_key->data(), static_cast<int>(m_keyLen),
                                        m_keyId->data(), static_cast<int>(m_keyIdLen));
        Note("open", handle, result);
        m_playManager->SetAiderFrameCallBack(handle, 1);
    } else {
        if (!answer->ok) {
            DropObject(handle, false);
            // For type 3 the user can supply what the server did not, so a failed lookup becomes a
            // password question.
            AskPassword(request, 1, 0, 3);
            return;
        }
        m_derivedKey.reset(new (std::nothrow) Material());
        // The server returns the password, not the key; the 32-byte key is derived from it here. A
        // failed derivation also leads to the question.
        if (!m_derivedKey || !DeriveKey(answer->password.data(), static_cast<int>(answer->password.length),
                                        m_derivedKey->data(), 32, nullptr, 0)) {
            DropObject(handle, false);
            AskPassword(request, 1, 0, 3);
            return;
        }
        m_derivedKey->length = 32;
        result &= m_playManager->OpenEx(handle, path.c_str(), m_derivedKey->data(), 32, answer->keyId.data(),
                                        static_cast<int>(answer->keyId.length));
        Note("open", handle, result);
        if (!result) {
            DropObject(handle, false);
            FinishLoad(nullptr, 0, std::wstring());
            return;
        }
        m_playManager->SetAiderFrameCallBack(handle, 1);
    }
    result &= m_playManager->Play(handle, nullptr, 0);
    FinishLoad(handle, result, std::wstring());
}

void CPreviewPagePlayLogic::ReapWorkers(bool all)
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        // Read once, so that the decisions below agree even if the worker finishes in between.
        const bool done = it->done->load();
        if (!all && !done) {
            ++it;
            continue;
        }
        // A lookup still at the key server is abandoned, not waited for: its
        // answer goes to this logic, which is gone by then, and is dropped.
        if (!done || it->thread.get_id() == std::this_thread::get_id())
            it->thread.detach();
        else if (it->thread.joinable())
            it->thread.join();
        // By now the thread is joined or detached, as it must be before erase destroys it. erase
        // returns the next element, so the loop does not advance by itself.
        it = m_workers.erase(it);
    }
}

// ---- windows and commands ----

void CPreviewPagePlayLogic::Task_SaveRef(void* handle)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_SaveRef");
    int result = 0;
    // The index of a protected recording is never written to disk.
    if (handle && m_encrypted == 0 && m_encryptType == 0) {
        // The first call, without a buffer, only asks for the size; the second fills the buffer. A
        // size of 0 means there is no index yet, and the reply carries 0.
        unsigned size = 0;
        m_playManager->GetRefValue(handle, nullptr, &size);
        if (size != 0) {
            std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
            if (!buffer) {
                Reply("&CPreviewSimplePlayerUILogic::Task_NotEnoughRomAssigned",
                      &CPreviewSimplePlayerUILogic::Task_NotEnoughRomAssigned);
                return;
            }
            m_playManager->GetRefValue(handle, buffer.get(), &size);
            SaveIndexFile(reinterpret_cast<const char*>(buffer.get()), static_cast<int>(size), m_currentPath);
            result = 1;
        }
    }
    Reply("&CPreviewSimplePlayerUILogic::Task_SaveIndexRet", &CPreviewSimplePlayerUILogic::Task_SaveIndexRet, handle,
          result);
}

void CPreviewPagePlayLogic::Task_Preview(void* mainHandle, std::wstring path, int index, unsigned count)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_Preview");
    (void)count;
    int result = 1;
    void* handle = nullptr;
    std::wstring error;
    unsigned start = 0, end = 0;
    const std::string layerPath = ToLayerText(path);
    // The loop runs once; it lets each failure break out to the common reply at the end.
    do {
        if (!mainHandle) {
            result = 0;
            break;
        }
        start = m_playManager->GetFileStartTime(mainHandle);
        end = m_playManager->GetFileEndTime(mainHandle);
        // A zero start or end counts as unknown, and without both times the UI logic cannot cut
        // the recording into segments.
        if (start == 0 || end == 0) {
            error = L"Get video time failed!";
            result = 0;
            break;
        }
        handle = m_playManager->CreatePlayObject(1);
        if (!handle) {
            error = L"Create Handle failed!";
            result = 0;
            break;
        }
        Note("create", handle);
        std::shared_ptr<IPlayObjectListener> listener = m_owner.lock();
        m_playManager->SetPlayObjectListener(handle, listener);
        // A protected recording is opened with the secret left by the main load; only an
        // unprotected one takes over the main object's index.
        if (m_encrypted == 1 && m_encryptType == 0) {
            std::string password = ToLayerText(m_filePassword);
            result &= m_playManager->Open(handle, layerPath.c_str(), m_filePassword.empty() ? nullptr : password.c_str());
            WipeString(password);
        } else if (m_encrypted == 1 && (m_encryptType == 1 || m_encryptType == 3)) {
            // The key may be gone after ForgetKeys; that counts as a failed open rather than an
            // open without a key.
            result &= m_derivedKey ? m_playManager->OpenEx(handle, layerPath.c_str(), m_derivedKey->data(), 32,
                                                           nullptr, 0)
                                   : 0;
            m_playManager->SetAiderFrameCallBack(handle, 1);
        } else if (m_encrypted == 1 && m_encryptType == 2) {
            result &= (m_key && m_keyId) ? m_playManager->OpenEx(handle, layerPath.c_str(), m_key->data(),
                                                                 static_cast<int>(m_keyLen), m_keyId->data(),
                                                                 static_cast<int>(m_keyIdLen))
                                         : 0;
            m_playManager->SetAiderFrameCallBack(handle, 1);
        } else {
            unsigned size = 0;
            m_playManager->GetRefValue(mainHandle, nullptr, &size);
            // The main object has no index to share yet, so the new object is given up before it
            // is opened.
            if (size == 0) {
                result = 0;
                m_playManager->ReleasePlayObject(handle);
                Note("release", handle);
                error = L"Set Ref failed";
                break;
            }
            std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
            if (!buffer) {
                m_playManager->ReleasePlayObject(handle);
                Reply("&CPreviewSimplePlayerUILogic::Task_NotEnoughRomAssigned",
                      &CPreviewSimplePlayerUILogic::Task_NotEnoughRomAssigned);
                return;
            }
            m_playManager->GetRefValue(mainHandle, buffer.get(), &size);
            // Copying the index from memory gives the segment window the main object's index
            // without reading the cache file.
            m_playManager->SetRefValue(handle, buffer.get(), size);
            result &= m_playManager->Open(handle, layerPath.c_str(), nullptr);
        }
        Note("open", handle, result);
        if (!result) {
            m_playManager->ReleasePlayObject(handle);
            Note("release", handle);
        } else {
            const int played = m_playManager->Play(handle, nullptr, 0);
            result &= played;
            m_playManager->SetAiderFrameCallBack(handle, 1);
            // Here the open had succeeded, so the object is closed before its release, unlike in
            // the failed open above.
            if (!played) {
                m_playManager->Close(handle);
                m_playManager->ReleasePlayObject(handle);
                Note("release", handle);
            } else {
                m_playManager->SetSpeed(handle, 1.0f);
            }
        }
        if (!result)
            error = L"open or play record failed!";
    } while (false);
    // Only an object that plays is listed, so the failure branches release theirs directly without
    // touching the list.
    if (result == 1)
        m_openHandles.push_back(handle);
    // The receiver must look at result before using handle, since after a failure the pointer may
    // name an object already released.
    Reply("&CPreviewSimplePlayerUILogic::Task_PreviewRet", &CPreviewSimplePlayerUILogic::Task_PreviewRet, mainHandle,
          handle, result, index, error, start, end);
}

void CPreviewPagePlayLogic::Task_Seek(void* handle, unsigned time, float fraction)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_Seek");
    if (!handle)
        return;
    const unsigned start = m_playManager->GetFileStartTime(handle);
    const unsigned end = m_playManager->GetFileEndTime(handle);
    // A nonzero time is an absolute target; 0 means that fraction decides. A call with time 0 and
    // fraction 0.5, for example, leaves the target to PercentTarget.
    if (time != 0) {
        if (PreviewSegments::SeekAllowed(start, end, fraction, time)) {
            m_playManager->Seek(handle, time);
            Note("seek", handle, time);
        }
        return;
    }
    unsigned target = 0;
    // No target can be worked out from these times, so the position stays as it is.
    if (!PreviewSegments::PercentTarget(start, end, fraction, target))
        return;
    m_playManager->SeekWithNotify(handle, target, 1);
    Note("seekNotify", handle, target);
}

void CPreviewPagePlayLogic::Task_PauseOne(void* handle, int action)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_PauseOne");
    // The main object is not a segment window; it is left alone and no reply is sent for it.
    if (handle == m_mainHandle)
        return;
    int result = 1;
    // 1 resumes and every other value pauses.
    if (action == 1) {
        result &= m_playManager->Resume(handle);
        Note("resume", handle);
    } else {
        result &= m_playManager->Pause(handle);
        Note("pause", handle);
    }
    Reply("&CPreviewSimplePlayerUILogic::Task_PauseOneRet", &CPreviewSimplePlayerUILogic::Task_PauseOneRet, handle,
          result);
}

void CPreviewPagePlayLogic::Task_FileEnd(void* handle, int count, int index)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_FileEnd");
    unsigned target = 0;
    // The new position follows from the file's times, the window's index and the number of
    // windows. Without a usable target the window stays at its end.
    if (!handle || !PreviewSegments::RestartTarget(m_playManager->GetFileStartTime(handle),
                                                   m_playManager->GetFileEndTime(handle), index, count, target))
        return;
    m_playManager->Seek(handle, target);
    Note("seek", handle, target);
}

void CPreviewPagePlayLogic::Task_Pause(HandleList handles, int resume)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_Pause");
    if (!handles)
        return;
    for (void* handle : *handles) {
        if (resume != 0) {
            // After a step backward the object has to be set to play forward before it resumes.
            if (m_steppedBack) {
                m_playManager->PlayForward(handle);
                Note("forward", handle);
            }
            m_playManager->Resume(handle);
            Note("resume", handle);
        } else {
            m_playManager->Pause(handle);
            Note("pause", handle);
        }
    }
    // Cleared only after the loop, because every window in the list needs the switch to forward.
    if (resume != 0)
        m_steppedBack = 0;
}

void CPreviewPagePlayLogic::Task_StepBackward(HandleList handles)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_StepBackward");
    // Remembered for Task_Pause, which must undo the backward direction on the next resume.
    m_steppedBack = 1;
    if (handles) {
        for (void* handle : *handles) {
            m_playManager->StepBackward(handle);
            Note("stepBack", handle);
        }
    }
    // Reported even for an empty or null list, so the UI logic does not stay in its stepping
    // state.
    if (std::shared_ptr<CPreviewSimplePlayerUILogic> owner = m_owner.lock())
        owner->SetStepping(0);
}

void CPreviewPagePlayLogic::Task_StepForward(HandleList handles)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_StepForward");
    // A forward step leaves no backward direction to undo, so a later resume skips PlayForward.
    m_steppedBack = 0;
    if (handles) {
        for (void* handle : *handles) {
            m_playManager->StepForward(handle);
            Note("step", handle);
        }
    }
    if (std::shared_ptr<CPreviewSimplePlayerUILogic> owner = m_owner.lock())
        owner->SetStepping(0);
}

void CPreviewPagePlayLogic::Task_SetPlaySpeed(HandleList handles, float speed)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_SetPlaySpeed");
    // Rejects NaN, infinity, zero and negative speeds, and does nothing when the speed is already
    // set.
    if (!std::isfinite(speed) || speed <= 0 || speed == m_currentSpeed)
        return;
    // Stored even without windows, so asking for the same speed again later is ignored.
    m_currentSpeed = speed;
    if (!handles)
        return;
    for (void* handle : *handles) {
        m_playManager->SetSpeed(handle, speed);
        Note("speed", handle, speed);
    }
}

void CPreviewPagePlayLogic::Task_CloseFiles(void* handle)
{
    CheckPlayLoop("CPreviewPagePlayLogic::Task_CloseFiles");
    int result = 1;
    m_steppedBack = 0;
    // New objects are opened at speed 1, so the remembered speed has to return to it; otherwise
    // the first change in the next preview could be taken for no change.
    m_currentSpeed = 1.0f;
    // Makes the answer of a key lookup still under way stale.
    ++m_generation;
    // A load whose reply the UI logic has not taken yet (it stopped first)
    // leaves no object playing behind.
    if (!handle && IsOpen(m_mainHandle))
        handle = m_mainHandle;
    // Closes one object for each call, the one given or else the main one; stop and close both
    // have to succeed for a result of 1.
    if (handle) {
        result &= m_playManager->Stop(handle);
        result &= m_playManager->Close(handle);
        m_playManager->ReleasePlayObject(handle);
        m_openHandles.erase(std::remove(m_openHandles.begin(), m_openHandles.end(), handle), m_openHandles.end());
        if (m_mainHandle == handle)
            m_mainHandle = nullptr;
        Note("release", handle);
    }
    if (m_gdprHandle)
        ClosePlayObject(m_gdprHandle);
    // The keys go with the close, so a segment window opened afterwards fails until a new load has
    // set them.
    ForgetKeys();
    Reply("&CPreviewSimplePlayerUILogic::Task_CloseFilesRet", &CPreviewSimplePlayerUILogic::Task_CloseFilesRet, result);
}

void CPreviewPagePlayLogic::Task_CloseSecurityFiles(void* handle)
{
    if (!handle)
        return;
    DropObject(handle, true);
}

void CPreviewPagePlayLogic::Task_Destroy(HandleList handles)
{
    (void)handles;
    // From here on a pending key answer is turned away.
    ++m_generation;
    std::vector<void*> open;
    // The logic's own list decides what to close, not the one passed in. Emptying the member first
    // means that IsOpen no longer knows any of these handles while they are being released.
    open.swap(m_openHandles);
    // The GDPR object is kept outside the list, so it is added here and still released just once.
    if (m_gdprHandle)
        open.push_back(m_gdprHandle);
    m_gdprHandle = nullptr;
    m_mainHandle = nullptr;
    for (void* handle : open) {
        if (!handle)
            continue;
        m_playManager->Stop(handle);
        m_playManager->Close(handle);
        m_playManager->ReleasePlayObject(handle);
        Note("release", handle);
    }
    ForgetKeys();
    WipeString(m_filePassword);
    // Posted after the last release, so the host hears of the close only when no play object is
    // left. 2 is the page number that the dialog's Shutdown also reports.
    Reply("&CPreviewSimplePlayerUILogic::Task_OnCloseSuccess", &CPreviewSimplePlayerUILogic::Task_OnCloseSuccess, 2);
}
