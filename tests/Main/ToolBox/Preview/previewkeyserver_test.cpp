// Key-server recordings previewed against Debian's PyKMIP server started on a
// loopback port by this test: the key or password comes from the server.
#include "previewtestenv.h"

#include "kmstestsettings.h"
#include "pykmipserver.h"

#include <gtest/gtest.h>

using namespace pvtest;

namespace {

const char* const kServerPassword = "PyKmip-Pa55-never-logged";
// One server and one key serve the whole suite: SetUpTestSuite fills these, and g_keyId stays
// empty when the server did not start.
std::unique_ptr<kmstest::PyKmipServer> g_server;
std::string g_keyId;
std::string g_keyHex;

void UseServer(int port) { UseKmsServer(port, kServerPassword); }

// Makes a key on the server; returns its identifier (numbers in order).
std::string CreateKey(std::string* hex)
{
    kmstest::Bytes key;
    const std::string id = CreateServerKey(g_server->port, kServerPassword, key);
    if (hex)
        *hex = kmstest::toHex(key);
    return id;
}

class PreviewKeyServerTest : public PreviewFixture {
protected:
    static void SetUpTestSuite()
    {
        g_server = kmstest::startPyKmipServer();
        // No key is asked of a server that failed to start; SetUp then fails the test and shows
        // the server's output.
        if (g_server && g_server->ok)
            g_keyId = CreateKey(&g_keyHex);
    }
    static void TearDownTestSuite() { g_server.reset(); }
    void SetUp() override
    {
        PreviewFixture::SetUp();
        ASSERT_TRUE(g_server && g_server->ok) << "the key server did not start; its output:\n"
                                              << (g_server ? kmstest::readFile(g_server->output) : std::string());
        ASSERT_FALSE(g_keyId.empty());
        UseServer(g_server->port);
    }
};

}  // namespace

TEST_F(PreviewKeyServerTest, OpenMatrix)
{
    // The unknown-id cases carry the right key too, so only the identifier looked up on the server
    // differs.
    const std::string key = " --key " + g_keyHex;
    struct Case {
        const char* name;
        std::string options;
        std::string first;   // outcome of the preview
        std::string typed;   // outcome after typing the password ("" = nothing typed)
    } cases[] = {
        {"type 2", "--gdpr 2 --key-id " + g_keyId + key, "ready", ""},
        {"type 3", "--gdpr 3 --password Right-pa55 --key-id " + g_keyId + key, "ready", ""},
        {"type 2, unknown id", "--gdpr 2 --key-id no-such-key" + key, "stopped", ""},
        {"type 3, unknown id", "--gdpr 3 --password Right-pa55 --key-id no-such-key" + key, "ask3", "ready"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own name because Recording returns an existing file of that name
        // without looking at the options.
        const std::string path = Recording("kmsmatrix" + std::to_string(n++), 20, c.options);
        ASSERT_FALSE(path.empty());
        view->messages.clear();
        // One key made before and one after bracket the preview: if the first gets 5, the second
        // must get 6, and 7 would mean the preview created one itself.
        const std::string before = CreateKey(nullptr);
        EXPECT_EQ(Preview(path, 4), c.first);
        if (c.first == "stopped") {
            EXPECT_EQ(view->messages.back(), L"Failed to get password from server,Causes no play!");
            EXPECT_EQ(PlayObjects(), 0u) << "nothing is left open";
        }
        // Only type 3 with an unknown id gets here: it asks for the password instead of stopping,
        // and must hold no play object meanwhile.
        if (!c.typed.empty()) {
            EXPECT_EQ(PlayObjects(), 0u);
            EXPECT_EQ(Type(L"Right-pa55"), c.typed);
        }
        if (c.first == "ready" || c.typed == "ready") {
            EXPECT_EQ(ui->GetWindowHandles().size(), 4u);
        }
        const std::string after = CreateKey(nullptr);
        EXPECT_EQ(std::stol(after), std::stol(before) + 1) << "the preview made no key on the server";
        // Closing may go on after StopPreview returns, so both flags must clear before play
        // objects are counted and the next case starts.
        ui->StopPreview();
        PumpUntil([&] { return !ui->IsPreviewing() && !ui->IsClosingFiles(); });
        EXPECT_EQ(PlayObjects(), 0u);
    }
}
