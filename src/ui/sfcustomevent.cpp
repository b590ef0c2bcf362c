/*
 * Carries messages to windows as Qt events of one registered type. Both senders resolve the target
 * through the window registry; one queues the event, the other delivers it before returning.
 */
#include "ui/sfcustomevent.h"

#include <QCoreApplication>
#include <QThread>

#include "sfwindowregistry.h"

QEvent::Type SFCustomEventType() {
  // The local static registers the type once, even when another file's start-up code calls first.
  static const QEvent::Type s_type = static_cast<QEvent::Type>(QEvent::registerEventType(-1));
  return s_type;
}

namespace {
// Registers the type at start-up, as the program did.
const QEvent::Type g_registeredAtStart = SFCustomEventType();
}  // namespace

CSFCustomEvent::CSFCustomEvent(uint32_t message, uint32_t code, intptr_t value, uint32_t id)
    : QEvent(SFCustomEventType()), m_message(message), m_code(code), m_value(value), m_id(id) {}

CSFCustomEvent::~CSFCustomEvent() = default;

void SFPostMessage(const void* target, uint32_t id, intptr_t value) {
  if (!target) return;
  // A posted event outlives this call, so it is allocated on the heap, unlike the one sent below.
  sf_registry::PostIfAlive(target, new CSFCustomEvent(WM_USER_MESSAGE, WM_USER_MESSAGE, value, id));
}

void SFSendMessage(const void* target, uint32_t id, intptr_t value) {
  QObject* obj = sf_registry::Find(target);
  // Delivered at once, so only on the window's own (GUI) thread.
  if (!obj || obj->thread() != QThread::currentThread()) return;
  CSFCustomEvent event(WM_USER_MESSAGE, WM_USER_MESSAGE, value, id);
  QCoreApplication::sendEvent(obj, &event);
}
