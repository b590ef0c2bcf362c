#pragma once
// COSThread: the older thread wrapper used by the system-load sampler.
// Create returns 0 for success and -1 for failure; Wait joins with a bounded
// wait (0 ended, 258 time-out, -1 not created). Close and the destructor
// never wait: a running thread is detached and runs on.
//
// Threading: belongs to its owner. Not copyable.

#include "base/sfthread.h"

#include <memory>

class COSThread {
public:
    COSThread() = default;
    virtual ~COSThread() = default;
    COSThread(const COSThread&) = delete;
    COSThread& operator=(const COSThread&) = delete;

    int Create(size_t stackSize, SF_SOFT_BASE::CSFThread::ThreadProc proc, void* param,
               uint32_t flags = 0, uint32_t* threadId = nullptr)
    {
        m_thread = std::make_unique<SF_SOFT_BASE::CSFThread>();
        if (!m_thread->Start(stackSize, proc, param, flags, threadId)) {
            m_thread.reset();
            return -1;
        }
        return 0;
    }
    int Wait(int timeoutMs) { return m_thread ? m_thread->Wait(timeoutMs) : -1; }
    void Close() { m_thread.reset(); }

private:
    std::unique_ptr<SF_SOFT_BASE::CSFThread> m_thread;
};
