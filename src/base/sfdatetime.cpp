/*
 * Converts between 32-bit seconds since 1970 and local calendar fields, relying on the C library
 * for the time zone. Both directions to seconds share one helper, and their callers differ in how
 * they report a time before 1970.
 */
#include "base/sfdatetime.h"

#include <ctime>

#include "localmktime.h"

namespace SF_SOFT_BASE {

namespace {

// mktime of local fields with the year clamp; -1 when the library fails.
int64_t LocalToTime(int year, int month, int day, int hour, int minute, int second)
{
    // Keeps ordinary dates within a signed 32-bit result: 2040-05-01 converts as 2037-05-01.
    if (year >= 2038)
        year = 2037;
    std::tm tm{};
    return static_cast<int64_t>(LocalMkTime(year, month, day, hour, minute, second, &tm));
}

}  // namespace

void CSFDateTime::SetTime(uint32_t timeValue)
{
    const time_t t = static_cast<time_t>(timeValue);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) {
        *this = CSFDateTime();
        return;
    }
    m_year = tm.tm_year + 1900;
    m_month = tm.tm_mon + 1;
    m_day = tm.tm_mday;
    m_hour = tm.tm_hour;
    m_minute = tm.tm_min;
    m_second = tm.tm_sec;
}

CSFDateTime CSFDateTime::Now()
{
    const time_t t = time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return CSFDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int32_t CSFDateTime::GetTime() const
{
    const int64_t t = LocalToTime(m_year, m_month, m_day, m_hour, m_minute, m_second);
    // A time before 1970 gives 0 here, where MakeTime gives -1.
    if (t < 0 || t > INT32_MAX)
        return 0;
    return static_cast<int32_t>(t);
}

int32_t CSFDateTime::MakeTime(int year, int month, int day, int hour, int minute, int second)
{
    // Day 0 passes: mktime turns 0 March into the last day of February.
    if (year < 1900 || year > 3000 || month < 1 || month > 12 || day < 0 || hour < 0 || minute < 0 ||
        second < 0)
        return 0;
    const int64_t t = LocalToTime(year, month, day, hour, minute, second);
    if (t < 0)
        return -1;
    // Still reachable despite the clamp, since large hours carry over: 1000 hours from 2037-12-31
    // end in February 2038.
    if (t > INT32_MAX)
        return 0;
    return static_cast<int32_t>(t);
}

}  // namespace SF_SOFT_BASE
