#pragma once

namespace Velnor {
namespace Tolva {

// Thread helpers. Thread-safe (stateless).
class CThread {
public:
    // The kernel id of the calling thread.
    static int getCurrentThreadID();
};

}  // namespace Tolva
}  // namespace Velnor
