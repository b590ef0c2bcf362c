// Events and mutexes.
#include "base/osevent.h"
#include "base/sfevent.h"
#include "base/sftoolautomutexlock.h"
#include "base/sftoolmutex.h"

#include <gtest/gtest.h>

#include <thread>

using SF_SOFT_BASE::CSFEvent;
using SF_SOFT_BASE::CSFToolAutoMutexLock;
using SF_SOFT_BASE::CSFToolMutex;

namespace {

struct EventCase {
    const char* name;
    int initial;
    int manual;
    // Results of three waits of 0 ms, then of a wait after Set, Reset and a wait.
    int first, second, afterSet1, afterSet2, afterReset;
};

}  // namespace

TEST(CSFEventTest, ManualAndAutoResetTable)
{
    const EventCase cases[] = {
        {"manual, signalled", 1, 1, 0, 0, 0, 0, 258},
        {"manual, clear", 0, 1, 258, 258, 0, 0, 258},
        {"auto, signalled once", 1, 0, 0, 258, 0, 258, 258},
        {"auto, clear", 0, 0, 258, 258, 0, 258, 258},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSFEvent e;
        ASSERT_EQ(e.Create(c.initial, c.manual), 1);
        EXPECT_EQ(e.Wait(0), c.first);
        EXPECT_EQ(e.Wait(0), c.second);
        e.Set();
        EXPECT_EQ(e.Wait(0), c.afterSet1);
        EXPECT_EQ(e.Wait(0), c.afterSet2);
        e.Set();
        e.Reset();
        EXPECT_EQ(e.Wait(0), c.afterReset);
    }
}

TEST(CSFEventTest, NotCreatedOrClosedFailsAtOnce)
{
    CSFEvent e;
    EXPECT_EQ(e.Wait(CSFEvent::kInfinite), CSFEvent::kWaitFailed);
    EXPECT_EQ(e.Set(), 0);
    EXPECT_EQ(e.Reset(), 0);
    EXPECT_EQ(e.Close(), 1);
    e.Create(1, 1);
    e.Close();
    EXPECT_EQ(e.Wait(0), CSFEvent::kWaitFailed);
}

TEST(CSFEventTest, TimeoutThenWakeFromAnotherThread)
{
    CSFEvent e, started;
    e.Create(0, 0);
    started.Create(0, 1);
    EXPECT_EQ(e.Wait(5), CSFEvent::kWaitTimeout);
    int result = 1;
    std::thread waiter([&] {
        started.Set();
        result = e.Wait(CSFEvent::kInfinite);
    });
    started.Wait(CSFEvent::kInfinite);
    e.Set();
    waiter.join();
    EXPECT_EQ(result, CSFEvent::kWaitSignalled);
    EXPECT_EQ(e.Wait(0), CSFEvent::kWaitTimeout);  // auto reset consumed it
}

TEST(CSFEventTest, CloseReleasesABlockedWaiter)
{
    CSFEvent e;
    e.Create(0, 1);
    int result = 1;
    std::thread waiter([&] { result = e.Wait(CSFEvent::kInfinite); });
    // Whether the waiter is already blocked or not, it must not block after Close.
    e.Close();
    waiter.join();
    EXPECT_EQ(result, CSFEvent::kWaitFailed);
}

TEST(COSEventTest, CreateTakesManualResetFirst)
{
    COSEvent e;
    EXPECT_EQ(e.Wait(0), -1);
    ASSERT_EQ(e.Create(/*manualReset=*/0, /*initialState=*/1), 0);
    EXPECT_EQ(e.Wait(0), 0);
    EXPECT_EQ(e.Wait(0), 258);  // auto reset
}

TEST(CSFToolMutexTest, RecursiveAndEarlyUnlock)
{
    CSFToolMutex m;
    {
        CSFToolAutoMutexLock outer(&m);
        CSFToolAutoMutexLock inner(&m);  // the owner may lock again
        inner.Unlock();
        inner.Unlock();  // a second early unlock does nothing
        EXPECT_FALSE(inner.IsLocked());
        EXPECT_TRUE(outer.IsLocked());
    }
    // Held exactly as often as taken: another thread gets it now.
    int got = -1;
    std::thread other([&] {
        got = m.TryLock();
        if (got)
            m.Unlock();
    });
    other.join();
    EXPECT_EQ(got, 1);
}
