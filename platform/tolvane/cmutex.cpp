#include "tolvane/cmutex.h"

namespace Velnor {
namespace Tolva {

void CMutex::lock() { m_mutex.lock(); }
void CMutex::unlock() { m_mutex.unlock(); }
bool CMutex::tryLock() { return m_mutex.try_lock(); }

}  // namespace Tolva
}  // namespace Velnor
