/*
 * Checks that records are sorted and split into batches of close start times, and that the result
 * does not depend on the order of the input. Small lists are written out as text and compared;
 * they go through sort and then number, and also through the one-pass form, which must agree.
 * Numbering works on a list already in sorted order, so SortRecords comes first, or a sorted list
 * is filtered. The last test feeds shuffled disk records through the store and compares list and
 * batches with those of the first round.
 */
#include "files/recordorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <QString>
#include <random>

#include "files/diskrecordstore.h"

using SF_SOFT_BASE::CSFDateTime;

namespace {

// second counts from 10:00:00 on a fixed day: 100 gives 10:01:40. It must stay below 3600, as only
// minutes and seconds are filled from it.
tagListRecordInfo At(int channel, int second, const wchar_t* path = L"p")
{
    tagListRecordInfo r;
    r.nChannel = channel;
    r.stStart = CSFDateTime(2023, 1, 5, 10, second / 60, second % 60);
    r.strPath = path;
    return r;
}

// "channel@second#batch" per record.
std::string Show(const std::vector<tagListRecordInfo>& records)
{
    std::string text;
    for (const auto& r : records) {
        // Turns the time back into the second given to At; the path is left out, so it is compared
        // apart.
        text += std::to_string(r.nChannel) + "@" + std::to_string(r.stStart.GetMinute() * 60 + r.stStart.GetSecond()) +
                "#" + std::to_string(r.nBatch) + " ";
    }
    return text;
}

// Sorts and numbers in two steps, and checks that the one-pass form gives
// the same list and batches.
std::string SortAndNumber(std::vector<tagListRecordInfo> records, std::map<int, std::vector<int>>* batches = nullptr)
{
    std::vector<tagListRecordInfo> once = records;
    std::map<int, std::vector<int>> b;
    std::map<int, std::vector<int>>& out = batches ? *batches : b;
    SortRecords(&records);
    GroupRecordsByStartTime(&records, &out);
    // The stray entry for batch 99 must be gone afterwards: the one-pass form has to clear the
    // map, not add to it.
    std::map<int, std::vector<int>> onceBatches{{99, {1}}};
    SortAndGroupRecords(&once, &onceBatches);
    EXPECT_EQ(Show(once), Show(records));
    for (size_t i = 0; i < once.size() && i < records.size(); ++i)
        EXPECT_EQ(once[i].strPath, records[i].strPath);
    EXPECT_EQ(onceBatches, out);
    return Show(records);
}

}  // namespace

TEST(RecordOrder, SortAndBatches)
{
    // Batches follow the gap to the neighbour in time, not the distance from the first record.
    // Starts 0, 2 and 4 hold together although the ends are 4 s apart; starts 0, 2 and 5 break at
    // the gap of 3. Inside a batch the channel leads, so channel 3 at second 2 comes after channel
    // 2 at second 4.
    const struct {
        const char* what;
        std::vector<tagListRecordInfo> in;
        const char* out;
    } cases[] = {
        {"close starts: lower channel first, one batch; 3 s later opens the next",
         {At(2, 0), At(1, 2), At(1, 5)}, "1@2#0 2@0#0 1@5#1 "},
        {"a chain 4 s long is one batch", {At(1, 0), At(2, 2), At(3, 4)}, "1@0#0 2@2#0 3@4#0 "},
        {"a chain ordered by channel keeps its one batch", {At(1, 0), At(3, 2), At(2, 4)}, "1@0#0 2@4#0 3@2#0 "},
        {"equal channel and start: path decides", {At(1, 0, L"b"), At(1, 0, L"a"), At(2, 60)},
         "1@0#0 1@0#0 2@60#1 "},
        {"far apart: start order", {At(9, 100), At(1, 50), At(5, 0)}, "5@0#0 1@50#1 9@100#2 "},
        {"empty", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SortAndNumber(c.in), c.out);
    }
    std::vector<tagListRecordInfo> paths{At(1, 0, L"b"), At(1, 0, L"a")};
    SortRecords(&paths);
    EXPECT_EQ(paths[0].strPath, L"a");

    std::map<int, std::vector<int>> batches;
    SortAndNumber({At(2, 0), At(1, 2), At(1, 5), At(3, 30), At(4, 31)}, &batches);
    // The values are positions in the sorted list, not channels: 1@2, 2@0, 1@5, 3@30, 4@31 give
    // positions 0 and 1, then 2, then 3 and 4.
    EXPECT_EQ(batches, (std::map<int, std::vector<int>>{{0, {0, 1}}, {1, {2}}, {2, {3, 4}}}));
}

TEST(RecordOrder, NumberingAFilteredListAgainGivesTheBatchesOfAFreshSort)
{
    std::mt19937 random(23);
    for (int round = 0; round < 50; ++round) {
        std::vector<tagListRecordInfo> records;
        for (int i = 0; i < 30; ++i)
            records.push_back(At(1 + static_cast<int>(random() % 4), static_cast<int>(random() % 40),
                                 (L"r" + std::to_wstring(i)).c_str()));
        std::map<int, std::vector<int>> batches;
        SortAndNumber(records);  // the one-pass form agrees on random lists
        SortRecords(&records);
        GroupRecordsByStartTime(&records, &batches);
        std::vector<tagListRecordInfo> filtered;
        for (const auto& r : records) {
            // Dropping a channel can break a chain: with starts 0, 2 and 4 and the middle one
            // gone, 0 and 4 are too far apart for one batch, so old numbers cannot be kept.
            if (r.nChannel != 2)
                filtered.push_back(r);
        }
        std::vector<tagListRecordInfo> fresh = filtered;
        GroupRecordsByStartTime(&filtered, &batches);
        SortRecords(&fresh);
        GroupRecordsByStartTime(&fresh, &batches);
        // The paths r0 to r29 are unique within a round, so they can serve as keys to match the
        // two lists.
        std::map<std::wstring, int> expected;
        for (const auto& r : fresh)
            expected[r.strPath] = r.nBatch;
        for (const auto& r : filtered)
            EXPECT_EQ(r.nBatch, expected[r.strPath]);
        // Batches ascend along the list.
        for (size_t i = 1; i < fresh.size(); ++i)
            EXPECT_LE(fresh[i - 1].nBatch, fresh[i].nBatch);
    }
}

TEST(RecordOrder, ShuffledInputsGiveOneOutput)
{
    std::mt19937 random(8);
    std::vector<_FILE_INFO> records;
    for (int i = 0; i < 120; ++i) {
        _FILE_INFO r;
        std::memset(&r, 0, sizeof(r));
        r.channel = static_cast<int>(random() % 6);
        r.recordType = static_cast<uint8_t>(random() % 8);
        const uint32_t day = 1 + random() % 2;
        const uint32_t minute = random() % 3;
        const uint32_t second = random() % 60;
        // Packed time: second from bit 0, minute from 6, hour from 12, day from 17, month from 22,
        // year from 26. With two days and three minutes to choose from, many of the records start
        // close together.
        r.startTime = 23u << 26 | 1u << 22 | day << 17 | 10u << 12 | minute << 6 | second;
        r.endTime = 23u << 26 | 1u << 22 | day << 17 | 11u << 12;
        r.length = random() % 100000;
        r.fileNumber = random() % 5;
        std::strcpy(r.diskName, "sda");
        std::strcpy(r.partitionName, "p");
        r.layout = static_cast<uint8_t>(random() % 2);
        r.stream = static_cast<uint8_t>(1 + random() % 3);
        std::strcpy(r.fileName, ("f" + std::to_string(random() % 10) + ".dav").c_str());
        records.push_back(r);
    }
    // Some exact duplicates too.
    records.push_back(records[0]);
    records.push_back(records[5]);

    CDiskRecordStore store;
    std::string first;
    std::string firstBatches;
    for (int round = 0; round < 200; ++round) {
        std::shuffle(records.begin(), records.end(), random);
        store.AddDiskRecords(std::list<_FILE_INFO>(records.begin(), records.end()));
        std::vector<tagListRecordInfo> list;
        std::map<int, std::vector<int>> batches;
        store.BuildRecordList(&list, &batches);
        // The count is 122 in each round: the 2 duplicates must be kept, and adding the list again
        // must replace the records of the round before rather than pile up.
        ASSERT_EQ(list.size(), records.size());
        std::string text;
        for (const auto& r : list) {
            text += std::to_string(r.nChannel) + "|" + std::to_string(r.stStart.GetTime()) + "|" +
                    QString::fromStdWString(r.strPath).toStdString() + "|" + std::to_string(r.nRecordType) + "|" +
                    std::to_string(r.nBatch) + "\n";
        }
        std::string batchText;
        for (const auto& [batch, indices] : batches) {
            batchText += std::to_string(batch) + ":";
            for (int i : indices)
                batchText += std::to_string(i) + ",";
        }
        if (round == 0) {
            first = text;
            firstBatches = batchText;
        } else {
            ASSERT_EQ(text, first) << "round " << round;
            ASSERT_EQ(batchText, firstBatches) << "round " << round;
        }
    }
}
