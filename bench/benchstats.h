// Small helpers of benchmarks that time pairs of runs themselves: the
// seconds since a time point, and the min and max statistics of repetitions.
//
// Threading: any thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

inline double BenchSecondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

inline double BenchMin(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
inline double BenchMax(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }
