/*
 * The two variadic entry points, one C++ and one C, pass their arguments as a va_list to
 * vlogFilter, which checks the level, copies the sink, formats the text and delivers a record.
 * Formatting comes after the level check, so a dropped line never pays for it. Module and tag are
 * accepted but do not reach the record.
 */
#include "tolvane/logfilter.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace Velnor {
namespace Tolva {
namespace {

std::mutex g_logLock;       // guards g_sink and g_maxLevel
LogSink g_sink;             // guarded by g_logLock; empty = standard error
int g_maxLevel = 6;         // guarded by g_logLock

void writeToStandardError(const LogRecord& record)
{
    std::fprintf(stderr, "[%d] %s:%d %s: %s\n", record.level, record.file.c_str(), record.line,
                 record.function.c_str(), record.text.c_str());
}

std::string formatText(const char* format, va_list args)
{
    if (!format)
        return std::string();
    // The measuring call uses up its va_list, so it gets a copy and args stays fresh for the
    // second call.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0)
        return std::string();
    // The measured length leaves out the closing null: "abc" needs 3, so the buffer holds 4.
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    std::string text(buffer.data(), static_cast<size_t>(needed));
    // Trailing spaces go as well: "done \r\n" becomes "done".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

void setLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_sink = std::move(sink);
}

void setLogLevel(int maxLevel)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_maxLevel = maxLevel;
}

void vlogFilter(int level, const char* /*module*/, const char* file, const char* function,
                int line, const char* /*tag*/, const char* format, va_list args)
{
    LogSink sink;
    {
        std::lock_guard<std::mutex> guard(g_logLock);
        if (level > g_maxLevel)
            return;
        // Calling a copy after the lock ends lets a sink call setLogSink or setLogLevel without
        // deadlock; a sink just replaced may still receive this line.
        sink = g_sink;
    }
    LogRecord record{level, file ? file : "", function ? function : "", line,
                     formatText(format, args)};
    if (sink)
        sink(record);
    else
        writeToStandardError(record);
}

void logFilter(int level, const char* module, const char* file, const char* function, int line,
               const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vlogFilter(level, module, file, function, line, tag, format, args);
    va_end(args);
}

}  // namespace Tolva
}  // namespace Velnor

extern "C" void Tolva_logFilter(int level, const char* module, const char* file,
                                const char* function, int line, const char* tag,
                                const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Velnor::Tolva::vlogFilter(level, module, file, function, line, tag, format, args);
    va_end(args);
}
