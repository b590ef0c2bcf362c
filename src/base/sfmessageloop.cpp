/*
 * Joins two task queues, normal and idle, to a control that decides when they run. Posting pushes
 * a task and then wakes the control, which calls back into DoWork and DoIdleWork on the loop's
 * thread. Closing the queues belongs to that thread as well.
 */
#include "base/sfmessageloop.h"

#include "base/sfmessagecontrol_default.h"
#include "base/sfmessagecontrol_qt.h"
#include "base/sfthread.h"

#include <cassert>

namespace TessaroBase {

std::shared_ptr<CSFMessageLoop> CSFMessageLoop::Create(int32_t controlKind)
{
    auto loop = std::make_shared<CSFMessageLoop>(Passkey());
    // Weak, because the loop owns its control: a strong pointer back would keep both alive for
    // good.
    std::weak_ptr<CSFMessageControl::CDelegate> delegate(
        std::static_pointer_cast<CSFMessageControl::CDelegate>(loop));
    loop->m_kind = controlKind;
    // Other kinds leave the loop without a control: tasks still queue, but Run returns at once.
    if (controlKind == kControlQt)
        loop->m_control = std::make_shared<CSFMessageControl_Qt>(delegate);
    else if (controlKind == kControlDefault)
        loop->m_control = std::make_shared<CSFMessageControl_Default>(delegate);
    return loop;
}

CSFMessageLoop::~CSFMessageLoop()
{
    // The control goes first, then the queues release their tasks unrun.
    m_control.reset();
}

bool CSFMessageLoop::PostTask(std::shared_ptr<CSFTask> task)
{
    if (!task)
        return false;
    // Pushed before the wake-up, so the control finds the task when it looks.
    if (!m_queue.Push(std::move(task)))
        return false;  // closed: the task dies with the argument, here
    if (m_control)
        m_control->ScheduleWork();
    return true;
}

bool CSFMessageLoop::PostIdleTask(std::shared_ptr<CSFTask> task)
{
    if (!task)
        return false;
    if (!m_idleQueue.Push(std::move(task)))
        return false;
    if (m_control)
        m_control->ScheduleWork();
    return true;
}

void CSFMessageLoop::Run()
{
    if (m_control)
        m_control->Run();
}

void CSFMessageLoop::Quit()
{
    if (m_control)
        m_control->Quit();
    // From another thread Quit stops just the control, and the queues stay open to posts.
    if (IsLoopThread())
        Close();
}

void CSFMessageLoop::Close()
{
    AssertLoopThread();
    m_queue.Close();
    m_idleQueue.Close();
}

bool CSFMessageLoop::IsClosed() const
{
    return m_queue.IsClosed();
}

bool CSFMessageLoop::IsLoopThread() const
{
    return GetThreadId() == SF_SOFT_BASE::CSFThread::CurrentThreadId();
}

void CSFMessageLoop::AssertLoopThread() const
{
#ifndef NDEBUG
    const uint32_t id = GetThreadId();
    // An id of 0 passes, so a loop with no thread id yet can be used from any thread.
    assert((id == 0 || id == SF_SOFT_BASE::CSFThread::CurrentThreadId()) && "task loop used on a wrong thread");
#endif
}

int CSFMessageLoop::DoWork()
{
    AssertLoopThread();
    // One task per call, so the control can check for a stop between tasks.
    return m_queue.RunOne();
}

int CSFMessageLoop::DoIdleWork()
{
    AssertLoopThread();
    return m_idleQueue.RunOne();
}

int CSFMessageLoop::IsIdle()
{
    return m_queue.IsAllEmpty() && m_idleQueue.IsAllEmpty() ? 1 : 0;
}

}  // namespace TessaroBase
