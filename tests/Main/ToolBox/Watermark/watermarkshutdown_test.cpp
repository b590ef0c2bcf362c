// Shutdown during a check: both channels stopped, the worker joined within
// the bound; the check's threads under the thread sanitizer.
#include <gtest/gtest.h>

#include "Watermark/watermarklogic.h"
#include "wmtestenv.h"

using namespace wmtest;

namespace {
class WatermarkShutdown : public Fixture {};
}  // namespace

TEST_F(WatermarkShutdown, DuringACheckStopsAndJoins)
{
    MakeLogic();
    bool done = false;
    view->onPercent = [&](int, int percent) {
        if (done || percent <= 0)
            return;
        done = true;
        // A file waits in the password list too.
        ui->AddPasswordFile(W(PasswordDav()), 0);
        EXPECT_TRUE(ui->Shutdown(5000));
        EXPECT_FALSE(ui->GetLogic()->IsWorkerRunning());
    };
    for (int i = 0; i < 2; ++i) {
        view->results.Add(W(LongSignedDav()), i + 1);
        ui->AddFile(W(LongSignedDav()), i);
    }
    ui->StartFromFirst();
    PumpUntil([&] { return done; });
    Drain();
    // The stop of each channel ran before the worker ended; their
    // confirmations reach this loop.
    EXPECT_EQ(view->stops, 2);
    EXPECT_TRUE(view->resultOrder.empty());
    EXPECT_EQ(ui->GetFileCount(), 0);
    EXPECT_TRUE(ui->GetPasswordList().empty());
}

TEST_F(WatermarkShutdown, RunsOfSeveralFilesUnderThreads)
{
    // Text and error reports from the layer's threads, replies, and a
    // shutdown at the end: what the thread sanitizer looks at.
    Run({SignedDav(), UnsignedDav(), LongSignedDav(), OtherKeyDav()});
    EXPECT_EQ(view->resultOrder, std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(RowOf(2).result, L"Original");
    EXPECT_EQ(RowOf(1).result, L"Not signed");
    EXPECT_TRUE(ui->Shutdown(5000));
}

TEST_F(WatermarkShutdown, AKeyServerThatDoesNotAnswerIsAbandoned)
{
    keyServer->Hold();
    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        if (!ui)
            MakeLogic();
        const int before = keyServer->calls.load();
        view->results.Clear();
        view->results.Add(W(GdprDav(type)), 1);
        ui->AddFile(W(GdprDav(type)), 0);
        ui->StartFromFirst();
        ASSERT_TRUE(PumpUntil([&] { return keyServer->calls.load() > before; }));
        // The server still has the lookup: the worker ends all the same.
        EXPECT_TRUE(ui->Shutdown(5000));
        EXPECT_FALSE(ui->GetLogic()->IsWorkerRunning());
        Drain();
        EXPECT_TRUE(view->resultOrder.empty()) << "an abandoned lookup gave a result";
        ui.reset();
    }
    keyServer->Release();
}
