#pragma once

#include <cstdint>

namespace Velnor {
namespace Tolva {

// Monotonic clock. Thread-safe (stateless).
class CTime {
public:
    // Milliseconds of a steady clock with an arbitrary origin; never goes back.
    static int64_t getCurrentMilliSecond();
};

}  // namespace Tolva
}  // namespace Velnor
