// Time helpers shared by the play logic, the file model and the recorder-disk
// side: today's start as a time value, and the packed 32-bit recorder time of
// recorder-disk records (bits 31-26 year - 2000, 25-22 month, 21-17 day,
// 16-12 hour, 11-6 minute, 5-0 second; recorder-local, no zone).
//
// Threading: pure functions, callable from any loop.
#pragma once

#include <cstdint>

#include "base/sfdatetime.h"
#include "ui/sfsystemtime.h"

// The local time value of today at 00:00:00 (0 when it cannot be computed).
unsigned int GetTodayStartTime();

// Fills out with the fields of a packed recorder time. The fields are taken as
// stored (an end time may hold hour 24 to 31); callers check them.
void UnpackRecorderTime(SF_SOFT_BASE::CSFDateTime* out, uint32_t packed);

// Packs a date and time: (year - 2000) << 26 | month % 13 << 22 | day << 17 |
// hour % 31 << 12 | minute << 6 | second, each value cut to its field width.
void PackRecorderTime(uint32_t& out, const _SF_SYSTEMTIME& time);
// The same packing of a broken-down date and time.
void PackRecorderTime(uint32_t& out, const SF_SOFT_BASE::CSFDateTime& time);
