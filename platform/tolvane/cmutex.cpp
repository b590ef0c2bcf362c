#include "tolvane/cmutex.h"

namespace Velnor {
namespace Tolva {

void CMutex::lock() { m_mutex.lock(); }
void CMutex::unlock() { m_mutex.unlock(); }

}  // namespace Tolva
}  // namespace Velnor
