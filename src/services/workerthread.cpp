#include "services/workerthread.h"

#include <pthread.h>

#include "base/sfthreadex_qt.h"
#include "base/sftask.h"
#include "services/crashhandler.h"

int StartWorkerThread(TessaroBase::CSFThreadEx_Qt& thread)
{
    const int started = thread.Start();
    if (started == 0)
        thread.GetLoop()->PostTask(TessaroBase::MakePlainTask([] { CrashHandlerPrepareThread(); }));
    return started;
}

void EnterProgramThread(const char* name)
{
    // A name the system refuses leaves the inherited one; the stack is
    // prepared all the same.
    pthread_setname_np(pthread_self(), name);
    CrashHandlerPrepareThread();
}
