// Opening recordings through the play logic, the real play manager and the
// playback layer: every kind of recording against every way of getting its
// password or key, the request ids that keep a closed or overtaken window
// empty, and the failures that must leave no play object behind.
#include "playlogictestenv.h"

#include "mediagen.h"
#include "services/configmanager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>

using namespace pltest;

namespace {

const char* const kPassword = "Right-pa55";
const char* const kWrong = "Wrong-pa55";
const char* const kKeyId = "vkek-0001";
const char* const kKeyHex = "00112233445566778899aabbccddeeff0123456789abcdef0f1e2d3c4b5a6978";

// Recordings of each kind, made once per run.
std::string File(const std::string& kind)
{
    // Keyed by kind. A recording that could not be written gets no entry, so the next call tries
    // again.
    static std::map<std::string, std::string> made;
    auto it = made.find(kind);
    if (it != made.end())
        return it->second;
    if (kind == "plain")
        return made[kind] = pmtest::Media("clip.dav");
    if (kind == "mp4")
        return made[kind] = pmtest::Media("clip.mp4");
    std::string options;
    if (kind == "password")
        options = std::string("--password ") + kPassword;
    else if (kind == "type1")
        options = std::string("--gdpr 1 --password ") + kPassword;
    else if (kind == "type2")
        options = std::string("--gdpr 2 --key-id ") + kKeyId + " --key " + kKeyHex;
    else if (kind == "type3")
        options = std::string("--gdpr 3 --password ") + kPassword + " --key-id " + kKeyId + " --key " + kKeyHex;
    else if (kind == "utf8")
        options = "--gdpr 1 --password 'P\xc3\xa4\xc3\x9f-w\xc3\xb6rd'";
    const std::string clip = pmtest::Media("clip.mp4");
    // A folder with a dot in its name: paths reach the layer as they are.
    const std::string dir = mediagen::TempDir() + "/rec.v1";
    mediagen::Run("mkdir -p '" + dir + "'");
    const std::string out = dir + "/" + kind + ".dav";
    if (clip.empty() || !mediagen::Run(mediagen::Davwrite(clip, out, options)))
        return std::string();
    return made[kind] = out;
}

// The type to open a kind with. A recording with an ordinary password gives 0 just like a plain
// one; the playback layer finds out by itself that it needs a password, hence "ask0" in the
// matrix.
int TypeOf(const std::string& kind)
{
    if (kind == "type1")
        return 1;
    if (kind == "type2")
        return 2;
    if (kind == "type3")
        return 3;
    return 0;
}

// A loopback port with nobody listening.
int ClosedPort()
{
    // The address is zero-initialised, so bind gets port 0 and the system picks a free port, which
    // getsockname reads back. The socket never listens and is closed before returning, so a
    // connection to that port is refused. Any failure falls back to port 1.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 1;
    }
    const int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

void PointKeyServerAt(int port)
{
    // Starts from the current settings, so fields not assigned here keep their values. The three
    // certificate paths do not exist, and OpenMatrix looks for exactly these paths in the failure
    // message.
    KMS_SETTINGS s = g_config.GetKmsSettings();
    s.strIP = L"127.0.0.1";
    s.strPort = std::to_wstring(port);
    s.strUserName = L"operator";
    s.strClientCertPath = L"/nonexistent/client.crt";
    s.strClientKeyPath = L"/nonexistent/client.pem";
    s.strCACertPath = L"/nonexistent/ca.pem";
    g_config.SetKmsSettings(s);
    g_config.SetKmsPassword(L"kms-test-pa55");
}

class OpenTest : public PlayLogicFixture {
protected:
    void SetUp() override
    {
        PlayLogicFixture::SetUp();
        PointKeyServerAt(ClosedPort());
    }

    // Plays one cell of the matrix and joins its steps with " then ". For example, type1 with
    // "none" opens as type 0 and gives "gdpr1", then opens again as type 1 and gives "ask1":
    // "gdpr1 then ask1".
    std::string Run(const std::string& kind, const std::string& column)
    {
        const std::string path = File(kind);
        if (path.empty())
            return "no file";
        const int type = TypeOf(kind);
        auto r = Request(path);
        std::string out;
        if (column == "none") {
            // Type 0 is passed whatever the recording is, so the layer has to report the real
            // type.
            out = Step(r, 0, 0, 0);
            // The window is re-played with the type the layer reported.
            if (type != 0) {
                // The first attempt's objects and pending request are removed, so the second open
                // starts as a fresh request to the same window.
                CloseAll();
                logic->ErasePendingRequest(r->window);
                out += " then " + Step(Request(path), 0, 0, type);
            }
        } else if (column == "remembered") {
            // The list is newest first, so the right password has to be added last to sit at index
            // 0.
            store->AddRecentPassword(L"older");
            store->AddRecentPassword(Wide(kPassword));
            r->passwordNeeded = 1;
            r->recentPasswordIndex = 0;
            out = Step(r, 1, 1, type);
            // Holds for every kind in this column, even a plain file that needs no password and a
            // type 2 open that fails: the password is stored whatever the open's outcome.
            EXPECT_EQ(store->GetFilePassword(r->path), Wide(kPassword)) << "the recent password is kept for the file";
        } else if (column == "typed" || column == "wrong" || column == "empty") {
            const std::wstring typed = column == "typed" ? Wide(kPassword) : column == "wrong" ? Wide(kWrong) : L"";
            out = Step(r, 0, 0, type);
            // Tests for the prefix "ask". A plain file gives "frames" at once, no dialog is open,
            // and nothing is typed.
            if (out.rfind("ask", 0) == 0)
                out += " then " + TypeStep(typed);
        } else if (column == "server down") {
            // Puts the identifiers in the store. Without them a type 2 open stops before
            // contacting the server and shows kNoKey instead of kNoConnection.
            if (type >= 2)
                Probe(path);
            out = Step(r, 0, 0, type);
        }
        return out;
    }
};

// One kind of recording combined with one way of getting its password; expected is the complete
// string that Run returns. A null message means that no message box may appear.
struct Cell {
    const char* kind;
    const char* column;
    const char* expected;
    const wchar_t* message;  // the message box shown, if any
};

// OpenMatrix compares this pointer, not the text, to decide whether the certificate paths must be
// named. A cell has to use the constant; an equal literal of its own could skip that check.
const wchar_t* const kNoConnection = L"Connection KMS Server fail!";
const wchar_t* const kNoKey = L"Failed to get password from server,Causes no play!";

// The key server is never reachable here (a closed loopback port); the
// tests against a real key server are in playlogic_kms_test.cpp.
const Cell kMatrix[] = {
    {"plain", "none", "frames", nullptr},
    {"plain", "remembered", "frames", nullptr},
    {"plain", "typed", "frames", nullptr},
    {"plain", "server down", "frames", nullptr},
    {"mp4", "none", "frames", nullptr},
    {"mp4", "remembered", "frames", nullptr},
    {"mp4", "typed", "frames", nullptr},
    {"password", "none", "ask0", nullptr},
    {"password", "remembered", "frames", nullptr},
    {"password", "typed", "ask0 then frames", nullptr},
    {"password", "wrong", "ask0 then sign", nullptr},
    {"password", "server down", "ask0", nullptr},
    {"type1", "none", "gdpr1 then ask1", nullptr},
    {"type1", "remembered", "frames", nullptr},
    {"type1", "typed", "ask1 then frames", nullptr},
    {"type1", "wrong", "ask1 then sign", nullptr},
    {"type1", "empty", "ask1 then fail", nullptr},
    {"type2", "none", "gdpr2 then fail", kNoConnection},
    {"type2", "remembered", "fail", kNoKey},  // no key identifier held: the server is not asked
    {"type2", "server down", "fail", kNoConnection},
    {"type3", "none", "gdpr3 then ask3", nullptr},
    {"type3", "remembered", "frames", nullptr},
    {"type3", "typed", "ask3 then frames", nullptr},
    {"type3", "wrong", "ask3 then sign", nullptr},
    {"type3", "empty", "ask3 then fail", nullptr},
    {"type3", "server down", "ask3", nullptr},
};

class OpenMatrix : public OpenTest, public ::testing::WithParamInterface<Cell> {};

}  // namespace

TEST_P(OpenMatrix, RepliesDialogsAndNoObjectLeftAfterFailure)
{
    const Cell& c = GetParam();
    EXPECT_EQ(Run(c.kind, c.column), c.expected);
    if (c.message) {
        ASSERT_EQ(messages.size(), 1u);
        // The message's first line; a failed connection goes on with the
        // files it could not read and every full path looked in.
        EXPECT_EQ(messages[0].substr(0, messages[0].find(L'\n')), c.message)
            << QString::fromStdWString(messages[0]).toStdString();
        if (c.message == kNoConnection) {
            for (const wchar_t* path : {L"/nonexistent/client.crt", L"/nonexistent/client.pem", L"/nonexistent/ca.pem"})
                EXPECT_NE(messages[0].find(path), std::wstring::npos)
                    << "the message does not name " << QString::fromWCharArray(path).toStdString();
        }
    } else {
        EXPECT_TRUE(messages.empty());
    }
    // Checks each question the cell raised; a cell that asks nothing passes through without a
    // check.
    for (const PasswordAsk& a : ui->Asks()) {
        EXPECT_EQ(a.request.passwordNeeded, 1);
        EXPECT_TRUE(a.firstAsk);
        EXPECT_FALSE(a.exportQueue);
        EXPECT_FALSE(a.force);
    }
    // Cells ending in "frames" still hold a playing object here, so everything is closed before
    // the counts are compared with zero.
    CloseAll();
    EXPECT_EQ(Objects(), 0u);
    EXPECT_EQ(OpenObjects(), 0u);
    EXPECT_FALSE(ui->wrongThread);
    EXPECT_FALSE(listener->wrongThread);
}

INSTANTIATE_TEST_SUITE_P(Cells, OpenMatrix, ::testing::ValuesIn(kMatrix),
                         [](const ::testing::TestParamInfo<Cell>& i) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "type2" with "server down" becomes "type2_server_down".
                             // Names must also be unique, so a pair of kind and column may appear
                             // only once in kMatrix.
                             std::string n = std::string(i.param.kind) + "_" + i.param.column;
                             for (char& ch : n) {
                                 if (ch == ' ')
                                     ch = '_';
                             }
                             return n;
                         });

TEST_F(OpenTest, PlainFileKeepsItsPendingRequestAndCountsNoAttempt)
{
    auto r = Request(File("plain"), 3);
    const std::vector<PlayReply> replies = Play(r, 0, 0, 0);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(replies[0].result, 0);
    // Compares the pointers: the reply has to hand back the same request object, not an equal
    // copy.
    EXPECT_EQ(replies[0].request, r) << "the reply carries the request it answers";
    _QUERY_FILE_INFO pending;
    // A successful open leaves the entry in place. It stays under its window number until it is
    // erased, and the neighbouring window 4 has none.
    ASSERT_TRUE(logic->FindPendingRequest(3, pending));
    EXPECT_EQ(pending.forward, 1);
    EXPECT_FALSE(logic->FindPendingRequest(4, pending));
    logic->ErasePendingRequest(3);
    EXPECT_FALSE(logic->FindPendingRequest(3, pending));
    CloseAll();
}

TEST_F(OpenTest, EncryptedFileAsksWithOneMoreAttempt)
{
    auto r = Request(File("password"));
    r->attempts = 2;
    // An open that ends in a question sends no reply; the caller hears from the password dialog
    // instead.
    EXPECT_TRUE(Play(r, 0, 0, 0).empty());
    const std::vector<PasswordAsk> asks = ui->Asks();
    ASSERT_EQ(asks.size(), 1u);
    // The request went in with 2 attempts and the question carries 3, so the count rises before
    // the dialog is asked.
    EXPECT_EQ(asks[0].request.attempts, 3);
    EXPECT_EQ(asks[0].request.passwordNeeded, 1);
    EXPECT_EQ(asks[0].encryptType, 0);
}

TEST_F(OpenTest, RecentPasswordIndexWalksTheListUntilItIsExhausted)
{
    const std::string path = File("password");
    // Newest first, the three entries become index 0 "newest", 1 "second" and 2 the right
    // password.
    store->AddRecentPassword(Wide(kPassword));
    store->AddRecentPassword(L"second");
    store->AddRecentPassword(L"newest");
    // Index 2 is the oldest: the right one, kept for the file.
    auto r = Request(path);
    r->passwordNeeded = 1;
    r->recentPasswordIndex = 2;
    EXPECT_EQ(Outcome(Play(r, 1, 0, 0), 0), "frames");
    EXPECT_EQ(store->GetFilePassword(r->path), Wide(kPassword));
    CloseAll();
    // Index 3 is past the list: no password at all.
    store->EraseFilePassword(r->path);
    // Events of the first open must not count towards the outcome of the second.
    listener->events.clear();
    auto r2 = Request(path, 1);
    r2->passwordNeeded = 1;
    // The list has three entries, so index 3 yields an empty password. The file's stored password
    // was erased above; otherwise the one kept by the first open would still be there.
    r2->recentPasswordIndex = 3;
    EXPECT_EQ(Outcome(Play(r2, 1, 0, 0), 0), "sign");
    EXPECT_EQ(store->GetFilePassword(r2->path), L"");
    CloseAll();
}

TEST_F(OpenTest, TypeOneWithoutStoredPasswordFailsWithoutOpening)
{
    auto r = Request(File("type1"));
    // With these flags the open answers "fail" at once, whereas the matrix, passing 0 and 0, gets
    // "ask1" for the same recording.
    EXPECT_EQ(Outcome(Play(r, 1, 1, 1), 0), "fail");
}

TEST_F(OpenTest, UnknownEncryptionTypeFailsCleanly)
{
    // The types in use are 0 to 3. The file itself is plain and would play, so the type alone
    // causes the failure.
    for (int type : {4, -1, 99}) {
        auto r = Request(File("plain"));
        EXPECT_EQ(Outcome(Play(r, 0, 0, type), 0), "fail") << type;
    }
}

TEST_F(OpenTest, PasswordOfNonAsciiCharactersDerivesFromItsUtf8Bytes)
{
    auto r = Request(File("utf8"));
    EXPECT_EQ(Outcome(Play(r, 0, 0, 1), 0), "ask1");
    // Eight characters, but eleven bytes in UTF-8, because three of them take two bytes each. The
    // recording was written with those bytes, so any other conversion of the typed text would not
    // open it.
    EXPECT_EQ(TypeStep(L"P\u00e4\u00df-w\u00f6rd"), "frames");
    CloseAll();
}

TEST_F(OpenTest, StartStateFollowsTheRequest)
{
    // Backward, and paused with the last step backward, start at the end of
    // the file; paused with the last step forward does not.
    struct Case {
        int forward, paused, stepForward;
        // In the last case stepForward is 0 but the window is not paused, so the step direction
        // does not count and play starts at the beginning.
        bool atEnd;
    } cases[] = {{0, 0, 1, true}, {1, 1, 0, true}, {1, 1, 1, false}, {1, 0, 0, false}};
    int window = 0;
    for (const Case& c : cases) {
        auto r = Request(File("plain"), window++);
        r->forward = c.forward;
        r->paused = c.paused;
        r->stepForward = c.stepForward;
        r->speedIndex = 7;
        const std::vector<PlayReply> replies = Play(r, 0, 0, 0);
        ASSERT_EQ(replies.size(), 1u);
        ASSERT_NE(replies[0].result, 0);
        void* h = replies[0].handle;
        const size_t seeks = listener->Count("seek");
        // The wait ends at once for a window that is not paused. A paused one waits for a reported
        // position or for one seek more than counted above.
        if (c.atEnd) {
            // The seek to 100 per cent reports itself when the window is paused.
            PumpUntil([&] { return listener->Last("pos") || listener->Count("seek") > seeks || c.paused == 0; });
        }
        _QUERY_FILE_INFO open;
        // Open requests are looked up by play handle on the play thread, unlike pending ones,
        // which are found by window. A failed ASSERT_TRUE here leaves only the lambda, not the
        // test.
        RunOnPlay([&] { ASSERT_TRUE(logic->FindOpenRequest(h, open)); });
        EXPECT_EQ(open.forward, c.forward);
        Close({h});
    }
    EXPECT_EQ(Objects(), 0u);
}

// ---- request ids ----

TEST_F(OpenTest, WindowClosedBeforeTheOpenRunsStaysClosed)
{
    auto r = Request(File("plain"), 2);
    const int id = logic->IssueRequest(2);
    logic->ErasePendingRequest(2);
    // The id was issued before the window's request was erased, so it is out of date when the open
    // runs: the reply says not played and no object remains.
    const std::vector<PlayReply> replies = PlayWithId(r, id, 0, 0, 0);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].result, 0);
    EXPECT_EQ(Objects(), 0u);
    _QUERY_FILE_INFO pending;
    EXPECT_FALSE(logic->FindPendingRequest(2, pending));
}

TEST_F(OpenTest, WindowClosedWhileOpeningStaysClosed)
{
    // Overlay flags on: the open asks the screen whether tracks may be shown
    // after the object started; the window is closed right then.
    RunOnPlay([&] { logic->Task_ShowTrace(std::make_shared<std::vector<void*>>(), 1); });
    // Erasing the pending request is what closing the window means to the logic. The object has
    // already started at this point, so the zero counts below show that the open took it down
    // again.
    ui->onCanShowTrace = [this] { logic->ErasePendingRequest(1); };
    auto r = Request(File("plain"), 1);
    const std::vector<PlayReply> replies = Play(r, 0, 0, 0);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].result, 0);
    EXPECT_EQ(replies[0].handle, nullptr);
    EXPECT_EQ(Objects(), 0u);
    EXPECT_EQ(OpenObjects(), 0u);
    // The hook captures the fixture, so it is removed before the test ends.
    ui->onCanShowTrace = nullptr;
}

TEST_F(OpenTest, TwoRequestsToOneWindowLeaveOneObject)
{
    auto first = Request(File("plain"), 0);
    auto second = Request(File("mp4"), 0);
    // Both ids are issued before either open runs. The second replaces the first, so the first
    // open is refused although its window was never closed.
    const int id1 = logic->IssueRequest(0);
    const int id2 = logic->IssueRequest(0);
    EXPECT_NE(id1, id2);
    const std::vector<PlayReply> a = PlayWithId(first, id1, 0, 0, 0);
    const std::vector<PlayReply> b = PlayWithId(second, id2, 0, 0, 0);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].result, 0);
    EXPECT_NE(b[0].result, 0);
    EXPECT_EQ(Objects(), 1u);
    _QUERY_FILE_INFO pending;
    ASSERT_TRUE(logic->FindPendingRequest(0, pending));
    // The refused first open must not disturb the entry of the request that overtook it.
    EXPECT_EQ(pending.path, second->path);
    CloseAll();
}

TEST_F(OpenTest, PasswordAnsweredAfterTheWindowClosedOpensNothing)
{
    auto r = Request(File("password"), 5);
    EXPECT_TRUE(Play(r, 0, 0, 0).empty());
    ASSERT_EQ(ui->Asks().size(), 1u);
    logic->ErasePendingRequest(5);
    // Reissuing needs a pending request. Once that is erased it returns 0, which stands for no
    // valid id.
    EXPECT_EQ(logic->ReissueRequest(5), 0) << "the dialog's OK must not re-open a closed window";
    // The dialog's Cancel answers as not played and keeps a newer request.
    const int newer = logic->IssueRequest(5);
    // Works on a copy of the request the dialog was given. The answer reaches the UI logic through
    // its message loop, so Drain has to run before the plays are counted.
    logic->PlayOneFile_Ret(std::make_shared<_QUERY_FILE_INFO>(ui->Asks()[0].request));
    Drain();
    ASSERT_EQ(ui->plays.size(), 1u);
    EXPECT_EQ(ui->plays[0].result, 0);
    EXPECT_NE(newer, 0);
    EXPECT_EQ(Objects(), 0u);
}

TEST_F(OpenTest, CancelledPasswordEndsThePendingRequest)
{
    auto r = Request(File("password"), 6);
    EXPECT_TRUE(Play(r, 0, 0, 0).empty());
    _QUERY_FILE_INFO pending;
    // While the dialog is open the request stays pending and is marked as needing a password; the
    // answer below, given without a play, is what removes it.
    ASSERT_TRUE(logic->FindPendingRequest(6, pending));
    EXPECT_EQ(pending.passwordNeeded, 1);
    logic->PlayOneFile_Ret(std::make_shared<_QUERY_FILE_INFO>(ui->Asks()[0].request));
    Drain();
    EXPECT_FALSE(logic->FindPendingRequest(6, pending));
    EXPECT_EQ(logic->ReissueRequest(6), 0);
    ASSERT_EQ(ui->plays.size(), 1u);
    EXPECT_EQ(ui->plays[0].result, 0);
}

TEST_F(OpenTest, RepliesAreDroppedOnceTheUILogicHasGone)
{
    auto r = Request(File("plain"));
    // Dropping the fixture's pointer destroys the UI logic, so both the reply from the open and
    // the direct answer below find nobody to deliver to.
    ui.reset();  // the logic holds it weakly only
    const int id = logic->IssueRequest(0);
    std::shared_ptr<IPlayObjectListener> l = listener;
    RunOnPlay([&] { logic->Task_PlayOneFile(l, r, 0, id, 0, 0); });
    Drain();
    logic->PlayOneFile_Ret(r);
    _QUERY_FILE_INFO pending;
    EXPECT_TRUE(logic->FindPendingRequest(0, pending)) << "nothing was answered, nothing erased";
    // Gives the fixture a UI logic again, so its pointer is not null after the test body.
    ui = std::make_shared<FakeUILogic>();
}

TEST_F(OpenTest, EmptyKeyIdentifierNeverReachesTheKeyServer)
{
    // A listening socket stands in for the key server: nothing may connect.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    // The system completes connections to a listening socket by itself and queues them, so any
    // attempt made during the opens would still be waiting for the accept at the end.
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    PointKeyServerAt(ntohs(a.sin_port));

    // No identifier held, and an identifier that starts with a zero byte.
    EXPECT_EQ(Step(Request(File("type2")), 0, 0, 2), "fail");
    // The store accepts these four bytes, since it keeps zero bytes as they are. It is the play
    // logic that treats a leading zero as no identifier.
    const unsigned char zeroFirst[4] = {0, 'a', 'b', 'c'};
    store->SetVkekId(Wide(File("type2")), zeroFirst, 4);
    EXPECT_EQ(Step(Request(File("type2")), 0, 0, 2), "fail");
    EXPECT_EQ(Step(Request(File("type3")), 0, 0, 3), "ask3");
    // The socket is non-blocking, so an empty queue gives an error at once instead of hanging the
    // test. The errno check tells an empty queue from any other failure.
    EXPECT_LT(::accept(fd, nullptr, nullptr), 0);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    ::close(fd);
    // One message for each of the two type 2 opens; the type 3 open asks for the password and
    // shows none.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], L"Failed to get password from server,Causes no play!");
}
