#include "layerthread.h"

#include <pthread.h>

#include <atomic>

namespace MARLOK {
namespace {

std::atomic<ThreadStartHook> g_startHook{nullptr};

}  // namespace

void SetThreadStartHook(ThreadStartHook hook) { g_startHook.store(hook); }

void EnterLayerThread(const char* name) {
  // A name the system refuses (too long) leaves the inherited one: only the
  // notes lose it.
  pthread_setname_np(pthread_self(), name);
  if (ThreadStartHook hook = g_startHook.load()) hook();
}

}  // namespace MARLOK
