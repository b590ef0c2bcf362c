// The segment arithmetic of the preview, as pure functions: window i of N
// covers [start + span*i/N, ...) of a recording from start to end (seconds).
// An end before the start has no span and a count of 0 no windows: both give
// "no target" (false).
#pragma once

#include <cmath>

namespace PreviewSegments {

// Where a window's play object starts: fraction in percent, as the UI logic
// computes it in single precision (i * 100 / N).
inline float WindowPercent(unsigned index, unsigned count)
{
    return count ? static_cast<float>(index) * 100.0f / static_cast<float>(count) : 0.0f;
}

inline bool PercentTarget(unsigned start, unsigned end, float percent, unsigned& target)
{
    if (end < start || !std::isfinite(percent) || percent < 0)
        return false;
    target = static_cast<unsigned>(start + static_cast<double>(end - start) * percent / 100.0);
    return true;
}

// A user's seek to time in the window whose segment begins at fraction
// (index / N): carried out from the segment start on, refused before it.
inline bool SeekAllowed(unsigned start, unsigned end, float fraction, unsigned time)
{
    if (end < start || !std::isfinite(fraction) || fraction < 0)
        return false;
    const unsigned segmentStart = static_cast<unsigned>(start + static_cast<double>(end - start) * fraction);
    return time >= segmentStart;
}

// Where window index of count starts again after the end of the recording.
inline bool RestartTarget(unsigned start, unsigned end, int index, int count, unsigned& target)
{
    if (end < start || count <= 0 || index < 0)
        return false;
    target = start + static_cast<unsigned>(static_cast<double>(end - start) * index / count);
    return true;
}

}  // namespace PreviewSegments
