#pragma once
// LocalMkTime: mktime of local date and time fields, the C library deciding
// summer time; *tm receives the fields as the library normalised them.
// Private to the base library's date conversions. Threading: as mktime.

#include <ctime>

namespace SF_SOFT_BASE {

inline time_t LocalMkTime(int year, int month, int day, int hour, int minute, int second, std::tm* tm)
{
    *tm = std::tm{};
    tm->tm_year = year - 1900;
    tm->tm_mon = month - 1;
    tm->tm_mday = day;
    tm->tm_hour = hour;
    tm->tm_min = minute;
    tm->tm_sec = second;
    tm->tm_isdst = -1;
    return mktime(tm);
}

}  // namespace SF_SOFT_BASE
