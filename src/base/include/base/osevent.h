#pragma once
// COSEvent: the older event wrapper used by the system-load sampler.
// Note the argument order of Create: manual reset first, then the initial
// state (the reverse of CSFEvent::Create). Results are 0 for success and -1
// for failure.
//
// Threading: Set and Wait from any thread; Create, Close and destruction
// belong to the owner. Not copyable.

#include "base/sfevent.h"

class COSEvent {
public:
    COSEvent() = default;
    virtual ~COSEvent() = default;
    COSEvent(const COSEvent&) = delete;
    COSEvent& operator=(const COSEvent&) = delete;

    int Create(int manualReset, int initialState) { return m_event.Create(initialState, manualReset) ? 0 : -1; }
    int Set() { return m_event.Set(); }
    int Reset() { return m_event.Reset(); }
    // SF_SOFT_BASE::CSFEvent wait results: 0 signalled, 258 time-out, -1 not created.
    int Wait(int timeoutMs) { return m_event.Wait(timeoutMs); }
    void Close() { m_event.Close(); }

private:
    SF_SOFT_BASE::CSFEvent m_event;
};
