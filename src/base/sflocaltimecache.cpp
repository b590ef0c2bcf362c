#include "base/sflocaltimecache.h"

#include <ctime>

#include "localmktime.h"

namespace SF_SOFT_BASE {

namespace {

constexpr int64_t kDay = 86400;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// A calendar day the cache may answer for (years before 2038: later ones are
// clamped by CSFDateTime).
bool IsCachedDay(int year, int month, int day)
{
    return year >= 1970 && year <= 2037 && month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month);
}

// mktime of local fields; false when the library fails or moved the fields
// (a time that does not exist locally). A true -1 (one second before 1970
// UTC) counts as a failure: such a day is left to the library.
bool LocalFields(int year, int month, int day, int hour, int minute, int second, int64_t* out)
{
    std::tm tm{};
    const time_t t = LocalMkTime(year, month, day, hour, minute, second, &tm);
    *out = static_cast<int64_t>(t);
    return t != static_cast<time_t>(-1) && tm.tm_year == year - 1900 && tm.tm_mon == month - 1 &&
           tm.tm_mday == day && tm.tm_hour == hour && tm.tm_min == minute && tm.tm_sec == second;
}

// The UTC offset in force at t; false when the library cannot tell.
bool OffsetAt(int64_t t, long* offset)
{
    const time_t v = static_cast<time_t>(t);
    std::tm tm{};
    if (!localtime_r(&v, &tm))
        return false;
    *offset = tm.tm_gmtoff;
    return true;
}

}  // namespace

const CSFLocalTimeCache::Day* CSFLocalTimeCache::DayOf(int year, int month, int day)
{
    const int32_t key = (year * 16 + month) * 32 + day;
    if (key == m_lastKey)
        return m_last;
    auto it = m_days.find(key);
    if (it == m_days.end()) {
        Day d;
        // The start is MakeTime's own call (its result whatever the check says).
        int64_t last = 0;
        long o[4] = {};
        d.plain = LocalFields(year, month, day, 0, 0, 0, &d.start) &&
                  LocalFields(year, month, day, 23, 59, 59, &last) && last - d.start == kDay - 1 &&
                  OffsetAt(d.start - kDay, &o[0]) && OffsetAt(d.start, &o[1]) && OffsetAt(last, &o[2]) &&
                  OffsetAt(last + kDay, &o[3]) && o[0] == o[1] && o[1] == o[2] && o[2] == o[3];
        it = m_days.emplace(key, d).first;
    }
    m_lastKey = key;
    m_last = &it->second;
    return m_last;
}

int32_t CSFLocalTimeCache::GetTime(const CSFDateTime& t)
{
    if (IsCachedDay(t.GetYear(), t.GetMonth(), t.GetDay()) && t.GetHour() >= 0 && t.GetHour() <= 23 &&
        t.GetMinute() >= 0 && t.GetMinute() <= 59 && t.GetSecond() >= 0 && t.GetSecond() <= 59) {
        const Day* d = DayOf(t.GetYear(), t.GetMonth(), t.GetDay());
        if (d->plain) {
            const int64_t v = d->start + t.GetHour() * 3600 + t.GetMinute() * 60 + t.GetSecond();
            return v < 0 || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
        }
    }
    return t.GetTime();
}

int32_t CSFLocalTimeCache::DayStart(int year, int month, int day)
{
    if (!IsCachedDay(year, month, day))
        return CSFDateTime::MakeTime(year, month, day, 0, 0, 0);
    // MakeTime's answer for the same library result.
    const int64_t start = DayOf(year, month, day)->start;
    if (start < 0)
        return -1;
    return start > INT32_MAX ? 0 : static_cast<int32_t>(start);
}

}  // namespace SF_SOFT_BASE
