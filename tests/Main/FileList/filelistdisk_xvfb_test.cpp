// The recorder-disk side of the file list on a display, with the real disk
// manager over an emulated disk made by mkrecdisk (three channels, two
// batches): Extern Disk, search, filter and Reset, a group double click on
// the first batch, and a download of two checked records as AVI. A picture
// of the panel is saved.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "FileList/filedownloaddlg.h"
#include "FileList/filelist.h"
#include "diskfixture.h"
#include "downloadtestenv.h"
#include "recorddownloadmanagerlink.h"
#include "ui/sfapp.h"
#include "ui/sfskin.h"

using namespace dltest;

namespace {

// The main window and play screen, as the panel sees them: playing a batch
// marks its records as the play UI logic does.
class ProgramHost : public IFileListHost {
public:
    explicit ProgramHost(QWidget* widget) : m_widget(widget) {}
    void* GetMainWidget() override { return m_widget; }
    void OnDlgFileDrop(const wchar_t*) override {}
    void OnDlgKeyDown(UINT, UINT) override {}
    void ReportUsageOnce(const char*) override {}
    std::vector<std::wstring> GetAcceptedExtensions() override { return {L".dav"}; }
    void GenerateSearchFileList(const std::wstring&) override {}
    std::shared_ptr<CFileManager> GetFileManager() override { return nullptr; }
    void PostGetFilePath(int, unsigned, const std::wstring&, const FileSelectionPtr&, int, int) override {}
    void PostDelCertainFile(const GroupFileListPtr&) override {}
    int GetOpeningCount() override { return 0; }
    void CloseFiles(int, int) override
    {
        if (auto p = panel.lock()) {
            for (int i : playing) p->UnmarkRecordPlaying(i);
        }
        playing.clear();
    }
    void CloseDeletedFiles(const GroupFileListPtr&) override {}
    void CancelThumbnail(const std::wstring&) override {}
    int IsSynPlay() override { return 0; }
    void SetRepeatPlay(int) override {}
    void CloseCutMode() override {}
    void RemoveDeletedFilesFromTools(const GroupFileListPtr&) override {}
    void SetGroupPlayState(bool) override {}
    void SwitchToDetailTimeLine() override {}
    void HideChangeButton(bool) override {}
    void ShowVideoArea() override {}
    void HidePopups() override {}
    void PostDiskPlay(const std::vector<tagListRecordInfo>& records, const std::vector<int>& indices, int) override
    {
        played = records;
        playing = indices;
        if (auto p = panel.lock()) {
            for (int i : indices) p->MarkRecordPlaying(i);
        }
    }
    void PostInsertFileList(const std::vector<std::wstring>& paths) override { inserted = paths; }
    bool ChooseDownloadFolder(std::wstring* out) override
    {
        *out = folder;
        return true;
    }
    void ShowDownloadDialog(int kind, const std::vector<std::wstring>&) override { dialogKinds.push_back(kind); }

    std::weak_ptr<CFileListEventImp> panel;
    std::vector<tagListRecordInfo> played;
    std::vector<int> playing;
    std::vector<std::wstring> inserted;
    std::vector<int> dialogKinds;
    std::wstring folder;

private:
    QWidget* m_widget;
};

class FileListDiskOnScreen : public DiskFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
        DiskFixture::SetUp();
        SFSetSkinDir(W(std::string(ORVANE_SOURCE_DIR) + "/resources/Skin/").c_str());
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
    void Save(const std::string& file)
    {
        QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
        if (dir.isEmpty()) dir = QString::fromStdString(diskfx::TestDir() + "/artifacts");
        QDir().mkpath(dir);
        QCoreApplication::processEvents();
        const QImage img = window->grab().toImage();
        ASSERT_FALSE(img.isNull());
        ASSERT_TRUE(img.save(dir + QLatin1Char('/') + QString::fromStdString(file)));
    }

    std::unique_ptr<QWidget> window;
    std::shared_ptr<ProgramHost> host;
    std::shared_ptr<CRecordDownloadManagerLink> link;
    std::shared_ptr<CFileListEventImp> panel;
};

}  // namespace

TEST_F(FileListDiskOnScreen, ExternDiskSearchFilterGroupPlayAndDownload)
{
    const std::string root = diskfx::TestDir();
    ::mkdir((root + "/disks").c_str(), 0755);
    std::vector<std::string> args = {"--name", "Disk_101", "--segment", "4", root + "/disks/d1"};
    for (const char* start : {"2024-05-01 12:00:00", "2024-05-01 13:00:00"}) {
        for (int channel = 0; channel < 3; ++channel) {
            args.push_back("--record");
            args.push_back("channel=" + std::to_string(channel) + ",type=1,file=" + diskfx::Clip(320, 240, 4) +
                           ",start=" + start);
        }
    }
    ASSERT_EQ(diskfx::MakeDisk(args).size(), 6u);
    UseDiskFolders({root + "/disks"});

    window = std::make_unique<QWidget>();
    window->resize(420, 760);
    host = std::make_shared<ProgramHost>(window.get());
    link = std::make_shared<CRecordDownloadManagerLink>();
    panel = CreateFileList(host, link);
    link->Attach(panel);
    manager = link->GetManager();  // released on ML_PLAY by the fixture
    host->panel = panel;
    panel->MoveView(RECT{0, 0, 420, 760});
    panel->OnSize(0, 420, 760);
    window->show();

    // Extern Disk: the disks are counted, then searched.
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }));
    panel->OnBtnReSearch();
    ASSERT_TRUE(PumpUntil([&] { return !panel->IsDiskSearching() && !panel->IsScreenshotSearching(); }));
    Drain();
    const std::vector<tagListRecordInfo> records = panel->GetExternRecordList();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(host->inserted.size(), 6u);
    ASSERT_EQ(panel->RecordGroups().size(), 2u);
    for (const auto& batch : panel->RecordGroups()) EXPECT_EQ(batch.second.size(), 3u);

    // Filter: 12:00 to 12:30 keeps the first batch; Reset brings all back.
    panel->m_pBeginDateEdit->SetWindowTextW(L"01-05-2024");
    panel->m_pEndDateEdit->SetWindowTextW(L"01-05-2024");
    _SF_SYSTEMTIME b{};
    b.wYear = 2024;
    b.wMonth = 5;
    b.wDay = 1;
    b.wHour = 12;
    _SF_SYSTEMTIME e = b;
    e.wMinute = 30;
    panel->m_pBeginTimeCtrl->SetTime(&b);
    panel->m_pEndTimeCtrl->SetTime(&e);
    panel->OnBtnFilterSearch();
    QCoreApplication::processEvents();
    ASSERT_EQ(panel->GetExternRecordList().size(), 3u);
    EXPECT_EQ(boxes.back(), L"Filter Search Done.");
    panel->OnBtnResetFilter();
    ASSERT_EQ(panel->GetExternRecordList().size(), 6u);

    // Group play: a double click plays the whole batch, its three channels.
    panel->SetPlayFlag(false);
    panel->OnListDoubleClick(1);
    ASSERT_EQ(host->played.size(), 3u);
    std::vector<int> channels;
    for (const auto& r : host->played) channels.push_back(r.nChannel);
    std::sort(channels.begin(), channels.end());
    EXPECT_EQ(channels, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(panel->PlayingRecords().size(), 3u);
    EXPECT_TRUE(panel->CanSyncPlayRecords());
    Save("filelist_disk_groupplay.png");

    // Download two checked records as AVI.
    const std::string out = root + "/out";
    ::mkdir(out.c_str(), 0755);
    host->folder = W(out);
    panel->OnRecordCheckChanged(0, 1);
    panel->OnRecordCheckChanged(4, 1);
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dlg = qobject_cast<CFileDownloadDlg*>(w); dlg && dlg->isVisible()) {
                dlg->FormatCombo()->setCurrentIndex(1);
                dlg->OkButton()->click();
            }
        }
    });
    panel->OnBtnDownload();
    ASSERT_EQ(panel->GetDownloadState(), 1);
    const std::vector<std::wstring> targets = manager->GetTargets();
    ASSERT_EQ(targets.size(), 2u);
    for (const std::wstring& t : targets) {
        EXPECT_TRUE(QString::fromStdWString(t).endsWith(QStringLiteral(".avi"))) << N(t);
        EXPECT_TRUE(QString::fromStdWString(t).startsWith(QString::fromStdString(out))) << N(t);
    }
    EXPECT_EQ(host->dialogKinds, std::vector<int>{1});
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDownloadState() == 0; }));
    Drain();
    for (const std::wstring& t : targets) {
        EXPECT_GT(QFileInfo(QString::fromStdWString(t)).size(), 0) << N(t);
    }
}
