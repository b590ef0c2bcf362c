#pragma once
// SynSmartPtr: the frame hand-shake token. It refers weakly to an event owned
// by the waiting side and sets that event when the token is destroyed, that
// is when the last shared_ptr to it goes: after the GUI side has drawn the
// frame and dropped the task that carried it, or when that task is released
// unrun because its loop stopped.
//
// Use: the producer resets its event, makes the token with
// std::make_shared<SynSmartPtr>(event), captures the shared_ptr in the posted
// task, drops its own copy and waits on the event. One frame in flight.
//
// Threading: made on the producer's thread, destroyed on whichever thread
// drops the last reference; the destructor only sets an event, which is safe
// from any thread. Not copyable; pass it as std::shared_ptr<SynSmartPtr>.

#include "base/sfevent.h"

#include <memory>

namespace TessaroBase {

class SynSmartPtr {
public:
    explicit SynSmartPtr(const std::shared_ptr<SF_SOFT_BASE::CSFEvent>& event) : m_event(event) {}
    ~SynSmartPtr()
    {
        if (std::shared_ptr<SF_SOFT_BASE::CSFEvent> event = m_event.lock())
            event->Set();
    }
    SynSmartPtr(const SynSmartPtr&) = delete;
    SynSmartPtr& operator=(const SynSmartPtr&) = delete;

private:
    std::weak_ptr<SF_SOFT_BASE::CSFEvent> m_event;
};

}  // namespace TessaroBase
