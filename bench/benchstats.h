// Small helpers of benchmarks that time pairs of runs themselves: the min and
// max statistics of repetitions, and one alternating pair of our run against
// another program's, timed in wall and CPU time.
//
// Threading: any thread; BenchAlternatingPair on the benchmark's thread.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

inline double BenchMin(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
inline double BenchMax(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Wall and CPU seconds (user and system) of one side of a pair.
struct BenchCost {
    double wall = 0;
    double cpu = 0;
};

inline double BenchCpuSeconds()
{
    // This process (all its threads) and the children it has waited for.
    double s = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u {};
        ::getrusage(who, &u);
        s += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return s;
}

template <typename Run>
BenchCost BenchMeasure(Run&& run)
{
    const double cpu = BenchCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    run();
    BenchCost c;
    c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.cpu = BenchCpuSeconds() - cpu;
    return c;
}

// One repetition: ours and theirs run one after the other, the first side
// alternating from one repetition to the next. settle(oursNext) runs untimed
// before each side and leaves the page cache in the same state for both (the
// side's input read into the cache, what the other side wrote deleted, so its
// dirty pages are dropped rather than written back during the run). The
// repetition's counters are the wall and CPU ratios (ours / theirs) and both
// sides' times; its manual time is ours' wall time. Use with Iterations(1),
// Repetitions(n) and the min/max statistics: the aggregates then give the
// min, median and max of each ratio.
template <typename Settle, typename Ours, typename Theirs>
void BenchAlternatingPair(benchmark::State& state, Settle&& settle, Ours&& ours, Theirs&& theirs)
{
    static int order = 0;
    BenchCost our, their;
    for (auto _ : state) {
        const bool theirsFirst = order++ % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursNow = (turn == 0) != theirsFirst;
            settle(oursNow);
            if (oursNow)
                our = BenchMeasure(ours);
            else
                their = BenchMeasure(theirs);
        }
        state.SetIterationTime(our.wall);
    }
    state.counters["ours_ms"] = our.wall * 1000;
    state.counters["theirs_ms"] = their.wall * 1000;
    state.counters["ours_cpu_ms"] = our.cpu * 1000;
    state.counters["theirs_cpu_ms"] = their.cpu * 1000;
    state.counters["wall_ratio"] = our.wall / their.wall;
    state.counters["cpu_ratio"] = our.cpu / their.cpu;
}
