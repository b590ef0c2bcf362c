#pragma once
// CSFEvent: a wake-up event, signalled or not, that resets itself after one
// successful wait (auto-reset) or stays signalled until Reset (manual reset).
//
// Threading: Set, Reset and Wait may be called from any thread at the same
// time, also while the owner calls Close. Create, Close and destruction belong
// to the owner; the owner must not destroy the object while another thread is
// inside Wait (share it through a shared_ptr when others hold it, as
// SynSmartPtr does). Not copyable.

#include <cstdint>
#include <memory>

namespace SF_SOFT_BASE {

class CSFEvent {
public:
    // Results of Wait.
    static constexpr int kWaitSignalled = 0;
    static constexpr int kWaitTimeout = 258;
    static constexpr int kWaitFailed = -1;
    // Wait without time-out.
    static constexpr int kInfinite = -1;

    CSFEvent();
    virtual ~CSFEvent();
    CSFEvent(const CSFEvent&) = delete;
    CSFEvent& operator=(const CSFEvent&) = delete;

    // Creates the event. The first argument is the initial state, the second
    // the manual-reset flag. Returns 1; a second Create re-creates it.
    int Create(int initialState, int manualReset);
    // Signals the event; wakes every waiter (manual reset) or one (auto
    // reset). Returns 1, or 0 when the event is not created.
    int Set();
    // Clears the signal. Returns 1, or 0 when the event is not created.
    int Reset();
    // Waits until signalled or until timeoutMs passed (kInfinite = no
    // time-out). Returns kWaitSignalled, kWaitTimeout, or kWaitFailed when the
    // event is not created (also when it is closed while waiting).
    int Wait(int timeoutMs);
    // Closes the event; waiters return kWaitFailed. Returns 1.
    int Close();

private:
    struct Record;
    std::unique_ptr<Record> m_record;
};

}  // namespace SF_SOFT_BASE
