// The day cache of local time values against CSFDateTime itself, in zones
// with changes of offset by an hour, by half an hour, at midnight and at
// the end of the day.
#include "base/sflocaltimecache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "zonescope.h"

using SF_SOFT_BASE::CSFDateTime;
using SF_SOFT_BASE::CSFLocalTimeCache;

// Every day of a year (and the edges of the range), sampled every 353
// seconds, gives the library's own answer in every zone.
TEST(CSFLocalTimeCacheTest, EqualsTheLibraryAcrossChangesOfOffset)
{
    const char* zones[] = {
        "UTC0",
        "CET-1CEST,M3.5.0,M10.5.0/3",                // an hour, at 02:00 and 03:00
        "EST5EDT,M3.2.0,M11.1.0",                    // an hour, west of UTC
        "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",      // half an hour
        "<-03>3<-02>,M10.3.0/0,M2.3.0/0",            // at midnight: 00:00 is missing
        "<-04>4<-03>,M9.1.6/24,M4.1.6/24",           // at the end of the day
    };
    const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        CSFLocalTimeCache cache;
        int mismatches = 0;
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= days[month - 1]; ++day) {
                ASSERT_EQ(cache.DayStart(2024, month, day), CSFDateTime::MakeTime(2024, month, day, 0, 0, 0));
                for (int s = 0; s < 86400; s += 353) {
                    const CSFDateTime t(2024, month, day, s / 3600, s / 60 % 60, s % 60);
                    if (cache.GetTime(t) != t.GetTime() && ++mismatches < 5)
                        ADD_FAILURE() << month << "-" << day << " " << s;
                }
            }
        }
        // Every second of the hours around 01:00 to 03:00 of the change days.
        for (const auto& md : {std::pair<int, int>{3, 10}, {3, 31}, {10, 6}, {10, 27}, {11, 3}, {10, 20},
                               {2, 18}, {9, 7}, {4, 6}, {4, 7}}) {
            for (int s = 0; s < 4 * 3600; ++s) {
                const CSFDateTime t(2024, md.first, md.second, s / 3600, s / 60 % 60, s % 60);
                const CSFDateTime late(2024, md.first, md.second, 20 + s / 3600, s / 60 % 60, s % 60);
                EXPECT_EQ(cache.GetTime(t), t.GetTime()) << md.first << "-" << md.second << " " << s;
                EXPECT_EQ(cache.GetTime(late), late.GetTime()) << md.first << "-" << md.second << " late " << s;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Fields the library normalises or clamps, and the ends of the range, go to
// the library's answer too.
TEST(CSFLocalTimeCacheTest, OutOfRangeFieldsAndYearsGiveTheLibrarysAnswer)
{
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    CSFLocalTimeCache cache;
    const CSFDateTime cases[] = {
        {2024, 1, 32, 0, 0, 0},  {2024, 2, 30, 12, 0, 0}, {2023, 2, 29, 0, 0, 0},  {2024, 6, 1, 24, 0, 0},
        {2024, 6, 1, 0, 60, 0},  {2024, 6, 1, 0, 0, 60},  {2024, 6, 0, 0, 0, 0},   {2024, 13, 1, 0, 0, 0},
        {1969, 12, 31, 0, 0, 0}, {1970, 1, 1, 0, 0, 0},   {1970, 1, 1, 0, 59, 59}, {1970, 1, 1, 1, 0, 0},
        {2037, 12, 31, 23, 59, 59}, {2038, 1, 19, 3, 14, 8}, {2040, 6, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
        {2024, 6, -1, 0, 0, 0},  {2024, 6, 1, -1, 0, 0},
    };
    for (const CSFDateTime& t : cases) {
        EXPECT_EQ(cache.GetTime(t), t.GetTime()) << t.GetYear() << "-" << t.GetMonth() << "-" << t.GetDay() << " "
                                                << t.GetHour() << ":" << t.GetMinute() << ":" << t.GetSecond();
        EXPECT_EQ(cache.DayStart(t.GetYear(), t.GetMonth(), t.GetDay()),
                  CSFDateTime::MakeTime(t.GetYear(), t.GetMonth(), t.GetDay(), 0, 0, 0));
    }
}
