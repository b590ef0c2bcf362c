// The recorder-disk side of the file-list panel against a recording fake of
// the record download manager: pages, checks, colours, marks, the search
// flags, the filter, playing, downloads, cuts, formatting and clearing.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "channelselecteventimp.h"
#include "filedownloaddlg.h"
#include "filelisttestsupport.h"
#include "ui/sfstatic.h"

namespace {

// Runs the panel's disk handlers directly, with a fake host and a fake disk manager in place of
// the program and the recorder. The fixture wires panel, host and manager together, and Load takes
// the panel through count, search, record list and screenshot list, the order that leaves it idle
// with records shown. Tests then act as the user would and compare the panel's own state with what
// the fakes and the message hooks recorded. Record indices run over the whole list from 0 while
// table rows restart on each page of 32, so many expected numbers convert between the two. Some
// results arrive as posted events, and those tests pump the event queue before checking.
uint32_t Packed(int y, int mo, int d, int h, int mi, int s)
{
    // Seconds take bits 0-5, minutes 6-11, hours 12-16, the day 17-21, the month 22-25 and the
    // years since 2000 the top six. With the largest unit on top, a later time is also a larger
    // number. Nothing is masked, so a value beyond its field would spill into the next one: minute
    // 64 would set the lowest hour bit.
    return static_cast<uint32_t>(y - 2000) << 26 | static_cast<uint32_t>(mo) << 22 | static_cast<uint32_t>(d) << 17 |
           static_cast<uint32_t>(h) << 12 | static_cast<uint32_t>(mi) << 6 | static_cast<uint32_t>(s);
}

// A disk record of channel (1-based) starting at seconds after 2023-01-05
// 10:00:00 and lasting 60 s.
_FILE_INFO DiskRecord(int channel, int seconds, int number, int type = 1)
{
    _FILE_INFO r;
    // Zeroing first gives the fields not set below a defined value and ends the short names copied
    // in further down.
    std::memset(&r, 0, sizeof(r));
    // The record counts channels from 0 and the panel from 1: DiskRecord(190, ...) stores 189 and
    // is read back as nChannel 190.
    r.channel = channel - 1;
    r.recordType = static_cast<uint8_t>(type);
    // Carries seconds into minutes and hours but not into the day: 600 gives 10:10:00 and 3700
    // gives 11:01:40. The end is 60 s later, so a start offset must stay below 50340 for both
    // times to fall on 5 January.
    auto at = [](int s) { return Packed(2023, 1, 5, 10 + s / 3600, (s / 60) % 60, s % 60); };
    r.startTime = at(seconds);
    r.endTime = at(seconds + 60);
    r.length = 1000;
    r.fileNumber = static_cast<uint32_t>(number);
    std::strcpy(r.diskName, "sda");
    std::strcpy(r.partitionName, "p1");
    r.layout = 0;
    r.stream = 1;
    return r;
}

// n records of channel 1, each its own batch (10 s apart).
std::vector<_FILE_INFO> SpreadRecords(int n)
{
    std::vector<_FILE_INFO> v;
    // File numbers start at 1, so the record at list index i has number i + 1. A hundred records
    // reach a start of 990 s, 10:16:30, well inside the day.
    for (int i = 0; i < n; ++i) v.push_back(DiskRecord(1, i * 10, i + 1));
    return v;
}

// Adds the disk-side calls to the base fake: it stores their arguments for the tests and answers
// questions from fields a test sets beforehand.
class DiskHost : public FakeFileListHost {
public:
    using FakeFileListHost::FakeFileListHost;
    void PostDiskPlay(const std::vector<tagListRecordInfo>& records, const std::vector<int>& indices,
                      int window) override
    {
        (void)records;
        // Keeps only the indices and the window; the tests identify the records by their place in
        // the panel's list.
        diskPlays.push_back({indices, window});
    }
    void PostInsertFileList(const std::shared_ptr<const CPathList>& paths) override
    {
        // Cleared first, so it holds the latest list handed over and not the sum of several loads.
        inserted.clear();
        for (size_t i = 0; i < paths->Size(); ++i)
            inserted.push_back(paths->At(i));
    }
    // Window 7 is the only one that can play something; another window gets -1, which
    // AutoPlayNextRecord must take as nothing to continue from.
    int GetWindowPlayIndex(int window) override { return window == 7 ? playIndex : -1; }
    bool IsVideoCutChecked() override { return videoCutChecked; }
    void ShowFormatDialog(int count, int selected, const std::vector<std::wstring>& folders) override
    {
        // Counts and selections pile up, one entry per dialog, while the folders are those of the
        // last dialog only.
        formatDialogs.push_back(count);
        formatSelected.push_back(selected);
        formatFolders = folders;
    }
    bool ChooseDownloadFolder(std::wstring* out) override
    {
        // An empty folder stands for a cancelled folder dialog, so a test that expects a download
        // must set it first.
        if (folder.empty()) return false;
        *out = folder;
        return true;
    }
    void ShowDownloadDialog(int kind, const std::vector<std::wstring>& names) override
    {
        dialogs.push_back({kind, names});
    }
    void CloseFiles(int handle, int window) override
    {
        FakeFileListHost::CloseFiles(handle, window);
        // Written only while a test has set order. The fake manager writes to the same vector,
        // which makes the sequence across both objects comparable.
        if (order) order->push_back("close");
    }
    void CancelThumbnail(const std::wstring& path) override
    {
        FakeFileListHost::CancelThumbnail(path);
        if (order) order->push_back("cancel");
    }

    std::vector<std::pair<std::vector<int>, int>> diskPlays;
    std::vector<std::wstring> inserted;
    std::vector<int> formatDialogs;
    std::vector<int> formatSelected;
    std::vector<std::wstring> formatFolders;
    std::vector<std::pair<int, std::vector<std::wstring>>> dialogs;
    // Not owned. It points at a vector local to a test, so the test must set it back to null
    // before that vector goes away; TearDown still works with the host afterwards.
    std::vector<std::string>* order = nullptr;
    std::wstring folder;
    int playIndex = -1;
    bool videoCutChecked = false;
};

// Answers the next download-format dialog: picks format (OK) or cancels (-1).
void AnswerFormatDialog(int format)
{
    // OnBtnDownload blocks in the modal dialog, so the answer has to be queued before the call and
    // runs inside the dialog's own event loop. It fires once: each download needs its own call,
    // and if no dialog is visible by then it does nothing.
    QTimer::singleShot(0, [format] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<CFileDownloadDlg*>(w);
            // Dialogs that exist but are hidden are passed over, so only the one now waiting for
            // an answer is clicked.
            if (!dlg || !dlg->isVisible()) continue;
            if (format < 0) {
                dlg->CancelButton()->click();
            } else {
                dlg->FormatCombo()->setCurrentIndex(format);
                dlg->OkButton()->click();
            }
            return;
        }
    });
}

// Builds a fresh panel for each test, already switched to the disk source but with no disk counted
// and no records; tests that need a list call Load.
class FileListDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mode is a global shared by all tests in the process, so it is put in a known state
        // before the panel is created and again in TearDown.
        g_bExternDiskMode = 0;
        mainWidget = std::make_unique<QWidget>();
        mainWidget->resize(800, 800);
        host = std::make_shared<DiskHost>(mainWidget.get());
        // The model is given the address of this set; static storage keeps that address valid
        // however long the model lives.
        static const std::set<std::wstring> exts{L".dav"};
        host->model = std::make_shared<CFileManager>(host.get(), &exts);
        manager = std::make_shared<FakeDiskManager>();
        panel = CreateFileList(host, manager);
        // The panel needs the manager when it is created, so the way back from manager to panel
        // can only be set afterwards.
        manager->reply = panel;
        panel->MoveView(RECT{0, 0, 300, 700});
        panel->OnSize(0, 300, 700);
        hooks = std::make_unique<MessageHooks>();
        panel->m_pSourceCombo->SetCurSel(1);
        // Set by hand next to the combo choice, because the fixture does not send the panel the
        // combo's change event.
        g_bExternDiskMode = 1;
    }
    void TearDown() override
    {
        // Taken down in reverse: the hooks go first, then the panel, then the host it works with,
        // and last the widget whose raw pointer the host was given.
        hooks.reset();
        panel.reset();
        host.reset();
        mainWidget.reset();
        g_bExternDiskMode = 0;
    }

    // One disk listed and searched; the result and the screenshot list in.
    void Load(const std::vector<_FILE_INFO>& records)
    {
        // The order matters: a search needs a counted disk, the lists answer that search, and
        // until the screenshot list is in, the panel still counts as searching and refuses to
        // play.
        panel->SetExternDiskNumEx(1);
        panel->OnBtnReSearch();
        panel->SetExternDiskVideoList(records);
        panel->SetExternDiskScreenshotList({});
    }
    // The panel holds its list through an interface; the cast reaches the Qt table behind it for
    // colours and cell texts, which the tests read there.
    QTableWidget* Table() { return dynamic_cast<QTableWidget*>(panel->m_pRecordList); }
    // Takes a row of the page shown, not a record index, and the row must be filled. The colour is
    // read from column 1.
    QColor RowColour(int row) { return Table()->item(row, 1)->background().color(); }
    std::wstring PageCountText()
    {
        wchar_t buf[32] = {};
        panel->m_pPageCountStatic->GetStaticText(buf, 32);
        return buf;
    }
    std::wstring PageEditText()
    {
        wchar_t buf[32] = {};
        panel->m_pPageEdit->GetWindowTextW(buf, 32);
        return buf;
    }
    // Dates are written day-month-year: 05-01-2023 is 5 January.
    void SetDates(const wchar_t* begin, const wchar_t* end)
    {
        panel->m_pBeginDateEdit->SetWindowTextW(begin);
        panel->m_pEndDateEdit->SetWindowTextW(end);
    }
    // Delivers what the panel has posted to itself, such as a filter result or the opening of the
    // cut's progress dialog.
    void RunPosted() { QCoreApplication::processEvents(); }

    std::unique_ptr<QWidget> mainWidget;
    std::shared_ptr<DiskHost> host;
    std::shared_ptr<FakeDiskManager> manager;
    std::shared_ptr<CFileListEventImp> panel;
    std::unique_ptr<MessageHooks> hooks;
};

// Checks the page size of 32 on both sides of its limits: 65 records make 32 + 32 + 1, so three
// pages with one row on the last. An empty list still has one page. Asking for page 99 lands on
// the last page, which is how its row count is read.
TEST_F(FileListDiskTest, PagesFollowTheRecordCount)
{
    struct Case {
        int records;
        const wchar_t* count;
        int lastPageRows;
    };
    for (const Case& c : {Case{0, L"/1", 0}, Case{32, L"/1", 32}, Case{33, L"/2", 1}, Case{64, L"/2", 32},
                          Case{65, L"/3", 1}}) {
        SCOPED_TRACE(c.records);
        Load(SpreadRecords(c.records));
        EXPECT_EQ(PageCountText(), c.count);
        EXPECT_EQ(PageEditText(), L"1");
        EXPECT_EQ(panel->m_pRecordList->GetItemCount(), std::min(c.records, 32));
        panel->m_pPageEdit->SetWindowTextW(L"99");
        panel->OnGoToPage();
        EXPECT_EQ(panel->m_pRecordList->GetItemCount(), c.lastPageRows);
    }
}

// The edit counts pages from 1 and GetCurPage from 0, so "2" gives page 1. With 100 records the
// last page is 3: too large a number ends there, even one beyond 64 bits, while zero, negative,
// empty or non-numeric text gives page 0.
TEST_F(FileListDiskTest, GoToPageClampsAndReadsNumbersOnly)
{
    Load(SpreadRecords(100));  // pages 1..4
    struct Case {
        const wchar_t* text;
        int page;
    };
    for (const Case& c : {Case{L"0", 0}, Case{L"-5", 0}, Case{L"99999999999999999999", 3}, Case{L"abc", 0},
                          Case{L"7", 3}, Case{L"2", 1}, Case{L"", 0}}) {
        SCOPED_TRACE(QString::fromWCharArray(c.text).toStdString());
        // Starts each case from page 2, a result none of the cases expects, so a handler that did
        // nothing would fail.
        panel->SetCurPage(2);
        panel->m_pPageEdit->SetWindowTextW(c.text);
        panel->OnGoToPage();
        EXPECT_EQ(panel->GetCurPage(), c.page);
        // The edit is rewritten with the page really reached: "7" becomes "4".
        EXPECT_EQ(PageEditText(), std::to_wstring(c.page + 1));
        EXPECT_EQ(Table()->item(0, 1) != nullptr, true);
    }
    // Return in the edit goes to the page too.
    panel->m_pPageEdit->SetWindowTextW(L"3");
    panel->EDIT_OnEditingFinished(CFileListEventImp::ID_PAGEEDIT, nullptr);
    EXPECT_EQ(panel->GetCurPage(), 2);
    // The second argument is the last page, counted from 0. The extremes of a 64-bit number are
    // tried because taking 1 from the smallest, to turn a typed page into an index, would
    // overflow.
    EXPECT_EQ(PageFromEditText(L"9223372036854775807", 5), 5);
    EXPECT_EQ(PageFromEditText(L"-9223372036854775808", 5), 0);
}

// Forty records make a page of 32 and one of 8. The refused step back leaves the page at 0, since
// the next step forward arrives at 1.
TEST_F(FileListDiskTest, PrevAndNextStopAtTheEnds)
{
    Load(SpreadRecords(40));
    panel->OnBtnPrevPage();
    EXPECT_EQ(hooks->notices.back(), L"Already The First Page...");
    panel->OnBtnNextPage();
    EXPECT_EQ(panel->GetCurPage(), 1);
    EXPECT_EQ(panel->m_pRecordList->GetItemCount(), 8);
    panel->OnBtnNextPage();
    EXPECT_EQ(hooks->notices.back(), L"Already The Last Page...");
}

// Checks belong to records and not to rows: checking all from page one covers all 100, and rows
// filled later show it. Row 5 of the second page is record 32 + 5 = 37.
TEST_F(FileListDiskTest, CheckAllOnPageOneMarksEveryRecord)
{
    Load(SpreadRecords(100));
    panel->OnRecordCheckAll(1);
    EXPECT_EQ(panel->CheckedRecords().size(), 100u);
    panel->OnBtnNextPage();
    for (int r = 0; r < 32; ++r) EXPECT_TRUE(panel->m_pRecordList->GetCheck(r)) << r;
    panel->OnRecordCheckChanged(5, 0);  // page 2, row 5
    EXPECT_EQ(panel->CheckedRecords().count(37), 0u);
    panel->OnRecordCheckAll(0);
    EXPECT_TRUE(panel->CheckedRecords().empty());
}

// Records of channel 190 go to the plate list. This one starts at 5 s, between the first two
// ordinary records, so it would show up among the rows if it were not taken out.
TEST_F(FileListDiskTest, TimePlatesAreKeptApartAndNeverShown)
{
    std::vector<_FILE_INFO> records = SpreadRecords(3);
    records.push_back(DiskRecord(190, 5, 50));
    Load(records);
    ASSERT_EQ(panel->GetExternRecordList().size(), 3u);
    for (const auto& r : panel->GetExternRecordList()) EXPECT_NE(r.nChannel, 190);
    ASSERT_EQ(panel->GetTimePlateList().size(), 1u);
    EXPECT_EQ(panel->GetTimePlateList()[0].nChannel, 190);
    EXPECT_EQ(host->inserted.size(), 3u);
    for (int r = 0; r < panel->m_pRecordList->GetItemCount(); ++r) {
        EXPECT_NE(Table()->item(r, 1)->text(), QStringLiteral("190"));
    }
}

// Colour follows the batch number and not the row: rows 0 and 1 share batch 0, row 2 is batch 1,
// and row 3 is batch 2, which has the even colour again. Removing a mark must bring back the
// batch's colour.
TEST_F(FileListDiskTest, BatchesAlternateColoursAndMarksFollowPages)
{
    // Starts 0, 2 (one batch), 5, 8 (each its own batch).
    Load({DiskRecord(1, 0, 1), DiskRecord(2, 2, 2), DiskRecord(1, 5, 3), DiskRecord(1, 8, 4)});
    const QColor even(76, 85, 99);
    const QColor odd(101, 110, 129);
    const QColor playing(113, 170, 227);
    EXPECT_EQ(RowColour(0), even);
    EXPECT_EQ(RowColour(1), even);
    EXPECT_EQ(RowColour(2), odd);
    EXPECT_EQ(RowColour(3), even);
    panel->MarkRecordPlaying(2);
    EXPECT_EQ(RowColour(2), playing);
    panel->UnmarkRecordPlaying(2);
    EXPECT_EQ(RowColour(2), odd);
    panel->MarkRecordPlaying(-1);
    EXPECT_EQ(hooks->notices.back(), L"Invalid recordIndex.");

    // A mark for a record of page 2 colours no row of page 1, and shows when
    // page 2 does.
    Load(SpreadRecords(40));
    const QColor row3 = RowColour(3);
    // Record 35 is row 3 of the second page (35 - 32), so row 3 of the first page is the one a
    // mix-up of index and row would colour.
    panel->MarkRecordPlaying(35);
    EXPECT_EQ(RowColour(3), row3);
    // An index past the end is ignored and not stored; otherwise it could colour a record of a
    // longer list later.
    panel->MarkRecordPlaying(400);  // not in this list
    EXPECT_EQ(panel->PlayingRecords().count(400), 0u);
    panel->OnBtnNextPage();
    EXPECT_EQ(RowColour(3), playing);
    // A new list drops the marks.
    Load(SpreadRecords(40));
    EXPECT_TRUE(panel->PlayingRecords().empty());
}

// A local search must not block the disk search. A running disk search does block a second one,
// and the manager is then not asked again.
TEST_F(FileListDiskTest, DiskSearchRunsAfterALocalSearch)
{
    panel->FillGraphicList(CPathList::Builder().Finish(), 1);  // a local keyword search
    panel->SetExternDiskNumEx(2);
    panel->m_pDiskCombo->SetCurSel(1);
    panel->OnBtnReSearch();
    // The second combo entry gives disk 1: the manager counts disks from 0.
    ASSERT_EQ(manager->searches, std::vector<int>{1});
    EXPECT_TRUE(hooks->boxes.empty());
    // The screenshot search counts as running from the moment the disk search starts, not only
    // once the records are in.
    EXPECT_EQ(panel->IsScreenshotSearching(), 1);
    panel->OnBtnReSearch();  // a disk search runs
    EXPECT_EQ(hooks->boxes.back(), L"Searching,please wait...");
    EXPECT_EQ(manager->searches.size(), 1u);
    // The disk number comes from the entry, whatever the entry text says.
    EXPECT_EQ(panel->DiskOfEntry(0), 0);
    EXPECT_EQ(panel->DiskOfEntry(5), -1);
    panel->SetExternDiskNumEx(0);
    EXPECT_EQ(hooks->boxes.back(), L"Get Extern Disk Info Failed...");
}

// Goes through the refusals one at a time, removing the previous reason each time, so that each
// message can come only from the check meant.
TEST_F(FileListDiskTest, DownloadRefusals)
{
    Load(SpreadRecords(5));
    panel->OnBtnDownload();
    EXPECT_EQ(hooks->boxes.back(), L"No Record Selected...");

    panel->OnRecordCheckChanged(0, 1);
    panel->m_pSourceCombo->SetCurSel(0);
    panel->OnBtnDownload();
    EXPECT_EQ(hooks->notices.back(), L"Local disk record doesn't need to download...");
    panel->m_pSourceCombo->SetCurSel(1);

    DiskCutRequest cut;
    // The cut stays unfinished because the fake manager does no work, which keeps the panel busy.
    // Both a download and a second cut are then refused.
    cut.entries[1] = {{L"/mnt/a"}, L"/tmp/cut1.dav", 0, {}};
    panel->DoPlayedRecordCut(cut);
    panel->OnBtnDownload();
    EXPECT_EQ(hooks->boxes.back(), L"The video is in operation, please wait");
    panel->DoPlayedRecordCut(cut);
    EXPECT_EQ(hooks->boxes.back(), L"The video is in operation, please wait");
    EXPECT_TRUE(manager->jobs.empty());
}

// Records are checked in the order 3, 65, 0 over two pages; the job must hold them in list order.
// Row 1 of the third page is record 2 * 32 + 1 = 65.
TEST_F(FileListDiskTest, DownloadFormatFolderAndPlate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Load(SpreadRecords(100));
    panel->OnRecordCheckChanged(3, 1);  // page 1
    panel->OnBtnNextPage();
    panel->OnBtnNextPage();
    panel->OnRecordCheckChanged(1, 1);  // page 3: record 65
    panel->SetCurPage(0);
    panel->OnRecordCheckChanged(0, 1);  // record 0
    host->folder = dir.path().toStdWString();

    // Cancel in the format dialog: nothing starts.
    AnswerFormatDialog(-1);
    // A folder is already set on the host, so only the cancelled format dialog can be what stops
    // the job.
    panel->OnBtnDownload();
    EXPECT_TRUE(manager->jobs.empty());

    // OK with MP4 and the plate ABC123: one job, ascending, under the plate.
    manager->plate = L"ABC123";
    AnswerFormatDialog(2);
    panel->OnBtnDownload();
    ASSERT_EQ(manager->jobs.size(), 1u);
    const auto& job = manager->jobs[0];
    EXPECT_EQ(job.format, 2);
    // The plate becomes a subfolder of the chosen folder, and it already exists when the call
    // returns.
    EXPECT_EQ(QString::fromStdWString(job.folder), dir.path() + "/ABC123");
    EXPECT_TRUE(QDir(dir.path() + "/ABC123").exists());
    ASSERT_EQ(job.records.size(), 3u);
    const auto list = panel->GetExternRecordList();
    EXPECT_EQ(job.records[0].strPath, list[0].strPath);
    EXPECT_EQ(job.records[1].strPath, list[3].strPath);
    EXPECT_EQ(job.records[2].strPath, list[65].strPath);
    EXPECT_EQ(manager->modes, std::vector<int>{1});
    ASSERT_EQ(host->dialogs.size(), 1u);
    EXPECT_EQ(host->dialogs[0].first, 1);
    EXPECT_EQ(panel->GetDownloadState(), 1);
    // The fake never reports an end, so the state is reset by hand; otherwise the next download
    // would be refused as busy.
    panel->ResetDownloadState();

    // A plate that is not a plain name is never a folder.
    manager->plate = L"../x";
    // The parent of the temporary folder is shared and may already hold an "x", so the test
    // compares before and after and does not demand that it is absent.
    const bool outsideExisted = QFileInfo::exists(dir.path() + "/../x");
    AnswerFormatDialog(0);
    panel->OnBtnDownload();
    ASSERT_EQ(manager->jobs.size(), 2u);
    // With an unusable plate the files go straight into the chosen folder, and the download still
    // runs.
    EXPECT_EQ(QString::fromStdWString(manager->jobs[1].folder), dir.path() + "/");
    EXPECT_EQ(manager->jobs[1].format, 0);
    EXPECT_EQ(QFileInfo::exists(dir.path() + "/../x"), outsideExisted);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"ABC123"});
}

TEST_F(FileListDiskTest, DownloadFolderLengthLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Load(SpreadRecords(2));
    panel->OnRecordCheckChanged(0, 1);
    // The longest accepted folder path has 199 characters. The name is padded to the exact length,
    // counting the temporary path and its slash.
    for (int length : {199, 200}) {
        SCOPED_TRACE(length);
        const QString base = dir.path() + "/";
        const QString folder = base + QString(length - base.size(), QLatin1Char('f'));
        ASSERT_EQ(folder.size(), length);
        ASSERT_TRUE(QDir().mkpath(folder));
        host->folder = folder.toStdWString();
        const size_t before = manager->jobs.size();
        AnswerFormatDialog(1);
        panel->OnBtnDownload();
        // Ends the first job, so that the second case is refused for its length and not because a
        // download is running.
        panel->ResetDownloadState();
        if (length == 199) {
            EXPECT_EQ(manager->jobs.size(), before + 1);
        } else {
            EXPECT_EQ(manager->jobs.size(), before);
            EXPECT_EQ(hooks->boxes.back(), L"The path is too long. Please select again!");
        }
    }
}

// Checks, a playing mark and a second page are set up first, so that each of them has something to
// lose. The refused download at the end shows that no check survived.
TEST_F(FileListDiskTest, DelFileListLeavesNothingBehind)
{
    Load(SpreadRecords(70));
    panel->OnRecordCheckAll(1);
    panel->MarkRecordPlaying(1);
    panel->OnBtnNextPage();
    panel->DelFileList();
    EXPECT_TRUE(panel->GetExternRecordList().empty());
    EXPECT_TRUE(panel->AllRecords().empty());
    EXPECT_TRUE(panel->GetTimePlateList().empty());
    EXPECT_TRUE(panel->CheckedRecords().empty());
    EXPECT_TRUE(panel->PlayingRecords().empty());
    EXPECT_EQ(panel->GetCurPage(), 0);
    EXPECT_EQ(panel->GetDiskCount(), 0);
    EXPECT_EQ(panel->m_pRecordList->GetItemCount(), 0);
    EXPECT_EQ(panel->m_pDiskCombo->GetCount(), 0);
    EXPECT_EQ(PageCountText(), L"/1");
    panel->OnBtnDownload();
    EXPECT_EQ(hooks->boxes.back(), L"No Record Selected...");
}

// A format passes three gates: a disk must be there, no job may run, and the manager must agree.
// Only then are files closed and thumbnails cancelled.
TEST_F(FileListDiskTest, Formatting)
{
    // No disk: the dialog never opens, a format is refused.
    panel->ShowFormatDlg();
    EXPECT_EQ(hooks->boxes.back(), L"No formatable hard drive found");
    EXPECT_TRUE(host->formatDialogs.empty());
    EXPECT_EQ(panel->FormatDisk(0), IRecordDownloadManager::kFormatNoSelection);
    EXPECT_TRUE(manager->formats.empty());

    Load(SpreadRecords(3));
    panel->ShowFormatDlg();
    EXPECT_EQ(host->formatDialogs, std::vector<int>{1});
    EXPECT_EQ(host->formatSelected, std::vector<int>{0});  // the disk chosen in the list
    EXPECT_EQ(host->formatFolders, std::vector<std::wstring>{L"/disks/d0"});

    // A job running: refused.
    DiskCutRequest cut;
    cut.entries[1] = {{L"/mnt/a"}, L"/tmp/cut1.dav", 0, {}};
    panel->DoPlayedRecordCut(cut);
    // Loading may have recorded calls of its own. Clearing them here lets the empty checks below
    // speak for both refusals.
    host->closeAll.clear();
    host->cancelled.clear();
    const size_t boxes = hooks->boxes.size();
    EXPECT_EQ(panel->FormatDisk(0), IRecordDownloadManager::kFormatBusy);
    EXPECT_TRUE(manager->formats.empty());
    panel->ResetDownloadState();

    // The manager refuses (a disk user at work): its code goes back to the
    // dialog, nothing is closed or told here.
    manager->formatAnswer = -4;
    // Something is playing during the refused format, so a close made too early would show in
    // closeAll.
    panel->MarkRecordPlaying(0);
    EXPECT_EQ(panel->FormatDisk(0), -4);
    EXPECT_TRUE(host->closeAll.empty());
    EXPECT_TRUE(host->cancelled.empty());
    // Neither the busy answer nor the manager's code raises a box; the caller gets the reason as a
    // return value.
    EXPECT_EQ(hooks->boxes.size(), boxes);
    manager->formatAnswer = IRecordDownloadManager::kFormatStarted;

    // The playing record closes and the probes stop before the manager formats.
    std::vector<std::string> order;
    host->order = &order;
    manager->order = &order;
    panel->MarkRecordPlaying(0);
    manager->calls.clear();
    panel->FormatDisk(0);
    host->order = nullptr;
    manager->order = nullptr;
    ASSERT_EQ(manager->formats, std::vector<int>{0});
    // One close for playback and one cancel for each of the three loaded records, all before the
    // format, so nothing still reads the disk when it begins.
    EXPECT_EQ(order, (std::vector<std::string>{"close", "cancel", "cancel", "cancel", "format"}));

    // The result comes back: failure, then success.
    panel->OnFormatDone(0, 0);
    EXPECT_EQ(hooks->boxes.back(), L"FormatFai");
    EXPECT_FALSE(panel->GetExternRecordList().empty());
    // Turned off so that the success path can be seen to turn it on again.
    panel->SetPlayFlag(false);
    panel->OnFormatDone(0, 1);
    EXPECT_EQ(hooks->boxes.back(), L"FormatSuc, Research the external disk");
    EXPECT_TRUE(panel->GetExternRecordList().empty());
    EXPECT_EQ(panel->GetDiskCount(), 0);
    EXPECT_TRUE(panel->GetPlayFlag());
    EXPECT_EQ(manager->calls.back(), "count");
    EXPECT_EQ(g_bExternDiskMode, 1);
}

TEST_F(FileListDiskTest, StoppingACutLeavesCutModeOnlyWhenOn)
{
    DiskCutRequest cut;
    // Key 2 is entered before key 1, yet targets are handed over in key order. Only the first is
    // started; the second waits for its turn.
    cut.entries[2] = {{L"/mnt/b"}, L"/tmp/cut2.dav", 0, {}};
    cut.entries[1] = {{L"/mnt/a"}, L"/tmp/cut1.dav", 5, {}};
    cut.start = 100;
    cut.end = 200;
    panel->DoPlayedRecordCut(cut);
    EXPECT_EQ(manager->cutMode, 3);
    EXPECT_EQ(manager->cutRange, std::make_pair(100u, 200u));
    EXPECT_EQ(manager->cutTargets, (std::vector<std::wstring>{L"/tmp/cut1.dav", L"/tmp/cut2.dav"}));
    EXPECT_EQ(manager->started, std::vector<std::wstring>{L"/tmp/cut1.dav"});
    EXPECT_TRUE(host->dialogs.empty());  // the progress dialog opens after this event
    RunPosted();
    ASSERT_EQ(host->dialogs.size(), 1u);
    EXPECT_EQ(host->dialogs[0].first, 3);

    host->videoCutChecked = false;
    // Stopping brings the state back to 0, which lets the same cut start again below. The host's
    // cut mode is closed only if its cut button is still checked.
    panel->StopDownload(true);
    EXPECT_EQ(host->cutModeClosed, 0);
    EXPECT_TRUE(panel->IsDownloadStopped());
    EXPECT_EQ(panel->GetDownloadState(), 0);
    EXPECT_EQ(manager->stops, 1);

    panel->DoPlayedRecordCut(cut);
    host->videoCutChecked = true;
    panel->StopDownload(true);
    EXPECT_EQ(host->cutModeClosed, 1);
}

// Ranges keep a record that overlaps them at all: 10:00:00-10:01:00 and 10:05:00-10:06:00 both
// reach into 10:00:30-10:05:30, the one from 10:10:00 does not.
TEST_F(FileListDiskTest, FilterKeepsOverlapsAndRefusesBadRanges)
{
    // Channel 1 at 0 s, channel 2 at 300 s, channel 1 at 600 s (60 s each).
    Load({DiskRecord(1, 0, 1), DiskRecord(2, 300, 2), DiskRecord(1, 600, 3, 4)});  // recorder type 4: type 5
    ASSERT_EQ(panel->AllRecords().size(), 3u);
    // Record 0 passes the filter, so the empty sets below show that filtering clears checks and
    // marks altogether. They are list indices and could name other records in the new list.
    panel->OnRecordCheckChanged(0, 1);
    panel->MarkRecordPlaying(0);

    // 10:00:30 .. 10:05:30 overlaps the first two.
    SetDates(L"05-01-2023", L"05-01-2023");
    _SF_SYSTEMTIME b{};
    b.wYear = 2023;
    b.wMonth = 1;
    b.wDay = 5;
    b.wHour = 10;
    b.wMinute = 0;
    b.wSecond = 30;
    _SF_SYSTEMTIME e = b;
    e.wMinute = 5;
    panel->m_pBeginTimeCtrl->SetTime(&b);
    panel->m_pEndTimeCtrl->SetTime(&e);
    panel->OnBtnFilterSearch();
    RunPosted();
    EXPECT_EQ(hooks->boxes.back(), L"Filter Search Done.");
    ASSERT_EQ(panel->GetExternRecordList().size(), 2u);
    EXPECT_TRUE(panel->CheckedRecords().empty());
    EXPECT_TRUE(panel->PlayingRecords().empty());
    EXPECT_EQ(panel->AllRecords().size(), 3u);  // Reset can bring them back

    // Type 5 only, whole day.
    b.wMinute = 0;
    b.wSecond = 0;
    // The range is now 10:00:00 to 23:05:30, which covers all three records, so the type alone
    // decides. The match was dropped by the filter before: each filter starts from all records,
    // not from the last result.
    e.wHour = 23;
    panel->m_pBeginTimeCtrl->SetTime(&b);
    panel->m_pEndTimeCtrl->SetTime(&e);
    int typeEntry = -1;
    for (int i = 0; i < panel->m_pTypeCombo->GetCount(); ++i) {
        wchar_t buf[64] = {};
        panel->m_pTypeCombo->GetLBText(i, buf, 64);
        // The entry is looked up by its text, so the test does not depend on the combo's order.
        if (std::wstring(buf) == L"Type5") typeEntry = i;
    }
    ASSERT_GE(typeEntry, 0);
    panel->m_pTypeCombo->SetCurSel(typeEntry);
    panel->OnBtnFilterSearch();
    RunPosted();
    ASSERT_EQ(panel->GetExternRecordList().size(), 1u);
    EXPECT_EQ(panel->GetExternRecordList()[0].nRecordType, 5);

    // Begin one second after end: Reset and the notice.
    panel->m_pTypeCombo->SetCurSel(0);
    b.wHour = 11;
    b.wSecond = 1;
    // Begin is 11:00:01 and end 11:00:00 on the same date, the smallest reversed range. It brings
    // the full list back.
    e = b;
    e.wSecond = 0;
    panel->m_pBeginTimeCtrl->SetTime(&b);
    panel->m_pEndTimeCtrl->SetTime(&e);
    panel->OnBtnFilterSearch();
    RunPosted();
    EXPECT_EQ(hooks->notices.back(), L"No Record Is Eligible...");
    EXPECT_EQ(panel->GetExternRecordList().size(), 3u);

    // Dates that are not real dates.
    SetDates(L"31-02-2023", L"05-01-2023");
    panel->OnBtnFilterSearch();
    EXPECT_EQ(hooks->notices.back(), L"Begin Date Is Wrong!");
    SetDates(L"05-01-2023", L"5-1-23x");
    panel->OnBtnFilterSearch();
    EXPECT_EQ(hooks->notices.back(), L"End Date Is Wrong!");
}

// The play flag decides what a double click does: on, it plays the one record; off, the whole
// batch of the clicked row.
TEST_F(FileListDiskTest, DoubleClickPlaysOneOrTheBatch)
{
    // Batch 0: channels 1..3 within 2 s; batch 1: channels 1..3 at 100 s.
    Load({DiskRecord(1, 0, 1), DiskRecord(2, 1, 2), DiskRecord(3, 2, 3), DiskRecord(1, 100, 4), DiskRecord(2, 100, 5),
          DiskRecord(3, 101, 6)});
    panel->OnListDoubleClick(1);
    ASSERT_EQ(host->diskPlays.size(), 1u);
    EXPECT_EQ(host->diskPlays[0].first, std::vector<int>{1});
    // Window -1 means that the panel names no particular window.
    EXPECT_EQ(host->diskPlays[0].second, -1);
    // The fake host only records the request, so the test sets the mark that real playback would
    // bring.
    panel->MarkRecordPlaying(1);
    panel->OnListDoubleClick(1);
    EXPECT_EQ(hooks->notices.back(), L"Already Playing!");
    EXPECT_EQ(host->diskPlays.size(), 1u);

    panel->SetPlayFlag(false);
    const size_t closes = host->closeAll.size();
    panel->OnListDoubleClick(4);
    ASSERT_EQ(host->diskPlays.size(), 2u);
    // Row 4 lies in the second batch, so all of 3, 4 and 5 play, after the files already open are
    // closed.
    EXPECT_EQ(host->diskPlays[1].first, (std::vector<int>{3, 4, 5}));
    EXPECT_GT(host->closeAll.size(), closes);

    // While the screenshot list is read, nothing plays.
    panel->OnBtnReSearch();
    // The record list alone does not end the search: without the screenshot list, playing is still
    // refused.
    panel->SetExternDiskVideoList({DiskRecord(1, 0, 1)});
    panel->OnListDoubleClick(0);
    EXPECT_EQ(hooks->boxes.back(), L"Searching record now, wait please...");
    EXPECT_EQ(host->diskPlays.size(), 2u);
}

// The first flag is the direction, true for forward. The second picks the step: false goes to the
// next record of the same channel, true to the neighbouring batch as a whole.
TEST_F(FileListDiskTest, AutoPlayNextRecordAndSync)
{
    Load({DiskRecord(1, 0, 1), DiskRecord(2, 1, 2), DiskRecord(1, 100, 3), DiskRecord(2, 101, 4)});
    // Sorted: batch 0 = {0 ch1, 1 ch2}, batch 1 = {2 ch1, 3 ch2}.
    host->playIndex = 1;
    EXPECT_TRUE(panel->AutoPlayNextRecord(true, false, 7));  // next of channel 2
    EXPECT_EQ(host->diskPlays.back().first, std::vector<int>{3});
    EXPECT_EQ(host->diskPlays.back().second, 7);
    host->playIndex = 3;
    EXPECT_FALSE(panel->AutoPlayNextRecord(true, false, 7));  // last of channel 2
    EXPECT_TRUE(panel->AutoPlayNextRecord(false, true, 7));  // batch 0
    EXPECT_EQ(host->diskPlays.back().first, (std::vector<int>{0, 1}));
    host->playIndex = 0;
    EXPECT_FALSE(panel->AutoPlayNextRecord(false, true, 7));  // backward from batch 0
    EXPECT_TRUE(panel->AutoPlayNextRecord(true, true, 7));
    EXPECT_EQ(host->diskPlays.back().first, (std::vector<int>{2, 3}));
    EXPECT_FALSE(panel->AutoPlayNextRecord(true, true, 8));  // a window that plays nothing

    EXPECT_FALSE(panel->CanSyncPlayRecords());  // nothing plays
    panel->MarkRecordPlaying(0);
    panel->MarkRecordPlaying(1);
    EXPECT_TRUE(panel->CanSyncPlayRecords());
    // Record 2 belongs to the second batch, and records of different batches cannot play in step.
    panel->MarkRecordPlaying(2);
    EXPECT_FALSE(panel->CanSyncPlayRecords());
}

// The button text is set when the popup closes: "All" if nothing was unticked, "Custom" otherwise.
// Reset writes its own "ALL", and the comparison is exact.
TEST_F(FileListDiskTest, ChannelButtonTexts)
{
    Load({DiskRecord(1, 0, 1), DiskRecord(2, 1, 2), DiskRecord(3, 100, 3)});
    auto* popup = panel->GetChannelSelect()->GetDialog();
    ASSERT_TRUE(popup);
    auto buttonText = [&] {
        wchar_t buf[32] = {};
        panel->m_pChannelBtn->GetWindowTextW(buf, 32);
        return std::wstring(buf);
    };
    panel->OnBtnChannel();
    EXPECT_TRUE(popup->IsDlgVisible());
    panel->OnBtnChannel();
    EXPECT_FALSE(popup->IsDlgVisible());
    EXPECT_EQ(buttonText(), L"All");
    // A channel unticked in the popup, then the button closes it.
    panel->OnBtnChannel();
    auto* rows = dynamic_cast<QTableWidget*>(panel->GetChannelSelect()->GetList());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->rowCount(), 3);
    // The check box sits inside a cell widget, so it is searched for there and a missing one fails
    // the test.
    QCheckBox* box = rows->cellWidget(1, 0) ? rows->cellWidget(1, 0)->findChild<QCheckBox*>() : nullptr;
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(panel->GetChannelSelect()->IsAllChecked());
    // Clicked near the left edge, on the box itself, because a click on the empty space to its
    // right does not toggle it.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
    ASSERT_FALSE(box->isChecked());
    panel->OnBtnChannel();
    EXPECT_FALSE(popup->IsDlgVisible());
    EXPECT_EQ(buttonText(), L"Custom");
    panel->OnBtnResetFilter();
    EXPECT_EQ(buttonText(), L"ALL");
}

TEST(FileDownloadDlgTest, FormatsAndSkinFolder)
{
    CFileDownloadDlg dialog;
    ASSERT_EQ(dialog.FormatCombo()->count(), 3);
    EXPECT_EQ(dialog.FormatCombo()->itemData(2).toInt(), 2);
    // The format is -1 until the dialog is accepted, so a cancelled dialog cannot be taken for
    // format 0.
    EXPECT_EQ(dialog.GetFormat(), -1);
    dialog.FormatCombo()->setCurrentIndex(1);
    dialog.accept();
    EXPECT_EQ(dialog.GetFormat(), 1);
    const QString sheet = FileDownloadDlgStyleSheet(QStringLiteral("/opt/skin"));
    EXPECT_FALSE(sheet.contains(QStringLiteral("./Skin/")));
    // The path stays in quotes because the file name contains a space.
    EXPECT_TRUE(sheet.contains(QStringLiteral("url(\"/opt/skin/btn_common 01_n.png\")")));
}

// A usable plate has 1 to 31 characters: the 31-digit one passes, the 32-digit one does not.
// Separators, spaces and non-ASCII letters are refused because the plate becomes a folder name.
// The last page is (n - 1) / 32, and 0 for an empty list.
TEST(FileListDiskHelpers, PlatesAndPages)
{
    for (const wchar_t* ok : {L"ABC123", L"a-b", L"0123456789012345678901234567890"}) EXPECT_TRUE(IsUsablePlate(ok));
    for (const wchar_t* bad : {L"", L"../x", L"a/b", L"a b", L"01234567890123456789012345678901", L"\u00c4"}) {
        EXPECT_FALSE(IsUsablePlate(bad));
    }
    EXPECT_EQ(RecordListLastPage(0), 0);
    EXPECT_EQ(RecordListLastPage(32), 0);
    EXPECT_EQ(RecordListLastPage(33), 1);
    EXPECT_EQ(RecordListLastPage(64), 1);
    EXPECT_EQ(RecordListLastPage(65), 2);
}

}  // namespace
