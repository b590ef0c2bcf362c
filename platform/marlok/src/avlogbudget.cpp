#include "avlogbudget.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace MARLOK {

bool CAvLogBudget::Take(int64_t nowMs, uint64_t* leftOut) {
  *leftOut = 0;
  const int64_t second = nowMs / 1000;
  if (second != m_second) {
    m_second = second;
    m_used = 0;
    *leftOut = m_leftOut;
    m_leftOut = 0;
  }
  if (m_used >= kLinesPerSecond) {
    ++m_leftOut;
    return false;
  }
  ++m_used;
  return true;
}

namespace {

void BudgetedLog(void* avcl, int level, const char* fmt, va_list vl) {
  if (level > av_log_get_level()) return;
  // Never destroyed: decoding threads may still log while the process exits.
  static std::mutex* const lock = new std::mutex;
  static CAvLogBudget* const budget = new CAvLogBudget;
  const int64_t nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  std::lock_guard<std::mutex> lk(*lock);
  uint64_t leftOut = 0;
  const bool take = budget->Take(nowMs, &leftOut);
  if (leftOut > 0)
    std::fprintf(stderr, "[FFmpeg] %llu messages left out\n", static_cast<unsigned long long>(leftOut));
  if (take) av_log_default_callback(avcl, level, fmt, vl);
}

}  // namespace

void InstallAvLogBudget() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(BudgetedLog); });
}

}  // namespace MARLOK
