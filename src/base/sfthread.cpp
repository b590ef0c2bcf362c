/*
 * Wraps a POSIX thread that runs a caller's procedure and can be waited on with a timeout. Start
 * passes the new thread a counted reference to the Record; Trampoline publishes the thread id,
 * runs the procedure and sets the finished event. Wait blocks on that event and then joins, while
 * the destructor detaches a started thread that was never joined.
 */
#include "base/sfthread.h"

#include "base/sfevent.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace SF_SOFT_BASE {

// Shared between the wrapper and its thread, so that the thread may outlive
// the wrapper (a detached thread) and the wrapper may outlive the thread.
struct CSFThread::Record {
    bool started = false;   // owner only
    bool joined = false;    // owner only
    pthread_t handle{};
    CSFEvent finished;      // set when the procedure returned
    ThreadProc proc = nullptr;
    void* param = nullptr;
    std::atomic<uint32_t> threadId{0};
};

namespace {

struct StartBlock {
    std::shared_ptr<CSFThread::Record> record;
};

}  // namespace

CSFThread::CSFThread() : m_record(std::make_shared<Record>()) {}

CSFThread::~CSFThread()
{
    if (m_record->started && !m_record->joined)
        pthread_detach(m_record->handle);
}

namespace {
void* Trampoline(void* arg);
}

int CSFThread::Start(size_t stackSize, ThreadProc proc, void* param, uint32_t /*flags*/,
                     uint32_t* threadId)
{
    // A repeated call reports success but starts nothing and leaves *threadId unwritten.
    if (m_record->started)
        return 1;
    if (!proc)
        return 0;
    // Filled in before pthread_create, which makes these writes visible to the new thread.
    m_record->proc = proc;
    m_record->param = param;
    m_record->finished.Create(0, 1);

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return 0;
    if (stackSize != 0 && pthread_attr_setstacksize(&attr, stackSize) != 0) {
        pthread_attr_destroy(&attr);
        return 0;
    }
    auto* block = new StartBlock{m_record};
    const int rc = pthread_create(&m_record->handle, &attr, &Trampoline, block);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread exists to take the block over; on success Trampoline deletes it.
        delete block;
        return 0;
    }
    m_record->started = true;
    if (threadId) {
        // The id is known once the new thread has run its first line.
        while (m_record->threadId.load(std::memory_order_acquire) == 0)
            sched_yield();
        *threadId = m_record->threadId.load(std::memory_order_acquire);
    }
    return 1;
}

namespace {
void* Trampoline(void* arg)
{
    // This local reference keeps the Record alive until the thread is done, even if the wrapper is
    // destroyed meanwhile.
    std::shared_ptr<CSFThread::Record> record = std::move(static_cast<StartBlock*>(arg)->record);
    delete static_cast<StartBlock*>(arg);
    record->threadId.store(CSFThread::CurrentThreadId(), std::memory_order_release);
    record->proc(record->param);
    record->finished.Set();
    return nullptr;
}
}  // namespace

int CSFThread::Wait(int timeoutMs)
{
    if (!m_record->started)
        return kWaitFailed;
    if (m_record->joined)
        return kWaitSignalled;
    // A thread waiting for itself would block, because finished is set only after its procedure
    // returns.
    if (pthread_equal(m_record->handle, pthread_self()))
        return kWaitFailed;
    const int rc = m_record->finished.Wait(timeoutMs);
    if (rc != CSFEvent::kWaitSignalled)
        return rc == CSFEvent::kWaitTimeout ? kWaitTimeout : kWaitFailed;
    // pthread_join has no timeout, so the event wait above bears it; by now the thread has only
    // its last few steps left.
    pthread_join(m_record->handle, nullptr);
    // A pthread may be joined only once; the flag makes later calls return at once and stops the
    // destructor from detaching.
    m_record->joined = true;
    return kWaitSignalled;
}

bool CSFThread::IsStarted() const
{
    return m_record->started;
}

uint32_t CSFThread::CurrentThreadId()
{
    thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

}  // namespace SF_SOFT_BASE
