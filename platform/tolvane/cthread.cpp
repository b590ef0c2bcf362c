/*
 * Asks the kernel for the caller's thread id by raw system call.
 */
#include "tolvane/cthread.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace Velnor {
namespace Tolva {

int CThread::getCurrentThreadID()
{
    return static_cast<int>(::syscall(SYS_gettid));
}

}  // namespace Tolva
}  // namespace Velnor
