/*
 * Reads the steady clock and cuts it to whole milliseconds: 1.9 ms gives 1.
 */
#include "tolvane/ctime.h"

#include <chrono>

namespace Velnor {
namespace Tolva {

int64_t CTime::getCurrentMilliSecond()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace Tolva
}  // namespace Velnor
