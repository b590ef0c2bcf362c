#pragma once

// Log filter of the base library. Callers pass a level (smaller = more
// severe; 2 bad parameter, 3 failed operation, 6 trace), a module text, the
// source file, the function, the line, a tag text and a printf format.
//
// A line is formatted once and handed to the sink when its level is at most
// the threshold (default 6, i.e. everything the client writes). The default
// sink writes to standard error. The host may replace the sink and the
// threshold at any time; both are guarded by one mutex inside the library,
// and the sink is called with that mutex released, on the logging thread.

#include <cstdarg>
#include <functional>
#include <string>

namespace Velnor {
namespace Tolva {

struct LogRecord {
    int level;
    std::string file;
    std::string function;
    int line;
    std::string text;  // the formatted message, trailing line break removed
};

using LogSink = std::function<void(const LogRecord&)>;

// Replaces the sink; an empty function restores the standard-error sink.
void setLogSink(LogSink sink);
// Lines with a level above this are dropped.
void setLogLevel(int maxLevel);

void logFilter(int level, const char* module, const char* file, const char* function,
               int line, const char* tag, const char* format, ...)
    __attribute__((format(printf, 7, 8)));
void vlogFilter(int level, const char* module, const char* file, const char* function,
                int line, const char* tag, const char* format, va_list args)
    __attribute__((format(printf, 7, 0)));

}  // namespace Tolva
}  // namespace Velnor

extern "C" void Tolva_logFilter(int level, const char* module, const char* file,
                                const char* function, int line, const char* tag,
                                const char* format, ...) __attribute__((format(printf, 7, 8)));
