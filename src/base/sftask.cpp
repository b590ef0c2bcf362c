/*
 * Writes trace lines for the stages of a task: posted, queued, executed and destroyed.
 * SetTaskDebugInfo fills in the task's fields and traces the post; TraceExecute and the destructor
 * report later from those same fields. Each line is formatted in a stack buffer, cut if too long
 * and passed to detail::WriteTraceLine. The global threshold, compared with the task's own level,
 * decides which lines appear.
 */
#include "base/sftask.h"

#include "base/sfdatetime.h"

#include <cstdio>

namespace TessaroBase {

namespace {

// "[TaskInfo--%p]-%d-%d-%d %d:%d:%d-|{%-15.15s}|{%-15.15s}|" followed by the rest.
int WriteHead(char* buf, size_t size, const void* task, const char* loopName, const char* what)
{
    const SF_SOFT_BASE::CSFDateTime now = SF_SOFT_BASE::CSFDateTime::Now();
    const int n = std::snprintf(buf, size, "[TaskInfo--%p]-%d-%d-%d %d:%d:%d-|{%-15.15s}|{%-15.15s}|", task,
                                now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(),
                                now.GetSecond(), loopName, what);
    if (n < 0)
        return 0;
    // snprintf returns the length it wanted, not what it stored. Clamping to size - 1 keeps buf +
    // head inside the buffer for the caller's next write: a wanted 300 in 256 bytes gives 255.
    return static_cast<size_t>(n) >= size ? static_cast<int>(size - 1) : n;
}

// Cuts a line that did not fit so that it still ends in a line feed.
void EndLine(char* buf, size_t size, int written)
{
    // Here written is the full wanted length, head plus tail, or negative after a format error. In
    // a 256-byte buffer, 256 or more puts the line feed at index 254 and the NUL at 255.
    if (written < 0 || static_cast<size_t>(written) >= size) {
        buf[size - 2] = '\n';
        buf[size - 1] = '\0';
    }
}

// The threshold must reach both the minimum for this kind of line and the task's level. At
// threshold 1, a level 1 task traces its post, which needs 1, but not its destruction, which needs
// 2.
bool Traced(int32_t level, int32_t minThreshold)
{
    if (!GetTaskTraceSwitch())
        return false;
    const int32_t threshold = GetTaskTraceLevel();
    return threshold >= minThreshold && threshold >= level;
}

}  // namespace

CSFTask::~CSFTask()
{
    if (!Traced(GetTraceLevel(), 2))
        return;
    char buf[512];
    const int head = WriteHead(buf, sizeof buf, this, GetLoopTypeName(), "Destroy");
    const int n = std::snprintf(buf + head, sizeof buf - head, "             |<%s>.\n", GetTaskName().c_str());
    EndLine(buf, sizeof buf, n < 0 ? -1 : head + n);
    detail::WriteTraceLine(buf);
}

void CSFTask::TracePost()
{
    if (!Traced(GetTraceLevel(), 1))
        return;
    char buf[256];
    const int head = WriteHead(buf, sizeof buf, this, GetLoopTypeName(), "PostMessage");
    const int n = std::snprintf(buf + head, sizeof buf - head, "             |<%s> called by <%s> at file %s, line %d.\n",
                                GetTaskName().c_str(), GetCaller().c_str(), GetSourceFile().c_str(), GetLine());
    EndLine(buf, sizeof buf, n < 0 ? -1 : head + n);
    detail::WriteTraceLine(buf);
}

// The runStamp must come from GetPerformanceCounter, as it is compared with the creation time and
// the end time. Only the threshold is tested here, not the trace switch.
void CSFTask::TraceExecute(int64_t runStamp)
{
    const int32_t threshold = GetTaskTraceLevel();
    if (GetTraceLevel() > threshold)
        return;
    // Taken before any formatting, so the cost of writing the queue line does not count as
    // execution time.
    const int64_t endStamp = GetPerformanceCounter();
    const double freq = GetPerformanceFrequency();
    char cost[64];
    char buf[512];
    if (threshold >= 2) {
        // The counter difference over the frequency gives seconds: 2,500,000 ticks at 1e9 per
        // second print as "2.50 ms".
        std::snprintf(cost, sizeof cost, "%-.2f ms", static_cast<double>(runStamp - GetCreateTime()) / freq * 1000.0);
        const int head = WriteHead(buf, sizeof buf, this, GetLoopTypeName(), "Queue Cost");
        const int n = std::snprintf(buf + head, sizeof buf - head, "%13.13s|<%s>.\n", cost, GetTaskName().c_str());
        EndLine(buf, sizeof buf, n < 0 ? -1 : head + n);
        detail::WriteTraceLine(buf);
    }
    if (threshold >= 1) {
        std::snprintf(cost, sizeof cost, "%-.2f ms", static_cast<double>(endStamp - runStamp) / freq * 1000.0);
        const int head = WriteHead(buf, sizeof buf, this, GetLoopTypeName(), "Execute Cost");
        const int n = std::snprintf(buf + head, sizeof buf - head, "%13.13s|<%s>.\n", cost, GetTaskName().c_str());
        EndLine(buf, sizeof buf, n < 0 ? -1 : head + n);
        detail::WriteTraceLine(buf);
    }
}

void SetTaskDebugInfo(const std::shared_ptr<CSFTask>& task, int32_t loopType, const char* sourceFile,
                      int32_t line, const char* taskName, const char* caller, int32_t traceLevel)
{
    // With the switch off the task's fields stay as they were, so turning it on later does not
    // name tasks already posted.
    if (!GetTaskTraceSwitch() || !task)
        return;
    task->SetLoopType(loopType);
    task->SetSourceFile(sourceFile ? sourceFile : "");
    task->SetLine(line);
    task->SetTaskName(taskName ? taskName : "");
    task->SetCaller(caller ? caller : "");
    task->SetTraceLevel(traceLevel);
    // Must come last, since it reads the level, names and line set above.
    task->TracePost();
}

}  // namespace TessaroBase
