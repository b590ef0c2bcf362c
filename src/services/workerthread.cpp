#include "services/workerthread.h"

#include <pthread.h>

#include "base/sfthreadex_qt.h"
#include "base/sftask.h"
#include "base/taskbase.h"
#include "services/crashhandler.h"

namespace {

// The name of the thread of a worker loop of loopType.
const char* WorkerThreadName(int32_t loopType)
{
    switch (loopType) {
    case TessaroBase::ML_HELPER:
        return "loop-helper";
    case TessaroBase::ML_PLAY:
        return "loop-play";
    case TessaroBase::ML_WATERMARK:
        return "loop-watermark";
    case TessaroBase::ML_EXPORT:
        return "loop-export";
    default:
        return "loop";
    }
}

}  // namespace

int StartWorkerThread(TessaroBase::CSFThreadEx_Qt& thread, int32_t loopType)
{
    const int started = thread.Start();
    if (started == 0) {
        const char* name = WorkerThreadName(loopType);
        thread.GetLoop()->PostTask(TessaroBase::MakePlainTask([name] { EnterProgramThread(name); }));
    }
    return started;
}

void EnterProgramThread(const char* name)
{
    // A name the system refuses leaves the inherited one; the stack is
    // prepared all the same.
    pthread_setname_np(pthread_self(), name);
    CrashHandlerPrepareThread();
}
