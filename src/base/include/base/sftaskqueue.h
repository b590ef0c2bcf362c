#pragma once
// CSFTaskQueue: the queue of one message loop. Posters on any thread append
// to the incoming queue; the loop's thread moves the whole incoming queue to
// its working queue in one swap and runs the tasks one at a time, outside any
// lock, in the order in which they entered the incoming queue.
//
// Threading: Push and IsEmpty from any thread. RunOne, Clear and Close only
// on the loop's thread (or when no thread runs the loop any more). m_lock
// guards m_incoming and m_closed; m_working belongs to the loop's thread. No
// lock is held while a task runs or is destroyed.

#include "base/sftask.h"

#include <deque>
#include <memory>
#include <mutex>

namespace TessaroBase {

class CSFTaskQueue {
public:
    CSFTaskQueue() = default;
    // Releases every pending task without running it.
    virtual ~CSFTaskQueue();
    CSFTaskQueue(const CSFTaskQueue&) = delete;
    CSFTaskQueue& operator=(const CSFTaskQueue&) = delete;

    // Appends a task. Returns false (and leaves the task to the caller) when
    // the queue is closed.
    bool Push(std::shared_ptr<CSFTask> task);
    // Runs at most one task; returns 0 when there was nothing to run, else 1.
    virtual int RunOne();
    // Whether the incoming queue is empty (the working queue is not looked at).
    bool IsEmpty() const;
    // Whether both queues are empty. Loop thread only.
    bool IsAllEmpty() const;
    // Releases every task of both queues without running it.
    void Clear();
    // Clear, and refuse every later Push.
    void Close();
    bool IsClosed() const;

private:
    mutable std::mutex m_lock;
    std::deque<std::shared_ptr<CSFTask>> m_incoming;  // guarded by m_lock
    bool m_closed = false;                             // guarded by m_lock
    std::deque<std::shared_ptr<CSFTask>> m_working;   // loop thread only
};

}  // namespace TessaroBase
