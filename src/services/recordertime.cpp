#include "services/recordertime.h"

using SF_SOFT_BASE::CSFDateTime;

unsigned int GetTodayStartTime()
{
    const CSFDateTime now = CSFDateTime::Now();
    const int32_t t = CSFDateTime::MakeTime(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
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

void PackRecorderTime(uint32_t& out, const _SF_SYSTEMTIME& time)
{
    // Year - 2000 in unsigned arithmetic: a year before 2000 wraps and is cut
    // to the field like every other value.
    const uint32_t year = (static_cast<uint32_t>(time.wYear) - 2000u) & 63u;
    const uint32_t month = (static_cast<uint32_t>(time.wMonth) % 13u) & 15u;
    const uint32_t day = static_cast<uint32_t>(time.wDay) & 31u;
    const uint32_t hour = (static_cast<uint32_t>(time.wHour) % 31u) & 31u;
    const uint32_t minute = static_cast<uint32_t>(time.wMinute) & 63u;
    const uint32_t second = static_cast<uint32_t>(time.wSecond) & 63u;
    out = year << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second;
}
