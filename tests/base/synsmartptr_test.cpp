// The frame hand-shake token between a producer thread and a loop.
#include "base/sfevent.h"
#include "base/sfmessageloop.h"
#include "base/sfthreadex_qt.h"
#include "base/synsmartptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace TessaroBase;
using SF_SOFT_BASE::CSFEvent;

TEST(SynSmartPtrTest, SetsTheEventOnlyWithTheLastReference)
{
    auto event = std::make_shared<CSFEvent>();
    event->Create(0, 1);
    auto token = std::make_shared<SynSmartPtr>(event);
    auto copy = token;
    token.reset();
    EXPECT_EQ(event->Wait(0), CSFEvent::kWaitTimeout);
    copy.reset();
    EXPECT_EQ(event->Wait(0), CSFEvent::kWaitSignalled);
}

TEST(SynSmartPtrTest, DoesNothingWhenTheEventIsGone)
{
    bool deleted = false;
    std::shared_ptr<CSFEvent> event(new CSFEvent, [&deleted](CSFEvent* e) {
        deleted = true;
        delete e;
    });
    event->Create(0, 1);
    const std::weak_ptr<CSFEvent> watch = event;
    auto token = std::make_shared<SynSmartPtr>(event);
    event.reset();
    // The token does not keep the event alive...
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(watch.expired());
    // ...and finds nothing to signal when it goes (a kept raw pointer would be
    // a use after free, which ASan reports).
    token.reset();
}

TEST(SynSmartPtrTest, AtMostOneFrameInFlight)
{
    auto consumer = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    ASSERT_EQ(consumer->Start(), 0);
    auto loop = consumer->GetLoop();
    constexpr int kFrames = 500;
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    std::atomic<int> drawn{0};
    std::thread producer([&] {
        auto event = std::make_shared<CSFEvent>();
        event->Create(1, 0);  // auto reset, signalled: the first frame may go
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_EQ(event->Wait(180000), CSFEvent::kWaitSignalled);
            event->Reset();
            auto token = std::make_shared<SynSmartPtr>(event);
            const int now = ++inFlight;
            int seen = maxInFlight.load();
            while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
            }
            loop->PostTask(MakePlainTask([token, &inFlight, &drawn] {
                ++drawn;
                --inFlight;  // the frame is drawn; the token goes with the task
            }));
        }
        ASSERT_EQ(event->Wait(180000), CSFEvent::kWaitSignalled);
    });
    producer.join();
    EXPECT_EQ(drawn.load(), kFrames);
    EXPECT_EQ(maxInFlight.load(), 1);
    consumer->Stop();
    EXPECT_TRUE(consumer->Join(180000));
}

TEST(SynSmartPtrTest, StoppedOrDroppedLoopUnblocksTheProducer)
{
    // A busy loop is stopped while a frame waits in its queue.
    auto consumer = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    ASSERT_EQ(consumer->Start(), 0);
    auto loop = consumer->GetLoop();
    CSFEvent busy, release;
    busy.Create(0, 1);
    release.Create(0, 1);
    loop->PostTask(MakePlainTask([&] {
        busy.Set();
        release.Wait(CSFEvent::kInfinite);
    }));
    ASSERT_EQ(busy.Wait(180000), CSFEvent::kWaitSignalled);

    auto frameDone = std::make_shared<CSFEvent>();
    frameDone->Create(0, 1);
    std::atomic<bool> drawn{false};
    {
        auto token = std::make_shared<SynSmartPtr>(frameDone);
        loop->PostTask(MakePlainTask([token, &drawn] { drawn = true; }));
    }
    consumer->Stop();
    release.Set();
    EXPECT_EQ(frameDone->Wait(180000), CSFEvent::kWaitSignalled);
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(consumer->Join(180000));

    // A frame posted to the stopped loop is released at once.
    auto late = std::make_shared<CSFEvent>();
    late->Create(0, 1);
    {
        auto token = std::make_shared<SynSmartPtr>(late);
        EXPECT_FALSE(loop->PostTask(MakePlainTask([token] {})));
    }
    EXPECT_EQ(late->Wait(0), CSFEvent::kWaitSignalled);

    // A loop that was never run and is dropped releases its frames too.
    auto neverRun = CSFMessageLoop::Create(CSFMessageLoop::kControlDefault);
    auto dropped = std::make_shared<CSFEvent>();
    dropped->Create(0, 1);
    neverRun->PostTask(MakePlainTask([token = std::make_shared<SynSmartPtr>(dropped)] {}));
    EXPECT_EQ(dropped->Wait(0), CSFEvent::kWaitTimeout);
    neverRun.reset();
    EXPECT_EQ(dropped->Wait(0), CSFEvent::kWaitSignalled);
}
