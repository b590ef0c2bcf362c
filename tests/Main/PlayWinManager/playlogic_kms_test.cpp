// Recordings protected through the key server, opened end to end against
// Debian's PyKMIP server started by the test: the key or password comes from
// the server with the identifiers the playback layer reported.
#include "playlogictestenv.h"

#include "mediagen.h"
#include "process.h"
#include "pykmipserver.h"
#include "serverkey.h"
#include "testpki.h"

#include "services/configmanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace pltest;

namespace {

const char* const kPassword = "Right-pa55";
// Must stay the same text as the narrow literal passed to makeServerKey in SetUpTestSuite, since
// the key is made and later fetched on one server.
const wchar_t* const kServerPassword = L"PyKmip-Pa55-never-logged";

// Shared by the whole suite: the server lives from SetUpTestSuite to TearDownTestSuite. The key id
// and hex stay empty when it did not start, which SetUp checks before each test.
std::unique_ptr<kmstest::PyKmipServer> g_server;
std::string g_keyId;
std::string g_keyHex;

// Writes the global configuration, which outlives a test. SetUp calls it again each time, so the
// empty password set by the last test cannot carry over into another one.
void UseServer(const wchar_t* password)
{
    const kmstest::TestPki& pki = kmstest::testPki();
    KMS_SETTINGS s;
    s.strClientCertPath = Wide(pki.clientCert);
    s.strClientKeyPath = Wide(pki.clientKey);
    s.strCACertPath = Wide(pki.caCert);
    s.strIP = L"127.0.0.1";
    s.strPort = std::to_wstring(g_server->port);
    s.strUserName = L"operator";
    s.nRequestFraming = 1;
    g_config.SetKmsSettings(s);
    g_config.SetKmsPassword(password);
}

// Writes the clip as a recording with the given key or password options. Returns an empty path
// when the clip is missing or the writer fails.
std::string Recording(const std::string& name, const std::string& options)
{
    const std::string clip = pmtest::Media("clip.mp4");
    const std::string out = mediagen::TempDir() + "/" + name + ".dav";
    if (clip.empty() || !mediagen::Run(mediagen::Davwrite(clip, out, options)))
        return std::string();
    return out;
}

class KeyServerTest : public PlayLogicFixture {
protected:
    static void SetUpTestSuite()
    {
        // A failed start only returns here; SetUp then reports it for each test, together with the
        // server's output.
        g_server = kmstest::startPyKmipServer();
        if (!g_server || !g_server->ok)
            return;
        // A key made on the server names the recordings' key.
        const kmstest::ServerKey key = kmstest::makeServerKey(g_server->port, "PyKmip-Pa55-never-logged");
        g_keyId = key.id;
        g_keyHex = key.hex;
    }
    static void TearDownTestSuite() { g_server.reset(); }

    void SetUp() override
    {
        PlayLogicFixture::SetUp();
        ASSERT_TRUE(g_server && g_server->ok) << "the key server did not start; its output:\n"
                                              << (g_server ? kmstest::readFile(g_server->output) : std::string());
        ASSERT_FALSE(g_keyId.empty());
        UseServer(kServerPassword);
    }
};

}  // namespace

TEST_F(KeyServerTest, TypeTwoOpensWithTheServersKey)
{
    const std::string path = Recording("kms2", "--gdpr 2 --key-id '" + g_keyId + "' --key " + g_keyHex);
    ASSERT_FALSE(path.empty());
    // The probe has to come first: it leaves the recording's key identifier in the store, and the
    // open takes it from there to ask the server.
    Probe(path);
    EXPECT_TRUE(store->HasVkekId(Wide(path)));
    EXPECT_EQ(Step(Request(path), 0, 0, 2), "frames");
    EXPECT_FALSE(store->HasVkekId(Wide(path))) << "the identifier was taken";
    EXPECT_TRUE(messages.empty());
    CloseAll();
    EXPECT_EQ(Objects(), 0u);
}

TEST_F(KeyServerTest, TypeThreeOpensWithThePasswordFromTheServer)
{
    const std::string path = Recording(
        "kms3", std::string("--gdpr 3 --password ") + kPassword + " --key-id '" + g_keyId + "' --key " + g_keyHex);
    ASSERT_FALSE(path.empty());
    Probe(path);
    EXPECT_TRUE(store->HasVkPasswdIds(Wide(path)));
    EXPECT_EQ(Step(Request(path), 0, 0, 3), "frames");
    // The password is written into the recording but never typed or stored by the test, so frames
    // without a question mean that the server supplied it.
    EXPECT_TRUE(ui->Asks().empty()) << "nobody is asked for the password";
    EXPECT_TRUE(messages.empty());
    CloseAll();
    EXPECT_EQ(Objects(), 0u);
}

TEST_F(KeyServerTest, UnknownKeyIdentifierFailsWithTheServersAnswer)
{
    const std::string path = Recording("kms2unknown", "--gdpr 2 --key-id no-such-key --key " + g_keyHex);
    ASSERT_FALSE(path.empty());
    Probe(path);
    EXPECT_EQ(Step(Request(path), 0, 0, 2), "fail");
    ASSERT_EQ(messages.size(), 1u);
    // This text differs from the connection failure: the login worked and only the lookup came
    // back without a key.
    EXPECT_EQ(messages[0], L"Failed to get password from server,Causes no play!");
    // Type 3 with an identifier the server does not know: the user is asked.
    const std::string path3 = Recording(
        "kms3unknown", std::string("--gdpr 3 --password ") + kPassword + " --key-id no-such-key --key " + g_keyHex);
    Probe(path3);
    // Type 3 has a way out that type 2 lacks: when the lookup fails, the password dialog opens
    // instead of the request failing.
    EXPECT_EQ(Step(Request(path3), 0, 0, 3), "ask3");
    EXPECT_EQ(TypeStep(L"Right-pa55"), "frames") << "the typed password opens it without the server";
    CloseAll();
}

TEST_F(KeyServerTest, KeyServerPasswordNeverSetRefusesTheLogin)
{
    // Replaces the password that SetUp has just configured. The server is still running and the
    // probe supplies an identifier, so the failure can only come from the login.
    UseServer(L"");
    const std::string path = Recording("kms2nopw", "--gdpr 2 --key-id '" + g_keyId + "' --key " + g_keyHex);
    Probe(path);
    EXPECT_EQ(Step(Request(path), 0, 0, 2), "fail");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Connection KMS Server fail!");
}
