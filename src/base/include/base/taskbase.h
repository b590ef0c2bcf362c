#pragma once
// Loop types, the trace record every task carries (CTaskBase) and the
// process-wide task-trace settings.
//
// Threading: a CTaskBase is filled by its poster before it is posted and read
// by the loop that runs it; the posting hand-off orders the two. The trace
// settings are atomics and may be changed from any thread.

#include <cstdint>
#include <functional>
#include <string>

namespace TessaroBase {

// Loop types: the number by which a posting site names its target loop.
enum : int32_t {
    ML_MAIN = 1,       // the Qt GUI thread
    ML_HELPER = 2,     // worker
    ML_PLAY = 3,       // worker
    ML_WATERMARK = 4,  // worker
    ML_TEST = 5,       // never created
    ML_EXPORT = 6,     // worker
};

// "ML_MAIN" ... "ML_EXPORT" for the types above, "UNKNOWN" for any other.
const char* LoopTypeName(int32_t loopType);

// Performance counter: ticks of a monotonic clock and their frequency (Hz).
int64_t GetPerformanceCounter();
double GetPerformanceFrequency();

class CTaskBase {
public:
    CTaskBase();
    virtual ~CTaskBase();
    CTaskBase(const CTaskBase&) = delete;
    CTaskBase& operator=(const CTaskBase&) = delete;

    void SetSourceFile(const std::string& file) { m_sourceFile = file; }
    void SetLine(int32_t line) { m_line = line; }
    void SetTaskName(const std::string& name) { m_taskName = name; }
    void SetCaller(const std::string& caller) { m_caller = caller; }
    void SetLoopType(int32_t loopType) { m_loopType = loopType; }
    void SetTraceLevel(int32_t level) { m_traceLevel = level; }

    std::string GetSourceFile() const { return m_sourceFile; }
    int32_t GetLine() const { return m_line; }
    std::string GetTaskName() const { return m_taskName; }
    std::string GetCaller() const { return m_caller; }
    const char* GetLoopTypeName() const { return LoopTypeName(m_loopType); }
    int32_t GetTraceLevel() const { return m_traceLevel; }
    int64_t GetCreateTime() const { return m_createTime; }

private:
    std::string m_sourceFile;
    int32_t m_line = 0;
    std::string m_taskName;
    std::string m_caller;
    int32_t m_loopType = 0;
    int64_t m_createTime = 0;
    int32_t m_traceLevel = 1;
};

// Task trace. Off by default; the program keeps it off. With the switch on,
// a task whose level is at most the threshold writes a post line, its
// "Execute Cost" line (threshold >= 1), its "Queue Cost" line (>= 2) and its
// "Destroy" line (>= 2) to the trace sink.
void SetTaskTraceSwitch(bool on);
bool GetTaskTraceSwitch();
void SetTaskTraceLevel(int32_t threshold);
int32_t GetTaskTraceLevel();

// Where trace lines go: one call per line, the line ending in '\n'. The
// default writes to standard error. An empty function restores the default.
// The sink is called on whichever thread posts, runs or destroys a task.
using TaskTraceSink = std::function<void(const char* line)>;
void SetTaskTraceSink(TaskTraceSink sink);

namespace detail {
// Writes one trace line through the current sink.
void WriteTraceLine(const char* line);
}  // namespace detail

}  // namespace TessaroBase
