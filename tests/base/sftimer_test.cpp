// The callback timer.
#include "base/sftimer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using SF_SOFT_BASE::CSFTimer;

namespace {

// Travels to the callback as the void* user argument, so it has to outlive each app.exec() run of
// the test.
struct Ticks {
    CSFTimer* timer = nullptr;
    int count = 0;
    int lastId = 0;
    int stopAfter = 3;
};

void OnTick(int id, void* user)
{
    auto* t = static_cast<Ticks*>(user);
    t->lastId = id;
    // The third tick stops the timer from inside its own callback, and quit() then makes
    // app.exec() return in the test.
    if (++t->count == t->stopAfter) {
        t->timer->Stop();
        QCoreApplication::quit();
    }
}

}  // namespace

TEST(CSFTimerTest, TicksUntilStoppedAndRestartsAfterStop)
{
    int argc = 1;
    char name[] = "runtime";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    CSFTimer timer;
    timer.Stop();  // never started: nothing happens
    EXPECT_EQ(timer.GetTimerId(), 0);

    CSFTimer silent;  // no callback: ticks without effect
    EXPECT_NE(silent.Start(0, nullptr, nullptr), 0);

    Ticks ticks;
    ticks.timer = &timer;
    const int id = timer.Start(1, &OnTick, &ticks);
    ASSERT_NE(id, 0);
    app.exec();
    EXPECT_EQ(ticks.count, 3);
    EXPECT_EQ(ticks.lastId, id);
    EXPECT_EQ(timer.GetTimerId(), 0);

    // Left at 3, count would go on to 4, miss the equality test with stopAfter, and app.exec()
    // would not return.
    ticks.count = 0;
    const int second = timer.Start(1, &OnTick, &ticks);
    ASSERT_NE(second, 0);
    app.exec();
    EXPECT_EQ(ticks.count, 3);
    EXPECT_EQ(ticks.lastId, second);
}
