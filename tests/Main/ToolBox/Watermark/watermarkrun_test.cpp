// Runs of the watermark check: order, outcomes, stops, passwords and the
// key server (the exchange itself faked here), and the callback variant.
#include <gtest/gtest.h>

#include <algorithm>

#include "Watermark/watermarklogic.h"
#include "wmtestenv.h"

using namespace wmtest;

namespace {

class WatermarkRun : public Fixture {};

int Count(const std::vector<std::string>& events, const std::string& e)
{
    return static_cast<int>(std::count(events.begin(), events.end(), e));
}

}  // namespace

TEST_F(WatermarkRun, ThreeFilesWithTheSecondUnopenable)
{
    const std::string good = SignedDav();
    Run({good, TestDir() + "/wm_absent.dav", LongSignedDav()});
    EXPECT_EQ(view->resultOrder, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(RowOf(0).result, L"Original");
    EXPECT_EQ(RowOf(1).result, L"Open the video file unsuccessfully");
    EXPECT_EQ(RowOf(1).percent, L"0%");
    EXPECT_EQ(RowOf(2).result, L"Original");
    EXPECT_EQ(RowOf(2).percent, L"100%");
    // The long file counts up through several blocks, and 100 is shown before its result.
    const auto r2 = std::find(view->events.begin(), view->events.end(), "result 2 1");
    ASSERT_NE(r2, view->events.end());
    EXPECT_EQ(*(r2 - 1), "percent 2 100");
    EXPECT_GT(Count(view->events, "percent 2 100") + static_cast<int>(std::count_if(
        view->events.begin(), view->events.end(), [](const std::string& e) { return e.rfind("percent 2 ", 0) == 0; })), 3);
    // Exactly one stop, after the last result, and the queue is empty.
    EXPECT_EQ(view->stops, 1);
    EXPECT_EQ(view->events.back(), "stop");
    EXPECT_EQ(ui->GetFileCount(), 0);
    Drain();
    EXPECT_EQ(view->stops, 1);
}

TEST_F(WatermarkRun, StopMidBlockShowsNothingMore)
{
    MakeLogic();
    bool stopped = false;
    size_t eventsAtStop = 0;
    view->onPercent = [&](int, int percent) {
        if (!stopped && percent > 0) {
            stopped = true;
            ui->StopWatermark();
            ui->StopSecurityWatermark();
            ui->StopWatermark();  // a second press changes nothing
            eventsAtStop = view->events.size();
        }
    };
    Run({LongSignedDav(), SignedDav()});
    ASSERT_TRUE(stopped);
    // After the stop: no percent, no result, no report, no next file; then
    // the confirmation.
    const std::vector<std::string> after(view->events.begin() + static_cast<std::ptrdiff_t>(eventsAtStop),
                                         view->events.end());
    EXPECT_EQ(after, std::vector<std::string>({"stop"}));
    EXPECT_TRUE(view->resultOrder.empty());
    Drain();
    EXPECT_EQ(view->stops, 1);
    EXPECT_EQ(ui->GetFileCount(), 0);
}

TEST_F(WatermarkRun, PasswordResumeAndWrongPassword)
{
    const std::string prot = PasswordDav();
    const std::string good = SignedDav();
    Run({prot, good}, true);
    ASSERT_EQ(host->asks.size(), 1u);
    const QueryFileInfoPtr q = host->asks[0];
    EXPECT_EQ(q->segmentKey, 0);
    EXPECT_EQ(q->passwordNeeded, 1);
    ASSERT_EQ(ui->GetPasswordList().size(), 1u);
    EXPECT_EQ(view->stops, 0);
    EXPECT_TRUE(view->resultOrder.empty());

    // A password for a file that is not waiting changes nothing.
    auto other = std::make_shared<_QUERY_FILE_INFO>(*q);
    other->segmentKey = 7;
    ui->StartTaskEx(other);
    Drain();
    EXPECT_TRUE(view->resultOrder.empty());

    // The dialog's OK: the typed password is stored with the file.
    host->store->SetFilePassword(W(prot), L"pw-right");
    ui->StartTaskEx(q);
    PumpUntil([&] { return view->stops == 1; });
    Drain();
    EXPECT_EQ(view->resultOrder, std::vector<int>({0, 1}));
    EXPECT_EQ(RowOf(0).result, L"Original");
    EXPECT_EQ(RowOf(1).result, L"Original");
    EXPECT_EQ(view->stops, 1);

    // A wrong stored password: "Wrong Password", code 13, and it is forgotten.
    view->results.Clear();
    view->resultOrder.clear();
    host->store->SetFilePassword(W(prot), L"pw-wrong");
    Run({prot}, true);
    ASSERT_EQ(host->asks.size(), 2u);
    ui->StartTaskEx(host->asks[1]);
    PumpUntil([&] { return view->stops == 2; });
    EXPECT_EQ(RowOf(0).result, L"Wrong Password");
    EXPECT_EQ(RowOf(0).colour, CWaterMarkResults::kFailedColour);
    ASSERT_EQ(RowOf(0).errors.size(), 1u);
    EXPECT_EQ(RowOf(0).errors[0].code, 13);
    EXPECT_EQ(host->store->GetFilePassword(W(prot)), L"");
}

TEST_F(WatermarkRun, PasswordListKeepsOneEntryPerIndex)
{
    MakeLogic();
    ui->AddPasswordFile(L"/a.dav", 3);
    ui->AddPasswordFile(L"/b.dav", 3);
    ASSERT_EQ(ui->GetPasswordList().size(), 1u);
    ui->AddPasswordFile(L"/c.dav", 5);
    EXPECT_EQ(ui->GetPasswordList().size(), 2u);
    ui->AddPasswordFile(L"/d.dav", 0);  // index 0 starts a new list
    ASSERT_EQ(ui->GetPasswordList().size(), 1u);
    EXPECT_EQ(ui->GetPasswordList()[0]->m_strPath, L"/d.dav");
    EXPECT_EQ(ui->GetRunningCount(), 0);
}

TEST_F(WatermarkRun, KeyServerTypes)
{
    struct Case {
        int type;
        bool serverFails;
        std::wstring result;
        int asks;  // password dialog requests
    };
    const std::vector<Case> cases = {
        {1, false, L"", 1},                     // a typed password is asked
        {2, false, L"Original", 0},             // the key of the key id
        {2, true, L"Failed to get password from server,Causes no play!", 0},
        {3, false, L"Original", 0},             // the password from the three values
        {3, true, L"", 1},                      // no password from the server: asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.serverFails ? " failing" : ""));
        keyServer->fail = c.serverFails;
        view->results.Clear();
        view->resultOrder.clear();
        const size_t asked = host->asks.size();
        const int stops = view->stops;
        Run({GdprDav(c.type)}, true);
        EXPECT_EQ(static_cast<int>(host->asks.size() - asked), c.asks);
        if (c.asks) {
            // The typed password resumes the file without the key server.
            const int calls = keyServer->calls;
            host->store->SetFilePassword(W(GdprDav(c.type)), W(kGdprPassword));
            ui->StartTaskEx(host->asks.back());
            PumpUntil([&] { return view->stops > stops; });
            EXPECT_EQ(keyServer->calls, calls);
            EXPECT_EQ(RowOf(0).result, L"Original");
        } else {
            EXPECT_EQ(RowOf(0).result, c.result);
        }
        if (c.type != 1) {
            std::lock_guard<std::mutex> l(keyServer->lock);
            EXPECT_EQ(keyServer->lastKeyId, kKeyId);
        }
    }
}

TEST_F(WatermarkRun, PlainFileAfterCancelNeverAsksTheKeyServer)
{
    keyServer->fail = true;
    Run({GdprDav(3)}, true);
    ASSERT_EQ(host->asks.size(), 1u);
    const int calls = keyServer->calls;
    EXPECT_GT(calls, 0);
    // The password dialog's Cancel.
    ui->ClearPendingFiles();
    Drain();
    view->results.Clear();
    Run({PasswordDav(), SignedDav()}, true);
    ASSERT_EQ(host->asks.size(), 2u);
    ui->ClearPendingFiles();
    view->results.Clear();
    Run({SignedDav()});
    EXPECT_EQ(RowOf(0).result, L"Original");
    EXPECT_EQ(keyServer->calls, calls);
}

TEST_F(WatermarkRun, CallbackVariantWithoutTypeReportStillEnds)
{
    // The variant's last block came back without an encryption-type report:
    // at 100 % and with a negative percent the file gets its result and the
    // run goes on to the next file.
    for (int percent : {100, -2}) {
        SCOPED_TRACE(percent);
        view->results.Clear();
        view->resultOrder.clear();
        const int stops = view->stops;
        if (ui) {
            ASSERT_TRUE(ui->Shutdown(5000));
        }
        MakeLogic();
        const std::string good = SignedDav();
        view->results.Add(W(GdprDav(2)), 1);
        view->results.Add(W(good), 2);
        ui->AddFile(W(GdprDav(2)), 0);
        ui->AddFile(W(good), 1);
        auto variant = std::make_shared<CWatermarkTaskInfo>(W(GdprDav(2)), 0);
        variant->m_nPercent = percent;
        ui->Task_WatermarkTmp_Ret(variant, 0);
        PumpUntil([&] { return view->stops > stops; });
        EXPECT_EQ(view->resultOrder, std::vector<int>({0, 1}));
        EXPECT_EQ(RowOf(0).result, percent == 100 ? L"Falsified" : L"Read the video file unsuccessfully");
        EXPECT_EQ(RowOf(1).result, L"Original");
        EXPECT_EQ(view->stops, stops + 1);
    }
}
