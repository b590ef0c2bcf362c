// The file list's screenshot download dialog, offscreen, with the real disk
// manager over an emulated disk: the panel builds the dialog hidden, a disk
// search hands the disk's picture containers to it on the play loop, a new
// search replaces them, and the plate reader gets the dialog's library.
#include <QCoreApplication>
#include <QWidget>
#include <cstdio>

#include "FileList/filelist.h"
#include "diskfixture.h"
#include "downloadtestenv.h"
#include "mediagen.h"
#include "nullfilelisthost.h"
#include "recorddownloadmanagerlink.h"
#include "screenshotdownloaddlg.h"
#include "zorbin_screenshot/zkii.h"

using namespace dltest;

namespace {

uint32_t Packed(int h, int mi, int s)
{
    return (24u << 26) | (1u << 22) | (1u << 17) | (unsigned(h) << 12) | (unsigned(mi) << 6) | unsigned(s);
}

class FileListScreenshots : public DiskFixture {
protected:
    void SetUp() override
    {
        DiskFixture::SetUp();
        disk = diskfx::TestDir() + "/disk";
        MakeEmptyDisk(disk, "Disk_101");
        UseDiskFolders({disk});
        window = std::make_unique<QWidget>();
        host = std::make_shared<NullFileListHost>(window.get());
        link = std::make_shared<CRecordDownloadManagerLink>();
        panel = CreateFileList(host, link);
        link->Attach(panel);
        manager = link->GetManager();  // released on ML_PLAY by the fixture
    }
    void TearDown() override
    {
        panel.reset();
        link.reset();
        host.reset();
        window.reset();
        Drain();
        DiskFixture::TearDown();
    }
    // A picture container of n pictures as picture record number.
    void Container(int number, int n)
    {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pictures;
        for (int i = 0; i < n; ++i) pictures.emplace_back(Packed(10, 0, i), std::vector<uint8_t>(16, uint8_t(i)));
        const std::vector<uint8_t> bytes = zkii::Build(pictures);
        char path[256];
        std::snprintf(path, sizeof(path), "/mnt/Disk_101/part0/2024-01-01/065/10.%02d.00-10.%02d.59/5/%zu/%d.jpg",
                      number, number, bytes.size() / 1024 + 1, number);
        Place(disk, path);
        mediagen::WriteFile(disk + path, bytes);
    }
    // Extern Disk, its disk counted, then a search to its end.
    void Search()
    {
        if (panel->GetDiskCount() == 0) {
            panel->m_pSourceCombo->SetCurSel(1);
            panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
            ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }));
        }
        panel->OnBtnReSearch();
        ASSERT_TRUE(PumpUntil([&] { return !panel->IsDiskSearching() && !panel->IsScreenshotSearching(); }));
        Drain();  // the dialog's redraw, posted to ML_MAIN
    }

    std::string disk;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<NullFileListHost> host;
    std::shared_ptr<CRecordDownloadManagerLink> link;
    std::shared_ptr<CFileListEventImp> panel;
};

}  // namespace

TEST_F(FileListScreenshots, DiskSearchesFillTheHiddenDialog)
{
    const std::shared_ptr<CScreenShotDownloadDlg> dialog = panel->GetScreenShotDownloadDlg();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->GetDialog());
    EXPECT_FALSE(dialog->GetDialog()->IsDlgVisible());
    // The library beside the program, which the manager's plate reader uses.
    ASSERT_TRUE(dialog->GetLibrary());
    EXPECT_EQ(panel->GetScreenshotLibrary(), dialog->GetLibrary());
    EXPECT_EQ(dialog->GetScreenshotCount(), 0);

    Container(1, 3);
    Container(2, 2);
    Search();
    EXPECT_EQ(dialog->GetScreenshotCount(), 5);
    EXPECT_EQ(dialog->GetList()->GetItemCount(), 5);
    EXPECT_EQ(dialog->GetPageLabel(), L"/1");
    EXPECT_FALSE(dialog->GetDialog()->IsDlgVisible());

    // A new search replaces the pictures; clearing the lists leaves the
    // dialog as it is (it offers what the disk holds).
    mediagen::Run("rm -rf '" + disk + "/mnt'");
    Container(3, 1);
    Search();
    EXPECT_EQ(dialog->GetScreenshotCount(), 1);
    EXPECT_EQ(dialog->GetList()->GetItemCount(), 1);
    panel->DelFileList();
    EXPECT_EQ(panel->GetScreenShotDownloadDlg(), dialog);
    EXPECT_EQ(dialog->GetScreenshotCount(), 1);
}
