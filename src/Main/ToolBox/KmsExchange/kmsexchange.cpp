#include "KmsExchange/kmsexchange.h"

#include "KMSClient/dataoutputvkmanagerclient.h"
#include "KMSClient/kmsclient.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/translate.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <openssl/crypto.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>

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

// The certificate and key files of a login, as the settings name them,
// found through the one resolver of setting paths.
struct LoginFiles {
    SettingPath cert, key, ca;
};

LoginFiles FindLoginFiles(const KMS_SETTINGS& settings)
{
    return {FindSettingPath(QString::fromStdWString(settings.strClientCertPath)),
            FindSettingPath(QString::fromStdWString(settings.strClientKeyPath)),
            FindSettingPath(QString::fromStdWString(settings.strCACertPath))};
}

// One file of a login for a message: its full path, or, when it was not
// found, its setting and every path looked in.
QString FileText(const char* what, const wchar_t* key, const SettingPath& where)
{
    QString text = QLatin1String(what) + QLatin1Char(' ');
    if (where.found)
        return text + where.path;
    if (where.lookedIn.isEmpty())
        return text + QStringLiteral("not set (%1)").arg(QString::fromWCharArray(key));
    return text + QStringLiteral("not found (%1; looked in %2)").arg(QString::fromWCharArray(key), LookedInText(where));
}

QString FilesText(const LoginFiles& files)
{
    QStringList parts;
    const struct {
        const char* what;
        const wchar_t* key;
        const SettingPath& where;
    } all[] = {{"client certificate", L"KMSClientCertPath", files.cert},
               {"client key", L"KMSClientKeyPath", files.key},
               {"CA certificate", L"KMSCACertPath", files.ca}};
    for (const auto& f : all)
        parts << FileText(f.what, f.key, f.where);
    return parts.join(QStringLiteral("; "));
}

// Logs the client in with the given settings; 0 on success. A failed login is
// logged with its code and the full paths of the files it used or looked for.
int LoginWith(CKMSClient& client, const KMS_SETTINGS& settings)
{
    client.setRequestFraming(settings.nRequestFraming);
    const LoginFiles files = FindLoginFiles(settings);
    const NarrowSetting cert(files.cert.path.toStdWString()), key(files.key.path.toStdWString()),
        ca(files.ca.path.toStdWString()), ip(settings.strIP), user(settings.strUserName),
        password(settings.strPassword);
    const int code = client.login(cert.c_str(), key.c_str(), ca.c_str(), ip.c_str(), PortOf(settings.strPort),
                                  user.c_str(), password.c_str(), kKmsTimeoutMs);
    if (code != 0)
        qWarning("key server: login failed (code %d; %s)", code, qUtf8Printable(FilesText(files)));
    return code;
}

// The client's code of a login that connecting, verifying the server or the
// credentials failed.
constexpr int kLoginFailed = 3;
// Login's result when the user declined to give a password: no login made.
constexpr int kLoginCancelled = -1;

std::mutex g_askerLock;
std::shared_ptr<const KmsPasswordAsker> g_asker;  // guarded by g_askerLock
std::atomic<bool> g_refused{false};               // the last login with a password was refused

enum class Asked { NoAsker, Given, Declined };

// Asks the installed asker for the password.
Asked AskPassword(const KMS_SETTINGS& settings, const KmsAskFor& askFor)
{
    std::shared_ptr<const KmsPasswordAsker> asker;
    {
        std::lock_guard<std::mutex> lock(g_askerLock);
        asker = g_asker;
    }
    if (!asker || !*asker)
        return Asked::NoAsker;
    const std::wstring server = settings.strPort.empty() ? settings.strIP : settings.strIP + L":" + settings.strPort;
    return (*asker)(server, settings.strUserName, g_refused.load(), askFor) ? Asked::Given : Asked::Declined;
}

// Logs the client in with a snapshot of the settings: 0 on success, the
// client's code, or kLoginCancelled. With no password held for the run, the
// user is asked first.
int Login(CKMSClient& client, const KmsAskFor& askFor)
{
    KMS_SETTINGS settings = g_config.GetKmsSettings();
    if (settings.strPassword.empty()) {
        switch (AskPassword(settings, askFor)) {
        case Asked::Given:
            settings = g_config.GetKmsSettings();
            break;
        case Asked::Declined:
            qWarning("key server: login failed (code %d)", kLoginCancelled);
            return kLoginCancelled;
        case Asked::NoAsker:
            break;
        }
    }
    const int code = LoginWith(client, settings);  // logs a failure
    if (code == 0) {
        g_refused.store(false);
    } else if (code == kLoginFailed && !settings.strPassword.empty() && client.loginRefused()) {
        // Forgotten only when the server turned it down, and only while it is
        // still the one held: a password typed meanwhile stays.
        if (g_config.GetKmsSettings().strPassword == settings.strPassword)
            g_config.SetKmsPassword(std::wstring());
        g_refused.store(true);
    }
    return code;
}

KmsFailure LoginFailure(CKMSClient& client, int code)
{
    if (code == kLoginCancelled)
        return KmsFailure::Cancelled;
    return code == kLoginFailed && client.loginRefused() ? KmsFailure::LoginRefused : KmsFailure::Login;
}

int Fail(KmsFailure why, KmsFailure* failure, unsigned char* out, unsigned& outLen, unsigned capacity)
{
    if (out && capacity)
        OPENSSL_cleanse(out, capacity);
    outLen = 0;
    if (failure)
        *failure = why;
    return 0;
}

}  // namespace

std::wstring KmsLoginFilesMissing()
{
    const LoginFiles files = FindLoginFiles(g_config.GetKmsSettings());
    const struct {
        const wchar_t* notFound;
        const wchar_t* notSet;
        const wchar_t* key;
        const SettingPath& where;
    } all[] = {{L"Client certificate not found:", L"Client certificate not set", L"KMSClientCertPath", files.cert},
               {L"Client key not found:", L"Client key not set", L"KMSClientKeyPath", files.key},
               {L"CA certificate not found:", L"CA certificate not set", L"KMSCACertPath", files.ca}};
    QStringList lines;
    QStringList belong;  // the folders the missing files are read from first
    QStringList alsoIn;  // the other folders looked in
    const auto folderOf = [](const QString& path) { return QFileInfo(path).path() + QLatin1Char('/'); };
    for (const auto& f : all) {
        if (f.where.found)
            continue;
        if (f.where.lookedIn.isEmpty()) {
            lines << QStringLiteral("%1 (%2)").arg(TranslateQ(f.notSet), QString::fromWCharArray(f.key));
            continue;
        }
        lines << TranslateQ(f.notFound) + QLatin1Char(' ') + f.where.path;
        if (!belong.contains(folderOf(f.where.path)))
            belong << folderOf(f.where.path);
        for (int i = 1; i < f.where.lookedIn.size(); ++i) {
            if (!alsoIn.contains(folderOf(f.where.lookedIn[i])))
                alsoIn << folderOf(f.where.lookedIn[i]);
        }
    }
    if (!belong.isEmpty()) {
        QString where = TranslateQ(L"Put them in") + QLatin1Char(' ') + belong.join(QStringLiteral(", "));
        if (!alsoIn.isEmpty())
            where += QStringLiteral(" (%1 %2)").arg(TranslateQ(L"also looked in"), alsoIn.join(QStringLiteral(", ")));
        lines << where;
    }
    return lines.join(QLatin1Char('\n')).toStdWString();
}

void SetKmsPasswordAsker(KmsPasswordAsker asker)
{
    auto held = asker ? std::make_shared<const KmsPasswordAsker>(std::move(asker)) : nullptr;
    std::lock_guard<std::mutex> lock(g_askerLock);
    g_asker = std::move(held);
}

unsigned KmsKeyIdLength(const unsigned char* id, unsigned capacity)
{
    if (!id)
        return 0;
    const void* zero = std::memchr(id, 0, capacity);
    return zero ? static_cast<unsigned>(static_cast<const unsigned char*>(zero) - id) : capacity;
}

int GetVkekFormVkekID(const unsigned char* keyId, unsigned& keyIdLen, unsigned char* key, unsigned& keyLen,
                      KmsFailure* failure, const KmsAskFor& askFor)
{
    const unsigned keyCapacity = key ? keyLen : 0;
    const unsigned idLength = KmsKeyIdLength(keyId, keyIdLen);
    // An empty identifier would make the server create a new key.
    if (idLength == 0 || idLength > kMaxKmsKeyIdBytes || !key || keyCapacity == 0)
        return Fail(KmsFailure::Refused, failure, key, keyLen, keyCapacity);
    // The client writes back into the identifier it is given: it gets a copy.
    unsigned char name[kMaxKmsKeyIdBytes + 1] = {0};
    std::memcpy(name, keyId, idLength);
    unsigned nameLen = sizeof(name);
    CKMSClient client;
    const int login = Login(client, askFor);
    if (login != 0) {
        return Fail(LoginFailure(client, login), failure, key, keyLen, keyCapacity);
    }
    unsigned length = keyCapacity;
    const int got = client.getKey(name, nameLen, key, length);
    OPENSSL_cleanse(name, sizeof(name));
    if (got != 0 || length == 0 || length > keyCapacity) {
        qWarning("key server: key request failed (code %d)", got);
        return Fail(KmsFailure::Request, failure, key, keyLen, keyCapacity);
    }
    client.logout();
    keyIdLen = idLength;
    keyLen = length;
    if (failure)
        *failure = KmsFailure::None;
    return 1;
}

int GetPasswdFromKms(unsigned char* plain, unsigned& plainLen, const unsigned char* encrypted, unsigned encryptedLen,
                     const unsigned char* iv, unsigned ivLen, const unsigned char* keyId, unsigned keyIdLen,
                     KmsFailure* failure, const KmsAskFor& askFor)
{
    const unsigned capacity = plain ? plainLen : 0;
    const unsigned idLength = KmsKeyIdLength(keyId, keyIdLen);
    // Room for at least one byte and the terminator.
    if (capacity < 2 || !encrypted || encryptedLen == 0 || !iv || ivLen == 0 || idLength == 0 ||
        idLength > kMaxKmsKeyIdBytes)
        return Fail(KmsFailure::Refused, failure, plain, plainLen, capacity);
    CKMSClient client;
    const int login = Login(client, askFor);
    if (login != 0) {
        return Fail(LoginFailure(client, login), failure, plain, plainLen, capacity);
    }
    unsigned length = capacity - 1;
    const int found = CDataOutputVkManagerClient::findPasswd(plain, length, encrypted, encryptedLen, iv, ivLen,
                                                             keyId, idLength, &client);
    if (found != 0 || length >= capacity) {
        qWarning("key server: password request failed (code %d)", found);
        return Fail(KmsFailure::Request, failure, plain, plainLen, capacity);
    }
    plain[length] = 0;
    plainLen = length;
    client.logout();
    if (failure)
        *failure = KmsFailure::None;
    return 1;
}
