#pragma once
// CPortPool: the process-wide pool of the overlay library's 512 drawing ports
// (0..511). Each play object that opens an overlay track takes one port for
// as long as the track is open.
//
// Threading: GetInstance, AllocPort and FreePort from any thread; m_mutex
// guards m_used. The instance is made on first use and never destroyed.

#include "base/sftoolmutex.h"

#include <array>

class CPortPool {
public:
    static constexpr int kPortCount = 512;

    static CPortPool* GetInstance();

    // The lowest free port, now taken; -1 when all are taken.
    int AllocPort();
    // Gives a port back; values outside 0..511 are ignored.
    void FreePort(int port);
    // Number of ports taken (for checks).
    int UsedCount();

private:
    CPortPool() = default;
    SF_SOFT_BASE::CSFToolMutex m_mutex;
    std::array<int, kPortCount> m_used{};  // guarded by m_mutex
};
