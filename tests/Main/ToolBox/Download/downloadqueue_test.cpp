// Download and cut queues of the recorder-disk manager over real disks:
// progress codes, stops, target names, full and removed disks, the plate and
// the format.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <atomic>

#include "ToolBox/Download/downloadnames.h"
#include "diskfixture.h"
#include "downloadtestenv.h"
#include "mediagen.h"
#include "services/configmanager.h"

using namespace dltest;
using SF_SOFT_BASE::CSFDateTime;

namespace {

// One disk of three 2-second records of a 6-second clip, a protected record
// and a plate record.
class DownloadQueue : public DiskFixture {
protected:
    // The disk is built once and shared by all tests of the fixture, so they may read it but not
    // change it. Tests that rename or format a disk build their own.
    static void SetUpTestSuite()
    {
        s_root = diskfx::FreshDir("queue-disks");
        const std::string prot = mediagen::TempDir() + "/queue-protected.dav";
        ASSERT_TRUE(mediagen::Run(
            mediagen::Davwrite(diskfx::Clip(160, 120, 2), prot, "--password secret", "2024-05-01 14:00:00")));
        // The 6-second clip cut into 2-second segments gives s_paths[0] to [2], at 12:00:00,
        // 12:00:02 and 12:00:04. The protected record is [3] and the plate record is [4]; the
        // tests below rely on these positions.
        s_paths = diskfx::MakeDisk({"--name", "Disk_101", "--segment", "2", s_root + "/d1", "--record",
                                    "channel=0,type=1,file=" + diskfx::Clip(160, 120, 6) + ",start=2024-05-01 12:00:00",
                                    "--record", "channel=1,type=0,file=" + prot, "--plate",
                                    "start=2024-05-01 15:00:00,plate=AB-1234"});
        ASSERT_EQ(s_paths.size(), 5u);
    }
    void SetUp() override
    {
        DiskFixture::SetUp();
        UseDiskFolders({s_root});
        MakeManager();
        out = diskfx::TestDir();
    }
    // The paths in s_paths are those the recorder uses, starting with /mnt. Putting the disk's
    // folder in front gives the real file, which the tests read to compare contents.
    std::string Local(size_t i) { return s_root + "/d1" + s_paths[i]; }
    // A cut queue (mode 3) started as the file list starts it.
    void StartCut(std::vector<std::vector<std::wstring>> sources, std::vector<std::wstring> targets, int jobType,
                  std::vector<CDownloadManager::CutRange> ranges)
    {
        // The first entry is copied before the lists are moved into the manager, as they can't be
        // relied on afterwards. Sources and targets need at least one entry; empty ranges fall
        // back to (0, 0).
        const CDownloadManager::CutRange first = ranges.empty() ? CDownloadManager::CutRange(0, 0) : ranges[0];
        const std::wstring target0 = targets[0];
        const std::vector<std::wstring> sources0 = sources[0];
        manager->SetDownloadList(std::move(sources), std::move(targets), 3, std::move(ranges));
        // Just entry 0 is started here; the manager starts the following ones itself. The lambda
        // captures locals by reference, which works because RunOnPlay returns after the call has
        // run.
        RunOnPlay([&] { manager->Task_DownloadRecord(target0, sources0, first.first, first.second, jobType, 0); });
    }

    static std::string s_root;
    static std::vector<std::string> s_paths;
    std::string out;
};
std::string DownloadQueue::s_root;
std::vector<std::string> DownloadQueue::s_paths;

}  // namespace

TEST(DownloadNames, TypeNamesFileNamesAndCutTimes)
{
    // The slash turns into an underscore while the dots stay, so the name can no longer lead to
    // another folder.
    EXPECT_EQ(downloadnames::SafeTypeName(L"../x"), L".._x");
    // The backslash, the newline and the 0x7f character are each replaced by one underscore, which
    // keeps the length.
    EXPECT_EQ(downloadnames::SafeTypeName(L"a\\b\n\x7f"), L"a_b__");
    const CSFDateTime s(2023, 5, 1, 8, 0, 0), e(2023, 5, 1, 8, 30, 0);
    // The first argument is the language: 1 writes Canal and 0 writes Channel. The type name
    // passes through the same replacement as above, and both times are written as 14 digits.
    EXPECT_EQ(downloadnames::RecordFileName(1, 3, L"Nor/mal", s, e), L"Canal3_Nor_mal_20230501080000_20230501083000");
    EXPECT_EQ(downloadnames::RecordFileName(0, 3, L"../x", s, e), L"Channel3_.._x_20230501080000_20230501083000");
    // Both start at 1, so the 0 expected after the failed parse proves that the output is cleared
    // and not just left alone.
    unsigned a = 1, b = 1;
    // A type name with a dot cuts the base name short: no times.
    EXPECT_FALSE(downloadnames::ParseFileNameTime(L"/o/Channel1_com.ADAS_20230501080000_20230501083000.dav", &a, &b));
    EXPECT_EQ(a, 0u);
    // The [2] that separates equal names must not disturb the parse: 08:00 to 08:30 is 1800
    // seconds.
    EXPECT_TRUE(downloadnames::ParseFileNameTime(L"/o/Channel1_Normal_20230501080000_20230501083000[2].dav", &a, &b));
    EXPECT_EQ(b - a, 1800u);
}

TEST_F(DownloadQueue, RecordDownloadNamesAndByteIdenticalCopies)
{
    // The language is global and is needed just while the target names are built. It goes back to
    // 0 as soon as they have been read, before an assertion could leave the test.
    g_config.Language = 1;
    const std::string folder = out + "/out";
    ::mkdir(folder.c_str(), 0755);
    // An existing file takes the first name.
    ::mkdir((folder + "/2024-05-01").c_str(), 0755);
    mediagen::WriteFile(folder + "/2024-05-01/Canal1_Normal_20240501120000_20240501120002.dav", "keep");
    std::vector<tagListRecordInfo> records = {RecordOf(s_paths[0], 1, 1), RecordOf(s_paths[0], 1, 1),
                                              RecordOf(s_paths[1], 1, 1)};
    // The third record gets the times of the second segment, so its name differs from the others
    // and needs no number.
    records[2].stStart = CSFDateTime(2024, 5, 1, 12, 0, 2);
    records[2].stEnd = CSFDateTime(2024, 5, 1, 12, 0, 4);
    std::vector<std::vector<std::wstring>> sources = {{W(s_paths[0])}, {W(s_paths[0])}, {W(s_paths[1])}};
    const int before = owner->resets;
    manager->DownloadRecord(W(folder), records, sources, 0);
    EXPECT_TRUE(manager->IsBusy());
    // A copy taken while the queue is busy, because the manager's list is empty once the queue has
    // ended.
    const std::vector<std::wstring> targets = manager->GetTargets();
    g_config.Language = 0;
    // The file on the disk holds the plain name, so the first record gets [1]. The second gets [2]
    // because [1] already belongs to an entry of the same queue.
    const std::wstring day = W(folder) + L"/2024-05-01/";
    // Two records of one name (a main and an extra stream): "[n]" keeps them apart.
    EXPECT_EQ(targets, (std::vector<std::wstring>{day + L"Canal1_Normal_20240501120000_20240501120002[1].dav",
                                                  day + L"Canal1_Normal_20240501120000_20240501120002[2].dav",
                                                  day + L"Canal1_Normal_20240501120002_20240501120004.dav"}));
    WaitQueueEnd(before);
    EXPECT_EQ(owner->Finals(), (std::vector<std::pair<int, int>>{{0, 100}, {1, 100}, {2, 100}}));
    EXPECT_EQ(diskfx::Read(N(targets[0])), diskfx::Read(Local(0)));
    EXPECT_EQ(diskfx::Read(N(targets[2])), diskfx::Read(Local(1)));
    // The file that was there first must still hold its own bytes.
    EXPECT_EQ(diskfx::Read(folder + "/2024-05-01/Canal1_Normal_20240501120000_20240501120002.dav"),
              std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_TRUE(manager->GetTargets().empty());
}

TEST_F(DownloadQueue, CodesGoOnAndTheQueueEnds)
{
    // AVI: 100; a missing record: -2; protected without key: -3; not a
    // ".dav" source in a cut: -4; then 100 again.
    const std::wstring missing = W("/mnt/Disk_101/part0/2024-05-01/001/12.00.00-12.00.02/1/9/77.dav");
    // A good record stands at each end: the last one can reach 100 only if the queue went on after
    // each of the three failures between them.
    std::vector<std::vector<std::wstring>> sources = {
        {W(s_paths[0])}, {missing}, {W(s_paths[3])}, {W(out + "/x.mp4")}, {W(s_paths[1])}};
    std::vector<std::wstring> targets;
    for (int i = 0; i < 5; ++i)
        targets.push_back(W(out + "/t" + std::to_string(i) + ".avi"));
    const int before = owner->resets;
    StartCut(sources, targets, 1, std::vector<CDownloadManager::CutRange>(5, {0, 0}));
    EXPECT_TRUE(manager->IsBusy());
    WaitQueueEnd(before);
    EXPECT_EQ(owner->Finals(), (std::vector<std::pair<int, int>>{{0, 100}, {1, -2}, {2, -3}, {3, -4}, {4, 100}}));
    // The end is reported once for the whole queue, not once for each file.
    EXPECT_EQ(owner->resets, before + 1);
    EXPECT_FALSE(manager->IsBusy());
    for (int i : {1, 2, 3})
        EXPECT_FALSE(diskfx::Exists(out + "/t" + std::to_string(i) + ".avi"));
    EXPECT_GT(diskfx::ProbeFrames(out + "/t4.avi"), 0);
    // None of these codes clears the lists; in these tests that goes with -1.
    EXPECT_TRUE(owner->clears.empty());
}

TEST_F(DownloadQueue, ACutKeepsTheRangeOfItsEntry)
{
    // The type name holds a dot, so the file name gives no times: the range
    // travels with the entry.
    const int64_t from = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0);
    const std::wstring cut = W(out + "/Channel1_com.ADAS_20240501120000_20240501120000.dav");
    const int before = owner->resets;
    // The first entry is refused on purpose, so the manager has to start the second one itself.
    // StartCut passes on just the range of entry 0, here (0, 0), so the cut comes out short only
    // if the manager kept the second range with its entry.
    StartCut({{W(out + "/refused.mp4")}, {W(s_paths[0])}}, {W(out + "/first.dav"), cut}, 0,
             {{0, 0}, {static_cast<unsigned>(from), static_cast<unsigned>(from)}});
    WaitQueueEnd(before);
    EXPECT_EQ(owner->Finals(), (std::vector<std::pair<int, int>>{{0, -4}, {1, 100}}));
    const int whole = diskfx::VideoRecords(diskfx::Read(Local(0)));
    const int part = diskfx::VideoRecords(diskfx::Read(N(cut)));
    // Both ends of the range are the same second, 12:00:00, and the cut must still hold video. It
    // must also hold less than the 2-second source, or the range was ignored.
    EXPECT_GT(part, 0);
    EXPECT_LT(part, whole);
}

TEST_F(DownloadQueue, StopWithFilesQueuedAndDroppedJobs)
{
    std::vector<std::vector<std::wstring>> sources = {{W(s_paths[0])}, {W(s_paths[1])}, {W(s_paths[2])}};
    std::vector<std::wstring> targets = {W(out + "/s0.dav"), W(out + "/s1.dav"), W(out + "/s2.dav")};
    int before = owner->resets;
    StartCut(sources, targets, 0, {{0, 0}, {0, 0}, {0, 0}});
    // The stop races with the first job, so s0.dav may or may not exist and isn't checked. The two
    // files still waiting must not be started.
    manager->StopDownload();
    WaitQueueEnd(before);
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_FALSE(diskfx::Exists(out + "/s1.dav"));
    EXPECT_FALSE(diskfx::Exists(out + "/s2.dav"));

    // Stopping with no queue still ends in the idle state.
    before = owner->resets;
    manager->StopDownload();
    // This wait ends on a new reset, so even a stop without a queue has to report one.
    WaitQueueEnd(before);
    EXPECT_FALSE(manager->IsBusy());

    // The owner no longer downloads: the first report ends everything, the
    // layer's job included.
    owner->downloading = false;
    const size_t reports = owner->percents.size();
    // StartCut takes its lists by value, so the same sources and targets can be used again here.
    StartCut(sources, targets, 0, {{0, 0}, {0, 0}, {0, 0}});
    PumpUntil([&] { return !manager->IsBusy(); });
    // Reports already on their way are delivered before the count is compared, so a late one would
    // be noticed.
    Drain();
    EXPECT_EQ(owner->percents.size(), reports);
    EXPECT_FALSE(diskfx::Exists(out + "/s1.dav"));
    EXPECT_FALSE(diskfx::Exists(out + "/s2.dav"));
}

TEST_F(DownloadQueue, DeviceGoneEndsTheQueueAndClearsTheLists)
{
    // A second disk renamed after the scan: its record's disk is gone.
    const std::string root = diskfx::FreshDir("queue-gone");
    // The test renames this disk, so it can't use the one shared by the suite.
    const std::vector<std::string> paths =
        diskfx::MakeDisk({"--name", "Disk_201", "--segment", "2", root + "/d2", "--record",
                          "channel=0,type=1,file=" + diskfx::Clip(160, 120, 2) + ",start=2024-05-02 12:00:00"});
    ASSERT_EQ(paths.size(), 1u);
    UseDiskFolders({s_root, root});
    // The manager has to scan while the folder still has its old name; it then knows the disk when
    // the record is asked for.
    RunOnPlay([&] { manager->GetExternDiskNum(); });
    ASSERT_EQ(::rename((root + "/d2").c_str(), (root + "/renamed").c_str()), 0);
    const int before = owner->resets;
    StartCut({{W(paths[0])}, {W(s_paths[0])}}, {W(out + "/g0.dav"), W(out + "/g1.dav")}, 0, {{0, 0}, {0, 0}});
    WaitQueueEnd(before);
    // The second record lies on a disk that is still there, yet it gets no report: -1 ends the
    // whole queue, where -2 to -4 end one file.
    EXPECT_EQ(owner->Finals(), (std::vector<std::pair<int, int>>{{0, -1}}));
    EXPECT_EQ(owner->clears, std::vector<int>{0});
    EXPECT_FALSE(diskfx::Exists(out + "/g0.dav"));
    EXPECT_FALSE(diskfx::Exists(out + "/g1.dav"));
    UseDiskFolders({s_root});
}

TEST_F(DownloadQueue, AFullTargetDiskFailsEveryFileWithANotice)
{
    // The largest file the process may write is below a record: writes fail
    // (SIGXFSZ ignored) as on a full disk.
    struct sigaction ignore {}, old {};
    // By default SIGXFSZ ends the process. When it is ignored, a write beyond the limit returns an
    // error that the job can handle.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit low = saved;
    // Just the soft limit is lowered, so the process may raise it again without special rights.
    // The limit holds for the whole process and is lifted before the checks, since a failed ASSERT
    // would leave the test early.
    low.rlim_cur = 2048;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    const int before = owner->resets;
    StartCut({{W(s_paths[0])}, {W(s_paths[1])}}, {W(out + "/f0.dav"), W(out + "/f1.dav")}, 0, {{0, 0}, {0, 0}});
    WaitQueueEnd(before);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(owner->Finals(), (std::vector<std::pair<int, int>>{{0, -2}, {1, -2}}));
    // Two files fail but one notice is shown.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(L"the target disk is full"), std::wstring::npos);
    // A job that failed halfway must not leave its partial file behind.
    EXPECT_TRUE(diskfx::List(out).empty());
}

TEST_F(DownloadQueue, ARemovedTargetFolderFailsWithANotice)
{
    const std::string folder = out + "/gone";
    ::mkdir(folder.c_str(), 0755);
    const int before = owner->resets;
    // The folder goes before the job writes.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    // The job has to fail on the missing folder and not create it: a folder made again could lie
    // on another disk than the one the user chose, for example when a mounted drive has been
    // removed.
    StartCut({{W(s_paths[0])}}, {W(folder + "/r0.dav")}, 0, {{0, 0}});
    WaitQueueEnd(before);
    EXPECT_FALSE(diskfx::Exists(folder)) << "the job made the folder again";
    EXPECT_EQ(owner->Finals(), (std::vector<std::pair<int, int>>{{0, -2}}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(L"the target folder is gone"), std::wstring::npos);
}

TEST_F(DownloadQueue, PlateOfTheNewestRecord)
{
    owner->library = CScreenshotLibrary::Load(SCREENSHOT_LIBRARY);
    ASSERT_TRUE(owner->library);
    std::vector<tagListRecordInfo> list = {RecordOf(s_paths[0], 1, 1), RecordOf(s_paths[4], 190, 1)};
    // 15:00:00 makes the plate record the newest of the two, which is the one whose plate is read.
    list[1].stStart = CSFDateTime(2024, 5, 1, 15, 0, 0);
    RunOnPlay([&] { manager->DownloadTimePlate(list, owner->library); });
    EXPECT_EQ(manager->GetPlate(), QStringLiteral("AB-1234"));
    // Without the library the read is skipped.
    RunOnPlay([&] { manager->DownloadTimePlate(list, nullptr); });
    // The plate found before must be cleared, not kept from the first call.
    EXPECT_TRUE(manager->GetPlate().isEmpty());
    EXPECT_FALSE(CScreenshotLibrary::Load(out + "/missing.so"));
    // A bare library name without a folder is refused as well as a path that does not exist.
    EXPECT_FALSE(CScreenshotLibrary::Load("libzorbin_screenshot.so"));
}

TEST_F(DownloadQueue, TypeTable)
{
    // Codes 34 and 35 are neighbours, so a table shifted by one entry would fail here. Code 6 has
    // no usable type, and an unknown name gives 40.
    EXPECT_EQ(manager->GetRecordTypeName(34), L"com.ADAS");
    EXPECT_EQ(manager->GetRecordTypeName(6), L"TypeInvalid");
    EXPECT_EQ(manager->GetRecordTypeByName(L"com.DSM"), 35);
    EXPECT_EQ(manager->GetRecordTypeByName(L"no such"), 40);
}

namespace {

struct BusyUser : IDiskUser {
    bool IsUsingRecorderDisk() const override { return busy.load(); }
    // Atomic, so that a thread other than the test's may read it while the test changes it.
    std::atomic<bool> busy{false};
};

}  // namespace

TEST_F(DownloadQueue, FormatRefusalsAndWhatItRemoves)
{
    // The format deletes files, so it gets disks of its own.
    const std::string root = diskfx::FreshDir("format-disks");
    MakeEmptyDisk(root + "/a", "Disk_101");
    MakeEmptyDisk(root + "/b", "Disk_201", 1);
    Place(root + "/a", "/mnt/Disk_101/part0/2024-01-01/001/10.00.00-10.00.05/1/129/1.dav", 10);
    Place(root + "/a", "/var/local/keep.txt", 1);
    mediagen::WriteFile(root + "/canary", "alive");
    // The link lies inside the folder that gets removed and points outside the disk. The format
    // must delete the link without following it, which the canary's contents show at the end.
    ASSERT_EQ(::symlink((root + "/canary").c_str(), (root + "/a/mnt/Disk_101/link").c_str()), 0);
    mediagen::WriteFile(root + "/a/notes.txt", "kept");
    UseDiskFolders({root});
    // The scan comes first, so that the disks and their types are known when the format is asked
    // for.
    RunOnPlay([&] { manager->GetExternDiskNum(); });
    auto user = std::make_shared<BusyUser>();
    manager->AddDiskUser(user);

    // Each of the four calls breaks one condition and expects the code for it. The state is put
    // back in between, so the last call finds nothing left to refuse.
    EXPECT_EQ(manager->StartFormat(-1), CDownloadManager::kFormatNoSelection);
    EXPECT_EQ(manager->StartFormat(1), CDownloadManager::kFormatWrongType);
    user->busy = true;
    EXPECT_EQ(manager->StartFormat(0), CDownloadManager::kFormatDiskInUse);
    user->busy = false;
    manager->SetDownloadList({{L"/x.dav"}}, {W(out + "/x.dav")}, 3, {{0, 0}});
    EXPECT_EQ(manager->StartFormat(0), CDownloadManager::kFormatBusy);
    const int before = owner->resets;
    manager->StopDownload();
    WaitQueueEnd(before);
    EXPECT_TRUE(owner->formats.empty());
    EXPECT_EQ(owner->closeWindows, 0) << "a refused format closed windows";
    EXPECT_TRUE(diskfx::Exists(root + "/a/mnt"));

    // The call returns once the format has started; the result arrives later as an event, hence
    // the pumping below.
    EXPECT_EQ(manager->StartFormat(0), CDownloadManager::kFormatStarted);
    EXPECT_EQ(owner->closeWindows, 1) << "the windows reading the disk were not closed first";
    PumpUntil([&] { return !owner->formats.empty(); });
    EXPECT_EQ(owner->formats[0], std::make_pair(0, 1u));
    EXPECT_FALSE(diskfx::Exists(root + "/a/mnt"));
    EXPECT_FALSE(diskfx::Exists(root + "/a/var"));
    // The recorder's own folders mnt and var go, while RECDISK.INI and a file the user put beside
    // them stay.
    EXPECT_TRUE(diskfx::Exists(root + "/a/RECDISK.INI"));
    EXPECT_TRUE(diskfx::Exists(root + "/a/notes.txt"));
    EXPECT_EQ(diskfx::Read(root + "/canary"), std::vector<uint8_t>({'a', 'l', 'i', 'v', 'e'}));
    UseDiskFolders({s_root});
}

TEST_F(DownloadQueue, ALongFolderStartsNothingAndLeavesNothingBusy)
{
    std::vector<tagListRecordInfo> records = {RecordOf(s_paths[0], 1, 1)};
    std::vector<std::vector<std::wstring>> sources = {{W(s_paths[0])}};
    const std::wstring folder = W(out + "/") + std::wstring(250, L'f');
    manager->DownloadRecord(folder, records, sources, 0);
    // Checked without waiting: the refusal must be complete when DownloadRecord returns, with no
    // entry left that would keep the manager busy.
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_TRUE(manager->GetTargets().empty());
    // A search still runs.
    int refused = 1;
    RunOnPlay([&] { refused = manager->Task_SearchDiskRecord(0); });
    EXPECT_EQ(refused, 0);
}

TEST_F(DownloadQueue, ShutdownStopsTheRunningJob)
{
    // The owner keeps downloading; the manager goes while its job waits to
    // write (three records joined into one AVI).
    const std::vector<std::wstring> sources = {W(s_paths[0]), W(s_paths[1]), W(s_paths[2])};
    const std::wstring target = W(out + "/late.dav");
    manager->SetDownloadList({sources}, {target}, 3, {{0, 0}});
    // Takes the reference out of the fixture, so that the reset below can destroy the manager
    // while its job is still pending.
    std::shared_ptr<CDownloadManager> last = std::move(manager);
    RunOnPlay([&] {
        // Start and reset share one call on the play thread, so nothing else can run on that
        // thread between them.
        last->Task_DownloadRecord(target, sources, 0, 0, 1, 0);
        last.reset();
    });
    Drain();
    EXPECT_TRUE(diskfx::List(out).empty());
    // A manager that has been destroyed must not report the end of its queue, even after the
    // waiting events are delivered.
    EXPECT_EQ(owner->resets, 0);
}
