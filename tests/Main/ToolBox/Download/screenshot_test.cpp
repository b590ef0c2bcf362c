// The screenshot download: container tables, rows and pages, copies and the
// dialog around them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "../../support/loophold.h"
#include "../../support/userinput.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "diskfixture.h"
#include "downloadtestenv.h"
#include "mediagen.h"
#include "screenshotdownloaddlg.h"
#include "services/configmanager.h"
#include "zorbin_screenshot/zkii.h"

using namespace dltest;
using namespace TessaroBase;

namespace {

// Writes v with its low byte first: 65536 becomes 00 00 01 00. There is no bounds check, so the
// vector must already reach at + 4.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>* b, size_t at, uint16_t v)
{
    (*b)[at] = static_cast<uint8_t>(v);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A header of type 3 or 4 with a table of `count` entries written by fill.
std::vector<uint8_t> Header(const char* magic, uint32_t type, uint32_t tableLength)
{
    // The header takes 64 KiB. The 64 stored at byte 16 is where the tests write their first table
    // entry, and the table length follows at byte 20; the callers fill in the entries themselves.
    std::vector<uint8_t> b(65536, 0);
    std::memcpy(b.data(), magic, 4);
    Put32(&b, 12, type);
    Put32(&b, 16, 64);
    Put32(&b, 20, tableLength);
    return b;
}

// Packs a time on 2024-01-01 with seconds in bits 0 to 5, minutes from bit 6 and hours from bit
// 12. Packed(10, 0, 1) has the time part 40960 + 0 + 1 = 40961. A minute or second above 63 would
// spill into the next field.
_TIME Packed(int h, int mi, int s) { return (24u << 26) | (1u << 22) | (1u << 17) | (unsigned(h) << 12) | (unsigned(mi) << 6) | unsigned(s); }

// Fills a picture with a pattern that wraps at 256: seed 250 gives 250, 1, 8. Two different seeds
// differ at each position, so a copy of the wrong picture shows up.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// One disk folder, its picture containers and the dialog that lists them. A test writes
// containers, calls Load to search the disk and index them, ticks rows, starts the download and
// waits with WaitCopies. Containers may be added or removed between two Load calls.
class Screenshots : public DiskFixture {
protected:
    void SetUp() override
    {
        DiskFixture::SetUp();
        root = diskfx::TestDir();
        disk = root + "/disk";
        MakeEmptyDisk(disk, "Disk_101");
        out = root + "/out";
    }
    void TearDown() override
    {
        // The dialog holds Qt widgets, so it has to go before the base TearDown resets the
        // QApplication. Draining first lets tasks already posted finish while it still exists.
        if (dlg) {
            Drain();
            dlg.reset();
        }
        DiskFixture::TearDown();
    }
    // Writes a container as picture record n (channel 63 + 1) and returns its program path.
    std::string Container(int n, const std::vector<uint8_t>& bytes)
    {
        char path[256];
        // The number n sets the start minute, so containers numbered below 60 sort by n. The size
        // field is whole KiB plus one: 65546 bytes give 64 + 1 = 65.
        std::snprintf(path, sizeof(path), "/mnt/Disk_101/part0/2024-01-01/065/10.%02d.00-10.%02d.59/5/%zu/%d.jpg",
                      n % 60, n % 60, bytes.size() / 1024 + 1, n);
        // Place makes the folders and an empty file, which WriteFile then fills.
        Place(disk, path);
        mediagen::WriteFile(disk + path, bytes);
        return path;
    }
    // Searches the disk and loads the dialog's index from its containers.
    void Load(const std::string& library = SCREENSHOT_LIBRARY)
    {
        UseDiskFolders({disk});
        // A second Load keeps the manager and the dialog and replaces the index in the same
        // dialog.
        if (!manager)
            MakeManager();
        RunOnPlay([&] { manager->Task_SearchDiskRecord(0); });
        Drain();
        if (!dlg)
            dlg = CScreenShotDownloadDlg::Create(nullptr, library);
        // A failure here leaves Load but not the test that called it.
        ASSERT_TRUE(dlg);
        const std::vector<_FILE_INFO> pictures = owner->Pictures();
        RunOnPlay([&] { dlg->LoadScreenshotIndex(pictures); });
        Drain();
        userinput::TypeInto(dynamic_cast<QLineEdit*>(dlg->GetPathEdit()), QString::fromStdWString(W(out)));
    }
    // The copies end, and so does the helper task of the last one, which
    // hands the end to the dialog after its count reached zero.
    void WaitCopies()
    {
        PumpUntil([&] { return !dlg->IsUsingRecorderDisk(); });
        DrainHelper();
    }
    std::string root, disk, out;
    std::shared_ptr<CScreenShotDownloadDlg> dlg;
};

}  // namespace

// Loads eight hand-made containers together and compares the sum of their rows: 0 + 0 + 2 + 1 +
// 5455 + 0 + 0 + 1 = 5459. A wrong count in one case therefore shows in the total, not under its
// name.
TEST_F(Screenshots, ContainerTablesAreReadWithinTheirBounds)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int pictures;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b = Header("ZKJI", 3, 12);
        // A type 3 entry takes 12 bytes, with the picture's offset first and its length 4 bytes
        // later. This one is valid and points at the 10 bytes after the header, so the magic alone
        // must refuse the container.
        Put32(&b, 64, 65536), Put32(&b, 68, 10), b.resize(65546, 1);
        cases.push_back({"bad magic", b, 0});
    }
    {
        std::vector<uint8_t> b = Header("ZKII", 5, 12);
        Put32(&b, 64, 65536), Put32(&b, 68, 10), b.resize(65546, 1);
        cases.push_back({"type 5", b, 0});
    }
    {
        // The table length is 30, so the third entry, at byte 88, is written in full but has just
        // 6 bytes inside the table and must not be listed.
        std::vector<uint8_t> b = Header("ZKII", 3, 2 * 12 + 6);  // two whole entries and a part
        for (int i = 0; i < 3; ++i)
            Put32(&b, 64 + 12 * size_t(i), 65536 + 10 * uint32_t(i)), Put32(&b, 68 + 12 * size_t(i), 10);
        b.resize(65566, 2);
        cases.push_back({"partial entry", b, 2});
    }
    {
        std::vector<uint8_t> b = Header("ZKII", 3, 3 * 12);
        Put32(&b, 64, 65536), Put32(&b, 68, 10);
        Put32(&b, 76, 0), Put32(&b, 80, 10);  // offset 0 ends the table
        // A valid entry behind the one with offset 0. It would make two rows if the reader skipped
        // that entry instead of stopping there.
        Put32(&b, 88, 65536), Put32(&b, 92, 10);
        b.resize(65546, 3);
        cases.push_back({"offset 0", b, 1});
    }
    {
        // Table start plus length is 64 + 0xFFFFFFC0, which wraps to 0 in 32 bits, so an end
        // computed that way would look harmless.
        std::vector<uint8_t> b = Header("ZKII", 3, 0xFFFFFFC0u);  // the table would run past the header
        for (size_t pos = 64; pos + 12 <= 65536; pos += 12)
            Put32(&b, pos, 65536), Put32(&b, pos + 4, 10);
        b.resize(65546, 4);
        // The loop above writes 5456 entries, the last from byte 65524 up to 65536. The expected
        // count is 65471 / 12 = 5455: an entry that ends exactly at the header's end is not
        // listed.
        cases.push_back({"byte 65536", b, static_cast<int>((65536 - 64 - 1) / 12)});
    }
    {
        std::vector<uint8_t> b = Header("ZKII", 3, 12);
        // In 32 bits 65536 + 0xFFFFFFF0 wraps to 65520, which lies inside the file of 65546 bytes.
        // The bounds check must not rely on that sum.
        Put32(&b, 64, 65536), Put32(&b, 68, 0xFFFFFFF0u);
        b.resize(65546, 5);
        cases.push_back({"length 0xFFFFFFF0", b, 0});
    }
    {
        std::vector<uint8_t> b = Header("ZKII", 3, 12);
        // The offset itself lies far past the file, but offset plus length wraps to 16.
        Put32(&b, 64, 0xFFFFFFF0u), Put32(&b, 68, 0x20);
        b.resize(65546, 6);
        cases.push_back({"offset overflow", b, 0});
    }
    {
        std::vector<uint8_t> b = Header("ZKII", 4, 22);
        // A type 4 entry takes 22 bytes, with a 16-bit offset at 2, a 16-bit length at 4 and the
        // packed time at 6. The picture lies inside the 64 KiB header block, at bytes 40000 to
        // 40099, so the file needs no more bytes.
        Put16(&b, 64 + 2, 40000), Put16(&b, 64 + 4, 100), Put32(&b, 64 + 6, Packed(10, 0, 1));
        for (size_t i = 0; i < 100; ++i)
            b[40000 + i] = static_cast<uint8_t>(i);
        cases.push_back({"type 4", b, 1});
    }
    std::vector<std::string> paths;
    // The case index becomes the start minute, which keeps the rows in the order of the cases and
    // the type 4 picture last.
    for (size_t i = 0; i < cases.size(); ++i)
        paths.push_back(Container(static_cast<int>(i), cases[i].bytes));
    Load();
    int expected = 0;
    for (const Case& c : cases)
        expected += c.pictures;
    ASSERT_EQ(dlg->GetScreenshotCount(), expected);
    // The type-4 picture (the last row) copies byte for byte.
    dlg->GoToPage(dlg->GetLastPage());
    const int last = expected - 1;
    // TickRow takes a row of the shown page, while GetRowText takes a row of the whole list: row
    // 5458 is row 58 of the last page.
    dlg->TickRow(last % 100, true);
    dlg->OnBtnDwonload();
    WaitCopies();
    EXPECT_EQ(dlg->GetRowText(last), L"100%");
    const std::vector<std::string> files = diskfx::List(out);
    ASSERT_EQ(files.size(), 1u);
    const std::vector<uint8_t> got = diskfx::Read(out + "/" + files[0]);
    EXPECT_EQ(got, std::vector<uint8_t>(cases.back().bytes.begin() + 40000, cases.back().bytes.begin() + 40100));
}

// Pages hold 100 rows and are numbered from 0, while the label shows how many pages there are.
TEST_F(Screenshots, PagesAndChunkEnds)
{
    // Builds one container of n pictures of 8 bytes, a second apart from 10:00:00. The minutes
    // wrap after an hour, so picture 3600 has the time of picture 0 again.
    auto many = [](int n, uint8_t seed) {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pictures;
        for (int i = 0; i < n; ++i)
            pictures.emplace_back(Packed(10, i / 60 % 60, i % 60), Bytes(8, static_cast<uint8_t>(seed + i)));
        return zkii::Build(pictures);
    };
    Container(1, many(100, 0));
    Load();
    EXPECT_EQ(dlg->GetScreenshotCount(), 100);
    EXPECT_EQ(dlg->GetPageLabel(), L"/1");
    EXPECT_EQ(dlg->GetList()->GetItemCount(), 100);

    Container(2, many(1, 50));
    Load();
    EXPECT_EQ(dlg->GetScreenshotCount(), 101);
    EXPECT_EQ(dlg->GetPageLabel(), L"/2");
    dlg->OnBtnNextPage();
    EXPECT_EQ(dlg->GetList()->GetItemCount(), 1);
    // There is no page after this one, so the click brings just the message box.
    dlg->OnBtnNextPage();
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"Already The Last Page..."});

    // Exactly 10,000 at a container's end: row 10,000 is the next container's first.
    mediagen::Run("rm -rf '" + disk + "/mnt'");
    Container(1, many(5000, 0));
    Container(2, many(5000, 1));
    // The rows now run 0 to 4999, 5000 to 9999 and 10000 to 10001. Page 99 ends with the second
    // container and page 100 holds just the two rows of the third.
    const std::string third = Container(3, many(2, 2));
    Load();
    EXPECT_EQ(dlg->GetScreenshotCount(), 10002);
    EXPECT_EQ(dlg->GetPageLabel(), L"/101");
    dlg->GoToPage(99);
    EXPECT_EQ(dlg->GetList()->GetItemCount(), 100);
    dlg->GoToPage(100);
    ASSERT_EQ(dlg->GetList()->GetItemCount(), 2);
    wchar_t text[300] = {};
    dlg->GetList()->GetItemText(0, 1, text, 300);
    // The row shows the picture's own capture time from the table, 10.00.00, and not the
    // container's start, 10.03.00.
    EXPECT_NE(std::wstring(text).find(L"/001/10.00.00/"), std::wstring::npos);
    // The names come from the tables kept at the load: the disk is not read again.
    ASSERT_EQ(::unlink((disk + third).c_str()), 0);
    // Leaving page 100 and coming back makes the dialog fill its rows again, now without the
    // container's file.
    dlg->GoToPage(0);
    dlg->GoToPage(100);
    EXPECT_EQ(dlg->GetList()->GetItemCount(), 2);
}

TEST_F(Screenshots, CopiesNamesAndTicksAcrossPages)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pictures;
    // The seconds repeat after 60 pictures, so row 120 shares the time of rows 0 and 60 too.
    // Lengths and seeds differ, which tells the copied files apart by content.
    for (int i = 0; i < 150; ++i)
        pictures.emplace_back(Packed(10, 0, i % 60), Bytes(100 + size_t(i), static_cast<uint8_t>(i)));
    // Rows 0 and 60 share a capture second: one local name.
    Container(1, zkii::Build(pictures));
    Load();
    ASSERT_EQ(dlg->GetScreenshotCount(), 150);
    ::mkdir(out.c_str(), 0755);
    // This takes the name that row 1 would get, so row 1 must go to the name with [1] and leave
    // these four bytes alone.
    mediagen::WriteFile(out + "/ExternDisk_ch1_20240101100001.jpg", "mine");  // an existing file
    dlg->TickRow(0, true);
    dlg->TickRow(60, true);
    dlg->TickRow(1, true);
    dlg->GoToPage(1);
    dlg->TickRow(20, true);  // global row 120
    dlg->GoToPage(0);
    // Ticks are kept as rows of the whole list, so they survive the change of page: row 20 of page
    // 1 is 100 + 20 = 120.
    EXPECT_EQ(dlg->GetTicks(), (std::set<int>{0, 1, 60, 120}));
    dlg->OnBtnDwonload();
    EXPECT_FALSE(dlg->IsDownloadEnabled());
    WaitCopies();
    EXPECT_TRUE(dlg->IsDownloadEnabled());
    const std::string base = out + "/ExternDisk_ch1_20240101100000";
    // Rows with the same name are numbered in row order: 0 gets the plain name, 60 gets [1] and
    // 120 gets [2].
    EXPECT_EQ(diskfx::Read(base + ".jpg"), pictures[0].second);
    EXPECT_EQ(diskfx::Read(base + "[1].jpg"), pictures[60].second);
    EXPECT_EQ(diskfx::Read(base + "[2].jpg"), pictures[120].second);
    EXPECT_EQ(diskfx::Read(out + "/ExternDisk_ch1_20240101100001.jpg"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
    EXPECT_EQ(diskfx::Read(out + "/ExternDisk_ch1_20240101100001[1].jpg"), pictures[1].second);
    for (int row : {0, 1, 60, 120})
        EXPECT_EQ(dlg->GetRowText(row), L"100%") << row;
    // Paging back shows the ticks and texts of page 1 again.
    dlg->GoToPage(1);
    wchar_t text[32] = {};
    dlg->GetList()->GetItemText(20, 2, text, 32);
    EXPECT_EQ(std::wstring(text), L"100%");
    EXPECT_EQ(dlg->GetTicks().count(120), 1u);
    // A new opening forgets them.
    dlg->RefreshPage(true);
    EXPECT_TRUE(dlg->GetTicks().empty());
    EXPECT_EQ(dlg->GetCurrentPage(), 0);
}

TEST_F(Screenshots, FailedCopiesLeaveNoFile)
{
    // The picture is large enough for the copy to report progress before it has read everything,
    // which the truncation below depends on.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pictures = {{Packed(11, 0, 0), Bytes(300000, 9)}};
    const std::string path = Container(1, zkii::Build(pictures));
    Load();
    ASSERT_EQ(dlg->GetScreenshotCount(), 1);
    ::mkdir(out.c_str(), 0755);
    // An index apart from the dialog's lets the test call Copy directly and see its result codes,
    // which the dialog turns into row texts.
    CScreenshotIndex index;
    std::vector<_FILE_INFO> records = owner->Pictures();
    ASSERT_EQ(index.Load(records, CScreenshotLibrary::Load(SCREENSHOT_LIBRARY)), 1);
    _JPGFILE_INFO info;
    ASSERT_TRUE(index.Row(0, &info));
    std::atomic<bool> cancel{false};
    // Length 0: nothing read, no file.
    _JPGFILE_INFO empty = info;
    empty.nLength = 0;
    EXPECT_EQ(index.Copy(empty, out + "/empty.jpg", cancel, nullptr), CScreenshotIndex::kCopyFailed);
    EXPECT_FALSE(diskfx::Exists(out + "/empty.jpg"));
    // An existing target is never overwritten.
    mediagen::WriteFile(out + "/taken.jpg", "x");
    EXPECT_EQ(index.Copy(info, out + "/taken.jpg", cancel, nullptr), CScreenshotIndex::kCopyTargetTaken);
    EXPECT_EQ(diskfx::Read(out + "/taken.jpg"), std::vector<uint8_t>({'x'}));
    // The container cut short while the copy runs.
    std::vector<int> percents;
    const std::string local = disk + path;
    EXPECT_EQ(index.Copy(info, out + "/cut.jpg", cancel,
                         [&](int p) {
                             // Cuts the file once, at the first progress report. The 135536 bytes
                             // left are fewer than the 300000 of the picture, so the rest cannot
                             // be read.
                             if (percents.empty()) {
                                 EXPECT_EQ(::truncate(local.c_str(), 65536 + 70000), 0);
                             }
                             percents.push_back(p);
                         }),
              CScreenshotIndex::kCopyFailed);
    EXPECT_FALSE(diskfx::Exists(out + "/cut.jpg"));
    // Shows that the callback ran, and so that the file was really cut during the copy and not
    // refused before it.
    EXPECT_FALSE(percents.empty());
    EXPECT_NE(percents.back(), 100);
    // Cancelled before the first read.
    cancel = true;
    EXPECT_EQ(index.Copy(info, out + "/cancel.jpg", cancel, nullptr), CScreenshotIndex::kCopyCancelled);
    EXPECT_FALSE(diskfx::Exists(out + "/cancel.jpg"));
}

TEST_F(Screenshots, LibraryMissing)
{
    Container(1, zkii::Build({{Packed(11, 0, 0), Bytes(10, 1)}}));
    // The dialog is still created without its library; the index just stays empty.
    Load(root + "/no-such-library.so");
    EXPECT_EQ(dlg->GetScreenshotCount(), 0);
    // An empty list still counts as one page.
    EXPECT_EQ(dlg->GetPageLabel(), L"/1");
    // Drops whatever the load reported, so the one note counted below comes from the download
    // click.
    notes.clear();
    dlg->OnBtnDwonload();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(L"library"), std::wstring::npos);
    EXPECT_TRUE(diskfx::List(out).empty());
}

TEST_F(Screenshots, StopWithCopiesQueuedAndFormatWhileCopying)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pictures;
    for (int i = 0; i < 5; ++i)
        pictures.emplace_back(Packed(12, 0, i), Bytes(1000, static_cast<uint8_t>(i)));
    Container(1, zkii::Build(pictures));
    Load();
    // StartFormat can refuse a disk in use because the manager knows the dialog as one of its
    // users.
    manager->AddDiskUser(dlg);
    RunOnPlay([&] { manager->GetExternDiskNum(); });
    // Hold ML_HELPER so the copies stay queued.
    LoopHold hold(ML_HELPER);
    for (int row = 0; row < 5; ++row)
        dlg->TickRow(row, true);
    dlg->OnBtnDwonload();
    EXPECT_TRUE(dlg->IsUsingRecorderDisk());
    // Copies that wait in the queue already count as using the disk, though none has started.
    EXPECT_EQ(manager->StartFormat(0), CDownloadManager::kFormatDiskInUse);
    dlg->StopDownload();
    // The button comes back at once, while the five stopped copies are still queued behind the
    // hold.
    EXPECT_TRUE(dlg->IsDownloadEnabled());
    hold.Release();
    WaitCopies();
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(dlg->GetRowText(row), L"Download failed") << row;
    EXPECT_TRUE(diskfx::List(out).empty());
    // Once the stopped copies have left the queue, the dialog no longer blocks the format.
    EXPECT_EQ(manager->StartFormat(0), CDownloadManager::kFormatStarted);
    // Waits for the format's result so that the job has reported before TearDown begins.
    PumpUntil([&] { return !owner->formats.empty(); });
}

TEST_F(Screenshots, StopThenDownloadLeavesTheStoppedCopiesStopped)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.emplace_back(Packed(12, 0, i), Bytes(1000, static_cast<uint8_t>(i)));
    Container(1, zkii::Build(pictures));
    Load();
    {
        // The stopped copies are still queued when the second click comes.
        LoopHold hold(ML_HELPER);
        dlg->TickRow(0, true);
        dlg->TickRow(1, true);
        dlg->OnBtnDwonload();
        dlg->StopDownload();
        // Rows 0 and 1 are unticked so that the second click asks for row 2 alone; a file from
        // either of them would then come from the stopped copies.
        dlg->TickRow(0, false);
        dlg->TickRow(1, false);
        dlg->TickRow(2, true);
        // This starts a new run with the two stopped copies still ahead of it in the queue.
        // Starting it must not clear the stop they were given.
        dlg->OnBtnDwonload();
        EXPECT_FALSE(dlg->IsDownloadEnabled());
    }
    WaitCopies();
    EXPECT_EQ(dlg->GetRowText(0), L"Download failed");
    EXPECT_EQ(dlg->GetRowText(1), L"Download failed");
    EXPECT_EQ(dlg->GetRowText(2), L"100%");
    // One file under its plain name shows that the stopped copies left nothing behind.
    EXPECT_EQ(diskfx::List(out), std::vector<std::string>({"ExternDisk_ch1_20240101120002.jpg"}));
    EXPECT_TRUE(dlg->IsDownloadEnabled());
}

// Download after a Stop copies what the stop left, not again what was
// copied whole; a copied file the user deleted is copied again.
TEST_F(Screenshots, DownloadAfterStopCopiesOnlyWhatTheStopLeft)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.emplace_back(Packed(12, 0, i), Bytes(1000, static_cast<uint8_t>(i)));
    Container(1, zkii::Build(pictures));
    Load();
    dlg->TickRow(0, true);
    dlg->OnBtnDwonload();
    WaitCopies();
    ASSERT_EQ(dlg->GetRowText(0), L"100%");
    {
        // Stopped while all three wait: none of them is copied.
        LoopHold hold(ML_HELPER);
        // Row 0 is still ticked from the first download, so the next click covers rows 0 to 2.
        dlg->TickRow(1, true);
        dlg->TickRow(2, true);
        dlg->OnBtnDwonload();
        dlg->StopDownload();
    }
    WaitCopies();
    // Its file was whole before the stop, so the row keeps its text while the two others fail.
    EXPECT_EQ(dlg->GetRowText(0), L"100%");
    EXPECT_EQ(dlg->GetRowText(1), L"Download failed");
    EXPECT_EQ(dlg->GetRowText(2), L"Download failed");
    dlg->OnBtnDwonload();
    WaitCopies();
    // The name stops one digit short of the seconds; adding row 0, 1 or 2 completes it.
    const std::string base = out + "/ExternDisk_ch1_2024010112000";
    std::vector<std::string> names = diskfx::List(out);
    std::sort(names.begin(), names.end());
    // A second copy of row 0 would have added a name with [1], so exactly these three names show
    // that it was left out.
    EXPECT_EQ(names, (std::vector<std::string>{"ExternDisk_ch1_20240101120000.jpg", "ExternDisk_ch1_20240101120001.jpg",
                                                "ExternDisk_ch1_20240101120002.jpg"}));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(dlg->GetRowText(row), L"100%") << row;
        EXPECT_EQ(diskfx::Read(base + std::to_string(row) + ".jpg"), pictures[static_cast<size_t>(row)].second) << row;
    }
    // Deleted by the user: the next Download copies it again, under its name.
    ASSERT_EQ(::unlink((base + "1.jpg").c_str()), 0);
    dlg->OnBtnDwonload();
    WaitCopies();
    // The other two rows are still ticked, and three files mean that neither was copied a second
    // time.
    EXPECT_EQ(diskfx::List(out).size(), 3u);
    EXPECT_EQ(diskfx::Read(base + "1.jpg"), pictures[1].second);
}

TEST_F(Screenshots, ACopyBesideAPlateRead)
{
    const std::string plateRoot = diskfx::FreshDir("screenshot-plate");
    const std::vector<std::string> plates =
        diskfx::MakeDisk({"--name", "Disk_201", plateRoot + "/d", "--plate", "start=2024-05-01 15:00:00,plate=XY-9"});
    ASSERT_EQ(plates.size(), 1u);
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pictures = {{Packed(11, 0, 0), Bytes(500000, 3)}};
    Container(1, zkii::Build(pictures));
    // Two disks are searched here, so the steps of Load are written out: it would set the disk
    // list back to one folder.
    UseDiskFolders({disk, plateRoot});
    MakeManager();
    RunOnPlay([&] { manager->Task_SearchDiskRecord(0); });
    Drain();
    dlg = CScreenShotDownloadDlg::Create(nullptr, SCREENSHOT_LIBRARY);
    ASSERT_TRUE(dlg);
    const std::vector<_FILE_INFO> records = owner->Pictures();
    RunOnPlay([&] { dlg->LoadScreenshotIndex(records); });
    userinput::TypeInto(dynamic_cast<QLineEdit*>(dlg->GetPathEdit()), QString::fromStdWString(W(out)));
    std::vector<tagListRecordInfo> list = {RecordOf(plates[0], 190, 1)};
    dlg->TickRow(0, true);
    dlg->OnBtnDwonload();
    // The plate reader works on ML_PLAY with its own reader meanwhile.
    SF_POST_TASK(ML_PLAY, MakeWeakTask(std::weak_ptr<CDownloadManager>(manager), &CDownloadManager::DownloadTimePlate,
                                       list, dlg->GetLibrary()),
                 "test", "plate");
    // WaitCopies ends by draining ML_PLAY as well, so the plate task posted above has run before
    // its result is read.
    WaitCopies();
    EXPECT_EQ(manager->GetPlate(), QStringLiteral("XY-9"));
    EXPECT_EQ(dlg->GetRowText(0), L"100%");
    EXPECT_EQ(diskfx::List(out).size(), 1u);
}

TEST_F(Screenshots, TheDialogGoesWhileCopiesAreQueued)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.emplace_back(Packed(12, 0, i), Bytes(2000, static_cast<uint8_t>(i)));
    Container(1, zkii::Build(pictures));
    Load();
    LoopHold hold(ML_HELPER);
    for (int row = 0; row < 3; ++row)
        dlg->TickRow(row, true);
    dlg->OnBtnDwonload();
    // Unlike StopDownload, dropping the dialog does not cancel: the queued copies must be able to
    // finish without it.
    dlg.reset();  // on ML_MAIN, with three copies queued
    hold.Release();
    // WaitCopies would ask the dialog that is gone, so the helper loop is drained directly.
    DrainHelper();
    // The copies ran without their dialog; each file is whole.
    const std::vector<std::string> files = diskfx::List(out);
    EXPECT_EQ(files.size(), 3u);
    for (const std::string& f : files)
        EXPECT_EQ(diskfx::Read(out + "/" + f).size(), 2000u);
}
