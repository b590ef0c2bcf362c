#pragma once
// CSFThreadEx_Qt: a plain operating-system thread (not a QThread) that does
// nothing but run one message loop with the worker control.
//
// Life: CreateThreadEx (not started) -> Start (running its loop) -> Stop
// (quitting: the task in progress ends, the loop is closed and its queued
// tasks are released unrun) -> finished. While the thread runs it holds a
// strong reference to its thread object, and through it to the loop, so
// dropping the creator's reference never ends a running worker; Join waits
// for it with a bounded wait.
//
// Threading: CreateThreadEx, Start, Stop, Join and GetLoop from any thread
// other than the worker itself (Stop also from the worker). Run and
// ThreadProc belong to the new thread.

#include "base/sfevent.h"
#include "base/sfmessageloop.h"
#include "base/sfthread.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace TessaroBase {

class CSFThreadEx {
public:
    class CDelegate {
    public:
        virtual void Run() = 0;
        virtual ~CDelegate() = default;
    };
};

class CSFThreadEx_Qt : public CSFThreadEx::CDelegate, public std::enable_shared_from_this<CSFThreadEx_Qt> {
public:
    // The start-up hand-shake record.
    struct CSFThreadData {
        explicit CSFThreadData(std::pair<int32_t, int32_t> kind) : controlKind(kind.first), reserved(kind.second) {}
        SF_SOFT_BASE::CSFEvent startEvent;
        int32_t controlKind;
        int32_t reserved;
    };

    // Makes the thread object and its loop for {control kind, 0}; kind 1 is
    // the worker control. The thread is not started.
    static std::shared_ptr<CSFThreadEx_Qt> CreateThreadEx(std::pair<int32_t, int32_t> kind);

    // Use CreateThreadEx; public only for std::make_shared.
    struct Passkey {
        explicit Passkey() = default;
    };
    CSFThreadEx_Qt(Passkey, std::pair<int32_t, int32_t> kind);
    ~CSFThreadEx_Qt() override;

    // Starts the thread and returns 0 once it runs its loop, with the loop's
    // thread id already stored. Returns -1 when the system refuses to create
    // the thread (or it was started before); nothing then waits for it.
    // stackSize 0 takes the default size.
    int Start(size_t stackSize = 0);
    // Quits the loop; does not wait.
    void Stop();
    // Waits up to timeoutMs (negative = no time-out) for the thread to end.
    // Returns true when it has ended (or never started).
    bool Join(int timeoutMs);
    std::shared_ptr<CSFMessageLoop> GetLoop() const { return m_loop; }

    // Thread body (on the new thread): signals the start, runs the loop until
    // Quit, then closes the loop.
    void Run() override;
    static unsigned ThreadProc(void* param);

private:
    std::shared_ptr<CSFThreadData> m_data;
    std::shared_ptr<CSFMessageLoop> m_loop;
    SF_SOFT_BASE::CSFThread m_thread;
    bool m_startCalled = false;
};

}  // namespace TessaroBase
