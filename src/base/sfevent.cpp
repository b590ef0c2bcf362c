/*
 * Implements a waitable event, manual or automatic in its reset, on a mutex and a condition
 * variable. Create must come before Set, Reset and Wait, which otherwise report failure. Close
 * wakes the waiters and makes their waits fail.
 */
#include "base/sfevent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace SF_SOFT_BASE {

struct CSFEvent::Record {
    mutable std::mutex lock;
    std::condition_variable cond;
    bool created = false;       // guarded by lock
    bool manualReset = false;   // guarded by lock
    bool signalled = false;     // guarded by lock
    uint64_t generation = 0;    // guarded by lock; bumped by Close
};

CSFEvent::CSFEvent() : m_record(new Record) {}

CSFEvent::~CSFEvent() = default;

int CSFEvent::Create(int initialState, int manualReset)
{
    std::lock_guard<std::mutex> guard(m_record->lock);
    m_record->created = true;
    m_record->manualReset = manualReset != 0;
    m_record->signalled = initialState != 0;
    return 1;
}

int CSFEvent::Set()
{
    Record& r = *m_record;
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.created)
        return 0;
    // Signals do not add up: two Sets before a Wait release one automatic-reset waiter.
    if (r.signalled)
        return 1;
    r.signalled = true;
    // Notified under the lock: a waiter that wakes may destroy the event at once.
    if (r.manualReset)
        r.cond.notify_all();
    else
        r.cond.notify_one();
    return 1;
}

int CSFEvent::Reset()
{
    std::lock_guard<std::mutex> guard(m_record->lock);
    if (!m_record->created)
        return 0;
    m_record->signalled = false;
    return 1;
}

int CSFEvent::Wait(int timeoutMs)
{
    Record& r = *m_record;
    std::unique_lock<std::mutex> guard(r.lock);
    if (!r.created)
        return kWaitFailed;
    // Remembered so that a waiter asleep across a Close and a new Create fails, instead of taking
    // the new event's signal for its own.
    const uint64_t generation = r.generation;
    auto ready = [&r, generation] { return r.signalled || !r.created || r.generation != generation; };
    if (timeoutMs < 0) {
        r.cond.wait(guard, ready);
    } else {
        // Fixed once, so spurious wake-ups do not lengthen the wait; a timeout of 0 just polls.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!r.cond.wait_until(guard, deadline, ready))
            return kWaitTimeout;
    }
    if (!r.created || r.generation != generation)
        return kWaitFailed;
    // Consumed under the same lock that saw the signal, so no second waiter can take it too.
    if (!r.manualReset)
        r.signalled = false;
    return kWaitSignalled;
}

int CSFEvent::Close()
{
    {
        std::lock_guard<std::mutex> guard(m_record->lock);
        if (!m_record->created)
            return 1;
        // Cleared together with the signal and followed by the generation bump under one lock, so
        // a woken waiter sees the event as closed.
        m_record->created = false;
        m_record->signalled = false;
        ++m_record->generation;
        m_record->cond.notify_all();
    }
    return 1;
}

}  // namespace SF_SOFT_BASE
