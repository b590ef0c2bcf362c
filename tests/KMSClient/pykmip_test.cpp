// The exported client against a real KMIP server: Debian's PyKMIP server on a
// loopback port, started in its own process group for this test program.

#include <KMSClient/dataoutputvkmanagerclient.h>
#include <KMSClient/kmsclient.h>

#include "logcapture.h"
#include "passwordblob.h"
#include "process.h"
#include "pykmipserver.h"
#include "stderrcapture.h"
#include "testpki.h"
#include "ttlvbuilder.h"

#include <gtest/gtest.h>

#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <string>

using Velnor::Cryvex::CDataOutputVkManagerClient;
using Velnor::Cryvex::CKMSClient;
using namespace kmstest;

namespace {

const char* const kPassword = "PyKmip-Pa55-never-logged";

std::unique_ptr<PyKmipServer> g_server;

class PyKmipTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_server = startPyKmipServer(); }
    static void TearDownTestSuite() { g_server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(g_server && g_server->ok) << "the key server did not start; its output:\n"
                                              << (g_server ? readFile(g_server->output) : std::string());
    }

    static int login(CKMSClient& client, int framing = 1)
    {
        const TestPki& pki = testPki();
        EXPECT_EQ(client.setRequestFraming(framing), 0);
        return client.login(pki.clientCert.c_str(), pki.clientKey.c_str(), pki.caCert.c_str(), "127.0.0.1",
                            static_cast<unsigned>(g_server->port), "operator", kPassword, kServerWaitMs);
    }

    // Creates a key; returns its identifier and bytes.
    static bool createKey(CKMSClient& client, std::string& id, Bytes& key)
    {
        unsigned char name[128] = {0};
        unsigned nameLen = sizeof(name);
        unsigned char data[64];
        unsigned dataLen = sizeof(data);
        if (client.getKey(name, nameLen, data, dataLen) != 0)
            return false;
        id.assign(reinterpret_cast<char*>(name), nameLen);
        key.assign(data, data + dataLen);
        return nameLen == std::strlen(reinterpret_cast<char*>(name));
    }

    static int getKey(CKMSClient& client, const std::string& id, Bytes& key)
    {
        unsigned char name[128] = {0};
        std::memcpy(name, id.data(), id.size());
        unsigned nameLen = sizeof(name);
        unsigned char data[64];
        unsigned dataLen = sizeof(data);
        const int result = client.getKey(name, nameLen, data, dataLen);
        key.assign(data, data + (result == 0 ? dataLen : 0));
        return result;
    }
};

TEST_F(PyKmipTest, LoginCreateGetAndLogout)
{
    LogCapture log;
    CKMSClient client;
    ASSERT_EQ(login(client), 0);

    std::string id;
    Bytes created;
    ASSERT_TRUE(createKey(client, id, created));
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(created.size(), 32u);

    Bytes fetched;
    ASSERT_EQ(getKey(client, id, fetched), 0);
    EXPECT_EQ(fetched, created);

    // An unknown identifier fails, and the same connection still serves the next Get.
    Bytes none;
    EXPECT_EQ(getKey(client, "no-such-key-4711", none), 7);
    EXPECT_TRUE(log.contains("resultReason: 1")) << log.joined();
    ASSERT_EQ(getKey(client, id, fetched), 0);
    EXPECT_EQ(fetched, created);

    // A second login is refused and leaves the first one working.
    EXPECT_EQ(login(client), 4);
    ASSERT_EQ(getKey(client, id, fetched), 0);

    EXPECT_EQ(client.logout(), 0);
    EXPECT_EQ(getKey(client, id, fetched), 5);

    const std::string all = log.joined();
    EXPECT_EQ(all.find(kPassword), std::string::npos);
    EXPECT_EQ(all.find(toHex(created)), std::string::npos);
}

// A program that installs no log sink of its own still reads the library's
// lines, on standard error; they name the project's source files, not the
// folders of the machine that built the library.
TEST_F(PyKmipTest, WithoutASinkTheLinesGoToStandardErrorNamingTheProjectsSourceFiles)
{
    std::string text;
    {
        StderrCapture captured;
        CKMSClient client;
        EXPECT_EQ(login(client), 0);
        std::string id;
        Bytes key;
        EXPECT_TRUE(createKey(client, id, key));
        EXPECT_EQ(client.logout(), 0);
        text = captured.text();
        EXPECT_EQ(text.find(toHex(key)), std::string::npos);
    }
    EXPECT_NE(text.find("[6] src/KMSClient/kmip/ckmip.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find(" [src/KMSClient/kmip/ckmip.cpp:"), std::string::npos) << text;
    EXPECT_EQ(text.find("/src/KMSClient/"), std::string::npos) << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos);
}

TEST_F(PyKmipTest, BlockFramingIsReportedWithTheSettingToChange)
{
    // The server reads requests by their length and answers the zero padding
    // of a 1024-byte block as further messages.
    LogCapture log;
    CKMSClient client;
    EXPECT_EQ(login(client, 0), 8);
    EXPECT_TRUE(log.contains("KMSRequestFraming")) << log.joined();
    Bytes key;
    EXPECT_EQ(getKey(client, "1", key), 5);
    // The same client logs in with the framing the server reads.
    ASSERT_EQ(login(client, 1), 0);
    std::string id;
    ASSERT_TRUE(createKey(client, id, key));
    Bytes fetched;
    ASSERT_EQ(getKey(client, id, fetched), 0);
    EXPECT_EQ(fetched, key);
}

TEST_F(PyKmipTest, FindPasswdRecoversARecordingsPassword)
{
    CKMSClient client;
    ASSERT_EQ(login(client), 0);
    std::string id;
    Bytes key;
    ASSERT_TRUE(createKey(client, id, key));
    Bytes iv(16);
    ASSERT_EQ(RAND_bytes(iv.data(), 16), 1);

    const struct {
        const char* name;
        std::string password;
        bool damage;
        std::string keyId;
        unsigned capacity;
        int expected;
    } cases[] = {
        {"ordinary password", "recording-password-1", false, id, 64, 0},
        {"one byte", "x", false, id, 64, 0},
        {"no password bytes, only the trailer", "", false, id, 64, 4},
        {"sixty bytes", std::string(60, 'p'), false, id, 60, 0},
        {"sixty-one bytes do not fit the block", std::string(61, 'p'), false, id, 64, 4},
        {"damaged block", "recording-password-1", true, id, 64, 4},
        {"key unknown to the server", "recording-password-1", false, "no-such-key-4711", 64, 2},
        {"password longer than the caller's buffer", "recording-password-1", false, id, 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes blob = encryptPasswordBlob(c.password, key, iv);
        if (c.damage)
            blob[3] ^= 0x40;
        unsigned char plain[64];
        std::memset(plain, 0xAA, sizeof(plain));
        unsigned plainLen = c.capacity;
        const int result = CDataOutputVkManagerClient::findPasswd(
            plain, plainLen, blob.data(), static_cast<unsigned>(blob.size()), iv.data(), 16,
            reinterpret_cast<const unsigned char*>(c.keyId.data()), static_cast<unsigned>(c.keyId.size()), &client);
        EXPECT_EQ(result, c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), plainLen), c.password);
        } else {
            EXPECT_EQ(plainLen, c.capacity);
            EXPECT_EQ(plain[0], 0xAA);
        }
    }
    // The client stays logged in whatever happened.
    Bytes fetched;
    EXPECT_EQ(getKey(client, id, fetched), 0);
    EXPECT_EQ(client.logout(), 0);
}

}  // namespace
