// Opening a recording for one play window: the encryption test, the play
// object, the index cache, the password or key by encryption type, and the
// start in the state the request asks for.
#include "PlayWinManager/playwinmanager_playlogic.h"

#include "PlayWinManager/playcredentialstore.h"
#include "services/indexcache.h"
#include "services/passwordkey.h"
#include "services/servicehooks.h"
#include "services/translate.h"

#include <QDebug>
#include <QString>

#include <openssl/crypto.h>

#include <array>

namespace {

// A fixed 128-byte buffer of key material, wiped when it goes.
struct Material {
    std::array<unsigned char, CPlayManagerPlayLogic::kMaterialBytes> bytes{};
    unsigned length = 0;
    unsigned char* data() { return bytes.data(); }
    ~Material() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

}  // namespace

int CPlayManagerPlayLogic::Task_PlayOneFile(const std::shared_ptr<IPlayObjectListener>& listener, QueryPtr request,
                                            int skipProbe, int requestId, int userPassword, int encryptType)
{
    if (!request)
        return 0;
    const int window = request->window;
    if (requestId == 0)
        requestId = IssueRequest(window);

    // Set-up: a request that is no longer its window's current one opens nothing.
    bool current = false;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        auto it = m_current.find(window);
        current = it != m_current.end() && it->second.id == requestId;
        if (current)
            m_pendingRequests[window] = *request;
    }
    if (!current) {
        ReplyPlay(0, nullptr, request, requestId);
        return 0;
    }
    const int recentCount = m_credentials->GetRecentPasswordCount();
    const std::string path = ToLayerText(request->path);

    // Encryption test.
    if (skipProbe == 0) {
        int timePicture = 0;
        if (void* probe = m_playManager->CreatePlayObject(request->timeMode)) {
            timePicture = m_playManager->GetTimePicture(probe, path.c_str(), 0);
            m_playManager->ReleasePlayObject(probe);
        }
        if (timePicture == -1 || encryptType == 1) {
            AskForPassword(request, requestId, timePicture == -1 ? 0 : 1);
            return 0;
        }
    }

    // Play object.
    if (!CanAllocate(kOpenMemoryCheck)) {
        ReplyPlay(0, nullptr, request, requestId);
        return 0;
    }
    void* handle = m_playManager->CreatePlayObject(request->timeMode);
    if (!handle) {
        ReplyPlay(0, nullptr, request, requestId);
        return 0;
    }
    std::shared_ptr<IPlayObjectListener> objectListener = listener;
    m_playManager->SetPlayObjectListener(handle, objectListener);

    HandIndexCache(handle, request->path);

    // Password of a recording the test found encrypted.
    std::wstring password;
    if (request->passwordNeeded == 1) {
        password = m_credentials->GetFilePassword(request->path);
        if (password.empty() && request->recentPasswordIndex >= 0 && request->recentPasswordIndex < recentCount) {
            password = m_credentials->GetRecentPassword(request->recentPasswordIndex);
            m_credentials->SetFilePassword(request->path, password);
        }
    }

    bool askedPassword = false;
    const bool requestHadPassword = !password.empty();
    int result = OpenByType(handle, *request, password, userPassword, encryptType, askedPassword);
    if (!password.empty())
        OPENSSL_cleanse(&password[0], password.size() * sizeof(wchar_t));
    if (askedPassword) {
        DropObject(handle, false);
        AskForPassword(request, requestId, 3);
        return 0;
    }
    if (result == 0) {
        const bool unreadable = m_playManager->GetLastErrorEx(handle) == MARLOK::kErrUnreadable;
        DropObject(handle, true);
        // Without a key to blame, the file itself cannot be read; a card
        // that answers no read is no key's fault either.
        if (unreadable || (encryptType == 0 && request->passwordNeeded == 0))
            ReportUnplayable(*request, unreadable);
        ReplyPlay(0, nullptr, request, requestId);
        return 0;
    }

    result = StartPlaying(handle, *request);
    if (result == 0) {
        ReportUnplayable(*request);
        ReplyPlay(0, nullptr, request, requestId);
        return 0;
    }
    // Overtaken while opening (window closed, or a newer request for it):
    // the object goes again.
    if (!IsCurrent(window, requestId)) {
        m_openRequests.erase(handle);
        DropObject(handle, true);
        ReplyPlay(0, nullptr, request, requestId);
        return 0;
    }
    // Opened with a password or a key: the window's record tells the
    // recording is protected (its pictures are kept off the disk).
    if (encryptType != 0 || requestHadPassword)
        request->passwordNeeded = 1;
    ReplyPlay(result, handle, request, requestId);
    return result;
}

int CPlayManagerPlayLogic::OpenByType(void* handle, const _QUERY_FILE_INFO& request, const std::wstring& password,
                                      int userPassword, int encryptType, bool& askedPassword)
{
    const std::string path = ToLayerText(request.path);
    switch (encryptType) {
    case 0: {
        if (password.empty())
            return m_playManager->Open(handle, path.c_str(), nullptr);
        // The layer derives the key from the password's UTF-8 bytes.
        std::string narrow = QString::fromStdWString(password).toUtf8().toStdString();
        const int result = m_playManager->Open(handle, path.c_str(), narrow.c_str());
        OPENSSL_cleanse(&narrow[0], narrow.size());
        return result;
    }
    case 1: {
        const int result =
            OpenWithUserPassword(handle, path, m_credentials->GetFilePassword(request.path), nullptr, 0);
        if (result)
            m_playManager->SetAiderFrameCallBack(handle, 1);
        return result;
    }
    case 2:
        return OpenKeyServerKey(handle, request, path);
    case 3:
        return OpenKeyServerPassword(handle, request, path, userPassword, askedPassword);
    default:
        // An unknown encryption type opens nothing, and nothing unopened is played.
        return 0;
    }
}

int CPlayManagerPlayLogic::OpenWithUserPassword(void* handle, const std::string& path, const std::wstring& password,
                                                const unsigned char* keyId, unsigned keyIdLen)
{
    // An empty password derives no key: it never opens with an all-zero key.
    Material key;
    std::wstring copy = password;
    const bool derived = DeriveKeyFromPassword(copy, key.data());
    if (!copy.empty())
        OPENSSL_cleanse(&copy[0], copy.size() * sizeof(wchar_t));
    if (!derived)
        return 0;
    return m_playManager->OpenEx(handle, path.c_str(), key.data(), 32, keyId, static_cast<int>(keyIdLen));
}

int CPlayManagerPlayLogic::OpenKeyServerKey(void* handle, const _QUERY_FILE_INFO& request, const std::string& path)
{
    Material key, keyId;
    m_credentials->TakeVkekId(request.path, keyId.data(), &keyId.length);
    unsigned idLen = keyId.length ? kMaterialBytes : 0;
    key.length = kMaterialBytes;
    if (!GetVkekFormVkekID(keyId.data(), idLen, key.data(), key.length, &request))
        return 0;
    const int result = m_playManager->OpenEx(handle, path.c_str(), key.data(), static_cast<int>(key.length),
                                             keyId.data(), static_cast<int>(idLen));
    if (result)
        m_playManager->SetAiderFrameCallBack(handle, 1);
    return result;
}

int CPlayManagerPlayLogic::OpenKeyServerPassword(void* handle, const _QUERY_FILE_INFO& request,
                                                 const std::string& path, int userPassword, bool& askedPassword)
{
    Material keyId, iv, encrypted;
    m_credentials->TakeVkPasswdIds(request.path, keyId.data(), &keyId.length, iv.data(), &iv.length,
                                   encrypted.data(), &encrypted.length);
    int result = 0;
    if (userPassword == 0) {
        Material password;
        password.length = kMaterialBytes;
        if (!GetPasswdFromKms(password.data(), password.length, encrypted.data(), encrypted.length, iv.data(),
                              iv.length, keyId.data(), keyId.length, &request)) {
            askedPassword = true;
            return 0;
        }
        Material key;
        if (!DeriveKey(password.data(), static_cast<int>(password.length), key.data(), 32, nullptr, 0))
            return 0;
        result = m_playManager->OpenEx(handle, path.c_str(), key.data(), 32, keyId.data(),
                                       static_cast<int>(keyId.length));
    } else {
        result = OpenWithUserPassword(handle, path, m_credentials->GetFilePassword(request.path), nullptr, 0);
    }
    if (result)
        m_playManager->SetAiderFrameCallBack(handle, 1);
    return result;
}

void CPlayManagerPlayLogic::HandIndexCache(void* handle, const std::wstring& path)
{
    m_refusedIndex.erase(handle);
    if (!IsIndexFileValid(path))
        return;
    std::vector<char> data;
    // The stored header matches the recording, yet the layer may refuse what
    // follows (an index of another version, damage): the index it then
    // builds is stored in its place, so that the next open takes that one.
    if (!ReadIndexFile(path, data) || data.empty() ||
        m_playManager->SetRefValue(handle, reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<unsigned>(data.size())) != 1)
        m_refusedIndex.insert(handle);
}

int CPlayManagerPlayLogic::StartPlaying(void* handle, const _QUERY_FILE_INFO& request)
{
    int result = m_playManager->Play(handle, nullptr, m_rotate);
    if (result == 0) {
        DropObject(handle, true);
        return 0;
    }
    m_openRequests[handle] = request;
    OpenIVSTrack(handle);
    m_playManager->SetSpeed(handle, GetSpeedByIndex(request.speedIndex));
    if (request.paused == 1)
        m_playManager->Pause(handle);
    if (request.forward == 0)
        m_playManager->PlayBackward(handle);
    else
        m_playManager->PlayForward(handle);
    if (request.forward == 0 || (request.paused == 1 && request.stepForward == 0)) {
        result = m_playManager->SeekByPercentWithNotify(handle, 100.0f, request.paused);
        if (result == 0) {
            m_openRequests.erase(handle);
            DropObject(handle, true);
            return 0;
        }
    }
    return result;
}

void CPlayManagerPlayLogic::AskForPassword(const QueryPtr& request, int requestId, int encryptType)
{
    request->passwordNeeded = 1;
    request->attempts += 1;
    bool waiting = false;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        auto it = m_current.find(request->window);
        if (it != m_current.end() && it->second.id == requestId) {
            it->second.waitingForPassword = true;
            m_pendingRequests[request->window] = *request;
            waiting = true;
        }
    }
    if (!waiting) {
        // Overtaken meanwhile: nobody waits for this password.
        ReplyPlay(0, nullptr, request, requestId);
        return;
    }
    // Asked again for the same request: the password given before did not
    // open the recording, and the prompt says so.
    const bool firstAsk = request->attempts <= 1;
    if (std::shared_ptr<IPlayManagerUILogic> ui = m_uiLogic.lock())
        ui->AskPassword(request, false, firstAsk, false, encryptType);
}

void CPlayManagerPlayLogic::ReportUnplayable(const _QUERY_FILE_INFO& request, bool unreadable)
{
    // A recorder-disk record that fails has its own message (the disk check).
    if (request.onRecorderDisk)
        return;
    const QString path = QString::fromStdWString(request.path);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (unreadable) {
        qWarning().noquote() << "Cannot play" << path << "- the card or disk it is on cannot be read";
    } else {
        qWarning().noquote() << "Cannot play" << path << "- the file is damaged or not a recording";
    }
    const QString text = QStringLiteral("%1\n%2").arg(
        name, unreadable ? TranslateQ(L"This file cannot be played: the card or disk it is on cannot be read.")
                         : TranslateQ(L"This file cannot be played: it is damaged or not a recording."));
    NotifyMsg(text.toStdWString().c_str(), true);
}

void CPlayManagerPlayLogic::ReplyPlay(int result, void* handle, const QueryPtr& request, int requestId)
{
    Reply("&CPlayManagerUILogic::Task_PlayOneFile_Ret", &IPlayManagerUILogic::Task_PlayOneFile_Ret, result, handle,
          request, requestId);
}

void CPlayManagerPlayLogic::DropObject(void* handle, bool close)
{
    if (!handle)
        return;
    m_traceOpen.erase(handle);
    m_refusedIndex.erase(handle);
    if (close)
        m_playManager->Close(handle);
    m_playManager->ReleasePlayObject(handle);
    Reply("&CPlayManagerUILogic::Task_ObjectReleased", &IPlayManagerUILogic::Task_ObjectReleased, handle);
}
