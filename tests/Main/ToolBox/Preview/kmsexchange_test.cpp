// The shared key-server exchange against Debian's PyKMIP server started on a
// loopback port by this test program (made to refuse a wrong password), and
// against ports that never answer or where nothing listens.
#include "KmsExchange/kmsexchange.h"

#include "kmstestsettings.h"
#include "logcapture.h"
#include "loopbacklistener.h"
#include "process.h"
#include "passwordblob.h"
#include "pykmipserver.h"
#include "testpki.h"
#include "ttlvbuilder.h"

#include "KMSClient/kmsclient.h"
#include "services/appdirs.h"
#include "services/configmanager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <openssl/rand.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace kmstest;

namespace {

// Unusual on purpose: the log test searches all captured output for both texts, and a common word
// could turn up by chance.
const char* const kServerPassword = "PyKmip-Pa55-never-logged";
const char* const kRecordingPassword = "Rec0rding-pa55word";

// One server process serves the whole suite; the tests reach it through its port.
std::unique_ptr<PyKmipServer> g_server;

// Guards g_qtLines, because Qt calls the message handler on whichever thread logs.
std::mutex g_qtLock;
std::vector<std::string> g_qtLines;
void CaptureQt(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard<std::mutex> lock(g_qtLock);
    g_qtLines.push_back(text.toStdString());
}

void UseServer(int port, const std::string& password) { pvtest::UseKmsServer(port, password); }

// Logs in with the right password through a client of its own, so it works whatever g_config holds
// at that moment. An empty result means failure.
std::string CreateKey(Bytes& key) { return pvtest::CreateServerKey(g_server->port, kServerPassword, key); }

bool AllZero(const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// The server and the message handler live for the whole suite, while the settings are written anew
// before each test, because tests point them at other ports and passwords.
class KmsExchangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qInstallMessageHandler(CaptureQt);
        g_server = startPyKmipServer(kServerPassword);
    }
    static void TearDownTestSuite()
    {
        // The server goes first, so that messages logged while it stops are still captured; a null
        // handler then brings back Qt's own.
        g_server.reset();
        qInstallMessageHandler(nullptr);
    }
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test body, so tests may use g_server
        // without checking it.
        ASSERT_TRUE(g_server && g_server->ok) << "the key server did not start; its output:\n"
                                              << (g_server ? readFile(g_server->output) : std::string());
        UseServer(g_server->port, kServerPassword);
    }
};

}  // namespace

TEST_F(KmsExchangeTest, KeyLookupTable)
{
    Bytes key;
    const std::string id = CreateKey(key);
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(key.size(), 32u);
    // Holds its port open for the length of the table, so that the silent case meets a port that
    // exists but does not answer.
    LoopbackListener silent;
    ASSERT_GT(silent.port, 0);

    // Each row names the failure it must report. LoginRefused is kept for a password the server
    // turned down; a password never set, a port above 65535 and a silent port all give Login. An
    // identifier of 65 bytes is one over the limit and must be Refused, while a well-formed but
    // unknown one fails as Request.
    struct Case {
        const char* name;
        bool nullId;
        std::string keyId;
        int port;              // 0: the server's
        const char* password;  // key-server password in the settings
        int result;
        KmsFailure failure;
    } cases[] = {
        {"null id", true, "", 0, kServerPassword, 0, KmsFailure::Refused},
        {"empty id", false, "", 0, kServerPassword, 0, KmsFailure::Refused},
        {"id over 64 bytes", false, std::string(65, '7'), 0, kServerPassword, 0, KmsFailure::Refused},
        {"good id", false, id, 0, kServerPassword, 1, KmsFailure::None},
        {"unknown id", false, "no-such-key", 0, kServerPassword, 0, KmsFailure::Request},
        {"wrong server password", false, id, 0, "not-the-password", 0, KmsFailure::LoginRefused},
        {"password never set", false, id, 0, "", 0, KmsFailure::Login},
        {"port 70000", false, id, 70000, kServerPassword, 0, KmsFailure::Login},
        {"silent port", false, id, silent.port, kServerPassword, 0, KmsFailure::Login},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseServer(c.port ? c.port : g_server->port, c.password);
        // The identifier lies in a zero-filled buffer and idLen starts as the buffer's size, not
        // the text's length. The call finds the end itself and writes the real length back. The
        // 65-byte identifier fits here whole, so it is the call that must reject it.
        unsigned char keyId[128] = {0};
        std::memcpy(keyId, c.keyId.data(), std::min<size_t>(c.keyId.size(), sizeof(keyId)));
        unsigned idLen = sizeof(keyId);
        unsigned char out[128];
        // Filled with a non-zero pattern, so zeros found after a failure can only have been
        // written by the call.
        std::memset(out, 0xA5, sizeof(out));
        unsigned outLen = sizeof(out);
        // Starts as something other than None, so a success has to set it.
        KmsFailure failure = KmsFailure::Login;
        const auto start = std::chrono::steady_clock::now();
        const int result = GetVkekFormVkekID(c.nullId ? nullptr : keyId, idLen, out, outLen, &failure);
        // The cast drops fractions: 10.9 seconds count as 10 and pass.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(failure, c.failure);
        EXPECT_LT(seconds, 11) << "every wait is bounded";
        if (result) {
            EXPECT_EQ(idLen, id.size());
            ASSERT_EQ(outLen, 32u);
            EXPECT_EQ(Bytes(out, out + 32), key);
        } else {
            EXPECT_EQ(outLen, 0u);
            // The whole 128-byte buffer must be cleared, not just the 32 bytes a key would take.
            EXPECT_TRUE(AllZero(out, sizeof(out))) << "a failed lookup leaves no key behind";
        }
    }
}

// The settings' default certificate paths are relative: they are found
// below the data folder (an installed player's lies in the user's home),
// not below the folder the program was started from.
TEST_F(KmsExchangeTest, RelativeCertificatePathsAreTakenBelowTheDataFolder)
{
    Bytes key;
    // Made while the fixture's settings are in force; the changed paths below concern only the
    // lookup.
    const std::string id = CreateKey(key);
    ASSERT_FALSE(id.empty());
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(QDir().mkpath(data.path() + QStringLiteral("/cert")));
    const TestPki& pki = testPki();
    const std::pair<std::string, const char*> files[] = {
        {pki.clientCert, "Kmip.crt"}, {pki.clientKey, "Kmip.pem"}, {pki.caCert, "Certificate.pem"}};
    // The copies carry the file names that the settings below refer to. QFile::copy does not
    // overwrite, which is no matter in a fresh folder.
    for (const auto& f : files)
        ASSERT_TRUE(QFile::copy(QString::fromStdString(f.first),
                                data.path() + QStringLiteral("/cert/") + QLatin1String(f.second)));
    // Holds for the whole process. The ASSERTs all come before this line and the checks after it
    // are EXPECTs, so the reset at the end is reached.
    SetDataDirOverride(data.path());
    // Starts from the fixture's settings, so address, port and user stay and only the three paths
    // become relative.
    KMS_SETTINGS settings = g_config.GetKmsSettings();
    settings.strClientCertPath = L"cert/Kmip.crt";
    settings.strClientKeyPath = L"cert/Kmip.pem";
    settings.strCACertPath = L"cert/Certificate.pem";
    g_config.SetKmsSettings(settings);

    unsigned char keyId[128] = {0};
    std::memcpy(keyId, id.data(), std::min<size_t>(id.size(), sizeof(keyId)));
    unsigned idLen = sizeof(keyId);
    unsigned char out[128] = {0};
    unsigned outLen = sizeof(out);
    KmsFailure failure = KmsFailure::Login;
    EXPECT_EQ(GetVkekFormVkekID(keyId, idLen, out, outLen, &failure), 1);
    EXPECT_EQ(failure, KmsFailure::None);
    SetDataDirOverride(QString());
}

TEST_F(KmsExchangeTest, EmptyIdCreatesNoKeyOnTheServer)
{
    // PyKMIP numbers its objects in order: two keys made around the refused
    // call are neighbours when the call made none.
    Bytes key;
    const std::string before = CreateKey(key);
    // An identifier of length zero: the buffer is full size but its first byte already ends the
    // text.
    unsigned char empty[128] = {0};
    unsigned idLen = sizeof(empty);
    unsigned char out[128];
    unsigned outLen = sizeof(out);
    EXPECT_EQ(GetVkekFormVkekID(empty, idLen, out, outLen), 0);
    EXPECT_TRUE(AllZero(empty, sizeof(empty))) << "no identifier was written back";
    const std::string after = CreateKey(key);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    // If the server gave the first key the number 7, the second must be 8; a key made by the
    // refused call would push it to 9. The ASSERTs above matter because stol throws on an empty
    // string.
    EXPECT_EQ(std::stol(after), std::stol(before) + 1);
}

TEST_F(KmsExchangeTest, PasswordFromTheServerAndNoSecretInTheLog)
{
    // Begins before the key is made, so that the key's creation is covered by the search for
    // secrets too.
    LogCapture log;
    {
        // Held only for the clearing: the handler takes the same mutex, and a Qt message logged on
        // this thread while it was held would lock up the test.
        std::lock_guard<std::mutex> lock(g_qtLock);
        g_qtLines.clear();
    }
    Bytes key;
    const std::string id = CreateKey(key);
    ASSERT_FALSE(id.empty());
    Bytes iv(16);
    ASSERT_EQ(RAND_bytes(iv.data(), 16), 1);
    // Encrypted here with the key the server made, so the call can only succeed by fetching that
    // key by its identifier.
    const Bytes blob = encryptPasswordBlob(kRecordingPassword, key, iv);

    unsigned char plain[128];
    // With no zeros in the buffer beforehand, the string check below also proves that the call
    // wrote the terminator.
    std::memset(plain, 0xA5, sizeof(plain));
    unsigned plainLen = sizeof(plain);
    KmsFailure failure = KmsFailure::Login;
    ASSERT_EQ(GetPasswdFromKms(plain, plainLen, blob.data(), static_cast<unsigned>(blob.size()), iv.data(), 16,
                               reinterpret_cast<const unsigned char*>(id.data()), static_cast<unsigned>(id.size()),
                               &failure),
              1);
    EXPECT_EQ(failure, KmsFailure::None);
    ASSERT_EQ(plainLen, std::strlen(kRecordingPassword));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain)), kRecordingPassword) << "terminated after the password";

    // A damaged blob, an unknown identifier, a wrong login: nothing usable is left.
    Bytes damaged = blob;
    // Flips a single bit of the encrypted data while key and iv stay right, so the lookup can work
    // and only the decryption can go wrong.
    damaged[3] ^= 0x40;
    struct Case {
        const char* name;
        const Bytes* encrypted;
        std::string keyId;
        int port;
        const char* serverPassword;
        KmsFailure failure;
    } cases[] = {
        {"damaged blob", &damaged, id, g_server->port, kServerPassword, KmsFailure::Request},
        {"unknown id", &blob, "no-such-key", g_server->port, kServerPassword, KmsFailure::Request},
        {"empty id", &blob, "", g_server->port, kServerPassword, KmsFailure::Refused},
        {"wrong server password", &blob, id, g_server->port, "wrong", KmsFailure::LoginRefused},
        {"password never set", &blob, id, g_server->port, "", KmsFailure::Login},
    };
    // Each case changes one thing against the exchange that has just succeeded, so its failure has
    // a single cause.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseServer(c.port, c.serverPassword);
        // Both are set again for each case, since a failed call leaves the buffer zeroed and the
        // length at 0.
        std::memset(plain, 0xA5, sizeof(plain));
        plainLen = sizeof(plain);
        EXPECT_EQ(GetPasswdFromKms(plain, plainLen, c.encrypted->data(), static_cast<unsigned>(c.encrypted->size()),
                                   iv.data(), 16, reinterpret_cast<const unsigned char*>(c.keyId.data()),
                                   static_cast<unsigned>(c.keyId.size()), &failure),
                  0);
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(plainLen, 0u);
        EXPECT_TRUE(AllZero(plain, sizeof(plain)));
    }

    // Joins the captured log and the Qt messages, so one search covers both ways of logging.
    std::string all = log.joined();
    {
        std::lock_guard<std::mutex> lock(g_qtLock);
        for (const std::string& line : g_qtLines)
            all += line + "\n";
    }
    // Comes before the searches for secrets because they would also pass on an empty log; this
    // shows that something was captured.
    EXPECT_NE(all.find("key server"), std::string::npos) << "failures are logged by step";
    EXPECT_EQ(all.find(kServerPassword), std::string::npos);
    EXPECT_EQ(all.find(kRecordingPassword), std::string::npos);
    // A key is binary, so it is looked for in the hexadecimal form toHex gives.
    EXPECT_EQ(all.find(toHex(key)), std::string::npos);
    EXPECT_EQ(all.find(toHex(blob)), std::string::npos);
    {
        // The exchange's own lines name the step and the code, and a failed
        // login the certificate files it used or looked for; nothing else.
        std::lock_guard<std::mutex> lock(g_qtLock);
        for (const std::string& line : g_qtLines) {
            // A line must read like "key server: login failed (code 5)". Every captured Qt message
            // is checked, so an unrelated one fails the test too. back() is reached only once the
            // prefix has matched, so the line is not empty there.
            const bool shape = line.rfind("key server: ", 0) == 0 && line.find(" failed (code ") != std::string::npos &&
                               line.back() == ')';
            EXPECT_TRUE(shape) << line;
        }
    }
}

// The steps depend on each other: each lookup starts from the password the previous one left in
// g_config, and the count of questions runs through the whole test.
TEST_F(KmsExchangeTest, PasswordAskedWhenNoneIsHeldAndForgottenOnlyWhenTheServerRefusesIt)
{
    LogCapture log;
    Bytes key;
    const std::string id = CreateKey(key);
    ASSERT_FALSE(id.empty());
    // Unlike the silent listener of the lookup table, this port has nobody on it.
    const int nobody = freeLoopbackPort();  // a server that is down: nothing listens there
    ASSERT_GT(nobody, 0);
    // One record for each time the user would be asked, with everything the asker was told.
    struct Asked {
        std::wstring server, user;
        bool refused;
        KmsAskFor askFor;
    };
    std::vector<Asked> asked;
    std::wstring answer;  // empty: the user declines
    // Plays the password dialog. The password is not returned but put into g_config before
    // returning true; false stands for a cancel. It refers to locals of this test, so it must not
    // stay installed after the end.
    SetKmsPasswordAsker([&](const std::wstring& server, const std::wstring& user, bool refused,
                            const KmsAskFor& askFor) {
        asked.push_back({server, user, refused, askFor});
        if (answer.empty())
            return false;
        g_config.SetKmsPassword(answer);
        return true;
    });
    KmsAskFor askFor;
    askFor.file = L"/recordings/Car01_ch1.dav";
    askFor.origin = KmsAskOrigin::Watermark;
    // Does one complete lookup of the good identifier with fresh buffers, so that only the server,
    // the held password and the answer differ between steps.
    const auto lookup = [&](KmsFailure& failure) {
        unsigned char keyId[128] = {0};
        std::memcpy(keyId, id.data(), id.size());
        unsigned idLen = sizeof(keyId);
        unsigned char out[128];
        unsigned outLen = sizeof(out);
        return GetVkekFormVkekID(keyId, idLen, out, outLen, &failure, askFor);
    };
    const std::wstring right = QString::fromLatin1(kServerPassword).toStdWString();
    KmsFailure failure = KmsFailure::None;

    // The right password held, the server down and back: it stays held.
    UseServer(nobody, kServerPassword);
    EXPECT_EQ(lookup(failure), 0);
    EXPECT_EQ(failure, KmsFailure::Login);
    // Only a refusal by the server may drop the password; otherwise each outage would make the
    // user type it again.
    EXPECT_EQ(g_config.GetKmsSettings().strPassword, right) << "an unreachable server is no refusal";
    UseServer(g_server->port, kServerPassword);
    g_config.SetKmsPassword(right);
    EXPECT_EQ(lookup(failure), 1);
    EXPECT_TRUE(asked.empty()) << "asked while a password is held";

    // A password the server refuses is forgotten: the next exchange asks
    // again, saying so, for the recording and the window given.
    UseServer(g_server->port, "first-guess");
    // This exchange already had a password, so it fails without asking; the question comes with
    // the next one.
    EXPECT_EQ(lookup(failure), 0);
    EXPECT_EQ(failure, KmsFailure::LoginRefused);
    EXPECT_TRUE(g_config.GetKmsSettings().strPassword.empty()) << "a refused password stays held";
    EXPECT_TRUE(asked.empty());

    // Declined: no login at all, and the exchange says it was cancelled.
    const size_t linesBefore = log.joined().size();
    EXPECT_EQ(lookup(failure), 0);
    EXPECT_EQ(failure, KmsFailure::Cancelled);
    ASSERT_EQ(asked.size(), 1u);
    // The asker is given address and port joined into one text.
    EXPECT_EQ(asked[0].server, L"127.0.0.1:" + std::to_wstring(g_server->port));
    EXPECT_EQ(asked[0].user, L"operator");
    // The refusal is remembered from the previous exchange, although the password itself is gone.
    EXPECT_TRUE(asked[0].refused);
    EXPECT_EQ(asked[0].askFor.file, askFor.file);
    EXPECT_EQ(asked[0].askFor.origin, KmsAskOrigin::Watermark);
    EXPECT_EQ(log.joined().find("param illegal", linesBefore), std::string::npos) << "logged in after a Cancel";

    // Given: it is held for the run, and the next exchange does not ask.
    answer = right;
    EXPECT_EQ(lookup(failure), 1);
    EXPECT_EQ(lookup(failure), 1);
    // One question was the declined one and one was answered; the second of the two lookups above
    // used the held password.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(g_config.GetKmsSettings().strPassword, right);
    // Done before the locals the asker refers to go out of scope, and so that later tests are not
    // answered by it.
    SetKmsPasswordAsker({});
}
