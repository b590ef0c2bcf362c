#include "sfwindowregistry.h"

#include <QCoreApplication>
#include <QEvent>
#include <mutex>
#include <unordered_set>

namespace sf_registry {
namespace {
// Never destroyed, so windows that outlive static destruction can still
// remove themselves.
std::mutex& Lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::unordered_set<const void*>& Windows() {
  static auto* s = new std::unordered_set<const void*>;
  return *s;
}
}  // namespace

void Add(QObject* window) {
  std::lock_guard<std::mutex> g(Lock());
  Windows().insert(static_cast<const void*>(window));
}

void Remove(QObject* window) {
  std::lock_guard<std::mutex> g(Lock());
  Windows().erase(static_cast<const void*>(window));
}

bool PostIfAlive(const void* window, QEvent* event) {
  {
    std::lock_guard<std::mutex> g(Lock());
    if (window && Windows().count(window)) {
      // The window cannot finish its destruction while we hold the lock;
      // once queued, Qt drops the event if the window is deleted first.
      QCoreApplication::postEvent(static_cast<QObject*>(const_cast<void*>(window)), event, Qt::NormalEventPriority);
      return true;
    }
  }
  delete event;
  return false;
}

QObject* Find(const void* window) {
  std::lock_guard<std::mutex> g(Lock());
  if (window && Windows().count(window)) return static_cast<QObject*>(const_cast<void*>(window));
  return nullptr;
}

}  // namespace sf_registry
