#pragma once
// CSFLocalTimeCache: the time values of local dates and times, equal to what
// CSFDateTime::GetTime and CSFDateTime::MakeTime (year, month, day, 0, 0, 0)
// give, for lists of many values. The C library re-reads the time zone on
// every mktime call; this asks it about each calendar day once.
//
// A day far from any change of UTC offset (the offset is the same a day
// before its start, at its start, at its end and a day after its end, and
// the day is 86,400 seconds long) has one answer for each of its times: the
// day's start plus the seconds since midnight. Any other day, a field out of
// range (which the library normalises) and a year from 2038 on go to
// CSFDateTime as before.
//
// Threading: not thread-safe; one object per task. Make a new one for each
// batch of values, so that a change of time zone between batches is seen.

#include <cstdint>
#include <unordered_map>

#include "base/sfdatetime.h"

namespace SF_SOFT_BASE {

class CSFLocalTimeCache {
public:
    // As t.GetTime().
    int32_t GetTime(const CSFDateTime& t);
    // As CSFDateTime::MakeTime (year, month, day, 0, 0, 0).
    int32_t DayStart(int year, int month, int day);

private:
    struct Day {
        int64_t start = 0;   // mktime of the day's midnight (-1: failed)
        bool plain = false;  // no change of offset near the day
    };
    const Day* DayOf(int year, int month, int day);

    std::unordered_map<int32_t, Day> m_days;
    int32_t m_lastKey = -1;
    const Day* m_last = nullptr;
};

}  // namespace SF_SOFT_BASE
