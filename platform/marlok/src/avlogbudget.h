// FFmpeg's log (and the sound library's) at a bounded rate: a damaged
// recording can make the decoders complain about every record, hundreds of
// thousands of lines. The lines let through go to the host's sink
// (marlok/layerlog.h).
//
// Threading: FFmpeg calls its log callback from any thread; the installed
// callback serialises on a mutex of its own, which the sound library's
// handler shares. CAvLogBudget itself is not thread-safe.
#pragma once

#include <cstdint>

namespace MARLOK {

// Lines let through per second of a monotonic clock; the rest is counted.
class CAvLogBudget {
 public:
  static constexpr int kLinesPerSecond = 20;

  // Whether a line at nowMs is let through. When a new second starts after
  // lines were held back, *leftOut receives their number (else 0), to be
  // reported before the line.
  bool Take(int64_t nowMs, uint64_t* leftOut);

 private:
  int64_t m_second = INT64_MIN;
  int m_used = 0;
  uint64_t m_leftOut = 0;
};

// Routes FFmpeg's log through one process-wide budget, shared with the
// sound library's lines (once; later calls do nothing).
void InstallAvLogBudget();

}  // namespace MARLOK
