/*
 * Provides the shared basis for task tracing: loop type names, a steady clock, the global switch
 * and threshold, and the output sink. Tasks stamp their creation time from this clock when
 * constructed. Switch and threshold are independent relaxed atomics, while the sink is guarded by
 * a mutex.
 */
#include "base/taskbase.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

namespace TessaroBase {

const char* LoopTypeName(int32_t loopType)
{
    switch (loopType) {
    case ML_MAIN: return "ML_MAIN";
    case ML_HELPER: return "ML_HELPER";
    case ML_PLAY: return "ML_PLAY";
    case ML_WATERMARK: return "ML_WATERMARK";
    case ML_TEST: return "ML_TEST";
    case ML_EXPORT: return "ML_EXPORT";
    default: return "UNKNOWN";
    }
}

int64_t GetPerformanceCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double GetPerformanceFrequency()
{
    // Must match the nanosecond unit of GetPerformanceCounter, or computed times are scaled
    // wrongly.
    return 1e9;
}

CTaskBase::CTaskBase() : m_createTime(GetPerformanceCounter()) {}

CTaskBase::~CTaskBase() = default;

namespace {

std::atomic<bool> g_traceSwitch{false};
std::atomic<int32_t> g_traceThreshold{1};

struct SinkHolder {
    std::mutex lock;
    std::shared_ptr<const TaskTraceSink> sink;  // guarded by lock; null = stderr
};

// Built on first use, so it also works when called during static initialization elsewhere.
SinkHolder& Sink()
{
    static SinkHolder holder;
    return holder;
}

}  // namespace

void SetTaskTraceSwitch(bool on)
{
    g_traceSwitch.store(on, std::memory_order_relaxed);
}

bool GetTaskTraceSwitch()
{
    return g_traceSwitch.load(std::memory_order_relaxed);
}

void SetTaskTraceLevel(int32_t threshold)
{
    g_traceThreshold.store(threshold, std::memory_order_relaxed);
}

int32_t GetTaskTraceLevel()
{
    return g_traceThreshold.load(std::memory_order_relaxed);
}

void SetTaskTraceSink(TaskTraceSink sink)
{
    // An empty function becomes a null pointer, which brings back output to stderr.
    auto holder = sink ? std::make_shared<const TaskTraceSink>(std::move(sink)) : nullptr;
    std::lock_guard<std::mutex> guard(Sink().lock);
    Sink().sink = std::move(holder);
}

namespace detail {

void WriteTraceLine(const char* line)
{
    std::shared_ptr<const TaskTraceSink> sink;
    {
        // Only the pointer is copied under the lock. The sink runs unlocked, so it may itself
        // trace or replace the sink without deadlock, and the copy keeps a replaced sink alive
        // until its call returns.
        std::lock_guard<std::mutex> guard(Sink().lock);
        sink = Sink().sink;
    }
    if (sink)
        (*sink)(line);
    else
        std::fputs(line, stderr);
}

}  // namespace detail

}  // namespace TessaroBase
