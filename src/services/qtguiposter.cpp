/*
 * Checks for the application object's thread and queues tasks to its event loop; without a
 * QCoreApplication the check is false and tasks are dropped.
 */
#include "services/qtguiposter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

bool CQtGuiPoster::IsGuiThread() const {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void CQtGuiPoster::PostToGui(std::function<void()> task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !task) {
        return;
    }
    // Queued even on the GUI thread itself, so the task never runs inside this call.
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}
