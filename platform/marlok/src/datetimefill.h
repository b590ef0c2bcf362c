// Local calendar time of an absolute time in milliseconds, as the layer's
// date record gives it. Threading: pure, thread-safe.
#pragma once

#include <cstdint>
#include <ctime>

#include "marlok/marlok.h"

namespace MARLOK {

// Fills out from absMs (milliseconds since 1970 UTC, in local time); times
// before 1970 round down to the whole second, so the milliseconds stay in
// [0, 1000). False, out untouched, when the time has no local calendar date.
inline bool FillDateTime(int64_t absMs, __DATETIME_INFO* out) {
  const time_t s = static_cast<time_t>(absMs >= 0 ? absMs / 1000 : (absMs - 999) / 1000);
  struct tm lt {};
  if (!localtime_r(&s, &lt)) return false;
  out->year = lt.tm_year + 1900;
  out->month = lt.tm_mon + 1;
  out->day = lt.tm_mday;
  out->hour = lt.tm_hour;
  out->minute = lt.tm_min;
  out->second = lt.tm_sec;
  out->millisecond = static_cast<int32_t>(absMs - static_cast<int64_t>(s) * 1000);
  return true;
}

}  // namespace MARLOK
