// Worker loops, worker threads and the loop manager.
#include "base/sfevent.h"
#include "base/sfmessageloop.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "base/synsmartptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace TessaroBase;
using SF_SOFT_BASE::CSFEvent;
using SF_SOFT_BASE::CSFThread;

namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one.
std::shared_ptr<CSFThreadEx_Qt> StartWorker()
{
    auto worker = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    EXPECT_EQ(worker->Start(), 0);
    return worker;
}

// The bounded join turns a worker that hangs into a failed test instead of a test run that never
// ends.
void StopAndJoin(const std::shared_ptr<CSFThreadEx_Qt>& worker)
{
    worker->Stop();
    EXPECT_TRUE(worker->Join(180000));
}

// Posts a task and waits until the loop has run everything posted before it.
void Drain(const std::shared_ptr<CSFMessageLoop>& loop)
{
    // The ASSERT macros below leave only this function. After a failure the calling test goes on,
    // with the failure recorded.
    CSFEvent done;
    done.Create(0, 1);
    ASSERT_TRUE(loop->PostTask(MakePlainTask([&done] { done.Set(); })));
    ASSERT_EQ(done.Wait(180000), CSFEvent::kWaitSignalled);
}

}  // namespace

TEST(WorkerLoop, StartReturnsWithTheThreadIdKnownAndTasksRunOnTheWorker)
{
    auto worker = StartWorker();
    auto loop = worker->GetLoop();
    EXPECT_NE(loop->GetThreadId(), 0u);
    EXPECT_NE(loop->GetThreadId(), CSFThread::CurrentThreadId());
    EXPECT_FALSE(loop->IsLoopThread());
    // Written on the worker and read on the test thread, hence atomic. Drain makes sure the task
    // has run before the value is read.
    std::atomic<uint32_t> ranOn{0};
    loop->PostTask(MakePlainTask([&ranOn] { ranOn = CSFThread::CurrentThreadId(); }));
    Drain(loop);
    EXPECT_EQ(ranOn.load(), loop->GetThreadId());
    StopAndJoin(worker);
}

TEST(WorkerLoop, KeepsEachProducersOrderAcrossManyProducers)
{
    auto worker = StartWorker();
    auto loop = worker->GetLoop();
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 2000;
    // Sized before the producers start and needs no lock: the tasks that fill it run one after
    // another on the worker, and the test reads it only after Drain.
    std::vector<std::vector<int>> seen(kProducers);  // touched by the worker only
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                loop->PostTask(MakePlainTask([&seen, p, i] { seen[p].push_back(i); }));
        });
    }
    // The producers must be joined before Drain. Only then does its marker task stand behind all
    // 16000 posted tasks.
    for (auto& t : producers)
        t.join();
    Drain(loop);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(kPerProducer));
        // Only the order within one producer is checked; how the producers interleave is left
        // open.
        for (int i = 0; i < kPerProducer; ++i)
            ASSERT_EQ(seen[p][i], i) << "producer " << p;
    }
    StopAndJoin(worker);
}

TEST(WorkerLoop, QuitDuringALongTaskFinishesItRunsNothingMoreAndReleasesTheRest)
{
    auto worker = StartWorker();
    auto loop = worker->GetLoop();
    CSFEvent entered, release;
    entered.Create(0, 1);
    release.Create(0, 1);
    std::atomic<int> after{0};
    std::atomic<bool> longDone{false};
    // Shows whether the queued task was destroyed: once the local reference is reset, the closure
    // is the only owner, and the weak pointer expires with it.
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;
    loop->PostTask(MakePlainTask([&] {
        entered.Set();
        release.Wait(CSFEvent::kInfinite);
        longDone = true;
    }));
    loop->PostTask(MakePlainTask([&after, sentinel] { ++after; }));
    sentinel.reset();
    // Stop may only come once the long task is running. Otherwise the loop could quit before
    // starting it, and longDone would stay false.
    ASSERT_EQ(entered.Wait(180000), CSFEvent::kWaitSignalled);

    worker->Stop();  // returns at once although the task still runs
    // A zero wait only asks for the state: the worker is still held inside its task, so the join
    // has to fail.
    EXPECT_FALSE(worker->Join(0));
    loop->PostTask(MakePlainTask([&after] { ++after; }));
    // Has to precede the join, since the worker cannot leave its task before this event is set.
    release.Set();
    ASSERT_TRUE(worker->Join(180000));

    EXPECT_TRUE(longDone);
    EXPECT_EQ(after.load(), 0);
    EXPECT_TRUE(watch.expired());  // the queued task was released unrun
    EXPECT_TRUE(loop->IsClosed());
    EXPECT_FALSE(loop->PostTask(MakePlainTask([&after] { ++after; })));
    EXPECT_EQ(after.load(), 0);
}

TEST(WorkerLoop, QuitBeforeTheWorkerRanEndsItAtOnce)
{
    auto worker = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    // The quit request comes before the loop runs and must be remembered. If Start cleared it, the
    // worker would wait for tasks and the join would time out.
    worker->GetLoop()->Quit();
    ASSERT_EQ(worker->Start(), 0);
    EXPECT_TRUE(worker->Join(180000));
}

TEST(WorkerLoop, EmptyTaskIsIgnored)
{
    auto worker = StartWorker();
    EXPECT_FALSE(worker->GetLoop()->PostTask(nullptr));
    StopAndJoin(worker);
}

TEST(WorkerLoop, ThreadThatCannotStartMakesStartFail)
{
    auto worker = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    // No system grants a stack of this size.
    EXPECT_EQ(worker->Start(size_t(1) << 62), -1);
    // After a failed start there is no thread to wait for, so even a zero wait succeeds, and the
    // loop has no thread id.
    EXPECT_TRUE(worker->Join(0));
    EXPECT_EQ(worker->GetLoop()->GetThreadId(), 0u);
}

TEST(WorkerLoop, WorkerOutlivesItsCreatorsReferenceUntilItsTaskEnds)
{
    auto worker = StartWorker();
    // The loop is held apart from the worker, so the test can still post to it and query it after
    // giving up its worker reference.
    auto loop = worker->GetLoop();
    std::weak_ptr<CSFThreadEx_Qt> watch = worker;
    CSFEvent entered, release;
    entered.Create(0, 1);
    release.Create(0, 1);
    loop->PostTask(MakePlainTask([&] {
        entered.Set();
        release.Wait(CSFEvent::kInfinite);
    }));
    ASSERT_EQ(entered.Wait(180000), CSFEvent::kWaitSignalled);
    worker->Stop();
    worker.reset();
    EXPECT_FALSE(watch.expired());  // its own thread still holds it
    // A token posted now is released when the worker closes its loop.
    auto tokenEvent = std::make_shared<CSFEvent>();
    tokenEvent->Create(0, 1);
    auto token = std::make_shared<SynSmartPtr>(tokenEvent);
    loop->PostTask(MakePlainTask([token] {}));
    token.reset();
    release.Set();
    // No reference is left to join with, so the token's event is what tells the test that the
    // worker has dropped its queue.
    ASSERT_EQ(tokenEvent->Wait(180000), CSFEvent::kWaitSignalled);
    EXPECT_TRUE(loop->IsClosed());
    EXPECT_FALSE(loop->PostTask(MakePlainTask([] {})));
}

TEST(CSFThreadTest, StartsOnceAndWaitsBounded)
{
    // Static because the thread procedure must be a lambda without captures to convert to a plain
    // function pointer, and such a lambda can reach only static variables.
    static CSFEvent release;
    static std::atomic<int> starts{0};
    // The static counter keeps its value if gtest repeats the test in the same process.
    starts = 0;
    release.Create(0, 1);
    CSFThread thread;
    auto proc = [](void*) -> unsigned {
        ++starts;
        release.Wait(CSFEvent::kInfinite);
        return 0;
    };
    uint32_t id = 0;
    // CSFThread::Start reports success with 1, while CSFThreadEx_Qt::Start uses 0.
    ASSERT_EQ(thread.Start(0, proc, nullptr, 0, &id), 1);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(thread.Start(0, proc, nullptr), 1);  // no second thread
    EXPECT_EQ(thread.Wait(1), CSFThread::kWaitTimeout);
    release.Set();
    EXPECT_EQ(thread.Wait(-1), CSFThread::kWaitSignalled);
    EXPECT_EQ(starts.load(), 1);
    CSFThread never;
    EXPECT_EQ(never.Wait(0), CSFThread::kWaitFailed);
}

TEST(CSFThreadTest, DestroyingTheWrapperLeavesTheThreadRunning)
{
    // The thread goes on after its wrapper is gone, so the events it uses must not live in the
    // inner scope. The finished event is the only proof that it ran to its end.
    static CSFEvent release, finished;
    release.Create(0, 1);
    finished.Create(0, 1);
    {
        CSFThread thread;
        ASSERT_EQ(thread.Start(0, [](void*) -> unsigned {
            release.Wait(CSFEvent::kInfinite);
            finished.Set();
            return 0;
        }, nullptr), 1);
    }
    release.Set();
    EXPECT_EQ(finished.Wait(180000), CSFEvent::kWaitSignalled);
}

// The manager is shared by the whole process. Shutting it down after each test keeps a loop
// registered by one test from being found by the next.
class LoopManager : public ::testing::Test {
protected:
    void TearDown() override { CSFMessageLoopManager::GetInstance()->Shutdown(); }
};

TEST_F(LoopManager, UnknownTypeIsEmptyThenRegistersNormally)
{
    auto manager = CSFMessageLoopManager::GetInstance();
    EXPECT_EQ(manager->GetLoop(ML_TEST), nullptr);
    EXPECT_FALSE(manager->IsInLoopThread(ML_TEST));
    EXPECT_FALSE(SF_POST_TASK(ML_TEST, MakePlainTask([] {}), "&X::Task_Y", "X::Y"));
    auto worker = StartWorker();
    manager->SetLoop(worker->GetLoop(), ML_TEST);
    EXPECT_EQ(manager->GetLoop(ML_TEST), worker->GetLoop());
    std::atomic<bool> inLoop{false};
    CSFEvent done;
    done.Create(0, 1);
    EXPECT_TRUE(SF_POST_TASK(ML_TEST, MakePlainTask([&] {
        // The check runs inside the task because its answer depends on the calling thread.
        inLoop = CSFMessageLoopManager::GetInstance()->IsInLoopThread(ML_TEST, "X::Y", "wrong thread");
        done.Set();
    }), "&X::Task_Y", "X::Y"));
    ASSERT_EQ(done.Wait(180000), CSFEvent::kWaitSignalled);
    EXPECT_TRUE(inLoop);
    StopAndJoin(worker);
}

TEST_F(LoopManager, ReplacedLoopRunsWhatIsQueuedThenStops)
{
    auto manager = CSFMessageLoopManager::GetInstance();
    auto first = StartWorker();
    manager->SetLoop(first->GetLoop(), ML_WATERMARK);
    CSFEvent entered, release;
    entered.Create(0, 1);
    release.Create(0, 1);
    std::atomic<int> firstRuns{0};
    SF_POST_TASK(ML_WATERMARK, MakePlainTask([&] {
        entered.Set();
        release.Wait(CSFEvent::kInfinite);
        ++firstRuns;
    }), "", "");
    SF_POST_TASK(ML_WATERMARK, MakePlainTask([&] { ++firstRuns; }), "", "");
    // At this point the first worker is inside its first task and the second is still queued,
    // which is the state the replacement has to handle.
    ASSERT_EQ(entered.Wait(180000), CSFEvent::kWaitSignalled);

    auto second = StartWorker();
    // Replacing differs from Stop: the old loop still runs its queued tasks before it ends, where
    // Stop releases them unrun.
    manager->SetLoop(second->GetLoop(), ML_WATERMARK);
    std::atomic<uint32_t> secondRanOn{0};
    CSFEvent done;
    done.Create(0, 1);
    SF_POST_TASK(ML_WATERMARK, MakePlainTask([&] {
        secondRanOn = CSFThread::CurrentThreadId();
        done.Set();
    }), "", "");
    // The new loop answers while the first worker is still blocked, so the post cannot have gone
    // to the old one.
    ASSERT_EQ(done.Wait(180000), CSFEvent::kWaitSignalled);
    EXPECT_EQ(secondRanOn.load(), second->GetLoop()->GetThreadId());

    release.Set();
    // The first worker ends by itself, without Stop, after both its tasks.
    EXPECT_TRUE(first->Join(180000));
    EXPECT_EQ(firstRuns.load(), 2);
    StopAndJoin(second);
}
