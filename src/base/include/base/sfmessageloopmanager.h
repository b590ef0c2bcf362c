#pragma once
// CSFMessageLoopManager: the process-wide registry from loop type to message
// loop; every posting site finds its target loop here.
//
// Posting contract (any thread): build the task (MakeTask & co.), then
//     SF_POST_TASK(ML_PLAY, task, "&CPlayManagerPlayLogic::Task_PlayOneFile",
//                  "CPlayManagerUILogic::PlayOneFile");
// which fills the task's trace record (when tracing is on) and posts it to
// the loop registered for the type. A type without a loop, or a loop that has
// stopped, drops the task (it is released on the calling thread).
//
// Shutdown contract (GUI thread, after the Qt event loop returned, before the
// QCoreApplication goes): Stop the workers, Join them with a bounded wait,
// then Shutdown the manager, which quits and unregisters every loop (the GUI
// loop is closed there, its queued tasks released), then drop the thread
// objects and the GUI loop.
//
// Threading: every operation from any thread; m_lock guards m_loops and is
// held only for the lookup or update, never while a loop is posted to, quit
// or released.

#include "base/sfmessageloop.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace TessaroBase {

class CSFMessageLoopManager {
public:
    // The one instance (created thread-safely on first use, lives until exit).
    static std::shared_ptr<CSFMessageLoopManager> GetInstance();

    CSFMessageLoopManager() = default;
    ~CSFMessageLoopManager() = default;
    CSFMessageLoopManager(const CSFMessageLoopManager&) = delete;
    CSFMessageLoopManager& operator=(const CSFMessageLoopManager&) = delete;

    // The loop registered for the type, or an empty pointer.
    std::shared_ptr<CSFMessageLoop> GetLoop(int32_t loopType) const;
    // Registers a loop for the type. A different loop registered before under
    // that type is unregistered, runs the tasks already queued in it and then
    // stops, so its worker thread ends instead of idling for ever.
    void SetLoop(const std::shared_ptr<CSFMessageLoop>& loop, int32_t loopType);
    // Unregisters and returns the loop of the type (without stopping it).
    std::shared_ptr<CSFMessageLoop> RemoveLoop(int32_t loopType);
    // Whether the calling thread is the thread of the loop registered for the
    // type (false when none is). Callers may assert it; it prints nothing.
    bool IsInLoopThread(int32_t loopType, const char* function = nullptr, const char* message = nullptr) const;
    // Quits and unregisters every loop. Call on the GUI thread during
    // shutdown: the GUI loop is closed at once; workers close when their
    // thread stops. Later posts to any type are dropped.
    void Shutdown();

private:
    mutable std::mutex m_lock;
    std::map<int32_t, std::shared_ptr<CSFMessageLoop>> m_loops;  // guarded by m_lock
};

// Fills the trace record and posts the task to the loop of the type.
// Returns true when the task was queued.
bool PostTaskToLoop(int32_t loopType, std::shared_ptr<CSFTask> task, const char* sourceFile, int32_t line,
                    const char* taskName, const char* caller);

}  // namespace TessaroBase

// Posts a task built by MakeTask & co. to the loop of a loop type.
#define SF_POST_TASK(loopType, task, taskName, caller) \
    ::TessaroBase::PostTaskToLoop((loopType), (task), __FILE__, __LINE__, (taskName), (caller))
