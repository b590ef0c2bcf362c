/*
 * Runs a message loop on a thread of its own. Start returns only after the new thread has given
 * the loop its id and signalled; Run then stays in the loop until it quits, which Stop requests,
 * and closes it. The thread holds a shared reference to the object while it runs.
 */
#include "base/sfthreadex_qt.h"

namespace TessaroBase {

std::shared_ptr<CSFThreadEx_Qt> CSFThreadEx_Qt::CreateThreadEx(std::pair<int32_t, int32_t> kind)
{
    return std::make_shared<CSFThreadEx_Qt>(Passkey(), kind);
}

CSFThreadEx_Qt::CSFThreadEx_Qt(Passkey, std::pair<int32_t, int32_t> kind)
    : m_data(std::make_shared<CSFThreadData>(kind)), m_loop(CSFMessageLoop::Create(kind.first))
{
}

CSFThreadEx_Qt::~CSFThreadEx_Qt() = default;  // m_thread detaches a thread still running

int CSFThreadEx_Qt::Start(size_t stackSize)
{
    if (m_startCalled)
        return -1;
    // Set before the attempt and not cleared on failure, so an object gets a single try.
    m_startCalled = true;
    m_data->startEvent.Create(1, 1);
    m_data->startEvent.Reset();
    // The new thread owns this reference from here on.
    auto* self = new std::shared_ptr<CSFThreadEx::CDelegate>(shared_from_this());
    if (!m_thread.Start(stackSize, &CSFThreadEx_Qt::ThreadProc, self)) {
        // The thread never ran, so the handed reference is still owned here.
        delete self;
        m_data->startEvent.Close();
        return -1;
    }
    m_data->startEvent.Wait(SF_SOFT_BASE::CSFEvent::kInfinite);
    m_data->startEvent.Close();
    return 0;
}

void CSFThreadEx_Qt::Stop()
{
    if (m_loop)
        m_loop->Quit();
}

bool CSFThreadEx_Qt::Join(int timeoutMs)
{
    // A thread that was never started counts as finished.
    if (!m_thread.IsStarted())
        return true;
    const int rc = m_thread.Wait(timeoutMs);
    return rc == SF_SOFT_BASE::CSFThread::kWaitSignalled;
}

void CSFThreadEx_Qt::Run()
{
    m_loop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    m_data->startEvent.Set();
    m_loop->Run();
    m_loop->Close();
}

unsigned CSFThreadEx_Qt::ThreadProc(void* param)
{
    auto* handed = static_cast<std::shared_ptr<CSFThreadEx::CDelegate>*>(param);
    std::shared_ptr<CSFThreadEx::CDelegate> self = std::move(*handed);
    delete handed;
    self->Run();
    // If this is the last reference, the object is destroyed on its own thread, where m_thread
    // detaches instead of joining.
    self.reset();
    return 0;
}

}  // namespace TessaroBase
