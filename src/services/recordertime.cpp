/*
 * Converts between calendar times and a 32-bit packed form, and finds the start of the current
 * day. From the top bit down, the packed form holds the year since 2000 in 6 bits, month in 4, day
 * and hour in 5 each, minute and second in 6 each. Both PackRecorderTime overloads go through
 * Pack, and UnpackRecorderTime reverses it for years 2000 to 2063.
 */
#include "services/recordertime.h"

using SF_SOFT_BASE::CSFDateTime;

unsigned int GetTodayStartTime()
{
    const CSFDateTime now = CSFDateTime::Now();
    const int32_t t = CSFDateTime::MakeTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
    // A zero or negative result becomes 0, as a negative one would turn into a huge unsigned
    // number.
    return t > 0 ? static_cast<unsigned int>(t) : 0u;
}

void UnpackRecorderTime(CSFDateTime* out, uint32_t packed)
{
    if (out == nullptr) {
        return;
    }
    *out = CSFDateTime(static_cast<int>(packed >> 26) + 2000, static_cast<int>((packed >> 22) & 15u),
                       static_cast<int>((packed >> 17) & 31u), static_cast<int>((packed >> 12) & 31u),
                       static_cast<int>((packed >> 6) & 63u), static_cast<int>(packed & 63u));
}

namespace {

// The one packer: (year - 2000) in unsigned arithmetic, so that a year before
// 2000 wraps and is cut to the field like every other value.
uint32_t Pack(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second)
{
    // 2024 gives 24, while 1999 wraps to 63 and would unpack as 2063.
    const uint32_t y = (static_cast<uint32_t>(year) - 2000u) & 63u;
    // The remainder leaves 0 to 12 alone and turns 13 into 0.
    const uint32_t mo = (static_cast<uint32_t>(month) % 13u) & 15u;
    const uint32_t d = static_cast<uint32_t>(day) & 31u;
    const uint32_t h = (static_cast<uint32_t>(hour) % 31u) & 31u;
    const uint32_t mi = static_cast<uint32_t>(minute) & 63u;
    const uint32_t s = static_cast<uint32_t>(second) & 63u;
    // 2024-03-15 10:20:30 packs to 1625203998. With the year on top, packed values within 2000 to
    // 2063 sort by time.
    return y << 26 | mo << 22 | d << 17 | h << 12 | mi << 6 | s;
}

}  // namespace

void PackRecorderTime(uint32_t& out, const _SF_SYSTEMTIME& time)
{
    out = Pack(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
}

void PackRecorderTime(uint32_t& out, const CSFDateTime& time)
{
    out = Pack(static_cast<uint16_t>(time.GetYear()), static_cast<uint16_t>(time.GetMonth()),
               static_cast<uint16_t>(time.GetDay()), static_cast<uint16_t>(time.GetHour()),
               static_cast<uint16_t>(time.GetMinute()), static_cast<uint16_t>(time.GetSecond()));
}
