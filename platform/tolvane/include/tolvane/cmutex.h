#pragma once

#include <mutex>

namespace Velnor {
namespace Tolva {

// A plain, non-recursive mutex. Satisfies BasicLockable, so it works with
// std::lock_guard. Thread-safe by design; not copyable.
class CMutex {
public:
    CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    void lock();
    void unlock();

private:
    std::mutex m_mutex;
};

}  // namespace Tolva
}  // namespace Velnor
