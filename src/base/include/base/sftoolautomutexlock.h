#pragma once
// CSFToolAutoMutexLock: holds a CSFToolMutex for its scope; Unlock releases it
// early, after which the destructor leaves the mutex alone.
//
// Threading: belongs to the thread that made it. The mutex must outlive it.

#include "base/sftoolmutex.h"

namespace SF_SOFT_BASE {

class CSFToolAutoMutexLock {
public:
    explicit CSFToolAutoMutexLock(CSFToolMutex* mutex) : m_mutex(mutex)
    {
        if (m_mutex) {
            m_mutex->Lock();
            m_locked = 1;
        }
    }
    virtual ~CSFToolAutoMutexLock()
    {
        if (m_locked)
            m_mutex->Unlock();
    }
    CSFToolAutoMutexLock(const CSFToolAutoMutexLock&) = delete;
    CSFToolAutoMutexLock& operator=(const CSFToolAutoMutexLock&) = delete;

    void Unlock()
    {
        if (m_locked) {
            m_locked = 0;
            m_mutex->Unlock();
        }
    }
    bool IsLocked() const { return m_locked != 0; }

private:
    CSFToolMutex* m_mutex;
    int m_locked = 0;
};

}  // namespace SF_SOFT_BASE
