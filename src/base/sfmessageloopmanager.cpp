/*
 * Keeps the process-wide table from loop type to message loop and posts tasks through it. Lookups
 * hand out shared pointers, so a loop stays alive for a caller even when it is replaced meanwhile.
 * The lock covers the table alone; posting to loops and stopping them happen outside it.
 */
#include "base/sfmessageloopmanager.h"

#include "base/sfthread.h"

#include <vector>

namespace TessaroBase {

std::shared_ptr<CSFMessageLoopManager> CSFMessageLoopManager::GetInstance()
{
    // Never destroyed: a layer thread abandoned in a listener call, or a play
    // object released after main returned, may still post while the process
    // exits; the post then finds no loop and is dropped.
    static const auto* const instance =
        new std::shared_ptr<CSFMessageLoopManager>(std::make_shared<CSFMessageLoopManager>());
    return *instance;
}

std::shared_ptr<CSFMessageLoop> CSFMessageLoopManager::GetLoop(int32_t loopType) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_loops.find(loopType);
    return it == m_loops.end() ? nullptr : it->second;
}

void CSFMessageLoopManager::SetLoop(const std::shared_ptr<CSFMessageLoop>& loop, int32_t loopType)
{
    // Declared outside the locked block, so the old loop is posted to and released without the
    // lock.
    std::shared_ptr<CSFMessageLoop> previous;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_loops.find(loopType);
        if (it != m_loops.end()) {
            previous = std::move(it->second);
            // Needed because emplace does not overwrite an existing entry; a null loop thus simply
            // clears the slot.
            m_loops.erase(it);
        }
        if (loop)
            m_loops.emplace(loopType, loop);
    }
    // Setting the same loop again must not stop it.
    if (previous && previous != loop) {
        // Drain: everything queued so far runs, then the loop stops.
        std::weak_ptr<CSFMessageLoop> weak = previous;
        // The task sits in the old loop's own queue, so a strong pointer in it would keep that
        // loop alive. As it runs on the loop's thread, Quit also closes the queues.
        previous->PostTask(MakePlainTask([weak] {
            if (std::shared_ptr<CSFMessageLoop> old = weak.lock())
                old->Quit();
        }));
    }
}

std::shared_ptr<CSFMessageLoop> CSFMessageLoopManager::RemoveLoop(int32_t loopType)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_loops.find(loopType);
    if (it == m_loops.end())
        return nullptr;
    std::shared_ptr<CSFMessageLoop> loop = std::move(it->second);
    m_loops.erase(it);
    return loop;
}

bool CSFMessageLoopManager::IsInLoopThread(int32_t loopType, const char* /*function*/, const char* /*message*/) const
{
    std::shared_ptr<CSFMessageLoop> loop = GetLoop(loopType);
    return loop && loop->IsLoopThread();
}

void CSFMessageLoopManager::Shutdown()
{
    std::map<int32_t, std::shared_ptr<CSFMessageLoop>> loops;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Emptied in one step, so later lookups find nothing while the loops are being stopped.
        // Unlike replacement in SetLoop, this does not wait for queued tasks to run first.
        loops.swap(m_loops);
    }
    for (auto& entry : loops)
        entry.second->Quit();
}

bool PostTaskToLoop(int32_t loopType, std::shared_ptr<CSFTask> task, const char* sourceFile, int32_t line,
                    const char* taskName, const char* caller)
{
    if (!task)
        return false;
    // Filled in before the post, since the loop's thread may run the task as soon as it is queued.
    SetTaskDebugInfo(task, loopType, sourceFile, line, taskName, caller, 1);
    std::shared_ptr<CSFMessageLoop> loop = CSFMessageLoopManager::GetInstance()->GetLoop(loopType);
    if (!loop)
        return false;
    return loop->PostTask(std::move(task));
}

}  // namespace TessaroBase
