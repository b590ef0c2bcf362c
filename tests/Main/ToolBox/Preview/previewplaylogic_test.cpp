// The segment preview end to end on generated recordings: the real play
// manager and playback layer on ML_PLAY, the preview's play logic and UI
// logic, and a recording view.
#include "previewtestenv.h"

#include "../../support/loophold.h"

#include "mediagen.h"
#include "kmstestsettings.h"
#include "loopbacklistener.h"

#include "Preview/previewsegments.h"
#include "services/configmanager.h"
#include "services/indexcache.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>


#include <algorithm>

using namespace pvtest;

namespace {

std::vector<Call> Named(const std::vector<Call>& calls, const std::string& name)
{
    std::vector<Call> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [&](const Call& c) { return c.name == name; });
    return out;
}

bool HasIndexCache(const std::string& path)
{
    return QFile::exists(QString::fromStdWString(GetIndexFilePath(Wide(path))));
}

void RemoveIndexCache(const std::string& path)
{
    QFile::remove(QString::fromStdWString(GetIndexFilePath(Wide(path))));
}

bool Contains(const std::vector<std::wstring>& messages, const std::wstring& text)
{
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

}  // namespace

TEST(PreviewSegmentsTest, WindowStartsSeeksAndRestarts)
{
    using namespace PreviewSegments;
    unsigned target = 0;
    // 4 windows on 1000..1400.
    const unsigned four[] = {1000, 1100, 1200, 1300};
    for (unsigned i = 0; i < 4; ++i) {
        ASSERT_TRUE(PercentTarget(1000, 1400, WindowPercent(i, 4), target));
        EXPECT_EQ(target, four[i]);
    }
    // 6 windows on 1000..1100: single-precision percentages, truncated targets.
    EXPECT_FLOAT_EQ(WindowPercent(1, 6), 16.666666f);
    ASSERT_TRUE(PercentTarget(1000, 1100, WindowPercent(1, 6), target));
    EXPECT_EQ(target, 1016u);
    ASSERT_TRUE(PercentTarget(1000, 1100, WindowPercent(5, 6), target));
    EXPECT_EQ(target, 1083u);
    // The end of the recording takes window 3 of 4 back to its start.
    ASSERT_TRUE(RestartTarget(1000, 1400, 3, 4, target));
    EXPECT_EQ(target, 1300u);
    // A user's seek before the window's segment does nothing; at it, it is done.
    EXPECT_FALSE(SeekAllowed(1000, 1400, 2.0f / 4, 1199));
    EXPECT_TRUE(SeekAllowed(1000, 1400, 2.0f / 4, 1200));
    // An end before the start, a count of 0, a fraction that is no number.
    EXPECT_FALSE(PercentTarget(1400, 1000, 50.0f, target));
    EXPECT_FALSE(RestartTarget(1000, 1400, 1, 0, target));
    EXPECT_FALSE(RestartTarget(1400, 1000, 1, 4, target));
    EXPECT_FALSE(SeekAllowed(1000, 1400, std::nanf(""), 1300));
    EXPECT_EQ(WindowPercent(3, 0), 0.0f);
}

class PreviewTest : public PreviewFixture {};

TEST_F(PreviewTest, EveryWindowStartsPausedAtItsSegment)
{
    const std::string path = Recording("plain20", 20);
    ASSERT_FALSE(path.empty());
    RemoveIndexCache(path);
    for (int split : {1, 4, 16}) {
        SCOPED_TRACE(split);
        Calls();
        ASSERT_EQ(Preview(path, split), "ready");
        EXPECT_TRUE(view->messages.empty());
        EXPECT_EQ(ui->GetWindowHandles().size(), static_cast<size_t>(split));
        EXPECT_EQ(OpenHandles(), static_cast<size_t>(split) + 1) << "the main handle and one per window";
        EXPECT_EQ(view->splitEnabled, 1);
        const std::vector<Call> taken = Calls();
        const std::vector<Call> seeks = Named(taken, "seekNotify");
        ASSERT_EQ(seeks.size(), static_cast<size_t>(split));
        ASSERT_EQ(view->segments.count(0), 1u);
        const unsigned start = view->segments[0].first;
        const unsigned end = view->segments[0].second;
        EXPECT_GE(end - start, 19u);
        const std::vector<void*> handles = ui->GetWindowHandles();
        for (int i = 0; i < split; ++i) {
            EXPECT_EQ(seeks[i].handle, handles[i]) << "windows are prepared in order";
            EXPECT_EQ(static_cast<unsigned>(seeks[i].value),
                      start + static_cast<unsigned>(static_cast<double>(end - start) *
                                                    PreviewSegments::WindowPercent(i, split) / 100.0));
            EXPECT_GE(view->videoWindow.frames[i], 1) << "window " << i << " shows its first frame";
        }
        EXPECT_EQ(Named(taken, "pause").size(), static_cast<size_t>(split));
        EXPECT_TRUE(HasIndexCache(path)) << "a plain recording's index is kept";
    }
    // A second run on the same recording hands the kept index to the main object.
    Calls();
    ASSERT_EQ(Preview(path, 4), "ready");
    const std::vector<Call> index = Named(Calls(), "index");
    ASSERT_FALSE(index.empty());
    EXPECT_GT(index[0].value, 0);
}

TEST_F(PreviewTest, CommandsActOnEveryWindow)
{
    const std::string path = Recording("plain20", 20);
    ASSERT_EQ(Preview(path, 4), "ready");
    const std::vector<void*> handles = ui->GetWindowHandles();
    Calls();

    // Backward step, then resume: every window turns forward first, once.
    {
        LoopHold gate(TessaroBase::ML_PLAY);  // the first step is still to be carried out when the second is asked for
        ASSERT_EQ(ui->StepBackward(), 1);
        EXPECT_EQ(ui->StepBackward(), 0) << "a second step waits for the first";
    }
    EXPECT_TRUE(Contains(view->messages,
                         L"This operation can't accomplish as the videos are opening now, please retry later!"));
    ui->Pause(1);
    ui->Pause(1);
    ui->Pause(0);
    Drain();
    RunOnPlay([] {});
    std::vector<Call> taken = Calls();
    EXPECT_EQ(Named(taken, "stepBack").size(), 4u);
    EXPECT_EQ(Named(taken, "forward").size(), 4u) << "only the first resume turns forward";
    EXPECT_EQ(Named(taken, "resume").size(), 8u);
    EXPECT_EQ(Named(taken, "pause").size(), 4u);

    // Speed: sent once; the same speed again is not resent; no step at 2x.
    ui->SetPlaySpeed(2.0f);
    ui->SetPlaySpeed(2.0f);
    RunOnPlay([] {});
    taken = Calls();
    ASSERT_EQ(Named(taken, "speed").size(), 4u);
    EXPECT_EQ(Named(taken, "speed")[0].value, 2.0);
    view->messages.clear();
    EXPECT_EQ(ui->StepForward(), 0);
    EXPECT_EQ(view->messages, std::vector<std::wstring>{L"Can not step play while fast playing upon 2x speed!"});
    ui->SetPlaySpeed(std::nanf(""));
    RunOnPlay([] {});
    EXPECT_TRUE(Named(Calls(), "speed").empty()) << "a speed that is no number is not sent";

    // A user's seek in window 2 before its segment does nothing; after it, it seeks.
    const unsigned start = view->segments[0].first;
    const unsigned end = view->segments[0].second;
    const unsigned segment2 = start + (end - start) / 2;
    ui->Seek(nullptr, static_cast<int>(segment2 - 1), 2);
    ui->Seek(nullptr, static_cast<int>(segment2 + 1), 2);
    RunOnPlay([] {});
    // (A window that reaches the end meanwhile is sought back to its start:
    // only window 2's seeks count here.)
    std::vector<unsigned> seeks;
    for (const Call& c : Named(Calls(), "seek")) {
        if (c.handle == handles[2])
            seeks.push_back(static_cast<unsigned>(c.value));
    }
    EXPECT_EQ(seeks, std::vector<unsigned>{segment2 + 1});
}

TEST_F(PreviewTest, CommandsAreRefusedWhilePreviewing)
{
    const std::string path = Recording("plain20", 20);
    view->split = 4;
    ui->StartPreview(Wide(path));
    ASSERT_EQ(ui->IsPreviewing(), 1);
    // Asked midway, when a window already stands and the others are still
    // being prepared: the commands would have somewhere to go.
    bool midway = false;
    PumpUntil([&] {
        midway = ui->IsPreviewing() && !ui->GetWindowHandles().empty();
        return midway || !ui->IsPreviewing();
    });
    ASSERT_TRUE(midway) << "no window stood before the preview was ready";
    const std::wstring busy = L"This operation can't accomplish as the video is previewing now, please retry later!";
    EXPECT_EQ(ui->StepForward(), 0);
    EXPECT_EQ(ui->StepBackward(), 0);
    ui->SetPlaySpeed(4.0f);
    EXPECT_EQ(view->messages, (std::vector<std::wstring>{busy, busy, busy}));
    EXPECT_EQ(Settle(), "ready");
    // The refused commands never reach a window.
    const std::vector<Call> calls = Calls();
    for (const Call& c : Named(calls, "speed"))
        EXPECT_NE(c.value, 4.0);
    EXPECT_TRUE(Named(calls, "step").empty());
    EXPECT_TRUE(Named(calls, "stepBack").empty());
}

TEST_F(PreviewTest, IndexCacheRules)
{
    const std::string path = Recording("plain20", 20);
    const QString cache = QString::fromStdWString(GetIndexFilePath(Wide(path)));
    const std::vector<char> data(976, 'x');
    struct Case {
        const char* name;
        qint64 fileSize;  // after writing 24 + 976 bytes
        bool stale;
        double handed;    // bytes handed to the play object; 0 = none
    } cases[] = {
        {"1000 bytes", 1000, false, 976},
        {"header only", 24, false, 0},
        {"stale header", 1000, true, 0},
        {"over 256 MiB", 24 + CPreviewPagePlayLogic::kMaxIndexCacheBytes + 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(cache);
        ASSERT_TRUE(SaveIndexFile(data.data(), static_cast<int>(data.size()), Wide(path)));
        QFile file(cache);
        if (c.fileSize != 1000) {
            ASSERT_TRUE(file.resize(c.fileSize));  // sparse when larger
        }
        if (c.stale) {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.write("\x01", 1);  // the recording's size no longer matches
            file.close();
        }
        Calls();
        auto request = std::make_shared<_QUERY_FILE_INFO>();
        request->path = Wide(path);
        std::shared_ptr<CPreviewPagePlayLogic> l = logic;
        RunOnPlay([&] { l->Task_LoadFile(request, 1, 0, 0); });
        const std::vector<Call> index = Named(Calls(), "index");
        if (c.handed > 0) {
            ASSERT_EQ(index.size(), 1u);
            EXPECT_EQ(index[0].value, c.handed);
        } else {
            EXPECT_TRUE(index.empty());
        }
        RunOnPlay([&] { l->Task_CloseFiles(l->GetMainHandle()); });
    }
    QFile::remove(cache);
}

TEST_F(PreviewTest, PasswordRecordingAsksOpensAndKeepsNoIndex)
{
    const std::string path = Recording("pass20", 20, "--password Right-pa55");
    ASSERT_FALSE(path.empty());
    RemoveIndexCache(path);
    ASSERT_EQ(Preview(path, 4), "ask0");
    EXPECT_TRUE(view->asks.back().firstAsk);
    EXPECT_EQ(view->asks.back().request.attempts, 1);
    EXPECT_EQ(PlayObjects(), 0u) << "nothing stays open while the user is asked";
    ASSERT_EQ(Type(L"Right-pa55"), "ready");
    EXPECT_EQ(ui->GetWindowHandles().size(), 4u);
    EXPECT_FALSE(HasIndexCache(path)) << "the index of a protected recording is never written";

    // A recent password opens it without asking, and is kept for the path
    // only because it opened it.
    view->store->EraseFilePassword(Wide(path));
    ASSERT_EQ(Preview(path, 4), "ask0");
    auto request = std::make_shared<_QUERY_FILE_INFO>(view->asks.back().request);
    request->recentPasswordIndex = 0;
    ui->LoadPreviewFile(request, 1, 0, 0);
    EXPECT_EQ(Settle(), "ready");
    EXPECT_EQ(view->store->GetFilePassword(Wide(path)), L"Right-pa55");
}

TEST_F(PreviewTest, WrongPasswordEndsBounded)
{
    const std::string path = Recording("pass20", 20, "--password Right-pa55");
    ASSERT_EQ(Preview(path, 4), "ask0");
    // The recording does not open: the user is asked once more (a second
    // attempt), the preview waiting for the answer with nothing open and no
    // window; it never loops by itself.
    EXPECT_EQ(Type(L"wrong-one"), "ask0");
    EXPECT_FALSE(view->asks.back().firstAsk) << "the user is not told the password was wrong";
    EXPECT_EQ(view->asks.back().request.attempts, 2);
    EXPECT_TRUE(view->messages.empty());
    EXPECT_EQ(ui->IsPreviewing(), 1);
    EXPECT_TRUE(ui->GetWindowHandles().empty());
    EXPECT_EQ(PlayObjects(), 0u) << "something stays open while the user is asked";
    ui->StopPreview();
    PumpUntil([&] { return !ui->IsPreviewing(); });
    EXPECT_EQ(PlayObjects(), 0u);
}

TEST_F(PreviewTest, FourGibibytesAreRefusedOneByteLessIsProbed)
{
    const std::string dir = mediagen::TempDir();
    struct Case {
        const char* name;
        qint64 size;
        bool refused;
    } cases[] = {{"4 GiB", 4294967296LL, true}, {"4 GiB - 1", 4294967295LL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/sparse" + std::to_string(c.size) + ".dav";
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(c.size));
        file.close();
        view->messages.clear();
        Calls();
        EXPECT_EQ(Preview(path, 4), "stopped");
        const bool refused = Contains(view->messages, L"The file is bigger than 4G.It can not be previewed!");
        EXPECT_EQ(refused, c.refused);
        RunOnPlay([] {});
        EXPECT_EQ(Named(Calls(), "create").empty(), c.refused) << "only the smaller file reaches the play logic";
        EXPECT_EQ(ui->IsPreviewing(), 0) << "previewing never sticks";
        QFile::remove(QString::fromStdString(path));
    }
}

TEST_F(PreviewTest, ShutdownWithAnOpenPreviewAnswersTwo)
{
    const std::string path = Recording("plain20", 20);
    ASSERT_EQ(Preview(path, 16), "ready");
    EXPECT_EQ(PlayObjects(), 17u);
    Shutdown();
    // Replies after the close are ignored.
    ui->StartPreview(Wide(path));
    Drain();
    EXPECT_EQ(PlayObjects(), 0u);
}

TEST_F(PreviewTest, ShutdownWhilePreparingAnswersTwo)
{
    const std::string path = Recording("plain20", 20);
    view->split = 16;
    ui->StartPreview(Wide(path));
    PumpUntil([&] { return ui->GetWindowHandles().size() >= 2; });
    Shutdown();
}

TEST_F(PreviewTest, StopWhileLoadingLeavesNothingOpen)
{
    const std::string path = Recording("plain20", 20);
    view->split = 4;
    ui->StartPreview(Wide(path));
    PumpUntil([&] { return SawCall("create"); });
    ui->StopPreview();
    PumpUntil([&] { return !ui->IsPreviewing() && !ui->IsClosingFiles(); });
    Drain();
    EXPECT_EQ(PlayObjects(), 0u);
    EXPECT_EQ(OpenHandles(), 0u);
    EXPECT_EQ(view->splitEnabled, 1);
}

// Key-server recordings without a reachable server.
class PreviewKeyServerDownTest : public PreviewFixture {
protected:
    void UsePort(int port) { UseKmsServer(port, "server-pa55"); }
};

TEST_F(PreviewKeyServerDownTest, TypeTwoEndsWithTheServersMessageAndNoZeroKey)
{
    const std::string path = Recording("kms2", 20,
                                       "--gdpr 2 --key-id vehicle-key-7 --key "
                                       "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    ASSERT_FALSE(path.empty());
    UsePort(1);
    ASSERT_EQ(Preview(path, 4), "stopped");
    EXPECT_TRUE(Contains(view->messages, L"Failed to get password from server,Causes no play!"));
    EXPECT_TRUE(Named(Calls(), "open").empty()) << "never opened with a key it did not get";
    EXPECT_EQ(PlayObjects(), 0u);
    EXPECT_EQ(ui->IsPreviewing(), 0);
}

TEST_F(PreviewKeyServerDownTest, TimeLimitStopsThePreviewAndTheLateAnswerIsDropped)
{
    const std::string path = Recording("kms2", 20,
                                       "--gdpr 2 --key-id vehicle-key-7 --key "
                                       "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    // A port that takes the connection and never answers: the lookup waits
    // on its worker while the play loop keeps answering.
    kmstest::LoopbackListener silent;
    ASSERT_GT(silent.port, 0);
    UsePort(silent.port);
    ui->SetPreviewTimeLimit(2000);
    Calls();
    view->split = 4;
    ui->StartPreview(Wide(path));
    PumpUntil([&] { return SawCall("kms") || !view->messages.empty(); });
    RunOnPlay([] {});  // the play loop answers during the lookup
    EXPECT_EQ(Settle(), "stopped");
    EXPECT_EQ(view->messages.front(), L"Can not enable frame by frame preview.");
    // The answer comes back after the close and opens nothing.
    PumpUntil([&] { return PlayObjects() == 0; });
    EXPECT_TRUE(Named(Calls(), "open").empty());
}

TEST_F(PreviewTest, KeyFromATypedPasswordOpensEveryWindow)
{
    const std::string path = Recording("gdpr1", 20, "--gdpr 1 --password Right-pa55");
    ASSERT_FALSE(path.empty());
    RemoveIndexCache(path);
    ASSERT_EQ(Preview(path, 4), "ask1");
    EXPECT_EQ(PlayObjects(), 0u);
    ASSERT_EQ(Type(L"Right-pa55"), "ready");
    EXPECT_EQ(ui->GetWindowHandles().size(), 4u);
    EXPECT_FALSE(HasIndexCache(path));
}
