#pragma once
// CSFToolMutex: a recursive mutex (the owning thread may lock it again).
//
// Threading: thread-safe; Lock/Unlock pair up on one thread. Not copyable.
// Prefer CSFToolAutoMutexLock to paired calls.

#include <mutex>

namespace SF_SOFT_BASE {

class CSFToolMutex {
public:
    CSFToolMutex() = default;
    virtual ~CSFToolMutex() = default;
    CSFToolMutex(const CSFToolMutex&) = delete;
    CSFToolMutex& operator=(const CSFToolMutex&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    // Returns 1 when the mutex was taken, 0 when another thread holds it.
    int TryLock() { return m_mutex.try_lock() ? 1 : 0; }

private:
    std::recursive_mutex m_mutex;
};

}  // namespace SF_SOFT_BASE
