/*
 * Feeds hand-made disk records to CDiskRecordStore and checks the list it builds: paths, channel,
 * type, size and times. Each case starts from Record, changes a few fields, and usually goes
 * through Build, which adds the records before asking for the list. A new AddDiskRecords call
 * replaces the records of the one before, so one store can serve several cases in a row. Records
 * with impossible times, channels or names must be missing from the list and leave a line in the
 * log.
 */
#include "files/diskrecordstore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "files/recordorder.h"
#include "filestestsupport.h"
#include "services/recordertime.h"

using SF_SOFT_BASE::CSFDateTime;

namespace {

// Packs a time into 32 bits: seconds in bits 0 to 5, minutes from 6, hours from 12, day from 17,
// month from 22 and years since 2000 from 26. 2023-01-05 10:00:00 gives 1548394496. Nothing is
// masked, so a value must fit its bits; month 13, hour 24 and second 63 do, which lets the tests
// build invalid times.
uint32_t Packed(int y, int mo, int d, int h, int mi, int s)
{
    return static_cast<uint32_t>(y - 2000) << 26 | static_cast<uint32_t>(mo) << 22 | static_cast<uint32_t>(d) << 17 |
           static_cast<uint32_t>(h) << 12 | static_cast<uint32_t>(mi) << 6 | static_cast<uint32_t>(s);
}

// Copies at most N bytes, so a text that fills the field gets no zero byte at its end; a shorter
// one is padded with zeros.
template <size_t N>
void SetText(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(N, std::strlen(text)));
}

// A valid record that gives a listed path in either layout. Layout 0 builds its path from disk,
// partition and file number, layout 1 from stream and file name, so a test must pick the layout
// that uses the field it changes.
_FILE_INFO Record(int channel, int layout, uint8_t type = 0)
{
    _FILE_INFO r;
    std::memset(&r, 0, sizeof(r));
    r.channel = channel;
    r.recordType = type;
    r.startTime = Packed(2023, 1, 5, 10, 0, 0);
    r.endTime = Packed(2023, 1, 5, 10, 15, 0);
    r.length = 1234;
    r.fileNumber = 7;
    SetText(r.diskName, "sda");
    SetText(r.partitionName, "p1");
    r.layout = static_cast<uint8_t>(layout);
    r.stream = 1;
    SetText(r.fileName, "rec.dav");
    return r;
}

std::vector<tagListRecordInfo> Build(CDiskRecordStore& store, const std::list<_FILE_INFO>& records,
                                     std::map<int, std::vector<int>>* batches = nullptr)
{
    store.AddDiskRecords(records);
    std::vector<tagListRecordInfo> list;
    std::map<int, std::vector<int>> b;
    // A caller that passes no map gets a local one that is thrown away, since BuildRecordList is
    // handed a map either way.
    store.BuildRecordList(&list, batches ? batches : &b);
    return list;
}

}  // namespace

TEST(DiskRecordStore, BothLayoutsAndChannelZero)
{
    CDiskRecordStore store;
    const auto list = Build(store, {Record(0, 0), Record(0, 1)});
    ASSERT_EQ(list.size(), 2u);
    // A set, because this check leaves the order of the two records open.
    std::set<std::wstring> paths{list[0].strPath, list[1].strPath};
    EXPECT_EQ(paths, (std::set<std::wstring>{L"/mnt/sda/p1/2023-01-05/001/10.00.00-10.15.00/0/1234/7.dav",
                                             L"/var/local/2023-01-05-10-00-00/2023-01-05-10-15-00/0/dav/Main/1234/rec.dav"}));
    for (const tagListRecordInfo& r : list) {
        // Channels count from 0 in the record and from 1 in the list. The layout 0 path also uses
        // the raised number, as 001, while the layout 1 path keeps the raw 0.
        EXPECT_EQ(r.nChannel, 1);
        EXPECT_EQ(r.nSize, 1234);
        EXPECT_EQ(r.nRecordType, 1);
        EXPECT_EQ(r.nStreamKind, 1);
        EXPECT_EQ(r.nFileKind, 1);
        EXPECT_EQ(r.strGroupName, L"Extern");
        EXPECT_EQ(r.nBatch, 0);
        EXPECT_EQ(r.stStart, CSFDateTime(2023, 1, 5, 10, 0, 0));
        EXPECT_EQ(r.stEnd, CSFDateTime(2023, 1, 5, 10, 15, 0));
    }

    _FILE_INFO extra = Record(4, 1);
    extra.stream = 3;
    _FILE_INFO typed = Record(11, 0, 0xFE);  // type byte read as signed in the path
    const auto more = Build(store, {extra, typed});
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].strPath, L"/var/local/2023-01-05-10-00-00/2023-01-05-10-15-00/4/dav/Extra2/1234/rec.dav");
    EXPECT_EQ(more[1].strPath, L"/mnt/sda/p1/2023-01-05/012/10.00.00-10.15.00/-2/1234/7.dav");
    EXPECT_EQ(more[1].nRecordType, RECORDTYPE_INVALID);

    // Numbers wider than their field, the top of the unsigned range, zero and
    // an unknown stream.
    _FILE_INFO wide = Record(12344, 0, 5);
    wide.length = 4294967295u;
    wide.fileNumber = 4000000000u;
    _FILE_INFO bare = Record(123, 1);
    // Stream 1 gives Main and 3 gives Extra2, but 0 has no name, so its path part stays empty and
    // two slashes meet.
    bare.stream = 0;
    bare.length = 0;
    const auto edge = Build(store, {wide, bare});
    ASSERT_EQ(edge.size(), 2u);
    // The record added second comes out first, so the list does not keep the order in which
    // records were added.
    EXPECT_EQ(edge[0].strPath, L"/var/local/2023-01-05-10-00-00/2023-01-05-10-15-00/123/dav//0/rec.dav");
    EXPECT_EQ(edge[1].strPath, L"/mnt/sda/p1/2023-01-05/12345/10.00.00-10.15.00/5/4294967295/4000000000.dav");
}

TEST(DiskRecordStore, TypeMapping)
{
    CDiskRecordStore store;
    const struct {
        uint8_t module;
        int type;
    } cases[] = {{0, 1}, {1, 2}, {4, 5}, {5, 40}, {6, 40}, {16, 16}, {25, 40}, {38, 38},
                 {39, 40}, {40, 40}, {41, 40}, {0x80, 40}, {0xFF, 40}};
    // The mapping is no plain offset: 4 becomes 5, 16 and 38 keep their value, and 5, 25 or 0xFF
    // end as 40.
    for (const auto& c : cases) {
        const auto list = Build(store, {Record(0, 0, c.module)});
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].nRecordType, c.type) << int(c.module);
    }
    EXPECT_EQ(g_mapRecordTypeNames.size(), 26u);
    EXPECT_EQ(g_mapRecordTypeNames.at(16), L"CROSSLINE");
    EXPECT_EQ(NormalizeRecordType(0), 1);
    // The type depends on this global table: with no names in it, even 1 becomes 40. The copy has
    // to be put back because other tests use the same table.
    const auto saved = g_mapRecordTypeNames;
    g_mapRecordTypeNames.clear();
    EXPECT_EQ(NormalizeRecordType(1), 40);
    g_mapRecordTypeNames = saved;
}

TEST(DiskRecordStore, InvalidTimesAndHostileNamesAreSkippedAndLogged)
{
    CDiskRecordStore store;
    // Each helper changes one field of a valid record, so a skip can only come from that field.
    const auto withStart = [](uint32_t packed) {
        _FILE_INFO r = Record(0, 0);
        r.startTime = packed;
        return r;
    };
    const auto withEnd = [](uint32_t packed) {
        _FILE_INFO r = Record(0, 0);
        r.endTime = packed;
        return r;
    };
    const auto disk = [](const char* name) {
        _FILE_INFO r = Record(0, 0);
        SetText(r.diskName, name);
        return r;
    };
    const auto part = [](const char* name) {
        _FILE_INFO r = Record(0, 0);
        SetText(r.partitionName, name);
        return r;
    };
    const auto file = [](const char* name) {
        _FILE_INFO r = Record(0, 1);
        SetText(r.fileName, name);
        return r;
    };
    _FILE_INFO negative = Record(-1, 0);
    // Adding 1 for the listed channel number would overflow a signed 32-bit int.
    _FILE_INFO huge = Record(0x7FFFFFFF, 0);
    const struct {
        const char* what;
        _FILE_INFO r;
    } skipped[] = {
        {"month 0", withStart(Packed(2023, 0, 5, 10, 0, 0))},
        {"month 13", withStart(Packed(2023, 13, 5, 10, 0, 0))},
        {"day 0", withStart(Packed(2023, 1, 0, 10, 0, 0))},
        {"31 February", withStart(Packed(2023, 2, 31, 10, 0, 0))},
        {"hour 24", withEnd(Packed(2023, 1, 5, 24, 0, 0))},
        {"minute 60", withStart(Packed(2023, 1, 5, 10, 60, 0))},
        {"second 63", withEnd(Packed(2023, 1, 5, 10, 15, 63))},
        {"all ones", withStart(0xFFFFFFFFu)},
        {"zero", withStart(0)},
        {"negative channel", negative},
        {"huge channel", huge},
        {"disk ..", disk("..")},
        {"disk .", disk(".")},
        {"disk with ..", disk("a..b")},
        {"disk with /", disk("a/b")},
        {"empty disk", disk("")},
        {"disk control", disk("a\x01")},
        {"disk DEL", disk("a\x7f")},
        {"disk not UTF-8", disk("a\xff")},
        {"partition ../..", part("../../etc")},
        {"partition newline", part("p\n1")},
        {"file /", file("../x.dav")},
        {"file absolute", file("/etc/passwd")},
        {"empty file", file("")},
        {"file C1 control", file("a\xc2\x85")},
    };
    for (const auto& c : skipped) {
        SCOPED_TRACE(c.what);
        // The log is emptied for each case, so the message found below belongs to this record and
        // not to an earlier one.
        ClearLog();
        store.AddDiskRecords(std::vector<_FILE_INFO>{c.r});
        std::vector<tagListRecordInfo> listed;
        std::map<int, std::vector<int>> batches;
        store.BuildRecordList(&listed, &batches);
        EXPECT_TRUE(listed.empty());
        EXPECT_TRUE(LogContains(QStringLiteral("Skipped a disk record")));
    }

    // Texts that fill their field without a zero byte are read within it.
    _FILE_INFO full = Record(0, 0);
    // No zero byte is left in the field, so reading has to end at its size: the expected paths
    // hold exactly 32, 96 and 101 characters.
    std::memset(full.diskName, 'd', sizeof(full.diskName));
    std::memset(full.partitionName, 'p', sizeof(full.partitionName));
    _FILE_INFO fullName = Record(0, 1);
    std::memset(fullName.fileName, 'f', sizeof(fullName.fileName));
    // A UTF-8 name is kept as text.
    _FILE_INFO utf8 = Record(0, 1);
    // The bytes C3 A2 form one valid UTF-8 character and are kept, whereas the lone FF byte in the
    // table above gets its record skipped.
    SetText(utf8.fileName, "c\xc3\xa2mera.dav");
    const auto list = Build(store, {full, fullName, utf8});
    ASSERT_EQ(list.size(), 3u);
    std::set<std::wstring> paths;
    for (const auto& r : list)
        paths.insert(r.strPath);
    EXPECT_EQ(paths.count(L"/mnt/" + std::wstring(32, L'd') + L"/" + std::wstring(96, L'p') +
                          L"/2023-01-05/001/10.00.00-10.15.00/0/1234/7.dav"),
              1u);
    EXPECT_EQ(paths.count(L"/var/local/2023-01-05-10-00-00/2023-01-05-10-15-00/0/dav/Main/1234/" +
                          std::wstring(101, L'f')),
              1u);
    EXPECT_EQ(paths.count(L"/var/local/2023-01-05-10-00-00/2023-01-05-10-15-00/0/dav/Main/1234/c\u00e2mera.dav"), 1u);
}

TEST(DiskRecordStore, SecondSearchReplacesTheFirstAndTheTotalIsLogged)
{
    CDiskRecordStore store;
    _FILE_INFO big = Record(1, 0);
    // The largest 32-bit length plus 1234 is 4294968529, a total that only a wider sum can hold.
    big.length = 0xFFFFFFFFu;
    ClearLog();
    EXPECT_EQ(Build(store, {Record(0, 0), big}).size(), 2u);
    EXPECT_TRUE(LogContains(QStringLiteral("Search Record, SizeOfAll :4294968529")));
    const auto second = Build(store, {Record(5, 1)});
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].nChannel, 6);
    store.Clear();
    // Both outputs start with old content, so the test shows that BuildRecordList empties them
    // even when the store has nothing to add.
    std::vector<tagListRecordInfo> list{tagListRecordInfo{}};
    std::map<int, std::vector<int>> batches{{3, {1}}};
    store.BuildRecordList(&list, &batches);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(batches.empty());
}
