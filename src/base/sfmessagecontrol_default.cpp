/*
 * Pumps a loop on its own thread: queued work first, idle work when there is none, and otherwise
 * sleep on an event until a post or Quit.
 */
#include "base/sfmessagecontrol_default.h"

namespace TessaroBase {

CSFMessageControl_Default::CSFMessageControl_Default(std::weak_ptr<CDelegate> delegate)
    : m_delegate(std::move(delegate))
{
    m_wake.Create(1, 1);
}

CSFMessageControl_Default::~CSFMessageControl_Default()
{
    if (IsRunning())
        Quit();
    m_wake.Close();
}

void CSFMessageControl_Default::Run()
{
    while (m_running.load(std::memory_order_acquire)) {
        std::shared_ptr<CDelegate> delegate = m_delegate.lock();
        if (!delegate)
            return;
        if (delegate->DoWork())
            continue;
        if (delegate->DoIdleWork())
            continue;
        // Reset, flag, then a last check: a task pushed before the check is seen by it, and a
        // later poster finds the flag set and signals.
        m_wake.Reset();
        m_sleeping.store(true);
        if (!delegate->IsIdle() || !m_running.load()) {
            m_sleeping.store(false);
            continue;
        }
        delegate.reset();  // hold no reference to the loop while blocked
        m_wake.Wait(SF_SOFT_BASE::CSFEvent::kInfinite);
        m_sleeping.store(false);
    }
}

void CSFMessageControl_Default::ScheduleWork()
{
    if (m_sleeping.load())
        m_wake.Set();
}

void CSFMessageControl_Default::Quit()
{
    // Cleared before the signal, so the woken loop sees it.
    m_running.store(false);
    m_wake.Set();
}

}  // namespace TessaroBase
