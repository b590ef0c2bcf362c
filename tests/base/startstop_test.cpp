// The program's start-up and shutdown order of the loops: ML_MAIN on the GUI
// thread, then the ML_HELPER, ML_PLAY and ML_EXPORT workers; work posted
// across them; then the workers stopped in that order, joined with a bounded
// wait, the GUI loop stopped and everything released before the application.
#include "base/sfevent.h"
#include "base/sfmessageloop.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "base/synsmartptr.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace TessaroBase;
using SF_SOFT_BASE::CSFEvent;

namespace {

constexpr int kJobsPerWorker = 200;
const int32_t kWorkerTypes[] = {ML_HELPER, ML_PLAY, ML_EXPORT};

// Lives on ML_MAIN; counts the replies of the workers.
class CUiLogic {
public:
    std::map<int32_t, int> replies;
    std::map<int32_t, int> sums;
    int wrongThread = 0;

    void Task_Work_Ret(int32_t loopType, int value)
    {
        if (!CSFMessageLoopManager::GetInstance()->IsInLoopThread(ML_MAIN, "CUiLogic::Task_Work_Ret",
                                                                   "fuction used In wrong Thread!"))
            ++wrongThread;
        ++replies[loopType];
        sums[loopType] += value;
        int total = 0;
        for (const auto& r : replies)
            total += r.second;
        if (total == kJobsPerWorker * 3)
            QCoreApplication::quit();
    }
};

// Lives on one worker loop.
class CWorkerLogic {
public:
    explicit CWorkerLogic(int32_t loopType) : m_loopType(loopType) {}

    void Task_Work(int value, std::weak_ptr<CUiLogic> ui)
    {
        if (!CSFMessageLoopManager::GetInstance()->IsInLoopThread(m_loopType))
            return;  // a reply that never comes fails the test
        SF_POST_TASK(ML_MAIN, MakeWeakTask(ui, &CUiLogic::Task_Work_Ret, m_loopType, value * 2),
                     "&CUiLogic::Task_Work_Ret", "CWorkerLogic::Task_Work");
    }

private:
    int32_t m_loopType;
};

}  // namespace

TEST(StartStop, FollowsTheStartupAndShutdownOrder)
{
    int argc = 1;
    char name[] = "runtime";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    auto manager = CSFMessageLoopManager::GetInstance();

    // Start-up: the GUI loop, then the workers in their order.
    auto guiLoop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
    guiLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    manager->SetLoop(guiLoop, ML_MAIN);
    std::vector<std::shared_ptr<CSFThreadEx_Qt>> workers;
    for (int32_t type : kWorkerTypes) {
        auto worker = CSFThreadEx_Qt::CreateThreadEx({1, 0});
        ASSERT_EQ(worker->Start(), 0);
        manager->SetLoop(worker->GetLoop(), type);
        workers.push_back(worker);
    }

    // Work: the GUI posts jobs to every worker, each answers on ML_MAIN.
    auto ui = std::make_shared<CUiLogic>();
    std::vector<std::shared_ptr<CWorkerLogic>> logics;
    for (int32_t type : kWorkerTypes)
        logics.push_back(std::make_shared<CWorkerLogic>(type));
    SF_POST_TASK(ML_MAIN, MakePlainTask([&] {
        for (int i = 0; i < kJobsPerWorker; ++i)
            for (size_t w = 0; w < logics.size(); ++w)
                SF_POST_TASK(kWorkerTypes[w], MakeTask(logics[w], &CWorkerLogic::Task_Work, i, std::weak_ptr<CUiLogic>(ui)),
                             "&CWorkerLogic::Task_Work", "CUiLogic::Start");
    }), "", "");
    app->exec();

    for (int32_t type : kWorkerTypes) {
        EXPECT_EQ(ui->replies[type], kJobsPerWorker);
        EXPECT_EQ(ui->sums[type], kJobsPerWorker * (kJobsPerWorker - 1));
    }
    EXPECT_EQ(ui->wrongThread, 0);

    // A decoding thread hands a frame to the GUI after its event loop ended:
    // shutdown must release the frame so the thread ends.
    auto frameDone = std::make_shared<CSFEvent>();
    frameDone->Create(0, 1);
    CSFEvent posted;
    posted.Create(0, 1);
    std::thread decoder([&] {
        {
            auto token = std::make_shared<SynSmartPtr>(frameDone);
            SF_POST_TASK(ML_MAIN, MakePlainTask([token] {}), "", "");
        }
        posted.Set();
        frameDone->Wait(CSFEvent::kInfinite);
    });
    posted.Wait(CSFEvent::kInfinite);

    // Shutdown: workers in order, a bounded join, the GUI loop, the manager.
    for (auto& worker : workers)
        worker->Stop();
    for (auto& worker : workers)
        EXPECT_TRUE(worker->Join(180000));
    guiLoop->Quit();
    manager->Shutdown();
    decoder.join();
    EXPECT_EQ(manager->GetLoop(ML_MAIN), nullptr);
    EXPECT_FALSE(SF_POST_TASK(ML_PLAY, MakePlainTask([] {}), "", ""));

    std::weak_ptr<CSFMessageLoop> watchGui = guiLoop;
    while (!workers.empty())
        workers.pop_back();  // ML_EXPORT, ML_PLAY, ML_HELPER
    guiLoop.reset();
    EXPECT_TRUE(watchGui.expired());
    app.reset();
}

// A thread of the playback layer may post after main has returned (a play
// object that outlived the loops). The post finds no loop and is dropped; the
// registry is still there. The exit handler is registered before the registry
// is made, so it runs after any exit-time destruction of the registry.
TEST(StartStopDeathTest, PostsWhileTheProcessExitsAreDropped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                const bool queued = SF_POST_TASK(ML_PLAY, MakePlainTask([] {}), "", "");
                std::_Exit(queued ? 2 : 0);
            });
            auto worker = CSFThreadEx_Qt::CreateThreadEx({1, 0});
            worker->Start();
            CSFMessageLoopManager::GetInstance()->SetLoop(worker->GetLoop(), ML_PLAY);
            worker->Stop();
            worker->Join(CSFEvent::kInfinite);
            CSFMessageLoopManager::GetInstance()->Shutdown();
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}
