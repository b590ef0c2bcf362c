// Pumping the GUI thread (ML_MAIN) from a tool window test until a condition
// holds or a loop has run what was posted to it.
//
// Threading: GUI thread only (the test's thread).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"

namespace looppump {

// Pumps ML_MAIN until pred holds; after `seconds` the test fails and false
// comes back.
inline bool PumpUntil(const std::function<bool()>& pred, int seconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "condition not reached";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Runs call on the loop and pumps ML_MAIN until it has returned.
inline void RunOnLoop(int32_t loop, const std::function<void()>& call, const char* what, int seconds)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(SF_POST_TASK(loop, TessaroBase::MakePlainTask([call, done] {
                                 call();
                                 done->store(true);
                             }),
                             "test", what));
    PumpUntil([&] { return done->load(); }, seconds);
}

// Pumps until every task posted to ML_MAIN so far has run.
inline void DrainMain(int seconds)
{
    bool reached = false;
    bool* flag = &reached;
    SF_POST_TASK(TessaroBase::ML_MAIN, TessaroBase::MakePlainTask([flag] { *flag = true; }), "test", "Drain");
    PumpUntil([&] { return reached; }, seconds);
}

}  // namespace looppump
