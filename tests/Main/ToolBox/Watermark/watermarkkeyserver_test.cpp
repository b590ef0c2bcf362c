// Key-server recordings checked against Debian's PyKMIP server, started on a
// loopback port by this test, through the shared key-server exchange.
#include <gtest/gtest.h>

#include "Watermark/watermarkkeyserver.h"
#include "convertsupport.h"
#include "kmstestsettings.h"
#include "pykmipserver.h"
#include "wmtestenv.h"

using namespace wmtest;

namespace {

// Passed both when the key is created and in each UseKmsServer call, so both ends of the exchange
// work from one value.
const char* const kServerPassword = "PyKmip-Pa55-watermark";
// One server and one key serve the whole suite; SetUp only checks that they are there.
std::unique_ptr<kmstest::PyKmipServer> g_server;
std::string g_keyId;
std::string g_keyHex;

std::string SignOpts()
{
    return "--sign '" + converttest::Keys("main").privatePem + "' --watermark '" + kText + "'";
}

class WatermarkKeyServer : public Fixture {
protected:
    // A failed start leaves g_keyId empty and raises nothing here; SetUp turns it into a failure
    // that carries the server's output.
    static void SetUpTestSuite()
    {
        g_server = kmstest::startPyKmipServer();
        if (g_server && g_server->ok) {
            kmstest::Bytes key;
            g_keyId = pvtest::CreateServerKey(g_server->port, kServerPassword, key);
            g_keyHex = kmstest::toHex(key);
        }
    }
    static void TearDownTestSuite() { g_server.reset(); }
    void SetUp() override
    {
        Fixture::SetUp();
        ASSERT_TRUE(g_server && g_server->ok) << "the key server did not start; its output:\n"
                                              << (g_server ? kmstest::readFile(g_server->output) : std::string());
        ASSERT_FALSE(g_keyId.empty());
        // Set again for each test, because the unreachable cases below leave the port at 1.
        pvtest::UseKmsServer(g_server->port, kServerPassword);
        // MakeLogic prefers this over the faked key server, so it has to be set before the first
        // Run creates the logic.
        realKeyServer = std::make_shared<CWatermarkKeyServer>();
    }
};

}  // namespace

TEST_F(WatermarkKeyServer, TypesOneToThreeAndFailures)
{
    const std::string key = " --key " + g_keyHex;
    struct Case {
        const char* name;
        std::string options;
        bool reachable;
        std::wstring first;  // result without typing; "" = the password dialog is asked
    } cases[] = {
        {"type 1", " --gdpr 1 --password Typed-pa55", true, L""},
        {"type 2", " --gdpr 2 --key-id " + g_keyId + key, true, L"Original"},
        {"type 3", " --gdpr 3 --password Typed-pa55 --key-id " + g_keyId + key, true, L"Original"},
        {"type 2, unknown id", " --gdpr 2 --key-id no-such-key" + key, true,
         L"Failed to get password from server,Causes no play!"},
        {"type 3, unknown id", " --gdpr 3 --password Typed-pa55 --key-id no-such-key" + key, true, L""},
        {"type 2, server unreachable", " --gdpr 2 --key-id " + g_keyId + key, false,
         L"Failed to get password from server,Causes no play!"},
        {"type 3, server unreachable", " --gdpr 3 --password Typed-pa55 --key-id " + g_keyId + key, false, L""},
    };
    // Numbers the file names, since each case needs a recording made with its own options.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            converttest::Dav("wm_kms" + std::to_string(n++) + ".dav", "h264_noaudio", SignOpts() + c.options);
        ASSERT_FALSE(path.empty());
        // Unreachable: a loopback port where nothing listens (the first one).
        pvtest::UseKmsServer(c.reachable ? g_server->port : 1, kServerPassword);
        view->results.Clear();
        // Asks and stops add up over the cases, which share one logic, so only the growth since
        // this point counts.
        const size_t asked = host->asks.size();
        const int stops = view->stops;
        Run({path}, true);
        if (c.first.empty()) {
            // Run came back at the password request, with the file still waiting. The typed
            // password is stored under the file's path before StartTaskEx resumes it. In the last
            // case the server is still unreachable here, so the typed password alone has to give
            // "Original".
            ASSERT_EQ(host->asks.size(), asked + 1);
            host->store->SetFilePassword(W(path), L"Typed-pa55");
            ui->StartTaskEx(host->asks.back());
            PumpUntil([&] { return view->stops > stops; });
            EXPECT_EQ(RowOf(0).result, L"Original");
        } else {
            // No dialog may appear: the result comes straight from the lookup, whether it
            // succeeded or failed.
            EXPECT_EQ(host->asks.size(), asked);
            EXPECT_EQ(RowOf(0).result, c.first);
        }
    }
}
