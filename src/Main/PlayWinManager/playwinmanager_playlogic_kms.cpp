// Keys from the key server: each exchange is a client on the stack, a login
// with a snapshot of the key-server settings, one request and a logout, all on
// ML_PLAY (the shared exchange of KmsExchange/kmsexchange.h); the play logic
// adds the key-server messages of a type-2 open.
#include "PlayWinManager/playwinmanager_playlogic.h"

#include "KmsExchange/kmsexchange.h"
#include "services/translate.h"

using namespace TessaroBase;

namespace {

KmsAskFor AskForOf(const _QUERY_FILE_INFO* request)
{
    KmsAskFor askFor;
    if (request) {
        askFor.file = request->path;
        askFor.window = request->window;
    }
    return askFor;
}

}  // namespace

int CPlayManagerPlayLogic::GetVkekFormVkekID(unsigned char* keyId, unsigned& keyIdLen, unsigned char* key,
                                             unsigned& keyLen, const _QUERY_FILE_INFO* request)
{
    if (!keyId)
        return 0;
    const auto pop = [this](const wchar_t* text, const std::wstring& detail = std::wstring()) {
        std::weak_ptr<CPlayManagerPlayLogic> self = weak_from_this();
        if (self.expired() || m_uiLogic.expired())
            return;
        std::wstring message = TranslateString(text);
        if (!detail.empty())
            message += L"\n" + detail;
        SF_POST_TASK(ML_MAIN,
                     MakeWeakTask(self, &CPlayManagerPlayLogic::Task_PopDlg, message, TranslateString(L"Prompt")),
                     "&CPlayManagerPlayLogic::Task_PopDlg", "GetVkekFormVkekID");
    };
    KmsFailure failure = KmsFailure::None;
    if (::GetVkekFormVkekID(keyId, keyIdLen, key, keyLen, &failure, AskForOf(request)))
        return 1;
    switch (failure) {
    case KmsFailure::Cancelled:
        // The user declined to give the key-server password: the open ends
        // as cancelled, without a message.
        break;
    case KmsFailure::Login:
    case KmsFailure::LoginRefused:
        // A certificate or key file that is nowhere to be found is named,
        // with the paths looked in.
        pop(L"Connection KMS Server fail!", KmsLoginFilesMissing());
        break;
    default:
        // An empty identifier is refused before the server is asked: it
        // would make the server create a new key.
        pop(L"Failed to get password from server,Causes no play!");
        break;
    }
    return 0;
}

int CPlayManagerPlayLogic::GetPasswdFromKms(unsigned char* password, unsigned& passwordLen,
                                            const unsigned char* encrypted, unsigned encryptedLen,
                                            const unsigned char* iv, unsigned ivLen, const unsigned char* keyId,
                                            unsigned keyIdLen, const _QUERY_FILE_INFO* request)
{
    return ::GetPasswdFromKms(password, passwordLen, encrypted, encryptedLen, iv, ivLen, keyId, keyIdLen, nullptr,
                              AskForOf(request));
}
