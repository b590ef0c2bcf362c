/*
 * Runs the file manager on real files in a scratch folder. A test creates files, adds a folder
 * pattern and reads back what was stored: recordings by group, day, channel and segment, and other
 * accepted files under integer keys. The file name decides which of the two a file becomes, and a
 * day folder around it must agree with the day in the name. Tree 0 is the file list and tree 1 the
 * search result, which is filled by a search or by adding in search mode. The last test checks the
 * packed times and the path limits of a single file entry without touching the disk.
 */
#include "files/filemanager.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <climits>
#include <cstring>

#include "filestestsupport.h"

using SF_SOFT_BASE::CSFDateTime;

namespace {

// The names differ only in the channel, so both files fall into one group and day with the same
// segment text.
const char kCh1[] = "Car01_ch1_20230105080000_20230105081500.dav";
const char kCh2[] = "Car01_ch2_20230105080000_20230105081500.dav";
// The hour is padded with a space, not a zero. This keeps the text at 17 characters and makes 8:00
// sort before 10:00, since a space sorts before '1'. Lookups need the exact text, padding
// included.
const wchar_t kSeg[] = L" 8:00:00- 8:15:00";

// The wide text of every entry of a listing, as the file list reads them.
std::vector<std::wstring> WideList(const CPathList& list)
{
    std::vector<std::wstring> out;
    for (size_t i = 0; i < list.Size(); ++i)
        out.push_back(list.At(i));
    return out;
}

// Midnight of the day is the value under which the tree files a day, so lookups must pass exactly
// this.
int Day(int y, int m, int d)
{
    return CSFDateTime::MakeTime(y, m, d, 0, 0, 0);
}

// Keeps what the manager reports while paths are added, so a test can compare the calls
// afterwards. Removals are not recorded; tests read the trees for those.
class RecordingListener : public IFileManagerListener {
public:
    struct Group {
        std::wstring key;
        int date;
        std::vector<int> channels;
    };
    void OnNormalFileAdded(int key, CFileInfo* file) override { normals.emplace_back(key, file->GetFilePath()); }
    void OnGroupAdded(const wchar_t* groupKey, int date, CSFDateTime* day, std::vector<int> channels) override
    {
        // The day object handed over with a group must stand at midnight, whatever time the
        // recordings start.
        EXPECT_EQ(day->GetHour(), 0);
        groups.push_back({groupKey, date, std::move(channels)});
    }
    void OnFileRemoved(std::wstring) override {}
    std::vector<Group> groups;
    std::vector<std::pair<int, std::wstring>> normals;
};

class FileManagerTest : public ScratchFolderTest {
protected:
    int Add(const std::string& rel = std::string(), int searchTree = 0)
    {
        // Starts at -1 so that a call which never sets the flag cannot pass for 0 (something
        // listed) or 1 (nothing listed). The return value is separate: it is 1 even when the
        // folder holds nothing usable.
        int isEmpty = -1;
        EXPECT_EQ(manager.AddPath(Pattern(rel).c_str(), &isEmpty, searchTree), 1);
        return isEmpty;
    }
    std::list<_GROUP_FILE_INFO> Groups(int searchTree = 0, std::vector<std::wstring>* paths = nullptr)
    {
        std::list<_GROUP_FILE_INFO> out;
        CPathList::Builder listed;
        // The path list is optional: without a paths argument the manager gets a null builder and
        // fills the groups alone.
        manager.GetGroupFileList(&out, paths != nullptr ? &listed : nullptr, searchTree);
        if (paths != nullptr)
            *paths = WideList(*listed.Finish());
        return out;
    }
    std::list<_NORMAL_FILE_INFO> Normals(int searchTree = 0)
    {
        std::list<_NORMAL_FILE_INFO> out;
        manager.GetNormalFileList(&out, nullptr, searchTree);
        return out;
    }
    std::wstring SegmentPath(const wchar_t* group, const wchar_t* seg, int date, int channel)
    {
        CFileInfo file;
        // An empty text stands for "not found", so one comparison checks both that the segment
        // exists and which file it leads to.
        return manager.FindFileBySegment(group, seg, date, channel, &file) ? file.GetFilePath() : L"";
    }

    // Must stay declared before the manager, which calls it through the pointer given here.
    // Members are destroyed in reverse order, so the listener outlives the manager.
    RecordingListener listener;
    CFileManager manager{&listener};
};

}  // namespace

TEST_F(FileManagerTest, TwoChannelsMakeOneGroupAndDay)
{
    Touch(kCh1);
    Touch(kCh2);
    Touch("notes.txt");
    EXPECT_EQ(Add(), 0);

    std::vector<std::wstring> paths;
    const auto groups = Groups(0, &paths);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front().strGroup, L"Car01");
    EXPECT_EQ(groups.front().nDate, Day(2023, 1, 5));
    ASSERT_EQ(groups.front().mapChannels.size(), 2u);
    for (const auto& [channel, segments] : groups.front().mapChannels) {
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments.begin()->first, kSeg);
        EXPECT_EQ(segments.begin()->first.size(), 17u);
        // A listing carries segment names without file data; the file itself is fetched by group,
        // segment, day and channel, as SegmentPath does.
        EXPECT_EQ(segments.begin()->second, nullptr);
    }
    EXPECT_EQ(paths, (std::vector<std::wstring>{W(kCh1), W(kCh2)}));
    EXPECT_TRUE(Normals().empty());
    EXPECT_EQ(SegmentPath(L"Car01", kSeg, Day(2023, 1, 5), 2), W(kCh2));
    // The same times without the padding spaces find nothing.
    EXPECT_EQ(SegmentPath(L"Car01", L"8:00:00-8:15:00", Day(2023, 1, 5), 2), L"");

    // One call covers the whole day with both channels, not one call per file.
    ASSERT_EQ(listener.groups.size(), 1u);
    EXPECT_EQ(listener.groups[0].channels, (std::vector<int>{1, 2}));
}

TEST_F(FileManagerTest, NothingListedIsEmpty)
{
    Touch("readme.txt");
    EXPECT_EQ(Add(), 1);
    int isEmpty = -1;
    // Only a null pattern makes the call itself fail with 0. The patterns below return 1 and
    // report through the flag that nothing was listed.
    EXPECT_EQ(manager.AddPath(nullptr, &isEmpty, 0), 0);
    // A missing folder, or a pattern without a folder, lists nothing (never "/").
    EXPECT_EQ(manager.AddPath((WRoot() + L"/missing/*.*").c_str(), &isEmpty, 0), 1);
    EXPECT_EQ(isEmpty, 1);
    EXPECT_EQ(manager.AddPath(L"*.*", &isEmpty, 0), 1);
    EXPECT_EQ(isEmpty, 1);
    EXPECT_EQ(manager.AddPath(L"", &isEmpty, 0), 1);
    EXPECT_TRUE(Groups().empty());
    EXPECT_TRUE(Normals().empty());
}

TEST_F(FileManagerTest, TheSameRecordingIsStoredOnceAndTheFirstPathWins)
{
    Touch("a/" + std::string(kCh1));
    Touch("b/" + std::string(kCh1));
    Touch("a/other.dav");
    Add("a");
    const int key = manager.FindNormalFileKey(W("a/other.dav").c_str());
    EXPECT_GT(key, 0);
    Add("a");  // the same folder twice
    // Adding a known path again keeps its key, so keys held by a caller stay valid. It also logs
    // nothing, because a file is no copy of itself.
    EXPECT_EQ(manager.FindNormalFileKey(W("a/other.dav").c_str()), key);
    EXPECT_EQ(Normals().size(), 1u);
    EXPECT_FALSE(LogContains(QStringLiteral("holds the same segment")));

    Add("b");  // a copy in another folder
    const auto groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    // The copy under b has the same group, day, channel and segment, so it is dropped and only its
    // path goes to the log.
    EXPECT_EQ(groups.front().mapChannels.at(1).size(), 1u);
    EXPECT_EQ(SegmentPath(L"Car01", kSeg, Day(2023, 1, 5), 1), W("a/" + std::string(kCh1)));
    EXPECT_TRUE(LogContains(QString::fromStdWString(W("b/" + std::string(kCh1)))));
}

TEST_F(FileManagerTest, DateFolders)
{
    Touch("2023-01-05/Car01_ch1_20230105080000_20230105081500.dav");  // its own day: grouped
    Touch("2023-1-5/Car01_ch2_20230105080000_20230105081500.dav");    // short form, same day
    Touch("2023-01-06/Car01_ch3_20230105080000_20230105081500.dav");  // another day: ungrouped
    Touch("2023-01-05/2023-01-05/Car01_ch4_20230105080000_20230105081500.dav");  // nested: not entered
    Touch("trip/Car01_ch5_20230105080000_20230105081500.dav");                   // not a date: not entered
    Touch("2023-13-01/Car01_ch6_20230105080000_20230105081500.dav");             // not a date
    Touch("2023-01-07/plain.dav");
    EXPECT_EQ(Add(), 0);

    const auto groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    std::vector<int> channels;
    for (const auto& c : groups.front().mapChannels)
        channels.push_back(c.first);
    // Channels 4, 5 and 6 are missing here and from the ungrouped list below: their folders were
    // never entered. Channel 3 was read, but its name says the 5th inside a folder for the 6th.
    EXPECT_EQ(channels, (std::vector<int>{1, 2}));
    std::vector<std::wstring> normals;
    for (const auto& n : Normals())
        normals.push_back(n.strPath);
    std::sort(normals.begin(), normals.end());
    EXPECT_EQ(normals, (std::vector<std::wstring>{W("2023-01-06/Car01_ch3_20230105080000_20230105081500.dav"),
                                                  W("2023-01-07/plain.dav")}));
}

// A device folder with a folder per day, as recorders write them, two
// devices in each: every recording is listed under its own day, whichever
// folder and device came before it; one whose name gives another day than
// its folder stays ungrouped.
TEST_F(FileManagerTest, EveryDayFolderListsItsRecordingsUnderItsDay)
{
    struct Case {
        const char* rel;
        const wchar_t* group;  // null: ungrouped
        int year, month, day, channel;
        const wchar_t* segment;
    };
    // The rows cross a year end and include a leap day in short form. The number after "extra"
    // goes into the bits from 24 up, so ch4_extra2 is 4 + 33554432 = 33554436, while "main" leaves
    // channel 3 as it is. An "extra1" placed before the channel does not form a grouped name.
    const Case cases[] = {
        {"2023-12-31/Bus01_ch1_20231231235000_20231231235959.dav", L"Bus01", 2023, 12, 31, 1, L"23:50:00-23:59:59"},
        {"2023-12-31/Bus02_ch2_20231231000000_20231231000959.dav", L"Bus02", 2023, 12, 31, 2, L" 0:00:00- 0:09:59"},
        {"2024-01-01/Bus01_ch1_20240101000000_20240101000959.dav", L"Bus01", 2024, 1, 1, 1, L" 0:00:00- 0:09:59"},
        {"2024-01-01/Bus01_extra1_ch3_20240101120000_20240101120959.dav", nullptr, 0, 0, 0, 0, nullptr},
        {"2024-01-01/Bus02_ch3_main_20240101080000_20240101080959.dav", L"Bus02", 2024, 1, 1, 3, L" 8:00:00- 8:09:59"},
        {"2024-01-01/Bus02_ch1_20231231230000_20231231230959.dav", nullptr, 0, 0, 0, 0, nullptr},
        {"2024-2-29/Bus01_ch4_extra2_20240229101000_20240229101959.dav", L"Bus01", 2024, 2, 29, 4 | 2 << 24,
         L"10:10:00-10:19:59"},
        {"Bus02_ch1_20240301090000_20240301090959.dav", L"Bus02", 2024, 3, 1, 1, L" 9:00:00- 9:09:59"},
    };
    for (const Case& c : cases)
        Touch(c.rel);
    EXPECT_EQ(Add(), 0);

    std::vector<std::wstring> ungrouped;
    for (const auto& n : Normals())
        ungrouped.push_back(n.strPath);
    std::vector<std::wstring> expectedUngrouped;
    size_t grouped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        if (c.group == nullptr) {
            expectedUngrouped.push_back(W(c.rel));
            continue;
        }
        ++grouped;
        // Looks each recording up under its own day, so a file stored under the day of the folder
        // before it would come back as an empty path.
        EXPECT_EQ(SegmentPath(c.group, c.segment, Day(c.year, c.month, c.day), c.channel), W(c.rel));
    }
    std::sort(ungrouped.begin(), ungrouped.end());
    std::sort(expectedUngrouped.begin(), expectedUngrouped.end());
    EXPECT_EQ(ungrouped, expectedUngrouped);
    std::vector<std::wstring> paths;
    // The lookups above cannot see a recording that is stored twice; the number of listed paths
    // can.
    Groups(0, &paths);
    EXPECT_EQ(paths.size(), grouped) << "a recording is listed twice or not at all";
}

// A device folder's files and its day folders' files are stored in name
// order: of two files of one segment, the one in the day folder, whose name
// sorts first, is kept, and the files after it in the device folder still land.
TEST_F(FileManagerTest, DayFolderFilesKeepTheirPlaceInNameOrder)
{
    // '2' sorts before 'C', so the scan reaches the day folder before the device folder's own
    // recordings.
    Touch("2023-01-05/" + std::string(kCh1));
    Touch(kCh1);
    Touch("Car01_ch1_20230105090000_20230105091500.dav");
    EXPECT_EQ(Add(), 0);
    EXPECT_EQ(SegmentPath(L"Car01", kSeg, Day(2023, 1, 5), 1), W("2023-01-05/" + std::string(kCh1)));
    EXPECT_TRUE(LogContains(QString::fromStdWString(W(kCh1))));
    const auto groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    // The 8:00 segment from the day folder and the 9:00 one from the device folder share channel
    // 1; the dropped copy adds no third.
    EXPECT_EQ(groups.front().mapChannels.at(1).size(), 2u);
}

TEST_F(FileManagerTest, OnlyVisibleRegularFilesAreListedAndSpecialFilesAreNeverOpened)
{
    // A leading dot hides a file, a whole day folder, and a file inside a visible day folder.
    // target.bin is there for the link below and has no accepted extension itself.
    Touch(".Car01_ch1_20230105080000_20230105081500.dav");
    Touch(".2023-01-05/Car01_ch2_20230105080000_20230105081500.dav");
    Touch("2023-01-05/.hidden.dav");
    Touch("target.bin");
    // Opening a FIFO for reading blocks until a writer appears, so a scan that opened these files
    // would hang here. The second one has a full recording name, which must not make it a
    // recording.
    ASSERT_EQ(::mkfifo((Root() + "/x.dav").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((Root() + "/Car01_ch7_20230105080000_20230105081500.dav").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Root() + "/s.dav";
    // The path and its closing zero must fit into sun_path, which is short. In a deeply nested
    // scratch folder the socket is left out and the rest of the test still runs.
    if (socketPath.size() < sizeof(address.sun_path)) {
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    // A link counts as what it points to, but its own name decides the extension: link.dav is
    // listed although its target is a .bin file. The broken link has no target and is skipped.
    ASSERT_EQ(::symlink("target.bin", (Root() + "/link.dav").c_str()), 0);
    ASSERT_EQ(::symlink("missing.bin", (Root() + "/broken.dav").c_str()), 0);
    MakeFolder("real-day");
    Touch("real-day/Car01_ch8_20230106080000_20230106081500.dav");
    // real-day is no date, so channel 8 can only be reached through this link, whose name is the
    // day of the recording.
    ASSERT_EQ(::symlink("real-day", (Root() + "/2023-01-06").c_str()), 0);

    EXPECT_EQ(Add(), 0);  // returns although a FIFO named like a recording is there
    ::close(sock);

    std::vector<std::wstring> normals;
    for (const auto& n : Normals())
        normals.push_back(n.strPath);
    EXPECT_EQ(normals, std::vector<std::wstring>{W("link.dav")});
    const auto groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups.front().mapChannels.size(), 1u);
    EXPECT_EQ(groups.front().mapChannels.begin()->first, 8);
}

TEST_F(FileManagerTest, PathsCompareExactlyAndLongPathsAreKept)
{
    Touch("a.dav");
    Touch("A.dav");
    // One name may hold at most 255 bytes on common file systems, so the long path is split: 200
    // for the folder, 1 for the slash and 99 for the file give 300 before the scratch folder is
    // counted.
    const std::string longFolder(200, 'f');
    const std::string longName = std::string(95, 'n') + ".dav";
    Touch(longFolder + "/" + longName);
    Add();
    Add(longFolder);
    // a.dav and A.dav are two files here, which needs a file system that tells upper and lower
    // case apart.
    EXPECT_EQ(Normals().size(), 3u);
    const int lower = manager.FindNormalFileKey(W("a.dav").c_str());
    const int upper = manager.FindNormalFileKey(W("A.dav").c_str());
    EXPECT_GT(lower, 0);
    EXPECT_GT(upper, 0);
    EXPECT_NE(lower, upper);
    // Lookups clean the path first.
    EXPECT_EQ(manager.FindNormalFileKey((WRoot() + L"/./x/../a.dav").c_str()), lower);
    const std::wstring longPath = W(longFolder + "/" + longName);
    EXPECT_GT(longPath.size(), 300u);
    const int longKey = manager.FindNormalFileKey(longPath.c_str());
    EXPECT_GT(longKey, 0);
    CFileInfo file;
    ASSERT_TRUE(manager.FindNormalFile(longKey, &file));
    EXPECT_EQ(file.GetFilePath(), longPath);
    // Key 0 is what a failed key lookup returns, so it must never lead to a file.
    EXPECT_FALSE(manager.FindNormalFile(0, &file));
}

TEST_F(FileManagerTest, NamesThatAreNotUtf8AreSkippedWithALogLine)
{
    // Byte ff occurs nowhere in UTF-8. Byte c3 opens a two-byte letter, and the '_' after it
    // cannot complete one, so the otherwise good recording name is skipped too.
    Touch("bad\xff.dav");
    Touch("Car\xc3_ch1_20230105080000_20230105081500.dav");
    // The bad byte makes sure this name reaches the log, where its line break must not come out as
    // one.
    Touch("forged\nSettings saved\xff.dav");
    Touch("good.dav");
    EXPECT_EQ(Add(), 0);
    ASSERT_EQ(Normals().size(), 1u);
    EXPECT_EQ(Normals().front().strPath, W("good.dav"));
    EXPECT_TRUE(Groups().empty());
    EXPECT_TRUE(LogContains(QStringLiteral("not valid UTF-8")));
    // A name cannot start a log line of its own.
    for (const QString& line : CapturedLog())
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
}

TEST_F(FileManagerTest, KeysAreNeverReused)
{
    Touch("one.dav");
    Add();
    const int first = manager.FindNormalFileKey(W("one.dav").c_str());
    ASSERT_GT(first, 0);
    // A null group together with a key removes a single ungrouped file.
    manager.RemoveFiles(nullptr, nullptr, 0, 0, -1, first);
    EXPECT_EQ(manager.FindNormalFileKey(W("one.dav").c_str()), 0);
    Touch("two.dav");
    Add();
    const int again = manager.FindNormalFileKey(W("one.dav").c_str());
    const int second = manager.FindNormalFileKey(W("two.dav").c_str());
    // The file is the same, but after its removal it counts as new. A caller still holding the old
    // key finds nothing rather than another file.
    EXPECT_GT(again, first);
    EXPECT_GT(second, first);
    EXPECT_NE(again, second);
    manager.Clear();
    Add();
    // Clearing empties the trees without restarting the key counter.
    EXPECT_GT(manager.FindNormalFileKey(W("one.dav").c_str()), std::max(again, second));
}

TEST_F(FileManagerTest, ExtensionSetOfTheSettings)
{
    const std::set<std::wstring> extensions{L".dav", L".mp4"};
    // This manager takes its accepted extensions from the set. They match in any letter case, so
    // .mp4 admits clip.MP4, and the stored path keeps the case found on disk.
    CFileManager withMp4(&listener, &extensions);
    Touch("clip.MP4");
    Touch("clip.avi");
    int isEmpty = -1;
    withMp4.AddPath(Pattern().c_str(), &isEmpty, 0);
    EXPECT_EQ(isEmpty, 0);
    std::list<_NORMAL_FILE_INFO> normals;
    withMp4.GetNormalFileList(&normals, nullptr, 0);
    ASSERT_EQ(normals.size(), 1u);
    EXPECT_EQ(normals.front().strPath, W("clip.MP4"));
}

// The scan reads names as bytes, decodes a device name once for the files
// that share it and files each one beside the one before: a device name with
// a letter beyond ASCII sorts between and after the others, extensions come
// in any case, the folder's own name holds a dot and such a letter, and a
// device's files are split between the folder and its date folder. Both
// trees get every file in its own group, day and channel.
TEST_F(FileManagerTest, EveryScannedNameLandsInItsOwnGroupDayAndChannel)
{
    const std::set<std::wstring> extensions{L".dav", L".vid\u00e9"};
    CFileManager model(&listener, &extensions);
    const std::string folder = "trip.2023 G\xc3\xa4rten/";
    const std::string busAccent = "B\xc3\xbas";
    for (const std::string& name : {
             std::string("Bus_ch1_20230105080000_20230105081500.dav"),
             std::string("Bus_ch2_20230105080000_20230105081500.DAV"),
             busAccent + "_ch1_20230105080000_20230105081500.dav",
             std::string("Bus_ch1_20230105090000_20230105091500.vid\xc3\xa9"),
             std::string("Bus_ch1_20230106080000_20230106081500.viD\xc3\xa9"),
             std::string("Bus_ch3_20230105080000_20230105081500.vid\xc3\x89"),  // not the accepted letter
             std::string("Bus_ch0_20230105080000_20230105081500.dav"),              // no channel 0: ungrouped
             std::string("Bus_ch1_20230105100000_20230105101500.davx"),
             std::string("2023-01-05/Bus_ch2_20230105090000_20230105091500.dav"),
             "2023-01-05/" + busAccent + "_ch2_20230105090000_20230105091500.dav",
             std::string("2023.01.05/Bus_ch4_20230105090000_20230105091500.dav"),  // no date folder
         })
        Touch(folder + name);
    int isEmpty = -1;
    // Adding in search mode fills both trees in one scan, so the loop below can hold them to the
    // same expectations.
    model.AddPath(Pattern(folder.substr(0, folder.size() - 1)).c_str(), &isEmpty, 1);
    EXPECT_EQ(isEmpty, 0);

    const std::wstring bus = L"Bus";
    const std::wstring busU = L"B\u00fas";
    // Written in the order of the tree: groups by name, where 'u' (75 hex) comes before the
    // accented letter (fa hex), then day, channel and start time. The path comparison below
    // depends on this order.
    const struct {
        const std::wstring* group;
        int date;
        std::map<int, std::vector<std::string>> files;  // channel -> names in start order
    } expected[] = {
        {&bus, Day(2023, 1, 5),
         {{1, {"Bus_ch1_20230105080000_20230105081500.dav", "Bus_ch1_20230105090000_20230105091500.vid\xc3\xa9"}},
          {2, {"Bus_ch2_20230105080000_20230105081500.DAV", "2023-01-05/Bus_ch2_20230105090000_20230105091500.dav"}}}},
        {&bus, Day(2023, 1, 6), {{1, {"Bus_ch1_20230106080000_20230106081500.viD\xc3\xa9"}}}},
        {&busU, Day(2023, 1, 5),
         {{1, {busAccent + "_ch1_20230105080000_20230105081500.dav"}},
          {2, {"2023-01-05/" + busAccent + "_ch2_20230105090000_20230105091500.dav"}}}},
    };
    for (int searchTree : {0, 1}) {
        std::list<_GROUP_FILE_INFO> groups;
        CPathList::Builder listed;
        model.GetGroupFileList(&groups, &listed, searchTree);
        const std::vector<std::wstring> paths = WideList(*listed.Finish());
        ASSERT_EQ(groups.size(), std::size(expected)) << "tree " << searchTree;
        std::vector<std::wstring> expectedPaths;
        auto entry = groups.begin();
        for (const auto& e : expected) {
            EXPECT_EQ(entry->strGroup, *e.group);
            EXPECT_EQ(entry->nDate, e.date);
            ASSERT_EQ(entry->mapChannels.size(), e.files.size());
            for (const auto& [channel, names] : e.files) {
                // The count must be taken before the next line, because operator[] would create a
                // missing channel.
                EXPECT_EQ(entry->mapChannels.count(channel), 1u) << channel;
                EXPECT_EQ(entry->mapChannels[channel].size(), names.size()) << channel;
                for (const std::string& name : names)
                    expectedPaths.push_back(W(folder + name));
            }
            ++entry;
        }
        EXPECT_EQ(paths, expectedPaths) << "tree " << searchTree;
        std::list<_NORMAL_FILE_INFO> normals;
        model.GetNormalFileList(&normals, nullptr, searchTree);
        // Channel 0 leaves an accepted file ungrouped. The files ending in .davx and in the
        // capital accented letter, and the one under 2023.01.05, are in neither list.
        ASSERT_EQ(normals.size(), 1u);
        EXPECT_EQ(normals.front().strPath, W(folder + "Bus_ch0_20230105080000_20230105081500.dav"));
    }
}

TEST_F(FileManagerTest, ListenerHearsEveryDayWithChannelsInChannelOrder)
{
    Touch("Car01_ch3_20230105080000_20230105081500.dav");
    Touch("Car01_ch2_extra1_20230105080000_20230105081500.dav");
    Touch("Car01_ch2_20230105080000_20230105081500.dav");
    Touch("Car01_ch1_20230106080000_20230106081500.dav");
    Touch("Bus_ch1_20230105080000_20230105081500.dav");
    Touch("free.dav");
    Add();
    // Five recordings give three calls, one for each pair of group and day: Bus on the 5th, Car01
    // on the 5th and Car01 on the 6th.
    ASSERT_EQ(listener.groups.size(), 3u);
    EXPECT_EQ(listener.groups[0].key, L"Bus");
    EXPECT_EQ(listener.groups[1].key, L"Car01");
    EXPECT_EQ(listener.groups[1].date, Day(2023, 1, 5));
    // 2 | (1 << 24) is 16777218 as a number, but it belongs to channel 2 and so stands before 3.
    EXPECT_EQ(listener.groups[1].channels, (std::vector<int>{2, 2 | (1 << 24), 3}));
    EXPECT_EQ(listener.groups[2].date, Day(2023, 1, 6));
    ASSERT_EQ(listener.normals.size(), 1u);
    EXPECT_EQ(listener.normals[0].second, W("free.dav"));
}

TEST_F(FileManagerTest, SearchTree)
{
    Touch(kCh1);
    Touch(kCh2);
    Touch("ch1-notes.dav");
    Touch("other.dav");
    Add();
    // The search ignores case and looks at grouped and ungrouped names alike: CH1 finds one
    // recording and ch1-notes.dav.
    EXPECT_EQ(manager.BuildSearchList(L"CH1"), 1);
    const auto found = Groups(1);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found.front().mapChannels.size(), 1u);
    EXPECT_EQ(found.front().mapChannels.begin()->first, 1);
    const auto normals = Normals(1);
    ASSERT_EQ(normals.size(), 1u);
    // A file has the same key in both trees, so a key taken from a search result also works on the
    // file list.
    EXPECT_EQ(normals.front().nKey, manager.FindNormalFileKey(W("ch1-notes.dav").c_str()));

    // An empty text matches nothing rather than everything, and the earlier result is dropped.
    EXPECT_EQ(manager.BuildSearchList(L""), 0);
    EXPECT_TRUE(Groups(1).empty());
    EXPECT_TRUE(Normals(1).empty());

    // Adding in search mode fills both trees; removing from the search tree
    // leaves the file list alone.
    Touch("sub/Car02_ch1_20230105080000_20230105081500.dav");
    Add("sub", 1);
    // The search tree holds Car02 alone, because the empty search before had cleared it; the file
    // list holds Car01 as well.
    EXPECT_EQ(Groups(1).size(), 1u);
    EXPECT_EQ(Groups(0).size(), 2u);
    manager.RemoveFiles(L"Car02", nullptr, 1, 0, -1, 0);
    EXPECT_TRUE(Groups(1).empty());
    EXPECT_EQ(Groups(0).size(), 2u);
}

TEST_F(FileManagerTest, RemovalsCascade)
{
    const int d5 = Day(2023, 1, 5);
    const int d6 = Day(2023, 1, 6);
    // The arguments set how much is removed: a segment with its day and channel removes one file,
    // a null segment with a day the whole day, and a null segment with day 0 the whole group. A
    // parent left empty goes as well, and an unknown name changes nothing.
    const struct {
        const char* what;
        const wchar_t* group;
        const wchar_t* segment;
        int date, channel;
        std::vector<std::wstring> left;  // "group/date/channel/segment-count"
    } cases[] = {
        {"one of two segments", L"Car01", L" 8:00:00- 8:15:00", d5, 1,
         {L"Bus/5/1/1", L"Car01/5/1/1", L"Car01/5/2/1", L"Car01/6/1/1"}},
        {"last segment: channel goes", L"Car01", L" 8:00:00- 8:15:00", d5, 2,
         {L"Bus/5/1/1", L"Car01/5/1/2", L"Car01/6/1/1"}},
        {"last channel of the day: day goes", L"Car01", L" 9:00:00- 9:15:00", d6, 1,
         {L"Bus/5/1/1", L"Car01/5/1/2", L"Car01/5/2/1"}},
        {"last segment of the group: group goes", L"Bus", L" 8:00:00- 8:15:00", d5, 1,
         {L"Car01/5/1/2", L"Car01/5/2/1", L"Car01/6/1/1"}},
        {"a whole day", L"Car01", nullptr, d5, -1, {L"Bus/5/1/1", L"Car01/6/1/1"}},
        {"the only day", L"Bus", nullptr, d5, -1, {L"Car01/5/1/2", L"Car01/5/2/1", L"Car01/6/1/1"}},
        {"a whole group", L"Car01", nullptr, 0, -1, {L"Bus/5/1/1"}},
        {"unknown group", L"Nope", nullptr, 0, -1, {L"Bus/5/1/1", L"Car01/5/1/2", L"Car01/5/2/1", L"Car01/6/1/1"}},
        {"unknown day", L"Car01", nullptr, d5 + 86400 * 9, -1,
         {L"Bus/5/1/1", L"Car01/5/1/2", L"Car01/5/2/1", L"Car01/6/1/1"}},
        {"unknown channel", L"Car01", L" 8:00:00- 8:15:00", d5, 9,
         {L"Bus/5/1/1", L"Car01/5/1/2", L"Car01/5/2/1", L"Car01/6/1/1"}},
        {"unknown segment", L"Car01", L" 7:00:00- 8:15:00", d5, 2,
         {L"Bus/5/1/1", L"Car01/5/1/2", L"Car01/5/2/1", L"Car01/6/1/1"}},
    };
    Touch("Car01_ch1_20230105080000_20230105081500.dav");
    Touch("Car01_ch1_20230105081500_20230105083000.dav");
    Touch("Car01_ch2_20230105080000_20230105081500.dav");
    Touch("Car01_ch1_20230106090000_20230106091500.dav");
    Touch("Bus_ch1_20230105080000_20230105081500.dav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the same five files, so the cases do not depend on their
        // order.
        manager.Clear();
        Add();
        manager.RemoveFiles(c.group, c.segment, 0, c.date, c.channel, 0);
        std::vector<std::wstring> left;
        // The visitor is called once per file in tree order, so files of one channel arrive next
        // to each other and can be counted in the last entry: the second file of Car01, day 5,
        // channel 1 turns Car01/5/1/1 into Car01/5/1/2.
        manager.VisitGroupTree([&](const std::wstring& group, int date, int channel, int, const CFileInfo&) {
            const std::wstring entry = group + L"/" + std::to_wstring(CSFDateTime(uint32_t(date)).GetDay()) +
                                       L"/" + std::to_wstring(channel) + L"/";
            // The prefix ends in a slash, so channel 1 cannot be taken for the start of channel
            // 10.
            if (!left.empty() && left.back().compare(0, entry.size(), entry) == 0)
                left.back() = entry + std::to_wstring(std::stoi(left.back().substr(entry.size())) + 1);
            else
                left.push_back(entry + L"1");
        });
        EXPECT_EQ(left, c.left);
    }
}

TEST_F(FileManagerTest, LookupsReturnCopies)
{
    Touch(kCh1);
    Touch("Car01_ch1_20230105081500_20230105083000.dav");
    Touch("plain.dav");
    Add();
    CFileManager::DayChannels day;
    ASSERT_TRUE(manager.FindDateNode(L"Car01", Day(2023, 1, 5), &day));
    ASSERT_EQ(day.size(), 1u);
    ASSERT_EQ(day.at(1).size(), 2u);
    EXPECT_EQ(day.at(1).begin()->second.GetFilePath(), W(kCh1));
    // A failed lookup leaves the caller's result untouched: day is still read at the end of this
    // test, after two failures and a Clear.
    EXPECT_FALSE(manager.FindDateNode(L"Car01", Day(2023, 1, 6), &day));
    EXPECT_FALSE(manager.FindDateNode(nullptr, Day(2023, 1, 5), &day));

    CFileInfo copy;
    ASSERT_TRUE(manager.FindFileBySegment(L"Car01", kSeg, Day(2023, 1, 5), 1, &copy));
    manager.Clear();  // the copy stays valid after the model drops the file
    EXPECT_EQ(copy.GetFilePath(), W(kCh1));
    EXPECT_EQ(copy.GetStartTime(), CSFDateTime(2023, 1, 5, 8, 0, 0));
    EXPECT_EQ(day.at(1).rbegin()->second.GetSegmentText(), L" 8:15:00- 8:30:00");
}

TEST_F(FileManagerTest, GroupInfoForPath)
{
    Touch("plain.dav");
    Add();
    std::list<_GROUP_FILE_INFO> out;
    // This recording was never created on disk, so group, day, channel and segment come from its
    // name alone. Each call appends one entry to the list.
    manager.BuildGroupInfoForPath(&out, W(kCh2));
    manager.BuildGroupInfoForPath(&out, W("plain.dav"));
    manager.BuildGroupInfoForPath(&out, W("unknown.dav"));
    ASSERT_EQ(out.size(), 3u);
    auto it = out.begin();
    EXPECT_EQ(it->strGroup, L"Car01");
    EXPECT_EQ(it->nDate, Day(2023, 1, 5));
    ASSERT_EQ(it->mapChannels.size(), 1u);
    EXPECT_EQ(it->mapChannels.at(2).begin()->first, kSeg);
    ++it;
    EXPECT_EQ(it->strGroup, L"plain");
    // For a file without a group the day field carries its key and the group field its name
    // without the extension. A path the manager does not hold gets 0.
    EXPECT_EQ(it->nDate, manager.FindNormalFileKey(W("plain.dav").c_str()));
    EXPECT_TRUE(it->mapChannels.empty());
    ++it;
    EXPECT_EQ(it->strGroup, L"unknown");
    EXPECT_EQ(it->nDate, 0);
}

TEST(FileInfo, SegmentTextAndPathLimit)
{
    // Hours are padded with a space, minutes and seconds with a zero. The values are not checked
    // against the clock: 99 is stored and shown as it is, and an end before the start is kept.
    const struct {
        CSFDateTime start, end;
        const wchar_t* text;
    } cases[] = {
        {CSFDateTime(2023, 1, 5, 8, 0, 0), CSFDateTime(2023, 1, 5, 8, 15, 0), L" 8:00:00- 8:15:00"},
        {CSFDateTime(2023, 1, 5, 0, 0, 0), CSFDateTime(2023, 1, 5, 23, 59, 59), L" 0:00:00-23:59:59"},
        {CSFDateTime(2023, 1, 5, 10, 5, 9), CSFDateTime(2023, 1, 5, 19, 50, 1), L"10:05:09-19:50:01"},
        {CSFDateTime(), CSFDateTime(), L" 0:00:00- 0:00:00"},
        // The widest a name gives: four-digit year, two digits elsewhere.
        {CSFDateTime(9999, 12, 31, 99, 99, 99), CSFDateTime(9999, 12, 31, 0, 0, 1), L"99:99:99- 0:00:01"},
    };
    for (const auto& c : cases) {
        CFileInfo file;
        file.SetStartTime(c.start);
        file.SetEndTime(c.end);
        EXPECT_EQ(file.GetSegmentText(), c.text);
        // The times are stored in packed form, so reading them back shows that nothing was lost.
        EXPECT_EQ(file.GetStartTime(), c.start);
        EXPECT_EQ(file.GetEndTime(), c.end);
    }
    // Fields outside what the packed times hold are clamped, never wrapped.
    CFileInfo clamped;
    // The year stops at 65535, the most 16 bits hold, and the month and day at 0 and 255. Wrapping
    // would turn 70000 into 4464. Hour 24 fits and is kept, as only the storage range counts.
    clamped.SetStartTime(CSFDateTime(70000, -1, 300, 24, 0, 0));
    EXPECT_EQ(clamped.GetStartTime(), CSFDateTime(65535, 0, 255, 24, 0, 0));
    CFileInfo file;
    EXPECT_TRUE(file.SetFilePath(L"/a/b.dav"));
    // With the slash this is PATH_MAX + 1 characters, more than a path may have.
    EXPECT_FALSE(file.SetFilePath(L"/" + std::wstring(PATH_MAX, L'x')));
    // A lone surrogate is no character and has no UTF-8 form, so it cannot be part of a stored
    // path.
    const wchar_t surrogate[] = {L'/', 0xDC00, 0};
    EXPECT_FALSE(file.SetFilePath(surrogate));
    // Both refused paths left the one set first in place.
    EXPECT_EQ(file.GetFilePath(), L"/a/b.dav");
}
