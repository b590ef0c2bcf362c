/*
 * Splits one fixed list of file groups against a second list per case, into the part both share
 * and the rest, and checks the results as plain text. Entry and List build the inputs and Show
 * turns a result back into one string, so a case also pins the order of entries and segments. A
 * second test covers the sort order of channel numbers and the cut of a date to midnight.
 */
#include "files/filegroupinfo.h"

#include <gtest/gtest.h>

namespace {

// "G|date|ch:seg,seg|ch:seg" for short tables.
_GROUP_FILE_INFO Entry(const wchar_t* group, int date, std::map<int, std::vector<const wchar_t*>> channels)
{
    _GROUP_FILE_INFO e{group, date, {}};
    for (const auto& [channel, segments] : channels) {
        // Show prints segment names only, so the value beside each name can stay null. A channel
        // given no segments gets no map entry.
        for (const wchar_t* s : segments)
            e.mapChannels[channel][s] = nullptr;
    }
    return e;
}

std::wstring Show(const std::shared_ptr<GroupFileList>& list)
{
    std::wstring text;
    for (const _GROUP_FILE_INFO& e : *list) {
        text += e.strGroup + L"|" + std::to_wstring(e.nDate);
        for (const auto& [channel, segments] : e.mapChannels) {
            text += L"|" + std::to_wstring(channel) + L":";
            for (const auto& s : segments)
                text += s.first + L",";
        }
        text += L";";
    }
    return text;
}

std::shared_ptr<GroupFileList> List(std::initializer_list<_GROUP_FILE_INFO> entries)
{
    return std::make_shared<GroupFileList>(entries);
}

}  // namespace

TEST(FileGroupInfo, FilterAndCommonFiles)
{
    // Car appears on two days and shares day 10 with Bus, so neither name nor day alone can decide
    // a match. plain has no channels; its 7 plays the part of a file key.
    const auto a = List({Entry(L"Car", 10, {{1, {L"s1", L"s2"}}, {2, {L"s1"}}}), Entry(L"plain", 7, {}),
                         Entry(L"Bus", 10, {{1, {L"s1"}}}), Entry(L"Car", 11, {{1, {L"s1"}}})});
    const struct {
        const char* what;
        std::shared_ptr<GroupFileList> b;
        const wchar_t* common;
        const wchar_t* rest;
        bool has;
    } cases[] = {
        {"b empty", List({}), L"", L"Car|10|1:s1,s2,|2:s1,;plain|7;Bus|10|1:s1,;Car|11|1:s1,;", false},
        {"b null", nullptr, L"", L"Car|10|1:s1,s2,|2:s1,;plain|7;Bus|10|1:s1,;Car|11|1:s1,;", false},
        {"one segment shared", List({Entry(L"Car", 10, {{1, {L"s2"}}})}), L"Car|10|1:s2,;",
         L"Car|10|1:s1,|2:s1,;plain|7;Bus|10|1:s1,;Car|11|1:s1,;", true},
        {"same day, other channel", List({Entry(L"Car", 10, {{3, {L"s1"}}})}), L"",
         L"Car|10|1:s1,s2,|2:s1,;plain|7;Bus|10|1:s1,;Car|11|1:s1,;", false},
        {"ungrouped file by key", List({Entry(L"plain", 7, {})}), L"plain|7;",
         L"Car|10|1:s1,s2,|2:s1,;Bus|10|1:s1,;Car|11|1:s1,;", true},
        {"other day only", List({Entry(L"Car", 12, {{1, {L"s1"}}})}), L"",
         L"Car|10|1:s1,s2,|2:s1,;plain|7;Bus|10|1:s1,;Car|11|1:s1,;", false},
        {"everything", a, L"Car|10|1:s1,s2,|2:s1,;plain|7;Bus|10|1:s1,;Car|11|1:s1,;", L"", true},
        // Only the first entry of b with the same group and day counts.
        {"first match only",
         List({Entry(L"Bus", 10, {{9, {L"x"}}}), Entry(L"Bus", 10, {{1, {L"s1"}}})}), L"",
         L"Car|10|1:s1,s2,|2:s1,;plain|7;Bus|10|1:s1,;Car|11|1:s1,;", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Mode 1 keeps what both lists hold, modes 0 and 2 what is left. Sharing only s2 of Car,
        // day 10, channel 1 leaves "1:s1,|2:s1,": one segment goes, its channel stays.
        EXPECT_EQ(Show(FilterFileGroups(a, c.b, 1)), c.common);
        EXPECT_EQ(Show(FilterFileGroups(a, c.b, 0)), c.rest);
        EXPECT_EQ(Show(FilterFileGroups(a, c.b, 2)), c.rest);
        // This check looks past the first matching entry: in the last case the common part is
        // empty, yet the answer is true because of the second Bus entry.
        EXPECT_EQ(HasCommonFiles(a, c.b), c.has);
    }
    EXPECT_TRUE(FilterFileGroups(nullptr, a, 0)->empty());
    EXPECT_FALSE(HasCommonFiles(nullptr, a));
}

TEST(FileGroupInfo, ChannelOrderAndDays)
{
    // The low bits hold the channel and the bits from 24 up a second number. Channels sort by the
    // low part first: 1 | (2 << 24) is 33554433, yet comes before 2.
    std::vector<int> channels{3, 2 | (1 << 24), 1 | (2 << 24), 2, 1};
    std::sort(channels.begin(), channels.end(), CompareChannel);
    EXPECT_EQ(channels, (std::vector<int>{1, 1 | (2 << 24), 2, 2 | (1 << 24), 3}));
    EXPECT_EQ(DateToTime(SF_SOFT_BASE::CSFDateTime(2023, 1, 5, 8, 30, 12)),
              SF_SOFT_BASE::CSFDateTime::MakeTime(2023, 1, 5, 0, 0, 0));
}
