// The recorder-disk dialogs on a display over a generated disk, with a small
// stand-in for the file list: search, tick three records, download them as
// DAV (byte-identical), AVI and MP4 (durations kept), copy five screenshots
// (byte-identical), format the disk. Pictures of the dialogs are saved.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "../../support/userinput.h"
#include "ToolBox/Download/downloaddlgeventimp.h"
#include "ToolBox/Download/downloadpathdlgeventimp.h"
#include "ToolBox/Download/formatdlgeventimp.h"
#include "dialogpng.h"
#include "diskfixture.h"
#include "downloadtestenv.h"
#include "mediagen.h"
#include "screenshotdownloaddlg.h"
#include "services/translate.h"
#include "ui/sfapp.h"

using namespace dltest;

namespace {

// What the file list does around the manager, reduced to the calls these
// dialogs make.
class MiniFileList : public IDownloadManagerReply,
                     public IDownloadDlgOwner,
                     public IDownloadPathDlgOwner,
                     public IFormatDlgOwner,
                     public std::enable_shared_from_this<MiniFileList> {
public:
    // Separate from construction because shared_from_this works only once a shared_ptr owns the
    // object, so call it right after make_shared and before anything else. Manager and progress
    // dialog get weak pointers, which avoids an ownership cycle with this object.
    void Build(const std::string& library)
    {
        manager = CDownloadManager::Create(std::weak_ptr<IDownloadManagerReply>(shared_from_this()));
        progress = CDownloadPathDlgEventImp::Create(std::weak_ptr<IDownloadPathDlgOwner>(shared_from_this()), nullptr);
        screenshots = CScreenShotDownloadDlg::Create(nullptr, library);
        manager->AddDiskUser(screenshots);
    }
    // IDownloadDlgOwner: the record-download job.
    void DownloadRecords(const std::vector<tagListRecordInfo>& records) override
    {
        // A request that arrives while a job runs is dropped.
        if (downloading)
            return;
        std::vector<tagListRecordInfo> list = records;
        // One inner list per record, each holding just that record's path, so sources[i] belongs
        // to list[i].
        std::vector<std::vector<std::wstring>> sources;
        for (const tagListRecordInfo& r : list)
            sources.push_back({r.strPath});
        // Set before the job starts: if the end were reported during DownloadRecord, setting it
        // afterwards would leave the flag stuck at true and block later downloads.
        downloading = true;
        manager->SetDownloadMode(1);
        manager->DownloadRecord(W(folder), list, sources, format);
        // The target names exist only once DownloadRecord has been called, and the rows are built
        // from them, so this order matters.
        progress->SetFileNames(manager->GetTargets());
        progress->InitFileRows();
        progress->SetDownloadType(1);
        progress->GetDialog()->ShowWindow(1);
    }
    void StopDownload(bool) override { manager->StopDownload(); }
    int GetExternDiskType(int disk) override { return manager->GetDiskType(static_cast<unsigned>(disk)); }
    int FormatDisk(int disk) override { return manager->StartFormat(disk); }

    // IDownloadManagerReply.
    void SetExternDiskVideoList(const std::vector<_FILE_INFO>& records) override { video = records; }
    void SetExternDiskScreenshotList(std::vector<_FILE_INFO> records) override
    {
        screenshots->LoadScreenshotIndex(std::move(records));
    }
    std::shared_ptr<CScreenshotLibrary> GetScreenshotLibrary() override { return screenshots->GetLibrary(); }
    bool IsDownloading() override { return downloading; }
    void SetDownloadPercent(int index, int code) override { progress->SetFilePercent(index, code); }
    void ResetDownloadState() override
    {
        // Frees the next DownloadRecords call and raises the counter that the test waits on.
        downloading = false;
        ++jobsEnded;
    }
    void ClearExternDiskList(int) override { video.clear(); }
    // Keeps the result for the waiting test and empties both lists, the records here and the
    // screenshots in their dialog.
    void OnFormatDone(int, unsigned result) override
    {
        formatResult = static_cast<int>(result);
        video.clear();
        screenshots->LoadScreenshotIndex({});
    }

    std::shared_ptr<CDownloadManager> manager;
    std::shared_ptr<CDownloadPathDlgEventImp> progress;
    std::shared_ptr<CScreenShotDownloadDlg> screenshots;
    std::vector<_FILE_INFO> video;
    std::string folder;
    // 0 is DAV, 1 AVI and 2 MP4, as the runs in the test use them.
    int format = 0;
    bool downloading = false;
    // A count rather than a flag, so that a waiter can compare it with the value from before its
    // own job.
    int jobsEnded = 0;
    // -1 means no format has finished yet; the test waits for a value of 0 or more.
    int formatResult = -1;
};

class DiskDialogsOnScreen : public DiskFixture {
protected:
    void SetUp() override
    {
        // Runs on a display under xvfb-run; without one (the threading run)
        // it draws off screen.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        DiskFixture::SetUp();
        g_LanguageId = 0;  // English, as the program's pictures show it
        SFSetSkinDir(W(std::string(ORVANE_SOURCE_DIR) + "/resources/Skin/").c_str());
    }
    void TearDown() override
    {
        Drain();
        DiskFixture::TearDown();
    }
};

}  // namespace

TEST_F(DiskDialogsOnScreen, SearchDownloadScreenshotsAndFormat)
{
    const std::string root = diskfx::TestDir();
    // The six-second clip on channel 0 is cut into segments of 2, giving 6 / 2 = 3 records; the
    // two-second clip on channel 2 gives one more. With the container for the pictures that makes
    // the five placed files.
    std::vector<std::string> args = {"--name",   "Disk_101", "--segment", "2", root + "/disks/d1", "--record",
                                     "channel=0,type=1,file=" + diskfx::Clip(640, 480, 6) + ",start=2024-05-01 12:00:00",
                                     "--record",
                                     "channel=2,type=2,file=" + diskfx::Clip(640, 480, 2) + ",start=2024-05-01 13:00:00"};
    std::vector<std::string> jpegs;
    std::string pictures = "n=1,start=2024-05-01 12:30:00";
    for (int i = 0; i < 5; ++i) {
        const std::string jpeg = root + "/p" + std::to_string(i) + ".jpg";
        // Each picture has its hue turned by another 60 degrees (0, 60, 120, 180, 240), so the
        // files differ and a mixed-up copy would fail the byte comparison.
        ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(
            "-f lavfi -i testsrc2=size=96x64:rate=1 -vf hue=h=" + std::to_string(60 * i) + " -frames:v 1", jpeg)));
        jpegs.push_back(jpeg);
        pictures += ",jpeg=" + jpeg;
    }
    args.push_back("--pictures");
    args.push_back(pictures);
    ::mkdir((root + "/disks").c_str(), 0755);
    const std::vector<std::string> placed = diskfx::MakeDisk(args);
    ASSERT_EQ(placed.size(), 5u);  // three records, one record, one container
    UseDiskFolders({root + "/disks"});

    auto files = std::make_shared<MiniFileList>();
    files->Build(SCREENSHOT_LIBRARY);
    files->folder = root + "/out";
    ::mkdir(files->folder.c_str(), 0755);
    auto dlg = CDownloadDlgEventImp::Create(files, nullptr);
    ASSERT_TRUE(dlg);
    dlg->GetDialog()->ShowWindow(1);
    SaveDialogPng(dlg->GetDialog(), "disk_download_search.png");

    // Extern Disk: search.
    dlg->OnBtnSearchDisk();
    // Both conditions are needed: the result face must be up and the search finished before the
    // rows are complete.
    PumpUntil([&] { return dlg->GetFace() == 1 && !dlg->IsSearching(); });
    Drain();
    // Three segments plus the single record; the picture container is not listed as a record.
    ASSERT_EQ(dlg->GetRecords().size(), 4u);

    // Tick three records and download them, as DAV, AVI and MP4.
    struct Run {
        int format;
        const char* ext;
    };
    for (const Run& run : {Run{0, ".dav"}, Run{1, ".avi"}, Run{2, ".mp4"}}) {
        for (int row = 0; row < 3; ++row)
            dlg->TickRow(row, true);
        if (run.format == 0)
            SaveDialogPng(dlg->GetDialog(), "disk_download_result.png");
        files->format = run.format;
        // A folder per format, such as out.dav, keeps the results of the three runs apart.
        files->folder = root + "/out" + run.ext;
        ::mkdir(files->folder.c_str(), 0755);
        // Read before the start, so that even a job that ends very quickly is noticed.
        const int ended = files->jobsEnded;
        dlg->OnBtnStartDownload();
        const std::vector<std::wstring> targets = files->manager->GetTargets();
        ASSERT_EQ(targets.size(), 3u);
        PumpUntil([&] { return files->jobsEnded > ended; });
        Drain();
        if (run.format == 0)
            SaveDialogPng(files->progress->GetDialog(), "disk_download_progress.png");
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(files->progress->GetRowText(static_cast<int>(i)), L"100%");
            const std::string target = N(targets[i]);
            // Row i matches placed[i]: the first three placed files are the segments of the
            // channel 0 clip.
            const std::string source = root + "/disks/d1" + placed[i];
            if (run.format == 0) {
                EXPECT_EQ(diskfx::Read(target), diskfx::Read(source)) << target;
            } else {
                // Converted files cannot equal the source bytes, so their length is checked
                // instead: each segment lasts 2 seconds, and 1 to 3 seconds is accepted.
                EXPECT_NEAR(diskfx::ProbeDuration(target), 2.0, 1.0) << target;
            }
        }
        EXPECT_EQ(files->progress->GetButtonText(), L"Done");
        files->progress->GetDialog()->ShowWindow(0);
    }

    // Five screenshots.
    auto shots = files->screenshots;
    // Fills the screenshot dialog: the manager reports what it finds through
    // SetExternDiskScreenshotList, which passes the list on. Drain lets that arrive before the
    // count is read.
    RunOnPlay([&] { files->manager->Task_SearchDiskRecord(0); });
    Drain();
    ASSERT_EQ(shots->GetScreenshotCount(), 5);
    userinput::TypeInto(dynamic_cast<QLineEdit*>(shots->GetPathEdit()), QString::fromStdWString(W(root + "/pictures")));
    shots->RefreshPage(true);
    shots->GetDialog()->ShowWindow(1);
    for (int row = 0; row < 5; ++row)
        shots->TickRow(row, true);
    shots->OnBtnDwonload();
    // The copying runs on after the click; the dialog tells when it no longer needs the disk.
    PumpUntil([&] { return !shots->IsUsingRecorderDisk(); });
    Drain();
    SaveDialogPng(shots->GetDialog(), "disk_screenshots.png");
    std::vector<std::string> copied = diskfx::List(root + "/pictures");
    // Folder listings have no promised order. Sorted by name, the copies are expected in the order
    // in which the pictures were put on the disk, so copied[i] pairs with jpegs[i].
    std::sort(copied.begin(), copied.end());
    ASSERT_EQ(copied.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(diskfx::Read(root + "/pictures/" + copied[i]), diskfx::Read(jpegs[i])) << copied[i];
    shots->GetDialog()->ShowWindow(0);

    // Formatting empties the lists.
    auto format = CFormatDlgEventImp::Create(files, nullptr);
    ASSERT_TRUE(format);
    format->SetDiskNum(1);
    format->GetDialog()->ShowWindow(1);
    SaveDialogPng(format->GetDialog(), "disk_format.png");
    format->OnBtnFormat();
    // formatResult starts at -1 and is set by OnFormatDone, so this ends with a failure code too;
    // the check below demands 1.
    PumpUntil([&] { return files->formatResult >= 0; });
    Drain();
    EXPECT_EQ(files->formatResult, 1);
    // OnFormatDone has already emptied the lists, so only a fresh search proves that the disk
    // itself is empty: surviving records or pictures would fill them again.
    RunOnPlay([&] { files->manager->Task_SearchDiskRecord(0); });
    Drain();
    EXPECT_TRUE(files->video.empty());
    EXPECT_EQ(shots->GetScreenshotCount(), 0);
    format->GetDialog()->ShowWindow(0);
    dlg->GetDialog()->ShowWindow(0);
}
