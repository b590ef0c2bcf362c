#pragma once
// The set of live framework windows, by address. Windows add themselves at
// construction and remove themselves first thing in their destructor, on the
// GUI thread; any thread may post to a window while it is registered.
//
// Threading: thread-safe; m_lock guards the set and is never held while
// calling out except for QCoreApplication::postEvent, which only queues.

#include <QObject>

class QEvent;

namespace sf_registry {

void Add(QObject* window);
void Remove(QObject* window);
// Queues the event for the window when it is registered; otherwise deletes
// the event. Returns whether it was queued.
bool PostIfAlive(const void* window, QEvent* event);
// The window when it is registered, else null. GUI thread only.
QObject* Find(const void* window);

}  // namespace sf_registry
