// Keys from the key server: each exchange is a client on the stack, a login
// with a snapshot of the key-server settings, one request and a logout, all on
// ML_PLAY. The client's destructor logs out on every early return.
#include "PlayWinManager/playwinmanager_playlogic.h"

#include "KMSClient/dataoutputvkmanagerclient.h"
#include "KMSClient/kmsclient.h"
#include "services/configmanager.h"
#include "services/translate.h"

#include <QString>

#include <openssl/crypto.h>

#include <climits>
#include <cwchar>

using namespace TessaroBase;
using Velnor::Cryvex::CDataOutputVkManagerClient;
using Velnor::Cryvex::CKMSClient;

namespace {

// The narrow text of a setting, wiped when it goes (it may be the password).
class NarrowSetting {
public:
    explicit NarrowSetting(const std::wstring& text) : m_text(QString::fromStdWString(text).toLocal8Bit().toStdString())
    {
    }
    ~NarrowSetting()
    {
        if (!m_text.empty())
            OPENSSL_cleanse(&m_text[0], m_text.size());
    }
    NarrowSetting(const NarrowSetting&) = delete;
    NarrowSetting& operator=(const NarrowSetting&) = delete;
    const char* c_str() const { return m_text.c_str(); }

private:
    std::string m_text;
};

// The port text read as a decimal number (leading blanks and a sign allowed;
// anything else reads 0). Values that are no port stay out of range, for the
// client to refuse.
unsigned PortOf(const std::wstring& text)
{
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    if (value < 0 || value > static_cast<long>(UINT_MAX))
        return UINT_MAX;
    return static_cast<unsigned>(value);
}

// Logs the client in with a snapshot of the settings; 0 on success.
int Login(CKMSClient& client, unsigned timeoutMs)
{
    const KMS_SETTINGS settings = g_config.GetKmsSettings();
    client.setRequestFraming(settings.nRequestFraming);
    const NarrowSetting cert(settings.strClientCertPath), key(settings.strClientKeyPath),
        ca(settings.strCACertPath), ip(settings.strIP), user(settings.strUserName), password(settings.strPassword);
    return client.login(cert.c_str(), key.c_str(), ca.c_str(), ip.c_str(), PortOf(settings.strPort), user.c_str(),
                        password.c_str(), timeoutMs);
}

bool IsEmptyId(const unsigned char* id, unsigned length) { return !id || length == 0 || id[0] == 0; }

}  // namespace

int CPlayManagerPlayLogic::GetVkekFormVkekID(unsigned char* keyId, unsigned& keyIdLen, unsigned char* key,
                                             unsigned& keyLen)
{
    if (!keyId)
        return 0;
    const auto pop = [this](const wchar_t* text) {
        std::weak_ptr<CPlayManagerPlayLogic> self = weak_from_this();
        if (self.expired() || m_uiLogic.expired())
            return;
        SF_POST_TASK(ML_MAIN,
                     MakeWeakTask(self, &CPlayManagerPlayLogic::Task_PopDlg, TranslateString(text),
                                  TranslateString(L"Prompt")),
                     "&CPlayManagerPlayLogic::Task_PopDlg", "GetVkekFormVkekID");
    };
    // An empty identifier would make the key server create a new key: the
    // server is not asked at all.
    if (IsEmptyId(keyId, keyIdLen)) {
        pop(L"Failed to get password from server,Causes no play!");
        return 0;
    }
    CKMSClient client;
    if (Login(client, kKmsTimeoutMs) != 0) {
        pop(L"Connection KMS Server fail!");
        return 0;
    }
    if (client.getKey(keyId, keyIdLen, key, keyLen) != 0) {
        pop(L"Failed to get password from server,Causes no play!");
        return 0;
    }
    client.logout();
    return 1;
}

int CPlayManagerPlayLogic::GetPasswdFromKms(unsigned char* password, unsigned& passwordLen,
                                            const unsigned char* encrypted, unsigned encryptedLen,
                                            const unsigned char* iv, unsigned ivLen, const unsigned char* keyId,
                                            unsigned keyIdLen)
{
    // Room for the terminating NUL; material missing means no key-server request.
    if (!password || passwordLen < 2 || !encrypted || encryptedLen == 0 || !iv || ivLen == 0 ||
        IsEmptyId(keyId, keyIdLen))
        return 0;
    CKMSClient client;
    if (Login(client, kKmsTimeoutMs) != 0)
        return 0;
    unsigned length = passwordLen - 1;
    if (CDataOutputVkManagerClient::findPasswd(password, length, encrypted, encryptedLen, iv, ivLen, keyId, keyIdLen,
                                               &client) != 0)
        return 0;
    password[length] = 0;
    passwordLen = length;
    client.logout();
    return 1;
}
