#pragma once
// CSFMessageLoop: the task queues of one thread and the control that runs
// them there, one task at a time, in posting order.
//
// Kinds: kControlQt (0) runs tasks on the Qt GUI thread between Qt's events
// (create it on the GUI thread after the QCoreApplication exists, and drop it
// there before the application goes); kControlDefault (1) is the worker
// control, run by CSFThreadEx_Qt.
//
// Stopping: Quit stops the control. Once the loop's thread has stopped
// running it (the worker's Run returned, or Quit was called on the GUI
// thread), the loop is closed: its queued tasks are released unrun and later
// posts are refused and released at once, so a task that carries a
// SynSmartPtr never leaves its producer blocked.
//
// Threading: PostTask, PostIdleTask, Quit, GetControl, GetThreadId,
// IsLoopThread and IsClosed from any thread. Run, the delegate operations and
// Close on the loop's thread only. The thread id is atomic.

#include "base/sfmessagecontrol.h"
#include "base/sftaskqueue.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace TessaroBase {

class CSFMessageLoop : public CSFMessageControl::CDelegate,
                       public std::enable_shared_from_this<CSFMessageLoop> {
public:
    enum ControlKind : int32_t { kControlQt = 0, kControlDefault = 1 };

    // Makes a loop with a control of the given kind; an unknown kind gives a
    // loop without a control (posts are queued, nothing runs them).
    static std::shared_ptr<CSFMessageLoop> Create(int32_t controlKind);

    // Use Create; public only for std::make_shared.
    struct Passkey {
        explicit Passkey() = default;
    };
    explicit CSFMessageLoop(Passkey) {}
    virtual ~CSFMessageLoop();
    CSFMessageLoop(const CSFMessageLoop&) = delete;
    CSFMessageLoop& operator=(const CSFMessageLoop&) = delete;

    // Queues a task and wakes the control. An empty pointer is ignored.
    // Returns false when the task was not queued (empty, or the loop is
    // closed: the task is then released on the calling thread).
    bool PostTask(std::shared_ptr<CSFTask> task);
    bool PostIdleTask(std::shared_ptr<CSFTask> task);

    // Runs the control on this thread (workers: until Quit).
    void Run();
    // Stops the control; does not wait. On the loop's own thread it also
    // closes the loop at once.
    void Quit();
    // Releases every queued task unrun and refuses later posts. Loop thread only.
    void Close();
    bool IsClosed() const;

    std::shared_ptr<CSFMessageControl> GetControl() const { return m_control; }

    void SetThreadId(uint32_t id) { m_threadId.store(id, std::memory_order_release); }
    uint32_t GetThreadId() const { return m_threadId.load(std::memory_order_acquire); }
    // Whether the calling thread is the loop's thread.
    bool IsLoopThread() const;

    // Delegate operations (loop thread only).
    int DoWork() override;
    int DoDelayedWork() override { return 0; }
    int DoIdleWork() override;
    int IsIdle() override;

private:
    void AssertLoopThread() const;

    CSFTaskQueue m_queue;
    CSFTaskQueue m_idleQueue;
    std::shared_ptr<CSFMessageControl> m_control;  // set once by Create
    int32_t m_kind = -1;                           // set once by Create
    std::atomic<uint32_t> m_threadId{0};
};

}  // namespace TessaroBase
