// The local date-time value and its conversions, under fixed time zones.
#include "base/sfdatetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "zonescope.h"

using SF_SOFT_BASE::CSFDateTime;

namespace {

// Central Europe without relying on installed zone files.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace

// Refused fields give 0, the same value as the epoch itself, so a caller cannot tell the two apart
// by the result. A valid date before 1970 gives -1 instead. Day 32 is not refused but carried into
// the next month, and years after 2037, up to 3000, are computed as 2037, which keeps the result
// within 32 signed bits.
TEST(CSFDateTimeTest, MakeTimeRangeChecksAndNormalisesInUtc)
{
    ZoneScope zone("UTC0");
    struct Case {
        int y, mo, d, h, mi, s;
        int32_t expected;
    };
    const Case cases[] = {
        {2024, 13, 1, 0, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0, 0},
        {1899, 6, 1, 0, 0, 0, 0},
        {3001, 6, 1, 0, 0, 0, 0},
        {2024, 6, -1, 0, 0, 0, 0},
        {2024, 6, 1, -1, 0, 0, 0},
        {2024, 6, 1, 0, -1, 0, 0},
        {2024, 6, 1, 0, 0, -1, 0},
        {1969, 12, 31, 0, 0, 0, -1},
        {1970, 1, 1, 0, 0, 0, 0},
        {2024, 1, 32, 0, 0, 0, 1706745600},  // 1 February 2024
        {2024, 2, 29, 12, 30, 15, 1709209815},
        {2040, 6, 1, 12, 0, 0, 2127470400},  // as 2037-06-01 12:00:00
        {3000, 6, 1, 12, 0, 0, 2127470400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s);
        EXPECT_EQ(CSFDateTime::MakeTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected);
    }
    // The constructor does not pass the -1 of MakeTime on: a date before 1970 becomes 0, like a
    // default object.
    EXPECT_EQ(CSFDateTime(1969, 12, 31, 0, 0, 0).GetTime(), 0);
    EXPECT_EQ(CSFDateTime().GetTime(), 0);
    EXPECT_EQ(CSFDateTime(2040, 6, 1, 12, 0, 0).GetTime(), 2127470400);
    EXPECT_EQ(CSFDateTime(2024, 1, 32, 0, 0, 0).GetTime(), 1706745600);
}

// 0x80000000 is one past the largest signed 32-bit value. Read as signed it would land in 1901,
// not in January 2038.
TEST(CSFDateTimeTest, FromTimeValueReadsUnsigned)
{
    ZoneScope zone("UTC0");
    EXPECT_EQ(CSFDateTime(0u), CSFDateTime(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(CSFDateTime(0x80000000u), CSFDateTime(2038, 1, 19, 3, 14, 8));
    EXPECT_EQ(CSFDateTime(0xFFFFFFFFu), CSFDateTime(2106, 2, 7, 6, 28, 15));
}

TEST(CSFDateTimeTest, DaylightSavingTransitions)
{
    ZoneScope zone(kCentralEurope);
    // Winter and summer offsets.
    EXPECT_EQ(CSFDateTime::MakeTime(2024, 1, 15, 12, 0, 0), 1705316400);  // 11:00 UTC
    EXPECT_EQ(CSFDateTime::MakeTime(2024, 7, 15, 12, 0, 0), 1721037600);  // 10:00 UTC
    // 2024-03-31 01:59:59 CET is followed by 03:00:00 CEST.
    const int32_t beforeSpring = CSFDateTime::MakeTime(2024, 3, 31, 1, 59, 59);
    // The clock skips from 02:00 to 03:00, so two local times that look an hour and a second apart
    // are one second apart.
    EXPECT_EQ(CSFDateTime::MakeTime(2024, 3, 31, 3, 0, 0), beforeSpring + 1);
    EXPECT_EQ(CSFDateTime(static_cast<uint32_t>(beforeSpring + 1)), CSFDateTime(2024, 3, 31, 3, 0, 0));
    // 2024-10-27: 02:00-02:59 happens twice, so 01:00 to 03:00 spans three hours.
    EXPECT_EQ(CSFDateTime::MakeTime(2024, 10, 27, 3, 0, 0) - CSFDateTime::MakeTime(2024, 10, 27, 1, 0, 0), 10800);

    // Every hour around both transitions converts back to itself, except the
    // hour repeated in autumn.
    for (uint32_t t = 1711846800u - 6 * 3600; t < 1711846800u + 6 * 3600; t += 1800) {
        // 1711846800 is 01:00 UTC on 31 March, the moment of the spring switch; the half-hour
        // steps cover six hours on either side.
        const CSFDateTime d(t);
        EXPECT_EQ(static_cast<uint32_t>(d.GetTime()), t) << t;
    }
    const uint32_t autumn = 1729990800u;  // 2024-10-27 01:00:00 UTC, the switch back
    for (uint32_t t = autumn - 6 * 3600; t < autumn + 6 * 3600; t += 1800) {
        const CSFDateTime d(t);
        // Local 02:00 to 02:59 stands for both 00:00 and 01:00 UTC onwards, so the way back cannot
        // know which was meant. This skips four of the 24 steps.
        if (d.GetYear() == 2024 && d.GetMonth() == 10 && d.GetDay() == 27 && d.GetHour() == 2)
            continue;
        EXPECT_EQ(static_cast<uint32_t>(d.GetTime()), t) << t;
    }
}

// Stops at 2037 because later years are folded back onto it and could not return to themselves.
TEST(CSFDateTimeTest, RoundTripUpToTheEndOf2037)
{
    ZoneScope zone(kCentralEurope);
    // In winter time this is 22:59:59 UTC, or 2145913199, still below the signed limit of
    // 2147483647.
    const int32_t last = CSFDateTime::MakeTime(2037, 12, 31, 23, 59, 59);
    EXPECT_EQ(CSFDateTime(static_cast<uint32_t>(last)), CSFDateTime(2037, 12, 31, 23, 59, 59));
    for (uint32_t t : {0u, 86399u, 951782400u, 1700000000u, static_cast<uint32_t>(last)})
        EXPECT_EQ(static_cast<uint32_t>(CSFDateTime(t).GetTime()), t) << t;
}
