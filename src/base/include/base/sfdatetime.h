#pragma once
// CSFDateTime: a broken-down local date and time (year, month 1-12, day,
// hour, minute, second) and its conversion to and from the 32-bit count of
// seconds since 1970-01-01 00:00:00 UTC in which play times travel.
//
// Conversions use the process's time zone (TZ); years from 2038 on are
// converted as 2037. A plain value type; thread-safe to copy and read.

#include <cstdint>

namespace SF_SOFT_BASE {

class CSFDateTime {
public:
    CSFDateTime() = default;
    CSFDateTime(int year, int month, int day, int hour, int minute, int second)
        : m_year(year), m_month(month), m_day(day), m_hour(hour), m_minute(minute), m_second(second) {}
    // The local date and time of a time value, read as unsigned (values from
    // 2^31 up give dates from 2038 to 2106).
    explicit CSFDateTime(uint32_t timeValue) { SetTime(timeValue); }

    // Fills this object from a time value, as the constructor does.
    void SetTime(uint32_t timeValue);

    static CSFDateTime Now();

    int GetYear() const { return m_year; }
    int GetMonth() const { return m_month; }
    int GetDay() const { return m_day; }
    int GetHour() const { return m_hour; }
    int GetMinute() const { return m_minute; }
    int GetSecond() const { return m_second; }

    // The time value of the stored fields; out-of-range day, hour, minute and
    // second are normalised (day 32 of January is 1 February). A date before
    // 1970 or one that cannot be converted gives 0.
    int32_t GetTime() const;

    // The time value of the given local date and time, or 0 unless
    // 1900 <= year <= 3000, 1 <= month <= 12 and the other fields are >= 0.
    // A date before 1970 gives -1.
    static int32_t MakeTime(int year, int month, int day, int hour, int minute, int second);

    bool operator==(const CSFDateTime& o) const
    {
        return m_year == o.m_year && m_month == o.m_month && m_day == o.m_day && m_hour == o.m_hour &&
               m_minute == o.m_minute && m_second == o.m_second;
    }
    bool operator!=(const CSFDateTime& o) const { return !(*this == o); }

private:
    int32_t m_year = 0;
    int32_t m_month = 0;
    int32_t m_day = 0;
    int32_t m_hour = 0;
    int32_t m_minute = 0;
    int32_t m_second = 0;
};

}  // namespace SF_SOFT_BASE
