#pragma once
// CSFMessageControl_Default: the control of a worker thread. Run drains the
// loop's queues and, when both are empty, blocks on a manual-reset wake
// event until ScheduleWork or Quit sets it. An idle worker uses no processor
// time and a post to it runs without delay.
//
// Threading: Run on the worker thread only. ScheduleWork, ScheduleDelayedWork
// and Quit from any thread. The worker resets m_wake, then announces that it
// is going to sleep (m_sleeping), then looks at the queues once more; a
// poster pushes, then sets m_wake only when the worker announced sleep. Both
// flags are sequentially consistent, so either the worker sees the task or
// the poster sees the announcement: a post is never slept over.

#include "base/sfevent.h"
#include "base/sfmessagecontrol.h"

#include <atomic>
#include <memory>

namespace TessaroBase {

class CSFMessageControl_Default : public CSFMessageControl {
public:
    explicit CSFMessageControl_Default(std::weak_ptr<CDelegate> delegate);
    ~CSFMessageControl_Default() override;

    // Returns after Quit, once the task in progress (if any) has ended.
    void Run() override;
    void ScheduleWork() override;
    void Quit() override;
    void ScheduleDelayedWork() override { ScheduleWork(); }
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

private:
    std::weak_ptr<CDelegate> m_delegate;
    std::atomic<bool> m_running{true};
    // True while Run is about to block or blocks on m_wake; lets ScheduleWork
    // skip the lock and the event while the worker is busy.
    std::atomic<bool> m_sleeping{false};
    SF_SOFT_BASE::CSFEvent m_wake;
};

}  // namespace TessaroBase
