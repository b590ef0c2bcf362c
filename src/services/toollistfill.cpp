/*
 * Hands a list of paths to a callback in time-limited slices, so a long list does not hold up the
 * event loop. Start runs the first slice before it returns. A slice that leaves paths over queues
 * the next with a zero timer, and Stop drops that one by destroying its context object.
 */
#include "services/toollistfill.h"

#include <QElapsedTimer>
#include <QTimer>

CToolListFill::CToolListFill() = default;
CToolListFill::~CToolListFill() = default;

void CToolListFill::Start(Paths paths, Take take, Sliced sliced)
{
    Stop();
    if (!paths)
        return;
    m_paths = std::move(paths);
    m_take = std::move(take);
    m_sliced = std::move(sliced);
    m_context = std::make_unique<QObject>();
    RunSlice(true);
}

void CToolListFill::Stop()
{
    m_context.reset();
    m_paths = nullptr;
    m_next = 0;
    m_take = nullptr;
    m_sliced = nullptr;
    m_forgotten.clear();
}

void CToolListFill::Forget(const std::vector<std::wstring>& paths)
{
    if (Running())
        m_forgotten.insert(paths.begin(), paths.end());
}

void CToolListFill::RunSlice(bool first)
{
    QElapsedTimer clock;
    clock.start();
    // The callbacks may stop the fill: hold the list for this call.
    const Paths held = m_paths;
    while (m_next < held.Size()) {
        const CToolListPath path = held.At(m_next++);
        if (m_forgotten.empty() || m_forgotten.count(path.Path()) == 0)
            m_take(path);
        // The clock is read only when m_next is a multiple of 64, skipped paths included, so a
        // slice can overrun its limit by several entries.
        if ((m_next & 63) == 0 && clock.elapsed() >= (first ? kFirstSliceMs : kSliceMs))
            break;
    }
    // The callbacks may stop or restart the fill: keep them for this call.
    const bool done = m_next >= held.Size();
    Sliced sliced = m_sliced;
    if (done)
        Stop();
    else
        QTimer::singleShot(0, m_context.get(), [this] { RunSlice(false); });
    if (sliced)
        sliced(first);
}
