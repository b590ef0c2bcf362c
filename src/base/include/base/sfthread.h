#pragma once
// CSFThread: one operating-system thread, started once.
//
// Start runs `proc(param)` on a new thread. Destroying the wrapper does not
// stop or wait for the thread: it detaches it and the thread runs on. Wait
// joins it with a bounded wait.
//
// Threading: Start, Wait, IsStarted and destruction belong to the owner.
// CurrentThreadId may be called anywhere. Not copyable.

#include <cstdint>
#include <memory>

namespace SF_SOFT_BASE {

class CSFThread {
public:
    using ThreadProc = unsigned (*)(void* param);

    static constexpr int kWaitSignalled = 0;
    static constexpr int kWaitTimeout = 258;
    static constexpr int kWaitFailed = -1;

    CSFThread();
    virtual ~CSFThread();
    CSFThread(const CSFThread&) = delete;
    CSFThread& operator=(const CSFThread&) = delete;

    // Starts the thread. stackSize 0 takes the default stack size; flags are
    // ignored. Returns 1 on success (and writes the new thread's id when
    // threadId is given), 1 without doing anything when already started, and
    // 0 when the system refuses to create the thread (then nothing runs).
    int Start(size_t stackSize, ThreadProc proc, void* param, uint32_t flags = 0,
              uint32_t* threadId = nullptr);
    // Waits up to timeoutMs (negative = no time-out) for the thread procedure
    // to return, then joins it. Returns kWaitSignalled, kWaitTimeout, or
    // kWaitFailed when the thread was never started.
    // Must not be called from the thread itself.
    int Wait(int timeoutMs);
    bool IsStarted() const;

    // The calling thread's system-wide id (never 0).
    static uint32_t CurrentThreadId();

    struct Record;  // opaque; shared by the wrapper and its thread

private:
    std::shared_ptr<Record> m_record;
};

}  // namespace SF_SOFT_BASE
