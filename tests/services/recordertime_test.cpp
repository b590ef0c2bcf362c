/*
 * Checks the 32-bit packed form of a date and time, both against known bit patterns and by packing
 * and unpacking the same values. MakeSystemTime builds the input, PackRecorderTime writes it into
 * a word, and UnpackRecorderTime turns a word back into a CSFDateTime. The last test stands apart
 * and compares the start of the current day with the clock.
 */
#include "services/recordertime.h"

#include <gtest/gtest.h>

using SF_SOFT_BASE::CSFDateTime;

namespace {

_SF_SYSTEMTIME MakeSystemTime(int y, int mo, int d, int h, int mi, int s)
{
    _SF_SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    return t;
}

TEST(RecorderTime, PackAndUnpackRoundTrip)
{
    struct Case {
        int y, mo, d, h, mi, s;
    };
    // The year is stored as its distance from 2000 in the six bits from bit 26 up, so 2000 and
    // 2063 are the ends of its range, 0 and 63.
    const Case cases[] = {{2000, 1, 1, 0, 0, 0}, {2024, 5, 3, 12, 34, 56}, {2037, 12, 31, 23, 59, 59},
                          {2063, 12, 31, 23, 59, 59}};
    for (const Case& c : cases) {
        uint32_t packed = 0;
        PackRecorderTime(packed, MakeSystemTime(c.y, c.mo, c.d, c.h, c.mi, c.s));
        CSFDateTime out;
        UnpackRecorderTime(&out, packed);
        EXPECT_EQ(out.GetYear(), c.y);
        EXPECT_EQ(out.GetMonth(), c.mo);
        EXPECT_EQ(out.GetDay(), c.d);
        EXPECT_EQ(out.GetHour(), c.h);
        EXPECT_EQ(out.GetMinute(), c.mi);
        EXPECT_EQ(out.GetSecond(), c.s);
    }
}

TEST(RecorderTime, KnownBitsAndFieldCuts)
{
    uint32_t packed = 0;
    PackRecorderTime(packed, MakeSystemTime(2024, 5, 3, 12, 34, 56));
    EXPECT_EQ(packed, (24u << 26) | (5u << 22) | (3u << 17) | (12u << 12) | (34u << 6) | 56u);

    // Month 13 wraps to 0, hour 31 to 0; nothing spills into a neighbouring field.
    PackRecorderTime(packed, MakeSystemTime(2001, 13, 1, 31, 0, 0));
    // Both 13 and 31 would fit their fields of four and five bits, so the zeroes do not come from
    // cutting off high bits.
    EXPECT_EQ(packed, (1u << 26) | (1u << 17));

    // An end time may carry hour 24..31: unpacked as stored.
    CSFDateTime out;
    UnpackRecorderTime(&out, (24u << 26) | (1u << 22) | (1u << 17) | (25u << 12));
    EXPECT_EQ(out.GetHour(), 25);
    UnpackRecorderTime(nullptr, 0);  // ignored
}

TEST(RecorderTime, TodayStartIsMidnight)
{
    const unsigned int start = GetTodayStartTime();
    ASSERT_GT(start, 0u);
    const CSFDateTime day(start);
    EXPECT_EQ(day.GetHour(), 0);
    EXPECT_EQ(day.GetMinute(), 0);
    EXPECT_EQ(day.GetSecond(), 0);
    EXPECT_EQ(day.GetDay(), CSFDateTime::Now().GetDay());
}

}  // namespace
