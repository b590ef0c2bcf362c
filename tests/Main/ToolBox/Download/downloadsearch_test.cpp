// The disk count and the record search of the recorder-disk manager: what is
// listed, how pages continue, and the record texts read within their fields.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "ToolBox/Download/disksearchpager.h"
#include "ToolBox/Download/downloadnames.h"
#include "downloadtestenv.h"
#include "marlok/recdisk.h"
#include "mediagen.h"

using namespace dltest;
namespace rd = MARLOK::recdisk;

namespace {

_TIME T(int y, int mo, int d, int h, int mi, int s)
{
    _TIME t = 0;
    EXPECT_TRUE(rd::PackTime(y, mo, d, h, mi, s, &t, 31));
    return t;
}

_FILE_INFO Rec(const char* disk, _TIME start, uint32_t number, uint32_t length = 500)
{
    _FILE_INFO r;
    std::memset(&r, 0, sizeof(r));
    std::strncpy(r.diskName, disk, sizeof(r.diskName));
    r.startTime = start;
    r.endTime = start + 1;
    r.length = length;
    r.fileNumber = number;
    r.recordType = 1;
    return r;
}

std::string Fresh(const std::string& name)
{
    const std::string dir = mediagen::TempDir() + "/" + name;
    mediagen::Run("rm -rf '" + dir + "'");
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

class DownloadSearch : public DiskFixture {
protected:
    std::vector<std::string> Paths(const std::vector<_FILE_INFO>& records)
    {
        std::vector<std::string> out;
        for (const _FILE_INFO& r : records)
            out.push_back(rd::ProgramPath(r));
        return out;
    }
};

}  // namespace

TEST(DiskSearchPager, RepeatedRecordsListedOnceAndPagingEnds)
{
    // Pages of three: the second page starts at the first page's last start
    // and returns its two records at that time again.
    const _TIME t1 = T(2024, 1, 1, 10, 0, 0), t2 = T(2024, 1, 1, 10, 0, 5), t3 = T(2024, 1, 1, 10, 0, 9);
    CDiskSearchPager pager(1, 0, T(2000, 1, 1, 0, 0, 0));
    const _FILE_INFO page1[] = {Rec("Disk_101", t1, 1), Rec("Disk_101", t2, 2), Rec("Disk_101", t2, 3)};
    ASSERT_TRUE(pager.AddPage(page1, 3, 3));
    EXPECT_EQ(pager.NextStart(), t2);
    const _FILE_INFO page2[] = {Rec("Disk_101", t2, 2), Rec("Disk_101", t2, 3), Rec("Disk_101", t3, 4)};
    ASSERT_TRUE(pager.AddPage(page2, 3, 3));
    const _FILE_INFO page3[] = {Rec("Disk_101", t3, 4)};
    EXPECT_FALSE(pager.AddPage(page3, 1, 3));
    std::vector<uint32_t> numbers;
    for (const _FILE_INFO& r : pager.Video())
        numbers.push_back(r.fileNumber);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(DiskSearchPager, FullPageInOneSecondEndsInsteadOfLooping)
{
    const _TIME t = T(2024, 1, 1, 10, 0, 0);
    std::vector<_FILE_INFO> page;
    for (uint32_t i = 0; i < 5; ++i)
        page.push_back(Rec("Disk_101", t, i));
    CDiskSearchPager pager(1, 0, T(2000, 1, 1, 0, 0, 0));
    ASSERT_TRUE(pager.AddPage(page.data(), 5, 5));  // moved on to t
    EXPECT_FALSE(pager.AddPage(page.data(), 5, 5));  // the same full page again: the start stays
    EXPECT_EQ(pager.Video().size(), 5u);
}

TEST(DiskSearchPager, ShortAndUnterminatedDiskNamesAndTheSortingRules)
{
    const _TIME t = T(2024, 1, 1, 10, 0, 0);
    std::vector<_FILE_INFO> page;
    page.push_back(Rec("ab", t, 1));  // names no disk: skipped
    _FILE_INFO full = Rec("", t, 2);
    std::memset(full.diskName, 'X', sizeof(full.diskName));  // no terminator
    full.diskName[29] = '1';                                  // third-last of the 32 bytes: physical 0
    page.push_back(full);
    _FILE_INFO small = Rec("Disk_101", t, 3, 128);  // dropped by length
    page.push_back(small);
    _FILE_INFO plate = Rec("Disk_101", t, 4, 0);
    plate.channel = 189;  // kept whatever its length
    page.push_back(plate);
    _FILE_INFO adas = Rec("Disk_101", t, 5);
    adas.channel = 101;
    page.push_back(adas);
    _FILE_INFO other = Rec("Disk_101", t, 6);
    other.channel = 105;
    other.recordType = 2;
    page.push_back(other);
    for (uint8_t type : {7, 8, 15}) {
        _FILE_INFO dropped = Rec("Disk_101", t, 10u + type);
        dropped.recordType = type;
        page.push_back(dropped);
    }
    _FILE_INFO second = Rec("Disk_101", t, 30);  // second layout: any type, only the disk searched
    second.layout = 1;
    second.recordType = 7;
    second.endTime = T(2023, 2, 28, 24, 10, 5);
    page.push_back(second);
    _FILE_INFO picture = Rec("Disk_101", t, 31);
    picture.layout = 1;
    picture.pictureMark = 2;
    page.push_back(picture);
    for (uint8_t mark : {0, 2}) {
        _FILE_INFO elsewhere = Rec("Disk_201", t, 40u + mark);  // the other disk's: dropped
        elsewhere.layout = 1;
        elsewhere.pictureMark = mark;
        page.push_back(elsewhere);
    }
    _FILE_INFO firstPicture = Rec("Disk_101", t, 32);
    firstPicture.recordType = 5;
    page.push_back(firstPicture);

    CDiskSearchPager pager(2, 0, T(2000, 1, 1, 0, 0, 0));
    EXPECT_FALSE(pager.AddPage(page.data(), static_cast<unsigned>(page.size()), 100));
    pager.Finish();  // the short record starts with a long one: no recording runs through it
    std::vector<std::pair<uint32_t, int>> kept;
    for (const _FILE_INFO& r : pager.Video())
        kept.emplace_back(r.fileNumber, r.recordType);
    EXPECT_EQ(kept, (std::vector<std::pair<uint32_t, int>>{{2, 1}, {4, 1}, {5, 34}, {6, 2}, {30, 7}}));
    ASSERT_EQ(pager.Video().back().fileNumber, 30u);
    EXPECT_EQ(pager.Video().back().endTime, T(2023, 3, 1, 0, 10, 5));
    ASSERT_EQ(pager.Pictures().size(), 2u);
    EXPECT_EQ(downloadnames::FieldText(full.diskName).size(), 32u);
}

// Records of 128 KiB or less are listed only where a recording runs through
// them: one channel's records (of one type) that each start later than the
// one before and at most 2 seconds after its end, with a long one among them.
TEST(DiskSearchPager, ShortRecordsAreListedWhereARecordingRunsThroughThem)
{
    struct Piece {
        int from, to;  // seconds after 10:00:00
        uint32_t length;
        int channel;
    };
    const struct {
        const char* name;
        std::vector<Piece> pieces;          // file numbers 1, 2, ... in this order
        std::vector<uint32_t> listed;       // file numbers, by start
    } cases[] = {
        {"still picture between", {{0, 5, 500, 0}, {6, 11, 9, 0}, {12, 17, 500, 0}}, {1, 2, 3}},
        {"two short after a long", {{0, 5, 500, 0}, {6, 11, 9, 0}, {12, 17, 9, 0}}, {1, 2, 3}},
        {"short before a long", {{0, 5, 9, 0}, {7, 11, 500, 0}}, {1, 2}},
        {"alone", {{0, 5, 500, 0}, {8, 11, 9, 0}}, {1}},
        {"only short ones", {{0, 5, 9, 0}, {6, 11, 128, 0}}, {}},
        {"another channel's", {{0, 5, 500, 0}, {6, 11, 9, 1}}, {1}},
        {"same start as a long", {{0, 5, 500, 0}, {0, 5, 9, 0}}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<_FILE_INFO> page;
        for (const Piece& p : c.pieces) {
            _FILE_INFO r = Rec("Disk_101", T(2024, 5, 1, 10, 0, p.from), static_cast<uint32_t>(page.size() + 1),
                               p.length);
            r.endTime = T(2024, 5, 1, 10, 0, p.to);
            r.channel = p.channel;
            page.push_back(r);
        }
        std::stable_sort(page.begin(), page.end(),
                         [](const _FILE_INFO& a, const _FILE_INFO& b) { return a.startTime < b.startTime; });
        CDiskSearchPager pager(1, 0, T(2000, 1, 1, 0, 0, 0));
        EXPECT_FALSE(pager.AddPage(page.data(), static_cast<unsigned>(page.size()), 100));
        pager.Finish();
        std::vector<uint32_t> listed;
        for (const _FILE_INFO& r : pager.Video())
            listed.push_back(r.fileNumber);
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(DownloadSearch, DiskCountRepliesAndNoDisk)
{
    const std::string root = Fresh("search-count");
    UseDiskFolders({root + "/none"});
    MakeManager();
    RunOnPlay([&] { manager->Task_GetExternDiskNum(1); });
    Drain();
    EXPECT_TRUE(owner->diskNums.empty());
    EXPECT_EQ(owner->searchButton, std::vector<int>{0});
    EXPECT_EQ(owner->delFileLists, 1);
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"Get Extern Disk Info Failed..."});

    MakeEmptyDisk(root + "/d1", "Disk_101");
    MakeEmptyDisk(root + "/d2", "Disk_201");
    UseDiskFolders({root});
    RunOnPlay([&] { manager->Task_GetExternDiskNum(1); });
    int count = 0;
    RunOnPlay([&] { count = manager->GetExternDiskNum(); });
    Drain();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(owner->diskNums, std::vector<int>{2});
    EXPECT_EQ(owner->diskNumExs, std::vector<int>{2});
}

TEST_F(DownloadSearch, SortsTheRecordsOfTwoDisksByTheirLayouts)
{
    const std::string root = Fresh("search-sort");
    const std::string a = root + "/a", b = root + "/b";
    MakeEmptyDisk(a, "Disk_101");
    MakeEmptyDisk(b, "Disk_201", 0, 1);
    const std::string m = "/mnt/Disk_101/part0/2023-05-01/";
    Place(a, m + "001/08.00.00-08.30.00/1/129/1.dav");
    Place(a, m + "001/08.40.00-09.00.00/1/128/2.dav");  // too short, and no recording runs through it
    Place(a, m + "190/09.00.00-09.00.00/1/0/3.dav");    // channel 189: kept
    Place(a, m + "001/09.10.00-09.20.00/7/500/4.dav");  // type 7: dropped
    Place(a, m + "102/09.20.00-09.30.00/1/500/5.dav");  // channel 101: type 34
    Place(a, m + "065/09.40.00-09.40.00/5/64/6.jpg");   // picture container
    Place(b, "/var/local/2023-02-28-23-00-00/2023-02-28-24-10-05/0/dav/Main/200/rec_7.dav");
    Place(b, "/var/local/2023-02-28-23-00-00/2023-02-28-23-10-05/0/jpg/Main/10/pic_5.jpg");
    UseDiskFolders({root});
    MakeManager();
    int refused = 1;
    RunOnPlay([&] { refused = manager->Task_SearchDiskRecord(0); });
    Drain();
    EXPECT_EQ(refused, 0);
    ASSERT_EQ(owner->searches, 1);
    std::vector<std::string> paths = Paths(owner->video);
    // Only the first disk's records, by ascending start.
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], m + "001/08.00.00-08.30.00/1/129/1.dav");
    EXPECT_EQ(owner->video[1].channel, 189);
    EXPECT_EQ(owner->video[2].recordType, 34);
    // Its path still names the recorder's type.
    EXPECT_EQ(downloadnames::RecordPath(owner->video[2], false), m + "102/09.20.00-09.30.00/1/500/5.dav");
    EXPECT_TRUE(PumpUntil([&] { return owner->PictureCount() == 1; }));

    // Disk 1: only the second layout's record; its end is shown in the next
    // day, its path keeps the recorder's end.
    RunOnPlay([&] { manager->Task_SearchDiskRecord(1); });
    Drain();
    ASSERT_EQ(owner->video.size(), 1u);
    EXPECT_EQ(owner->video[0].layout, 1);
    EXPECT_EQ(owner->video[0].endTime, T(2023, 3, 1, 0, 10, 5));
    EXPECT_EQ(owner->video[0].recordType, 7);
    EXPECT_EQ(downloadnames::RecordPath(owner->video[0], false),
              "/var/local/2023-02-28-23-00-00/2023-02-28-24-10-05/0/dav/Main/200/rec_7.dav");
    // Disk index out of range: an empty list and the notice.
    notes.clear();
    RunOnPlay([&] { manager->Task_SearchDiskRecord(5); });
    Drain();
    EXPECT_TRUE(owner->video.empty());
    EXPECT_EQ(notes, std::vector<std::wstring>{L"The extern disk has no record..."});
}

TEST_F(DownloadSearch, RefusedWhileAJobOrCutRuns)
{
    const std::string root = Fresh("search-busy");
    MakeEmptyDisk(root + "/a", "Disk_101");
    UseDiskFolders({root});
    MakeManager();
    manager->SetDownloadList({{L"/nowhere/a.dav"}}, {W(root + "/out.dav")}, 3, {{0, 0}});
    int refused = 0;
    RunOnPlay([&] { refused = manager->Task_SearchDiskRecord(0); });
    Drain();
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(owner->searches, 0);
}

TEST_F(DownloadSearch, FiftyThousandAndOneRecordsInOneSecond)
{
    const std::string root = Fresh("search-many");
    const std::string a = root + "/a";
    MakeEmptyDisk(a, "Disk_101");
    const std::string dir = "/mnt/Disk_101/part0/2024-01-01/001/10.00.00-10.00.00/1/129";
    Place(a, dir + "/0.dav");
    for (int i = 1; i <= 50000; ++i) {
        const std::string link = a + dir + "/" + std::to_string(i) + ".dav";
        ASSERT_EQ(::link((a + dir + "/0.dav").c_str(), link.c_str()), 0);
    }
    UseDiskFolders({root});
    MakeManager();
    RunOnPlay([&] { manager->Task_SearchDiskRecord(0); });
    Drain();
    // One page holds 50,000; the next page from the same second brings
    // nothing new, and the search ends there.
    ASSERT_EQ(owner->video.size(), 50000u);
    std::set<uint32_t> numbers;
    for (const _FILE_INFO& r : owner->video)
        numbers.insert(r.fileNumber);
    EXPECT_EQ(numbers.size(), 50000u);
    mediagen::Run("rm -rf '" + root + "'");
}
