#include "base/sftaskqueue.h"

namespace TessaroBase {

CSFTaskQueue::~CSFTaskQueue()
{
    Clear();
}

bool CSFTaskQueue::Push(std::shared_ptr<CSFTask> task)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed)
        return false;
    m_incoming.push_back(std::move(task));
    return true;
}

int CSFTaskQueue::RunOne()
{
    if (m_working.empty()) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_incoming.empty())
            return 0;
        m_working.swap(m_incoming);
    }
    // The task leaves the working queue before it runs and is destroyed on
    // this thread right after it ran.
    std::shared_ptr<CSFTask> task = std::move(m_working.front());
    m_working.pop_front();
    task->Execute();
    task.reset();
    return 1;
}

bool CSFTaskQueue::IsEmpty() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_incoming.empty();
}

bool CSFTaskQueue::IsAllEmpty() const
{
    return m_working.empty() && IsEmpty();
}

void CSFTaskQueue::Clear()
{
    std::deque<std::shared_ptr<CSFTask>> dropped;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        dropped.swap(m_incoming);
    }
    m_working.clear();
    dropped.clear();  // task destructors run with no lock held
}

void CSFTaskQueue::Close()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
    }
    // A task released here may post again to this queue: that post is refused.
    while (!IsAllEmpty())
        Clear();
}

bool CSFTaskQueue::IsClosed() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closed;
}

}  // namespace TessaroBase
