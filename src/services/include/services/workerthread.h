// Starting the thread of a worker loop (ML_HELPER, ML_PLAY, ML_EXPORT,
// ML_WATERMARK).
//
// Threading: called by the loop's creator before it registers the loop, so
// that no other task can be queued ahead of the first one posted here.
#pragma once

namespace TessaroBase {
class CSFThreadEx_Qt;
}

// Starts the thread (CSFThreadEx_Qt::Start) and makes its loop's first task
// give the thread its own signal stack, so that a stack overflow on the loop
// still leaves a crash note. Returns Start's result: 0 when the loop runs.
int StartWorkerThread(TessaroBase::CSFThreadEx_Qt& thread);
