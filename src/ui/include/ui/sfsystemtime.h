#pragma once
// Calendar time exchanged with the date-time, calendar and slider controls.
// Controls that fill it leave the day of week unset.

#include <cstddef>
#include <cstdint>

struct _SF_SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;      // 1-12
  uint16_t wDayOfWeek;  // 0 = Sunday
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

static_assert(sizeof(_SF_SYSTEMTIME) == 16, "_SF_SYSTEMTIME is eight 16-bit fields");
static_assert(offsetof(_SF_SYSTEMTIME, wYear) == 0 && offsetof(_SF_SYSTEMTIME, wMonth) == 2 &&
                  offsetof(_SF_SYSTEMTIME, wDayOfWeek) == 4 && offsetof(_SF_SYSTEMTIME, wDay) == 6 &&
                  offsetof(_SF_SYSTEMTIME, wHour) == 8 && offsetof(_SF_SYSTEMTIME, wMinute) == 10 &&
                  offsetof(_SF_SYSTEMTIME, wSecond) == 12 && offsetof(_SF_SYSTEMTIME, wMilliseconds) == 14,
              "_SF_SYSTEMTIME layout");
