/*
 * Hands out port numbers from one process-wide pool, lowest free number first, and takes them back
 * for reuse, with the table of marks guarded by a mutex.
 */
#include "PlayManager/portpool.h"

#include "base/sftoolautomutexlock.h"

#include <atomic>

using SF_SOFT_BASE::CSFToolAutoMutexLock;
using SF_SOFT_BASE::CSFToolMutex;

namespace {
// Made before main by static initialisation; guards the first creation.
CSFToolMutex g_createMutex;
std::atomic<CPortPool*> g_instance{nullptr};
}  // namespace

CPortPool* CPortPool::GetInstance()
{
    CPortPool* pool = g_instance.load(std::memory_order_acquire);
    if (pool)
        return pool;
    CSFToolAutoMutexLock lock(&g_createMutex);
    // Another thread may have created the pool while this one waited for the lock.
    pool = g_instance.load(std::memory_order_relaxed);
    if (!pool) {
        pool = new CPortPool();  // lives until the process ends
        // Pairs with the acquire load, so callers that skip the lock see a fully constructed pool.
        g_instance.store(pool, std::memory_order_release);
    }
    return pool;
}

int CPortPool::AllocPort()
{
    CSFToolAutoMutexLock lock(&m_mutex);
    for (int port = 0; port < kPortCount; ++port) {
        if (m_used[static_cast<size_t>(port)] == 0) {
            m_used[static_cast<size_t>(port)] = 1;
            return port;
        }
    }
    return -1;
}

void CPortPool::FreePort(int port)
{
    // Also ignores the -1 that AllocPort returns when every port is taken.
    if (port < 0 || port >= kPortCount)
        return;
    CSFToolAutoMutexLock lock(&m_mutex);
    m_used[static_cast<size_t>(port)] = 0;
}

int CPortPool::UsedCount()
{
    CSFToolAutoMutexLock lock(&m_mutex);
    int n = 0;
    // Marks are 0 or 1, so their sum is the count.
    for (int used : m_used)
        n += used;
    return n;
}
