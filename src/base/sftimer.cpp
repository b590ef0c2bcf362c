/*
 * Forwards QObject timer events to a plain callback, passing the timer id and the user pointer
 * given to Start.
 */
#include "base/sftimer.h"

#include <QTimerEvent>

namespace SF_SOFT_BASE {

CSFTimer::CSFTimer(QObject* parent) : QObject(parent) {}

CSFTimer::~CSFTimer() = default;

int CSFTimer::Start(int intervalMs, Callback callback, void* user)
{
    m_callback = callback;
    m_user = user;
    m_timerId = startTimer(intervalMs, Qt::CoarseTimer);
    return m_timerId;
}

void CSFTimer::Stop()
{
    // Zero means no timer is running, so a second Stop does nothing.
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void CSFTimer::timerEvent(QTimerEvent* event)
{
    if (m_callback)
        m_callback(event->timerId(), m_user);
}

}  // namespace SF_SOFT_BASE
