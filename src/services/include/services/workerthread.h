// Starting the program's threads: the thread of a worker loop (ML_HELPER,
// ML_PLAY, ML_EXPORT, ML_WATERMARK), and plain threads for short jobs (a
// key-server request).
//
// Threading: StartWorkerThread is called by the loop's creator before it
// registers the loop, so that no other task can be queued ahead of the first
// one posted here. StartProgramThread may be called from any thread.
#pragma once

#include <cstdint>
#include <thread>
#include <utility>

namespace TessaroBase {
class CSFThreadEx_Qt;
}

// Starts the thread (CSFThreadEx_Qt::Start) and makes its loop's first task
// enter it as a program thread (below) named after the loop it runs
// (loopType, ML_HELPER ... ML_EXPORT: "loop-helper" ... "loop-export";
// "loop" for another type), so that a fault or a stack overflow on the loop
// leaves a crash note naming it. Returns Start's result: 0 when the loop
// runs.
int StartWorkerThread(TessaroBase::CSFThreadEx_Qt& thread, int32_t loopType);

// Names the calling thread (at most 15 bytes are kept) and gives it its own
// signal stack: what a plain thread of the program does first, so that a
// fault or a stack overflow on it leaves a crash note that names it.
void EnterProgramThread(const char* name);

// Starts a plain thread that enters as above, then runs body. name must
// outlive the thread (a literal). Throws std::system_error as std::thread
// does when no thread can be made.
template <class Body>
std::thread StartProgramThread(const char* name, Body body)
{
    return std::thread([name, body = std::move(body)]() mutable {
        EnterProgramThread(name);
        body();
    });
}
