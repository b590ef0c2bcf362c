// TTLV codec throughput, and one key-server exchange (login, getKey, logout)
// against Debian's PyKMIP server compared with PyKMIP's own Python client
// (open, get, close) against the same server.

#include "ttlv/kmipcodec.h"

#include <KMSClient/kmsclient.h>
#include <tolvane/logfilter.h>

#include "process.h"
#include "pykmipserver.h"
#include "testpki.h"
#include "ttlvbuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace Velnor::Cryvex;

namespace {

// Measures how fast a KMIP Get request is encoded and a Get response decoded, then times full
// client sessions against a live server. The two codec benchmarks each set up one context and
// reuse it for every iteration, with the message built outside the timed loop. main runs them
// first and then calls compareWithPyKmip, where a first session obtains a key and its id. That id
// is used in every timed oneExchange call and handed to the Python script with the same run count,
// so both clients fetch the same key equally often.
void BM_EncodeGetRequest(benchmark::State& state)
{
    KMIP ctx{};
    kmip_init(&ctx, nullptr, 0, KMIP_1_0);
    std::string user = "operator", pass = "bench-password", id = "4711";
    // The TextString values only point into these strings, so the strings must outlive every
    // encoding of the message.
    TextString u{&user[0], user.size()}, p{&pass[0], pass.size()}, uid{&id[0], id.size()};
    UsernamePasswordCredential value{&u, &p};
    Credential credential{KMIP_CRED_USERNAME_AND_PASSWORD, &value};
    Authentication authentication{&credential};
    ProtocolVersion version{1, 0};
    RequestHeader header;
    kmip_init_request_header(&header);
    header.protocol_version = &version;
    header.maximum_response_size = 8192;
    header.authentication = &authentication;
    header.time_stamp = 1700000000;
    header.batch_count = 1;
    GetRequestPayload payload;
    kmip_init_get_request_payload(&payload);
    payload.unique_identifier = &uid;
    RequestBatchItem item{KMIP_OP_GET, nullptr, &payload};
    RequestMessage message{&header, &item, 1};
    uint8_t block[1024];
    for (auto _ : state) {
        // Sets the buffer anew on each pass, so every request is written to the same block from
        // its start.
        kmip_set_buffer(&ctx, block, sizeof(block));
        if (kmip_encode_request_message(&ctx, &message) != KMIP_OK)
            state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(block);
    }
    state.SetItemsProcessed(state.iterations());
    kmip_destroy(&ctx);
}
BENCHMARK(BM_EncodeGetRequest);

void BM_DecodeGetResponse(benchmark::State& state)
{
    KMIP ctx{};
    kmip_init(&ctx, nullptr, 0, KMIP_1_0);
    // Built once, so the loop times decoding and not the making of the reply.
    kmstest::Bytes reply = kmstest::kmipResponse(
        {kmstest::kmipBatchItem(10, 0, -1, "", kmstest::kmipGetPayload("4711", kmstest::Bytes(32, 0x5A)))});
    for (auto _ : state) {
        kmip_set_buffer(&ctx, reply.data(), reply.size());
        ResponseMessage response{};
        if (kmip_decode_response_message(&ctx, &response) != KMIP_OK)
            state.SkipWithError("decoding failed");
        // Releases what this pass decoded; without it memory would grow with the iteration count.
        // The measured time therefore includes the freeing.
        kmip_free_response_message(&ctx, &response);
    }
    state.SetItemsProcessed(state.iterations());
    kmip_destroy(&ctx);
}
BENCHMARK(BM_DecodeGetResponse);

// True only if login, a 32-byte key and logout all succeed. The id must fit the 128-byte name
// buffer.
bool oneExchange(const kmstest::TestPki& pki, int port, const std::string& id)
{
    CKMSClient client;
    client.setRequestFraming(1);
    if (client.login(pki.clientCert.c_str(), pki.clientKey.c_str(), pki.caCert.c_str(), "127.0.0.1",
                     static_cast<unsigned>(port), "operator", "bench-password", 5000) != 0)
        return false;
    unsigned char name[128] = {0};
    std::memcpy(name, id.data(), id.size());
    // The length passed is that of the whole buffer, not of the id; the bytes after the id are
    // zero.
    unsigned nameLen = sizeof(name);
    unsigned char key[64];
    unsigned keyLen = sizeof(key);
    const bool ok = client.getKey(name, nameLen, key, keyLen) == 0 && keyLen == 32;
    // logout stands before ok so that the session is closed even when getKey failed.
    return client.logout() == 0 && ok;
}

// Compares the two clients against one PyKMIP server; prints the result.
void compareWithPyKmip(int count)
{
    auto server = kmstest::startPyKmipServer();
    if (!server->ok) {
        std::printf("exchange: the PyKMIP server did not start; comparison skipped\n");
        return;
    }
    const kmstest::TestPki& pki = kmstest::testPki();
    std::string id;
    {
        CKMSClient client;
        client.setRequestFraming(1);
        // Here name goes in zeroed and the id is read back from it, with nameLen giving its length
        // after the call.
        unsigned char name[128] = {0};
        unsigned nameLen = sizeof(name);
        unsigned char key[64];
        unsigned keyLen = sizeof(key);
        if (client.login(pki.clientCert.c_str(), pki.clientKey.c_str(), pki.caCert.c_str(), "127.0.0.1",
                         static_cast<unsigned>(server->port), "operator", "bench-password", 5000) != 0 ||
            client.getKey(name, nameLen, key, keyLen) != 0) {
            std::printf("exchange: creating the key failed; comparison skipped\n");
            return;
        }
        id.assign(reinterpret_cast<char*>(name), nameLen);
    }
    oneExchange(pki, server->port, id);  // warm-up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        // One failure drops the comparison, so the mean covers successful sessions only.
        if (!oneExchange(pki, server->port, id)) {
            std::printf("exchange: a Cryvex exchange failed; comparison skipped\n");
            return;
        }
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;

    const std::string out = server->dir + "/python-client.out";
    const int status = kmstest::runProgram({"/usr/bin/python3", KMS_PYKMIP_SCRIPT, "127.0.0.1",
                                            std::to_string(server->port), pki.clientCert, pki.clientKey, pki.caCert,
                                            id, std::to_string(count)},
                                           out);
    const std::string text = kmstest::readFile(out);
    // The script's last line is the mean in seconds.
    std::string last = text;
    // Trailing newlines go first, or rfind would find the end of the text. For "note\n0.012\n" the
    // newline found is at 4, and erasing 5 characters leaves "0.012".
    while (!last.empty() && last.back() == '\n')
        last.pop_back();
    const size_t lineStart = last.rfind('\n');
    if (lineStart != std::string::npos)
        last.erase(0, lineStart + 1);
    double theirs = 0;
    // Empty or non-numeric output fails the sscanf test, and a mean of zero or less is refused
    // before it can be reported as a ratio.
    if (status != 0 || std::sscanf(last.c_str(), "%lf", &theirs) != 1 || theirs <= 0) {
        std::printf("exchange: Cryvex %.2f ms per login+getKey+logout; the Python client failed:\n%s\n", ours * 1e3,
                    text.c_str());
        return;
    }
    // Means are in seconds, printed as milliseconds: 0.004 against 0.010 gives 4.00 ms, 10.00 ms
    // and ratio 2.50, so above 1 Cryvex is faster.
    std::printf("exchange over %d runs against PyKMIP: Cryvex login+getKey+logout %.2f ms, "
                "PyKMIP client open+get+close %.2f ms, ratio (PyKMIP / Cryvex) %.2f\n",
                count, ours * 1e3, theirs * 1e3, theirs / ours);
}

}  // namespace

int main(int argc, char** argv)
{
    // Initialize takes the flags it knows out of argv, so whatever remains is reported as
    // unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Velnor::Tolva::setLogLevel(3);
    // Runs whatever benchmark filter was given, and a skipped comparison still leaves the exit
    // code at 0.
    compareWithPyKmip(50);
    return 0;
}
