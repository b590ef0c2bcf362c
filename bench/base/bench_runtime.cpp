// Post-to-run cost of the task loops, side by side with Qt's queued call:
//  - worker throughput: a batch of tasks posted from one thread to a worker;
//  - worker latency: one task posted to an idle worker, the poster waits for it;
//  - GUI pump throughput: a batch posted to the loop of the Qt GUI thread.
#include "../benchmain.h"
#include "base/sfevent.h"
#include "base/sfmessageloop.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

using namespace TessaroBase;
using SF_SOFT_BASE::CSFEvent;

namespace {

// Times how fast small tasks get through a message loop by posting them and blocking until the
// last has run, so an iteration covers both the posting and the running. Worker benchmarks share
// an atomic countdown whose final hit sets an event the posting thread waits on. GUI benchmarks
// post to their own thread, then enter a nested event loop that the final task quits. In both, the
// countdown is loaded before the first post.
constexpr int kBatch = 1000;

struct Counter {
    std::atomic<int> left{0};
    CSFEvent done;
    Counter() { done.Create(0, 0); }
    void Hit()
    {
        // fetch_sub returns the value before the subtraction, so exactly the task that takes the
        // count from 1 to 0 sets the event: in a batch of 1000, the thousandth hit.
        if (left.fetch_sub(1, std::memory_order_acq_rel) == 1)
            done.Set();
    }
};

class CBenchTarget {
public:
    explicit CBenchTarget(Counter* c) : m_counter(c) {}
    void Task_Hit(int) { m_counter->Hit(); }

private:
    // Not owned; the Counter is a local of the benchmark that posts the tasks.
    Counter* m_counter;
};

struct Worker {
    std::shared_ptr<CSFThreadEx_Qt> thread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    Worker() { thread->Start(); }
    ~Worker()
    {
        thread->Stop();
        thread->Join(-1);
    }
};

struct QtWorker {
    QThread thread;
    QObject receiver;
    QtWorker()
    {
        // Queued calls run in the thread the receiver belongs to, so without this move they would
        // wait for an event loop in the posting thread.
        receiver.moveToThread(&thread);
        thread.start();
    }
    ~QtWorker()
    {
        // quit() ends the thread's event loop and wait() lets run() finish; destroying a QThread
        // that still runs aborts the program.
        thread.quit();
        thread.wait();
    }
};

void BM_WorkerLoop_Throughput(benchmark::State& state)
{
    Worker worker;
    auto loop = worker.thread->GetLoop();
    Counter counter;
    auto target = std::make_shared<CBenchTarget>(&counter);
    for (auto _ : state) {
        // Must precede the posts, since the worker may run tasks while this thread is still
        // posting. A hit on a count of 0 would go to -1 and never see the 1 that sets the event.
        counter.left = kBatch;
        for (int i = 0; i < kBatch; ++i)
            loop->PostTask(MakeTask(target, &CBenchTarget::Task_Hit, i));
        counter.done.Wait(CSFEvent::kInfinite);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
// Wall time, because the posting thread's CPU time leaves out the worker's share and the time
// spent blocked.
BENCHMARK(BM_WorkerLoop_Throughput)->UseRealTime();

void BM_QtQueued_Throughput(benchmark::State& state)
{
    QtWorker worker;
    Counter counter;
    for (auto _ : state) {
        counter.left = kBatch;
        for (int i = 0; i < kBatch; ++i)
            QMetaObject::invokeMethod(&worker.receiver, [&counter] { counter.Hit(); }, Qt::QueuedConnection);
        counter.done.Wait(CSFEvent::kInfinite);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QtQueued_Throughput)->UseRealTime();

void BM_WorkerLoop_Latency(benchmark::State& state)
{
    Worker worker;
    auto loop = worker.thread->GetLoop();
    Counter counter;
    auto target = std::make_shared<CBenchTarget>(&counter);
    for (auto _ : state) {
        // With a single task outstanding its hit sees 1 at once, so nothing is batched and each
        // iteration is one full round trip.
        counter.left = 1;
        loop->PostTask(MakeTask(target, &CBenchTarget::Task_Hit, 0));
        counter.done.Wait(CSFEvent::kInfinite);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkerLoop_Latency)->UseRealTime();

void BM_QtQueued_Latency(benchmark::State& state)
{
    QtWorker worker;
    Counter counter;
    for (auto _ : state) {
        counter.left = 1;
        QMetaObject::invokeMethod(&worker.receiver, [&counter] { counter.Hit(); }, Qt::QueuedConnection);
        counter.done.Wait(CSFEvent::kInfinite);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QtQueued_Latency)->UseRealTime();

void BM_GuiPump_Throughput(benchmark::State& state)
{
    auto loop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
    // The posting thread is also the one that runs events.exec() below.
    loop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    CSFMessageLoopManager::GetInstance()->SetLoop(loop, ML_MAIN);
    QEventLoop events;
    int left = 0;
    for (auto _ : state) {
        left = kBatch;
        for (int i = 0; i < kBatch; ++i)
            loop->PostTask(MakePlainTask([&left, &events] {
                if (--left == 0)
                    events.quit();
            }));
        events.exec();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    CSFMessageLoopManager::GetInstance()->Shutdown();
}
BENCHMARK(BM_GuiPump_Throughput)->UseRealTime();

void BM_QtQueued_GuiThroughput(benchmark::State& state)
{
    QObject receiver;
    QEventLoop events;
    // A plain int is enough: the receiver lives in this thread, so queued calls run inside exec(),
    // after the whole batch is posted.
    int left = 0;
    for (auto _ : state) {
        left = kBatch;
        for (int i = 0; i < kBatch; ++i)
            QMetaObject::invokeMethod(&receiver, [&left, &events] {
                if (--left == 0)
                    events.quit();
            }, Qt::QueuedConnection);
        events.exec();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QtQueued_GuiThroughput)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Must exist before a benchmark creates a QEventLoop, and outlives the whole run.
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
