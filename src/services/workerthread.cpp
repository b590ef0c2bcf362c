#include "services/workerthread.h"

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
