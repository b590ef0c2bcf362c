#include "base/sfmessagecontrol_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QtDebug>

namespace TessaroBase {

CSFMessageControl_Qt::MsgQObject::MsgQObject(std::weak_ptr<CDelegate> delegate)
    : m_delegate(std::move(delegate))
{
}

bool CSFMessageControl_Qt::MsgQObject::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(kPostEventType)) {
        m_wakePending.store(false);
        // While a task runs, the pass that runs it restarts the timer itself.
        if (!m_busy && m_timer && !m_timer->isActive())
            m_timer->start(0);
        return true;
    }
    // Every other event keeps its normal handling: the deferred delete of a
    // pump handed over by a loop dropped on another thread among them.
    return QObject::event(e);
}

bool CSFMessageControl_Qt::MsgQObject::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Timer:
        if (watched == m_timer && static_cast<QTimerEvent*>(e)->timerId() == m_timer->timerId()) {
            RunOnce();
            return true;
        }
        return false;
    case QEvent::ApplicationActivate:
    case QEvent::ApplicationDeactivate:
        qDebug("ApplicationActivate == %s", e->type() == QEvent::ApplicationActivate ? "true" : "false");
        return false;
    default:
        return false;
    }
}

void CSFMessageControl_Qt::MsgQObject::RunOnce()
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "CSFMessageControl_Qt", "pump run off the GUI thread");
    std::shared_ptr<CDelegate> delegate = m_delegate.lock();
    if (!delegate) {
        m_timer->stop();
        return;
    }
    if (m_busy) {
        // A tick inside a nested event loop of the running task: wait for it.
        m_timer->stop();
        return;
    }
    struct BusyScope {
        bool& flag;
        explicit BusyScope(bool& f) : flag(f) { flag = true; }
        ~BusyScope() { flag = false; }
    };
    int ran = 0;
    {
        BusyScope scope(m_busy);
        ran = delegate->DoWork();
        if (!ran)
            ran = delegate->DoIdleWork();
    }
    if (!ran) {
        m_timer->stop();
        return;
    }
    // The task (or a nested pass during it) may have stopped the timer.
    if (!m_timer->isActive() && !delegate->IsIdle())
        m_timer->start(0);
}

CSFMessageControl_Qt::CSFMessageControl_Qt(std::weak_ptr<CDelegate> delegate)
{
    Q_ASSERT_X(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(),
               "CSFMessageControl_Qt", "the GUI loop is made on the GUI thread after the application");
    m_pump = new MsgQObject(std::move(delegate));
    auto* timer = new QTimer(m_pump);
    m_pump->SetTimer(timer);
    timer->start(0);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(m_pump);
}

CSFMessageControl_Qt::~CSFMessageControl_Qt()
{
    if (!m_pump)
        return;
    if (QThread::currentThread() == m_pump->thread()) {
        m_pump->GetTimer()->stop();
        delete m_pump;  // also removes the event filter
    } else {
        m_pump->deleteLater();
    }
}

void CSFMessageControl_Qt::Run()
{
    m_pump->RunOnce();
}

void CSFMessageControl_Qt::ScheduleWork()
{
    if (m_pump->ClaimWake())
        QCoreApplication::postEvent(m_pump, new QEvent(static_cast<QEvent::Type>(kPostEventType)));
}

void CSFMessageControl_Qt::Quit()
{
    QTimer* timer = m_pump->GetTimer();
    if (QThread::currentThread() == timer->thread())
        timer->stop();
    else
        QMetaObject::invokeMethod(timer, "stop", Qt::QueuedConnection);
}

bool CSFMessageControl_Qt::IsPumping() const
{
    return m_pump->GetTimer()->isActive();
}

}  // namespace TessaroBase
