// Replies of the key server, through the whole client over a real TLS
// connection on loopback: a local server answers each request with bytes of
// the input, then closes. The first byte chooses what is fuzzed:
//   0  the reply to the login check,
//   1  the reply to the Get of a key,
//   2  password recovery with a server key, IV and encrypted password from
//      the input (mostly refused: decryption or the CRC check fails),
//   3  password recovery of a password from the input, encrypted properly,
//      with the caller's capacity from the input (the success paths).
#include "KMSClient/dataoutputvkmanagerclient.h"
#include "KMSClient/kmsclient.h"
#include "fakekmsserver.h"
#include "marlok/davcrypto.h"
#include "testpki.h"
#include "ttlvbuilder.h"

#include <tolvane/logfilter.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

using namespace kmstest;
using Velnor::Cryvex::CDataOutputVkManagerClient;
using Velnor::Cryvex::CKMSClient;

namespace {

std::mutex g_lock;
std::vector<Bytes> g_replies;  // guarded by g_lock; the answers of the next connection

FakeKmsServer& Server()
{
    static FakeKmsServer* server = [] {
        std::signal(SIGPIPE, SIG_IGN);
        Velnor::Tolva::setLogSink([](const Velnor::Tolva::LogRecord&) {});
        const TestPki& pki = testPki();
        if (!pki.ok)
            std::abort();
        return new FakeKmsServer({pki.serverCert, pki.serverKey, pki.caCert, true}, [](FakeSession& session) {
            std::vector<Bytes> replies;
            {
                std::lock_guard<std::mutex> guard(g_lock);
                replies = g_replies;
            }
            for (const Bytes& reply : replies) {
                Bytes request;
                if (!session.readMessage(request) || !session.write(reply))
                    return;
            }
        });
    }();
    return *server;
}

Bytes GetReply(const Bytes& key)
{
    return kmipResponse({kmipBatchItem(10, 0, -1, "", kmipGetPayload("7", key, 1))});
}

int Login(CKMSClient& client, const std::vector<Bytes>& replies)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_replies = replies;
    }
    const TestPki& pki = testPki();
    client.setRequestFraming(1);
    return client.login(pki.clientCert.c_str(), pki.clientKey.c_str(), pki.caCert.c_str(), "127.0.0.1",
                        static_cast<unsigned>(Server().port()), "operator", "secret", 2000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Server();
    const int mode = data[0] % 4;
    const Bytes input(data + 1, data + size);
    const Bytes loginOk = kmipDestroyReply(1, 7);
    CKMSClient client;
    if (mode == 0) {
        if (Login(client, {input}) == 0)
            client.logout();
        return 0;
    }
    if (mode == 1) {
        if (Login(client, {loginOk, input}) != 0)
            return 0;
        unsigned char name[65] = "7";
        unsigned char key[64] = {0};
        unsigned int nameLen = sizeof(name), keyLen = sizeof(key);
        const int r = client.getKey(name, nameLen, key, keyLen);
        if (r == 0 && (keyLen > sizeof(key) || nameLen > sizeof(name)))
            __builtin_trap();
        client.logout();
        return 0;
    }
    // Password recovery: key (32), IV (16), then the rest.
    if (input.size() < 48)
        return 0;
    const Bytes key(input.begin(), input.begin() + 32);
    const uint8_t* iv = input.data() + 32;
    const uint8_t* rest = input.data() + 48;
    size_t restLen = input.size() - 48;
    std::vector<uint8_t> encrypted;
    unsigned int capacity = 64;
    if (mode == 2) {
        encrypted.assign(rest, rest + restLen);
    } else {
        if (restLen == 0)
            return 0;
        capacity = rest[0];
        encrypted = MARLOK::DavEncryptPassword(key.data(), iv, rest + 1, restLen - 1);
        if (encrypted.empty())
            return 0;
    }
    if (Login(client, {loginOk, GetReply(key)}) != 0)
        return 0;
    unsigned char plain[256];
    std::memset(plain, 0xA5, sizeof(plain));
    unsigned int plainLen = capacity;
    const unsigned char id[] = "7";
    const int r = CDataOutputVkManagerClient::findPasswd(plain, plainLen, encrypted.data(),
                                                         static_cast<unsigned int>(encrypted.size()), iv, 16, id,
                                                         1, &client);
    if (r == 0) {
        // What comes back is the password that went in, within the capacity.
        if (plainLen > capacity || (mode == 3 && (plainLen != restLen - 1 || std::memcmp(plain, rest + 1, plainLen))))
            __builtin_trap();
    } else if (mode == 3 && restLen >= 2 && restLen - 1 <= capacity && restLen - 1 <= 60) {
        __builtin_trap();  // a properly encrypted password that fits is recovered
    }
    client.logout();
    return 0;
}
