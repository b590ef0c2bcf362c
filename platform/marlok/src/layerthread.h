// Starting a thread of the layer: the new thread names itself and calls the
// host's start hook (marlok/threadstart.h) before it runs its body.
//
// Threading: StartLayerThread may be called from any thread; it throws
// std::system_error as std::thread does when no thread can be made.
#pragma once

#include <thread>
#include <utility>

#include "marlok/threadstart.h"

namespace MARLOK {

// Names the calling thread and calls the host's start hook, if any.
void EnterLayerThread(const char* name);

// name must outlive the thread (the names of threadstart.h do).
template <class Body>
std::thread StartLayerThread(const char* name, Body body) {
  return std::thread([name, body = std::move(body)]() mutable {
    EnterLayerThread(name);
    body();
  });
}

}  // namespace MARLOK
