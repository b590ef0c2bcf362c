// The body of a benchmark program's own main, once it has made what it needs
// before the benchmarks run (an application object, a child mode).
//
// Threading: the main thread, once.
#pragma once

#include <benchmark/benchmark.h>

inline int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
