// The exported client against its parameter rules and against a small TLS
// server of our own, for what a real key server cannot be made to do.

#include <KMSClient/dataoutputvkmanagerclient.h>
#include <KMSClient/kmsclient.h>

#include "fakekmsserver.h"
#include "logcapture.h"
#include "testpki.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using Velnor::Cryvex::CDataOutputVkManagerClient;
using Velnor::Cryvex::CKMSClient;
using namespace kmstest;

namespace {

// Exercises the key client from outside: the symbols its library exports, the codes for arguments
// it refuses by itself, and whole exchanges with a TLS server run by the test. In the server tests
// a handler, usually made by scripted, plays replies in order; the first one answers the check
// that login makes, so the scripts start with a login reply. The fixture's login and getKey wrap
// the client calls with fixed credentials and buffers. A LogCapture has to exist before the call
// whose messages are wanted. Requests recorded in a Script are read under its lock, after
// waitHandled reports the session over.
const char* const kPassword = "Pa55-w0rd-never-logged";

// Checks in both directions: nothing outside the two client classes may be exported, and each
// member that callers link against must be there.
TEST(CryvexLibrary, ExportsOnlyTheClientClasses)
{
    // The quotes keep a path with spaces in one piece for the shell. Undefined symbols, which the
    // library only imports, are left out by nm, and c++filt turns the rest into readable names.
    const std::string command = std::string("nm -D --defined-only '") + CRYVEX_LIBRARY_PATH + "' | c++filt";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::string text(line);
        // fgets keeps the line end, which would stop the name from matching the expected text.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // "<address> <type> <name>"
        const size_t first = text.find(' ');
        const size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
        // Lines without two spaces hold no symbol in the expected layout and are skipped.
        if (second == std::string::npos)
            continue;
        // Everything after the second space is taken, because a readable name holds spaces itself:
        // "0010 T f(int, int)" gives "f(int, int)".
        exported.insert(text.substr(second + 1));
    }
    // The status of a shell pipeline is that of its last command, c++filt. A failing nm therefore
    // shows up as missing exports further down.
    ASSERT_EQ(::pclose(pipe), 0);
    // These names come from the linker and not from the library's sources, so they are no sign of
    // a leaked symbol.
    const std::set<std::string> linkerSymbols = {"_init", "_fini", "_edata", "_end", "__bss_start"};
    for (const auto& name : exported) {
        if (linkerSymbols.count(name))
            continue;
        // rfind with position 0 can match only at the start of the name. A symbol such as "vtable
        // for ..." begins differently and is reported.
        EXPECT_TRUE(name.rfind("Velnor::Cryvex::CKMSClient::", 0) == 0 ||
                    name.rfind("Velnor::Cryvex::CDataOutputVkManagerClient::", 0) == 0)
            << "unexpected export: " << name;
    }
    // The names carry their parameter types, so a changed signature counts as a missing export
    // even when the method still exists. Programs linked against the old one would fail to load
    // it.
    for (const char* wanted :
         {"Velnor::Cryvex::CKMSClient::CKMSClient()", "Velnor::Cryvex::CKMSClient::~CKMSClient()",
          "Velnor::Cryvex::CKMSClient::logout()",
          "Velnor::Cryvex::CKMSClient::login(char const*, char const*, char const*, char const*, unsigned int, char const*, char const*, unsigned int)",
          "Velnor::Cryvex::CKMSClient::getKey(unsigned char*, unsigned int&, unsigned char*, unsigned int&)",
          "Velnor::Cryvex::CKMSClient::operator=(Velnor::Cryvex::CKMSClient const&)",
          "Velnor::Cryvex::CDataOutputVkManagerClient::operator=(Velnor::Cryvex::CDataOutputVkManagerClient const&)",
          "Velnor::Cryvex::CDataOutputVkManagerClient::findPasswd(unsigned char*, unsigned int&, unsigned char const*, unsigned int, unsigned char const*, unsigned int, unsigned char const*, unsigned int, void*)"}) {
        EXPECT_TRUE(exported.count(wanted)) << "missing export: " << wanted;
    }
}

// Parameter rules, checked before any network traffic.
TEST(KmsClientParameters, LoginCodes)
{
    // The file paths below come from the test certificates; without them each case would fail for
    // the wrong reason.
    const TestPki& pki = testPki();
    ASSERT_TRUE(pki.ok);
    const std::string missing = pki.dir + "/no-such-file.pem";
    const char* cert = pki.clientCert.c_str();
    const char* key = pki.clientKey.c_str();
    // Code 1 is a null argument, 2 a value out of range, and 3 a login that was tried and failed.
    // The limits are tested from both sides: port 65535 and time-out 200 get as far as the
    // certificate files, while 65536 and 199 are refused.
    const struct {
        const char* name;
        const char* cert;
        const char* key;
        const char* ip;
        unsigned port;
        const char* user;
        const char* password;
        unsigned timeout;
        int expected;
        const char* logged;
    } cases[] = {
        {"null certificate", nullptr, key, "127.0.0.1", 1, "u", "p", 5000, 1, "param NULL pointer error"},
        {"null key", cert, nullptr, "127.0.0.1", 1, "u", "p", 5000, 1, "param NULL pointer error"},
        {"null address", cert, key, nullptr, 1, "u", "p", 5000, 1, "param NULL pointer error"},
        {"null user", cert, key, "127.0.0.1", 1, nullptr, "p", 5000, 1, "param NULL pointer error"},
        {"null password", cert, key, "127.0.0.1", 1, "u", nullptr, 5000, 1, "param NULL pointer error"},
        {"empty certificate", "", key, "127.0.0.1", 1, "u", "p", 5000, 2, "param illegal, timeout should bigger"},
        {"empty password", cert, key, "127.0.0.1", 1, "u", "", 5000, 2, "param illegal"},
        {"port 65536", cert, key, "127.0.0.1", 65536, "u", "p", 5000, 2, "param illegal"},
        {"time-out 199", cert, key, "127.0.0.1", 1, "u", "p", 199, 2, "param illegal"},
        // Accepted parameters that fail at the certificate files, before any traffic.
        {"time-out 200, port 65535, missing certificate", missing.c_str(), key, "127.0.0.1", 65535, "u", "p", 200, 3,
         "loading the client certificate failed"},
        {"port 0, missing key", cert, missing.c_str(), "127.0.0.1", 0, "u", "p", 200, 3,
         "loading the client key failed"},
        {"encrypted key is not unlocked by a prompt", cert, pki.encryptedClientKey.c_str(), "127.0.0.1", 1, "u", "p",
         200, 3, "loading the client key failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the client, so it catches whatever the login writes. The log text tells
        // apart cases that return the same code.
        LogCapture log;
        CKMSClient client;
        EXPECT_EQ(client.login(c.cert, c.key, nullptr, c.ip, c.port, c.user, c.password, c.timeout), c.expected);
        EXPECT_TRUE(log.contains(c.logged)) << log.joined();
        unsigned char name[8] = "1";
        unsigned char data[32];
        unsigned nameLen = sizeof(name), dataLen = sizeof(data);
        // A failed login must leave the client logged out. The arguments are valid here, so code 5
        // can only mean the missing session.
        EXPECT_EQ(client.getKey(name, nameLen, data, dataLen), 5);
    }
}

TEST(KmsClientParameters, GetKeyLogoutAndFramingCodes)
{
    CKMSClient client;
    unsigned char name[8] = "1";
    unsigned char data[32];
    unsigned nameLen = sizeof(name), dataLen = sizeof(data);
    // Null pointers are reported as 1 although the client is not logged in either: arguments are
    // checked before the session.
    EXPECT_EQ(client.getKey(nullptr, nameLen, data, dataLen), 1);
    EXPECT_EQ(client.getKey(name, nameLen, nullptr, dataLen), 1);
    unsigned zero = 0;
    EXPECT_EQ(client.getKey(name, nameLen, data, zero), 2);  // before "not logged in"
    EXPECT_EQ(client.getKey(name, nameLen, data, dataLen), 5);
    // Logging out without a session is not an error.
    EXPECT_EQ(client.logout(), 0);
    // Setting 2 is refused, while 1 is accepted on a client that has not logged in yet.
    EXPECT_EQ(client.setRequestFraming(2), 2);
    EXPECT_EQ(client.setRequestFraming(1), 0);
}

TEST(KmsClientParameters, FindPasswdRefusesBadArguments)
{
    CKMSClient client;  // not logged in
    unsigned char plain[64];
    const unsigned char encrypted[32] = {1};
    const unsigned char iv[16] = {2};
    // 66 bytes long, so the case with length 65 still lies inside the array and is refused for its
    // length alone.
    const unsigned char id[66] = "key-id";
    // The length given is 4 but the first byte is zero, so the identifier counts as empty whatever
    // follows it.
    unsigned char emptyId[4] = {0, 'x', 0, 0};
    // Each row breaks one rule and keeps the others. Length 17 is under the limit of 80 but no
    // multiple of 16; 96 is a multiple of 16 but over the limit. The last row has an identifier of
    // exactly 64 bytes, passes the argument checks and stops at the missing session with code 2.
    const struct {
        const char* name;
        unsigned char* plain;
        unsigned plainLen;
        const unsigned char* encrypted;
        unsigned encryptedLen;
        const unsigned char* iv;
        unsigned ivLen;
        const unsigned char* id;
        unsigned idLen;
        void* client;
        int expected;
    } cases[] = {
        {"null output", nullptr, 64, encrypted, 32, iv, 16, id, 6, &client, 1},
        {"output capacity 0", plain, 0, encrypted, 32, iv, 16, id, 6, &client, 1},
        {"null encrypted", plain, 64, nullptr, 32, iv, 16, id, 6, &client, 1},
        {"encrypted length 0", plain, 64, encrypted, 0, iv, 16, id, 6, &client, 1},
        {"encrypted length not whole blocks", plain, 64, encrypted, 17, iv, 16, id, 6, &client, 1},
        {"encrypted length above 80", plain, 64, encrypted, 96, iv, 16, id, 6, &client, 1},
        {"null iv", plain, 64, encrypted, 32, nullptr, 16, id, 6, &client, 1},
        {"iv of 15 bytes", plain, 64, encrypted, 32, iv, 15, id, 6, &client, 1},
        {"null identifier", plain, 64, encrypted, 32, iv, 16, nullptr, 6, &client, 1},
        {"identifier length 0", plain, 64, encrypted, 32, iv, 16, id, 0, &client, 1},
        {"identifier of 65 bytes", plain, 64, encrypted, 32, iv, 16, id, 65, &client, 1},
        {"empty identifier", plain, 64, encrypted, 32, iv, 16, emptyId, 4, &client, 1},
        {"null client", plain, 64, encrypted, 32, iv, 16, id, 6, nullptr, 1},
        {"client not logged in", plain, 64, encrypted, 32, iv, 16, id, 64, &client, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The length goes in by reference as the capacity, so each case works on its own copy.
        unsigned plainLen = c.plainLen;
        EXPECT_EQ(CDataOutputVkManagerClient::findPasswd(c.plain, plainLen, c.encrypted, c.encryptedLen, c.iv, c.ivLen,
                                                         c.id, c.idLen, c.client),
                  c.expected);
        // A refused call must leave the caller's capacity as it was.
        EXPECT_EQ(plainLen, c.plainLen);
    }
}

// --- against the fake server ---------------------------------------------

struct Script {
    // Taken by the session handler when it adds a request and by the test when it reads them.
    std::mutex lock;
    std::vector<Bytes> requests;  // guarded by lock
};

// Answers each request with the next reply, then waits for the client to close.
FakeKmsServer::Handler scripted(std::vector<Bytes> replies, Script* script)
{
    // The replies are copied into the handler, which runs after this function has returned. The
    // script is held by pointer, so a test has to declare it before the server to keep it alive
    // for as long as the handler may run.
    return [replies, script](FakeSession& session) {
        for (const Bytes& reply : replies) {
            Bytes request;
            // A failed read means the client has gone, and the remaining replies are dropped.
            if (!session.readMessage(request))
                return;
            // A null script means that the test does not look at the requests.
            if (script) {
                std::lock_guard<std::mutex> guard(script->lock);
                script->requests.push_back(request);
            }
            if (!session.write(reply))
                return;
        }
        // Keeps the session open after the last reply, so that the client is the one to end it.
        // Tests that check for a connection still in use, or closed by the client, depend on this.
        session.waitForClose();
    };
}

class FakeServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_DFL);  // a stray SIGPIPE must end this test
        ASSERT_TRUE(pki().ok);
    }
    static const TestPki& pki() { return testPki(); }
    static FakeKmsServer::Options serverOptions()
    {
        return {pki().serverCert, pki().serverKey, pki().caCert, true};
    }
    static int login(CKMSClient& client, int port, const char* ca, unsigned timeout = 5000, int framing = 1,
                     const char* ip = "127.0.0.1")
    {
        // Set before login, because the login check already sends requests in the chosen framing.
        client.setRequestFraming(framing);
        return client.login(pki().clientCert.c_str(), pki().clientKey.c_str(), ca, ip, static_cast<unsigned>(port),
                            "operator", kPassword, timeout);
    }
    static int getKey(CKMSClient& client, const std::string& id, Bytes& key, unsigned capacity = 64)
    {
        // Zeroed, so the identifier is followed by a zero byte. nameLen passes the size of the
        // whole buffer and not the text length, which leaves the client to find the end.
        unsigned char name[128] = {0};
        std::memcpy(name, id.data(), id.size());
        unsigned nameLen = sizeof(name);
        // The filler makes untouched bytes recognisable: a refused call has to leave 0xEE
        // throughout.
        key.assign(capacity, 0xEE);
        unsigned keyLen = capacity;
        const int result = client.getKey(name, nameLen, key.data(), keyLen);
        // On success the key is cut to the length the client reported; after a failure the buffer
        // keeps its full capacity for inspection.
        if (result == 0)
            key.resize(keyLen);
        return result;
    }
};

// The key is 32 bytes long, which is the size the message about a small buffer has to name.
const Bytes kKey = hexBytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

// The defaults answer a Get for "7" with a key the client accepts. The identifier has to be the
// one asked for, since the client refuses a reply that names another key.
Bytes getReply(const Bytes& key, int32_t format = 1, const std::string& id = "7")
{
    return kmipResponse({kmipBatchItem(10, 0, -1, "", kmipGetPayload(id, key, format))});
}

// Login proves the credentials by a request that is expected to fail. An error with reason 1 or 7
// shows that the server accepted the user and looked at the request, so login returns 0; the other
// replies here, a success included, give 3.
TEST_F(FakeServerTest, LoginCheckAcceptsItemNotFoundAndInvalidField)
{
    // The last reply declares a body of 8 bytes and has exactly 8 after its head, so it is read
    // completely and fails only when decoded. It is logged with the same code, 256, as a general
    // failure.
    const struct {
        const char* name;
        Bytes reply;
        int expected;
        const char* logged;
    } cases[] = {
        {"item not found", kmipDestroyReply(1, 1), 0, "checkServer success"},
        {"invalid field", kmipDestroyReply(1, 7), 0, "checkServer success"},
        {"invalid message", kmipDestroyReply(1, 4), 3, "Username or Password or ClientCert fail"},
        {"general failure", kmipDestroyReply(1, 256), 3, "Unknow reason check fail, errorCode: 256"},
        {"success", kmipDestroyReply(0, -1), 3, "Unknow reason check fail, errorCode: 0"},
        {"a reply that does not decode", hexBytes("42007B 01 00000008 4200 0000 0000 0000"), 3,
         "Unknow reason check fail, errorCode: 256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so no session or reply is carried over from the one before.
        FakeKmsServer server(serverOptions(), scripted({c.reply}, nullptr));
        ASSERT_TRUE(server.listening());
        LogCapture log;
        CKMSClient client;
        EXPECT_EQ(login(client, server.port(), pki().caCert.c_str()), c.expected);
        EXPECT_TRUE(log.contains(c.logged)) << log.joined();
        // A failed check is logged twice: once with its reason, and once as the failed connection.
        if (c.expected != 0) {
            EXPECT_TRUE(log.contains("connect to KMS failed"));
        }
    }
}

TEST_F(FakeServerTest, ServerIsVerifiedAndNamed)
{
    const TestPki& p = pki();
    // The self-signed certificate passes only when it is given as the CA itself; a null or empty
    // CA path falls back to the system store, which does not know it. With "localhost" the
    // certificate is issued by the right CA but does not carry that name, so trust in the issuer
    // is not enough.
    const struct {
        const char* name;
        std::string serverCert, serverKey;
        const char* ca;
        const char* ip;
        int expected;
    } cases[] = {
        {"right CA and address", p.serverCert, p.serverKey, p.caCert.c_str(), "127.0.0.1", 0},
        {"another CA", p.serverCert, p.serverKey, p.otherCaCert.c_str(), "127.0.0.1", 3},
        {"certificate for another address", p.wrongNameCert, p.wrongNameKey, p.caCert.c_str(), "127.0.0.1", 3},
        {"self-signed without a CA: system trust store", p.selfSignedCert, p.selfSignedKey, nullptr, "127.0.0.1", 3},
        {"self-signed, empty CA path", p.selfSignedCert, p.selfSignedKey, "", "127.0.0.1", 3},
        {"self-signed and trusted, name checked", p.selfSignedCert, p.selfSignedKey, p.selfSignedCert.c_str(),
         "127.0.0.1", 0},
        {"host name not in the certificate", p.serverCert, p.serverKey, p.caCert.c_str(), "localhost", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripted reply would let the login pass, so an expected 3 can come only from the
        // check of the server's certificate. The CA given to the server stays the same in all
        // cases.
        FakeKmsServer server({c.serverCert, c.serverKey, p.caCert, true}, scripted({kmipDestroyReply(1, 7)}, nullptr));
        ASSERT_TRUE(server.listening());
        LogCapture log;
        CKMSClient client;
        EXPECT_EQ(login(client, server.port(), c.ca, 5000, 1, c.ip), c.expected);
        if (c.expected != 0) {
            EXPECT_TRUE(log.contains("verifyIPPort and Certificates fail")) << log.joined();
        }
    }
}

// TLS delivers a stream of bytes, so one read may return less than a message. The client has to go
// on reading until the length in the head is reached.
TEST_F(FakeServerTest, RepliesSplitAcrossRecordsAreReassembled)
{
    const Bytes loginReply = kmipDestroyReply(1, 7);
    const Bytes get = getReply(kKey);
    // The handler uses both replies by reference; they are declared before the server and so
    // outlive it.
    FakeKmsServer server(serverOptions(), [&](FakeSession& session) {
        Bytes request;
        if (!session.readMessage(request) || !session.writeInChunks(loginReply, {3, 8, 20}))
            return;
        // A message head takes 8 bytes: 3 of tag, 1 of type and 4 of length. The values 7, 8 and 9
        // lie around that boundary, and the last one is a byte short of the whole reply.
        if (!session.readMessage(request) || !session.writeInChunks(get, {1, 7, 8, 9, 50, get.size() - 1}))
            return;
        session.waitForClose();
    });
    CKMSClient client;
    ASSERT_EQ(login(client, server.port(), pki().caCert.c_str()), 0);
    Bytes key;
    EXPECT_EQ(getKey(client, "7", key), 0);
    EXPECT_EQ(key, kKey);
}

// These replies do belong to the request, so each is refused with code 7 but the client stays
// logged in. A reply that belongs to another request closes the connection instead.
TEST_F(FakeServerTest, GetRepliesTheClientRefuses)
{
    // Wrapped or non-raw keys, a key larger than the caller's buffer, a failure.
    const struct {
        const char* name;
        Bytes reply;
        unsigned capacity;
        std::string logged;
    } cases[] = {
        {"transparent key format", getReply(kKey, 2), 64, "keyFormatType error"},
        {"wrapped key", kmipResponse({kmipBatchItem(10, 0, -1, "", kmipWrappedGetPayload("7", kKey, {ttlvEnum(0x420011, 1)}))}), 64,
         "keyWrappingData is not null"},
        {"key larger than the buffer", getReply(kKey), 16, "keyDataBuffer size is too small, current size: 16, need size: 32"},
        {"item not found", kmipResponse({kmipBatchItem(10, 1, 1, "Could not locate object", Bytes())}), 64,
         "resultReason: 1, resultMessage: Could not locate object"},
        {"long result message is cut to 255 bytes",
         kmipResponse({kmipBatchItem(10, 1, 1, std::string(255, 'm') + "TAIL", Bytes())}), 64,
         "resultMessage: " + std::string(255, 'm') + " ["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The third reply serves the second Get, which shows that the refused one was read to its
        // end and left nothing behind in the stream.
        FakeKmsServer server(serverOptions(), scripted({kmipDestroyReply(1, 7), c.reply, getReply(kKey)}, nullptr));
        CKMSClient client;
        ASSERT_EQ(login(client, server.port(), pki().caCert.c_str()), 0);
        // Started after the login, so only messages of the refused Get are searched.
        LogCapture log;
        unsigned char name[16] = "7";
        unsigned nameLen = sizeof(name);
        Bytes key(c.capacity, 0xEE);
        unsigned keyLen = c.capacity;
        EXPECT_EQ(client.getKey(name, nameLen, key.data(), keyLen), 7);
        // Neither the length nor one byte of the buffer may change on refusal, not even when the
        // key was too large by size alone.
        EXPECT_EQ(keyLen, c.capacity);
        EXPECT_EQ(key, Bytes(c.capacity, 0xEE));
        EXPECT_TRUE(log.contains(c.logged)) << log.joined();
        // The server's message is 259 characters long, 255 times "m" and then "TAIL", so the cut
        // has to remove exactly the last four.
        EXPECT_FALSE(log.contains("TAIL"));
        // The connection stays usable after a refused reply.
        Bytes again;
        EXPECT_EQ(getKey(client, "7", again), 0);
        EXPECT_EQ(again, kKey);
    }
}

TEST_F(FakeServerTest, CreateOnEmptyNameWritesTheIdentifierBack)
{
    // Declared before the server, whose handler writes into it.
    Script script;
    FakeKmsServer server(serverOptions(),
                         scripted({kmipDestroyReply(1, 7), kmipResponse({kmipBatchItem(1, 0, -1, "", kmipCreatePayload("1234"))}),
                                   getReply(kKey, 1, "1234"), kmipResponse({kmipBatchItem(1, 0, -1, "", kmipCreatePayload("1235"))})},
                                  &script));
    CKMSClient client;
    ASSERT_EQ(login(client, server.port(), pki().caCert.c_str()), 0);
    unsigned char name[16];
    // An all-zero name asks for a new key. The client sends Create, then a Get for the identifier
    // it received, and returns both to the caller.
    std::memset(name, 0, sizeof(name));
    unsigned nameLen = sizeof(name);
    unsigned char key[64];
    unsigned keyLen = sizeof(key);
    ASSERT_EQ(client.getKey(name, nameLen, key, keyLen), 0);
    // The length is that of the text without its closing zero; the next check needs that zero to
    // be there.
    EXPECT_EQ(nameLen, 4u);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "1234");
    EXPECT_EQ(Bytes(key, key + keyLen), kKey);

    // With no room for the identifier the key is still created, and the call fails.
    unsigned char none[1] = {0};
    // The call returns 6, yet a Create has been sent by then, as the fourth recorded request
    // shows. A caller who repeats such a call creates another key each time.
    unsigned noneLen = 0;
    keyLen = sizeof(key);
    EXPECT_EQ(client.getKey(none, noneLen, key, keyLen), 6);
    // The handler is waiting for the client to close, so without the logout the wait below could
    // not succeed.
    client.logout();
    ASSERT_TRUE(server.waitHandled(1));
    std::lock_guard<std::mutex> guard(script.lock);
    ASSERT_EQ(script.requests.size(), 4u);
    // Batch item operation: Create, Get, Create.
    auto operationOf = [](const Bytes& request) {
        // The operation is found by searching the request for its encoded item, with no decoder
        // needed. The result is 1 for Create, 10 for Get and 0 for neither.
        const Bytes createOp = ttlvEnum(0x42005C, 1), getOp = ttlvEnum(0x42005C, 10);
        auto has = [&](const Bytes& needle) { return std::search(request.begin(), request.end(), needle.begin(), needle.end()) != request.end(); };
        return has(createOp) ? 1 : has(getOp) ? 10 : 0;
    };
    // Entry 0 is the login check, so the calls under test start at 1.
    EXPECT_EQ(operationOf(script.requests[1]), 1);
    EXPECT_EQ(operationOf(script.requests[2]), 10);
    EXPECT_EQ(operationOf(script.requests[3]), 1);
}

TEST_F(FakeServerTest, NamesOf256BytesAreRefusedBeforeSending)
{
    Script script;
    FakeKmsServer server(serverOptions(),
                         scripted({kmipDestroyReply(1, 7), getReply(kKey, 1, std::string(255, 'n'))}, &script));
    CKMSClient client;
    ASSERT_EQ(login(client, server.port(), pki().caCert.c_str()), 0);
    // The refused length comes first: the 255-byte Get then has to succeed on the same connection,
    // which shows that nothing of the longer name was sent.
    for (size_t length : {size_t(256), size_t(255)}) {
        SCOPED_TRACE(length);
        // The buffer has no closing zero, so the client must go by the length alone.
        std::vector<unsigned char> name(length, 'n');
        unsigned nameLen = static_cast<unsigned>(length);
        unsigned char key[64];
        unsigned keyLen = sizeof(key);
        EXPECT_EQ(client.getKey(name.data(), nameLen, key, keyLen), length == 256 ? 7 : 0);
    }
    client.logout();
    ASSERT_TRUE(server.waitHandled(1));
    std::lock_guard<std::mutex> guard(script.lock);
    ASSERT_EQ(script.requests.size(), 2u);  // the login check and the 255-byte Get
    // The encoded item includes its length, so a shortened name would not be found.
    const Bytes id = ttlvText(0x420094, std::string(255, 'n'));
    EXPECT_NE(std::search(script.requests[1].begin(), script.requests[1].end(), id.begin(), id.end()),
              script.requests[1].end());
}

// One connection carries one exchange at a time, so request and reply must stay together when
// several threads call getKey on the same client.
TEST_F(FakeServerTest, OneClientSharedByThreadsKeepsExchangesWhole)
{
    constexpr int kThreads = 4, kEach = 5;
    std::vector<Bytes> replies = {kmipDestroyReply(1, 7)};
    // One reply for each call, 4 * 5 = 20, after the one for the login. They are all alike, so the
    // test notices mixed or broken exchanges but not answers handed to the wrong thread.
    for (int i = 0; i < kThreads * kEach; ++i)
        replies.push_back(getReply(kKey));
    FakeKmsServer server(serverOptions(), scripted(replies, nullptr));
    CKMSClient client;
    ASSERT_EQ(login(client, server.port(), pki().caCert.c_str()), 0);
    // Counted here and compared after the join, so that the threads themselves make no test
    // assertions.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                unsigned char name[8] = "7";
                unsigned nameLen = sizeof(name);
                unsigned char key[64];
                unsigned keyLen = sizeof(key);
                if (client.getKey(name, nameLen, key, keyLen) == 0 && Bytes(key, key + keyLen) == kKey)
                    ++good;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), kThreads * kEach);
}

TEST_F(FakeServerTest, AssignedClientsShareOneConnection)
{
    FakeKmsServer server(serverOptions(), scripted({kmipDestroyReply(1, 7), getReply(kKey), getReply(kKey)}, nullptr));
    CKMSClient first;
    ASSERT_EQ(login(first, server.port(), pki().caCert.c_str()), 0);
    {
        CKMSClient second;
        // Assignment hands over the logged-in session, so the second client can fetch a key
        // without a login of its own.
        second = first;
        Bytes key;
        EXPECT_EQ(getKey(second, "7", key), 0);
        // The shared session counts as logged in, so another login is refused with 4 and uses up
        // no reply of the script.
        EXPECT_EQ(login(second, server.port(), pki().caCert.c_str()), 4);
    }
    // Dropping the second client left the shared connection open.
    Bytes key;
    EXPECT_EQ(getKey(first, "7", key), 0);
    EXPECT_EQ(key, kKey);
}

TEST_F(FakeServerTest, OversizedReplyHeadIsRefusedBeforeReadingItsBody)
{
    // The head declares 0x2001, or 8193, bytes: one more than the 8192 the client has room for. No
    // body follows, so a client that tried to read it first would end with a different message.
    FakeKmsServer server(serverOptions(), scripted({hexBytes("42007B 01 00002001")}, nullptr));
    LogCapture log;
    CKMSClient client;
    EXPECT_EQ(login(client, server.port(), pki().caCert.c_str()), 3);
    EXPECT_TRUE(log.contains("m_pKmipContext memory is too small, needSize: 8193, realSize: 8192")) << log.joined();
}

TEST_F(FakeServerTest, RequestsBeyond1024BytesAreNotSent)
{
    Script script;
    FakeKmsServer server(serverOptions(), scripted({kmipDestroyReply(1, 7)}, &script));
    LogCapture log;
    CKMSClient client;
    // The password alone is longer than the 1024 bytes a request may take, so encoding fails after
    // the connection is made.
    const std::string longPassword(1100, 'p');
    client.setRequestFraming(0);
    EXPECT_EQ(client.login(pki().clientCert.c_str(), pki().clientKey.c_str(), pki().caCert.c_str(), "127.0.0.1",
                           static_cast<unsigned>(server.port()), "operator", longPassword.c_str(), 5000),
              3);
    EXPECT_TRUE(log.contains("kmip_encode_request_message fail, errerCode: -2")) << log.joined();
    // The failed login closes the connection, which ends the handler's read. Only then is it
    // certain that no request is still on its way.
    ASSERT_TRUE(server.waitHandled(1));
    std::lock_guard<std::mutex> guard(script.lock);
    EXPECT_TRUE(script.requests.empty());
}

TEST_F(FakeServerTest, SilentServerFailsWithinTheTimeOut)
{
    // Started without certificates and without a handler; the client's attempt to connect has to
    // end through its own time-out.
    FakeKmsServer server({"", "", "", false}, nullptr);
    ASSERT_TRUE(server.listening());
    LogCapture log;
    CKMSClient client;
    // The steady clock is not moved by changes of the system time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(login(client, server.port(), pki().caCert.c_str(), 300), 3);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::minutes(3));  // the time-out ends it, not a hang
    EXPECT_TRUE(log.contains("BIO_do_connect timeout")) << log.joined();
}

TEST_F(FakeServerTest, BlockFramingPadsEachRequestTo1024Bytes)
{
    // A server that reads fixed blocks answers each block once; the login
    // check then sends its second block, which gets its own answer.
    std::mutex lock;
    Bytes block;  // guarded by lock
    int blocks = 0;  // guarded by lock
    FakeKmsServer server(serverOptions(), [&](FakeSession& session) {
        Bytes received;
        // Ends when the client closes and a full block can no longer be read.
        while (session.readExactly(1024, received)) {
            {
                std::lock_guard<std::mutex> guard(lock);
                // Only the first block is kept, while the count goes on to show how many the login
                // took.
                if (blocks++ == 0)
                    block = received;
            }
            session.write(kmipDestroyReply(1, 7));
        }
    });
    CKMSClient client;
    ASSERT_EQ(login(client, server.port(), pki().caCert.c_str(), 5000, 0), 0);
    client.logout();
    // The session has to be over before the count is final.
    ASSERT_TRUE(server.waitHandled(1));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(blocks, 2);
    ASSERT_EQ(block.size(), 1024u);
    EXPECT_EQ(toHex(Bytes(block.begin(), block.begin() + 4)), "42007801");
    // Bytes 4 to 7 hold the body length, highest byte first, and the head adds 8: 00 00 00 F8
    // gives 248 + 8 = 256. The casts keep the shifts out of signed int.
    const size_t length = 8 + ((size_t(block[4]) << 24) | (size_t(block[5]) << 16) | (size_t(block[6]) << 8) | block[7]);
    // Guards the subtraction below, which would wrap around for a longer message.
    ASSERT_LT(length, 1024u);
    // What follows the message must be zeros up to the end of the block: after one of 256 bytes,
    // 768 of them.
    EXPECT_EQ(Bytes(block.begin() + static_cast<long>(length), block.end()), Bytes(1024 - length, 0));
}

TEST_F(FakeServerTest, ServerClosingMidExchangeLeavesTheProcessRunning)
{
    // The server answers the login check and hangs up; the client then writes
    // into a closed connection, which logs it out.
    FakeKmsServer server(serverOptions(), [](FakeSession& session) { session.answerLogin(7); });
    CKMSClient client;
    ASSERT_EQ(login(client, server.port(), pki().caCert.c_str()), 0);
    // Waits for the server to be done, so that the next Get meets a closed connection every time.
    // SetUp restored the default SIGPIPE action, so an unguarded write would end the process here.
    ASSERT_TRUE(server.waitHandled(1));
    Bytes key;
    // The first call fails in the exchange with 7 and drops the session; the second finds none and
    // returns 5.
    EXPECT_EQ(getKey(client, "7", key), 7);
    EXPECT_EQ(getKey(client, "7", key), 5);
    EXPECT_EQ(client.logout(), 0);
}

TEST_F(FakeServerTest, SecondLoginIsRefusedAndTheFirstStillWorks)
{
    // There is no reply for a second login check. Had the refused login sent anything, it would
    // have taken the Get reply and the key could not arrive.
    FakeKmsServer server(serverOptions(), scripted({kmipDestroyReply(1, 7), getReply(kKey)}, nullptr));
    CKMSClient client;
    ASSERT_EQ(login(client, server.port(), pki().caCert.c_str()), 0);
    EXPECT_EQ(login(client, server.port(), pki().caCert.c_str()), 4);
    Bytes key;
    EXPECT_EQ(getKey(client, "7", key), 0);
    EXPECT_EQ(key, kKey);
}

TEST_F(FakeServerTest, DestroyingAConnectedClientClosesTheConnection)
{
    FakeKmsServer server(serverOptions(), scripted({kmipDestroyReply(1, 7)}, nullptr));
    {
        // No logout is called; leaving the scope has to close the connection, which ends the
        // handler's wait.
        CKMSClient client;
        ASSERT_EQ(login(client, server.port(), pki().caCert.c_str()), 0);
    }
    // Well before the server's own 10 s read time-out would end the session.
    EXPECT_TRUE(server.waitHandled(1, 3));
}

TEST_F(FakeServerTest, NoSecretReachesTheLog)
{
    // A full exchange with failures on the way: refused Get, key too large, success.
    FakeKmsServer server(serverOptions(),
                         scripted({kmipDestroyReply(1, 7),
                                   kmipResponse({kmipBatchItem(10, 1, 1, "no such key", Bytes())}),
                                   getReply(kKey), getReply(kKey)},
                                  nullptr));
    // Covers the successful login as well, since that is where the password is sent.
    LogCapture log;
    {
        CKMSClient client;
        ASSERT_EQ(login(client, server.port(), pki().caCert.c_str()), 0);
        Bytes key;
        EXPECT_EQ(getKey(client, "7", key), 7);
        // The key has arrived when it is found too large for 8 bytes, so this error path has key
        // bytes at hand that must stay out of its message.
        EXPECT_EQ(getKey(client, "7", key, 8), 7);
        EXPECT_EQ(getKey(client, "7", key), 0);
    }
    // A refused login writes different messages from an accepted one, and the password must be
    // absent from those too.
    FakeKmsServer refusing(serverOptions(), scripted({kmipDestroyReply(1, 4)}, nullptr));
    CKMSClient other;
    EXPECT_EQ(login(other, refusing.port(), pki().caCert.c_str()), 3);

    const std::string all = log.joined();
    // Searching an empty log would find nothing and prove nothing.
    ASSERT_FALSE(all.empty());
    // The key is searched for as lower-case hex, as upper-case hex and as raw bytes, the forms a
    // dump of the buffer would usually take.
    const std::string keyHex = toHex(kKey);
    std::string upperHex = keyHex;
    for (char& ch : upperHex)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string rawKey(kKey.begin(), kKey.end());
    EXPECT_EQ(all.find(kPassword), std::string::npos);
    EXPECT_EQ(all.find(keyHex), std::string::npos);
    EXPECT_EQ(all.find(upperHex), std::string::npos);
    // Eight raw bytes are enough to count as a leak, so a partly written key is found as well.
    EXPECT_EQ(all.find(rawKey.substr(0, 8)), std::string::npos);
}

// --- replies that do not answer their request -----------------------------

TEST_F(FakeServerTest, LateReplyIsNeverTakenAsTheNextAnswer)
{
    // The reply to the Get of "first" comes after the client gave up on it;
    // the Get of "second" must not read it as its own answer.
    const Bytes firstKey(32, 0x11);
    // Two different keys make it visible which of the replies a call has taken.
    const Bytes secondKey(32, 0x22);
    std::mutex lock;
    std::condition_variable changed;
    bool firstReturned = false;  // guarded by lock
    // Counts connections: the first delivers its reply late, the next one answers at once.
    std::atomic<int> sessions{0};
    FakeKmsServer server(serverOptions(), [&](FakeSession& session) {
        const int number = ++sessions;
        Bytes request;
        if (!session.answerLogin(7) || !session.readMessage(request))
            return;
        if (number == 1) {
            // Holds the reply until the test reports that the first Get has returned. The order is
            // therefore fixed by the flag and not by sleeping; the limit only keeps a failed test
            // from hanging.
            std::unique_lock<std::mutex> guard(lock);
            if (!changed.wait_for(guard, std::chrono::minutes(3), [&] { return firstReturned; }))
                return;
            // Released before writing, so the lock is not held during network traffic.
            guard.unlock();
            // The result is ignored because the client is expected to have closed by now. If it
            // had kept the connection, this reply would be waiting in front of the answer to
            // "second".
            session.write(kmipResponse({kmipBatchItem(10, 0, -1, "", kmipGetPayload("first", firstKey))}));
            if (!session.readMessage(request))
                return;
        }
        session.write(kmipResponse({kmipBatchItem(10, 0, -1, "", kmipGetPayload("second", secondKey))}));
        session.waitForClose();
    });
    LogCapture log;
    CKMSClient client;
    // The short time-out makes the Get of "first" give up while the server is still holding its
    // reply.
    ASSERT_EQ(login(client, server.port(), pki().caCert.c_str(), 300), 0);
    Bytes key;
    EXPECT_EQ(getKey(client, "first", key), 7);
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock, so the handler cannot miss the change between testing the flag and
        // going to sleep.
        firstReturned = true;
    }
    changed.notify_all();
    // The timed-out exchange closed the connection: the client is logged out.
    EXPECT_EQ(getKey(client, "second", key), 5);
    EXPECT_NE(key, firstKey);
    EXPECT_TRUE(log.contains("connection closed")) << log.joined();
    // A new login gets a fresh connection and the right key.
    ASSERT_EQ(login(client, server.port(), pki().caCert.c_str(), 5000), 0);
    ASSERT_EQ(getKey(client, "second", key), 0);
    EXPECT_EQ(key, secondKey);
}

// Builds a successful Get item that also returns a batch item identifier, by which a client can
// tell which of its requests is answered.
Bytes batchIdItem(const Bytes& id, const Bytes& payload)
{
    return ttlvStructure(0x42000F, {ttlvEnum(0x42005C, 10), ttlvBytes(0x420093, id), ttlvEnum(0x42007F, 0), payload});
}

// A reply to something else means that requests and replies are out of step, and later ones could
// be too. The client therefore gives up the connection and does not just refuse the reply.
TEST_F(FakeServerTest, ReplyAnsweringAnotherRequestClosesTheConnection)
{
    // With this framing the login check is request 1 and the Get request 2, so an echoed
    // identifier of 1 belongs to the login. The error without an operation is logged as operation
    // 0. Two items are refused even though each would be valid alone.
    const struct {
        const char* name;
        Bytes reply;
        const char* logged;
    } cases[] = {
        {"Get reply for another identifier", kmipResponse({kmipBatchItem(10, 0, -1, "", kmipGetPayload("8", kKey))}),
         "names another key"},
        {"reply for another operation",
         kmipResponse({kmipBatchItem(20, 0, -1, "", ttlvStructure(0x42007C, {ttlvText(0x420094, "7")}))}),
         "does not answer the request, operation: 20, expected: 10"},
        {"error reply without an operation",
         kmipResponse({ttlvStructure(0x42000F, {ttlvEnum(0x42007F, 1), ttlvEnum(0x42007E, 4)})}),
         "does not answer the request, operation: 0, expected: 10"},
        {"echoed batch item of another request", kmipResponse({batchIdItem(hexBytes("0000000000000001"), kmipGetPayload("7", kKey))}),
         "does not answer the request"},
        {"two batch items", kmipResponse({kmipBatchItem(10, 0, -1, "", kmipGetPayload("7", kKey)),
                                          kmipBatchItem(10, 0, -1, "", kmipGetPayload("7", kKey))}),
         "batch_count: 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The good third reply is there for a client that wrongly kept the connection: its second
        // Get would succeed and not return 5.
        FakeKmsServer server(serverOptions(), scripted({kmipDestroyReply(1, 7), c.reply, getReply(kKey)}, nullptr));
        LogCapture log;
        CKMSClient client;
        ASSERT_EQ(login(client, server.port(), pki().caCert.c_str()), 0);
        Bytes key;
        EXPECT_EQ(getKey(client, "7", key), 7);
        EXPECT_TRUE(log.contains(c.logged)) << log.joined();
        EXPECT_EQ(getKey(client, "7", key), 5);
    }
}

TEST_F(FakeServerTest, EchoedBatchItemOfTheRequestIsAccepted)
{
    // The login check is request 1 and 2 (block framing), the Get request 3.
    FakeKmsServer server(serverOptions(), [](FakeSession& session) {
        Bytes request;
        // Both blocks of the login check have to be answered before the Get arrives.
        for (int i = 0; i < 2; ++i) {
            if (!session.readExactly(1024, request) || !session.write(kmipDestroyReply(1, 7)))
                return;
        }
        if (session.readExactly(1024, request))
            session.write(kmipResponse({batchIdItem(hexBytes("0000000000000003"), kmipGetPayload("7", kKey))}));
        // Keeps the session open until the client has read the reply and closed.
        session.waitForClose();
    });
    CKMSClient client;
    ASSERT_EQ(login(client, server.port(), pki().caCert.c_str(), 5000, 0), 0);
    Bytes key;
    ASSERT_EQ(getKey(client, "7", key), 0);
    EXPECT_EQ(key, kKey);
}

// Reads requests by their length, as most key servers do, and answers every
// message it finds, the zero padding of a 1024-byte block included.
void lengthReadingServer(FakeSession& session)
{
    // In zero padding each run of 8 bytes reads as a head with length 0, a message without a body.
    // A request of 256 bytes in a 1024-byte block thus brings 768 / 8 = 96 more messages, each
    // with its own answer.
    Bytes message;
    while (session.readMessage(message)) {
        // A real request starts with a tag that is not zero, so only padding is zero throughout.
        const bool padding = std::all_of(message.begin(), message.end(), [](uint8_t b) { return b == 0; });
        const Bytes reply = padding ? kmipResponse({ttlvStructure(0x42000F, {ttlvEnum(0x42007F, 1), ttlvEnum(0x42007E, 4),
                                                                               ttlvText(0x42007D, "Error parsing request message")})})
                                    : kmipDestroyReply(1, 7);
        if (!session.write(reply))
            return;
    }
}

// The extra answers to the padding would be taken for replies to later requests. Login notices
// this, returns 8 in place of the general 3, and names the setting to change in the log.
TEST_F(FakeServerTest, BlockFramingAgainstALengthReadingServerNamesTheSetting)
{
    FakeKmsServer server(serverOptions(), lengthReadingServer);
    {
        LogCapture log;
        CKMSClient client;
        EXPECT_EQ(login(client, server.port(), pki().caCert.c_str(), 5000, 0), 8);
        EXPECT_TRUE(log.contains("KMSRequestFraming")) << log.joined();
        Bytes key;
        // The failed login leaves no session behind.
        EXPECT_EQ(getKey(client, "7", key), 5);
    }
    // Exactly the message: one answer per request, the login passes.
    CKMSClient client;
    // The same server accepts the login once the framing is 1, which shows that the padding was
    // the only obstacle.
    EXPECT_EQ(login(client, server.port(), pki().caCert.c_str(), 5000, 1), 0);
}

}  // namespace
