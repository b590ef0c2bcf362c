// The record download dialog over a disk: search, pages, ticks by path,
// filters and the hand-over of the ticked records.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "ToolBox/Download/calendardlgeventimp.h"
#include "ToolBox/Download/downloaddlgeventimp.h"
#include "diskfixture.h"
#include "downloadtestenv.h"
#include "mediagen.h"
#include "services/translate.h"

using namespace dltest;

namespace {

struct Taker : IDownloadDlgOwner {
    void DownloadRecords(const std::vector<tagListRecordInfo>& records) override { handed.push_back(records); }
    std::vector<std::vector<tagListRecordInfo>> handed;
};

class DownloadDialog : public DiskFixture {
protected:
    void SetUp() override
    {
        DiskFixture::SetUp();
        root = diskfx::TestDir();
    }
    void TearDown() override
    {
        if (dlg) {
            Drain();
            dlg.reset();
        }
        DiskFixture::TearDown();
    }
    // Search button, disk count, search of disk 0.
    void Search()
    {
        dlg->OnBtnSearchDisk();
        PumpUntil([&] { return dlg->GetFace() == 1 && !dlg->IsSearching(); });
        Drain();
    }
    // A pick in a drop-down as a user makes it from the keyboard: each step
    // is an activation of the box, as a click on a row of its list is.
    static void Pick(CSFComboBox* box, int row)
    {
        auto* combo = dynamic_cast<QComboBox*>(box);
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isEnabled());
        ASSERT_LT(row, combo->count());
        for (int steps = combo->count(); combo->currentIndex() != row && steps > 0; --steps)
            QTest::keyClick(combo, combo->currentIndex() < row ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(combo->currentIndex(), row);
    }
    std::string root;
    std::shared_ptr<Taker> taker = std::make_shared<Taker>();
    std::shared_ptr<CDownloadDlgEventImp> dlg;
};

}  // namespace

TEST_F(DownloadDialog, PagesTicksFiltersAndDownload)
{
    const std::string a = root + "/a";
    MakeEmptyDisk(a, "Disk_101");
    // 64 records of channel 1 on 2023-05-01 from 01:00, one a minute.
    for (int i = 0; i < 64; ++i) {
        char path[200];
        std::snprintf(path, sizeof(path), "/mnt/Disk_101/part0/2023-05-01/001/%02d.%02d.00-%02d.%02d.30/0/200/%d.dav",
                      1 + i / 60, i % 60, 1 + i / 60, i % 60, i);
        Place(a, path);
    }
    Place(a, "/mnt/Disk_101/part0/2023-05-01/002/10.00.00-10.30.00/1/200/100.dav");  // channel 2, 10:00-10:30
    Place(a, "/mnt/Disk_101/part0/2023-05-01/102/11.00.00-11.10.00/1/200/101.dav");  // channel 101: com.ADAS
    UseDiskFolders({root});
    dlg = CDownloadDlgEventImp::Create(taker, nullptr);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->GetFace(), 0);
    Search();
    ASSERT_EQ(dlg->GetRecords().size(), 66u);
    EXPECT_EQ(dlg->GetPageLabel(), L"/3");
    EXPECT_EQ(dlg->GetList()->GetItemCount(), 32);
    // The event record keeps its table code: "com.ADAS", not the next type.
    EXPECT_EQ(dlg->GetRecords().back().nRecordType, 34);
    EXPECT_EQ(dlg->GetTypeCodes(), (std::vector<int>{0, 1, 2, 34}));
    wchar_t text[300] = {};
    dlg->GetList()->GetItemText(0, 6, text, 300);
    EXPECT_EQ(std::wstring(text), L"Normal");

    // Touching ends count: 10:30-11:00 keeps the 10:00-10:30 record, 10:31 does not.
    dlg->SetFilterTimeText(L"2023/05/01 10:30:00-2023/05/01 11:00:00");
    dlg->FilterSearch();
    Drain();
    EXPECT_EQ(boxes.back(), L"Filter Search Done.");
    ASSERT_EQ(dlg->GetRecords().size(), 2u);
    EXPECT_EQ(dlg->GetRecords()[0].nChannel, 2);
    dlg->SetFilterTimeText(L"2023/05/01 10:31:00-2023/05/01 10:59:00");
    dlg->FilterSearch();
    Drain();
    EXPECT_EQ(boxes.back(), L"No Record Is Eligible...");
    EXPECT_TRUE(dlg->GetRecords().empty());
    dlg->SetFilterTimeText(L"");
    dlg->FilterSearch();
    EXPECT_EQ(boxes.back(), L"Begin Date Is Wrong!");

    dlg->SetFilterTimeText(L"2023/05/01 00:00:00-2023/05/02 00:00:00");
    dlg->FilterSearch();
    Drain();
    ASSERT_EQ(dlg->GetRecords().size(), 66u);
    // Ticks by path survive pages.
    dlg->TickRow(3, true);
    dlg->GoToPage(2);
    EXPECT_EQ(dlg->GetList()->GetItemCount(), 2);
    dlg->TickRow(0, true);  // the channel-2 record
    dlg->OnBtnNextPage();
    EXPECT_EQ(boxes.back(), L"Already The Last Page...");
    dlg->GoToPage(0);
    dlg->OnBtnPrevPage();
    EXPECT_EQ(boxes.back(), L"Already The First Page...");

    // A type filter, one more tick, then Download hands over the ticked records.
    dlg->SetFilterTimeText(L"2023/05/01 00:00:00-2023/05/02 00:00:00");
    Pick(dlg->GetTypeCombo(), 3);
    dlg->FilterSearch();
    Drain();
    ASSERT_EQ(dlg->GetRecords().size(), 1u);
    dlg->TickRow(0, true);
    dlg->OnBtnStartDownload();
    ASSERT_EQ(taker->handed.size(), 1u);
    std::vector<std::wstring> paths;
    for (const tagListRecordInfo& r : taker->handed[0])
        paths.push_back(r.strPath);
    EXPECT_EQ(paths, (std::vector<std::wstring>{
                         L"/mnt/Disk_101/part0/2023-05-01/001/01.03.00-01.03.30/0/200/3.dav",
                         L"/mnt/Disk_101/part0/2023-05-01/002/10.00.00-10.30.00/1/200/100.dav",
                         L"/mnt/Disk_101/part0/2023-05-01/102/11.00.00-11.10.00/1/200/101.dav"}));

    // The header box ticks every record of the list; unticking empties the selection.
    dlg->TickAll(false);
    dlg->OnBtnStartDownload();
    EXPECT_EQ(boxes.back(), L"No Record Selected...");
}

TEST_F(DownloadDialog, DisksByRowAndNoDisk)
{
    UseDiskFolders({root + "/none"});
    dlg = CDownloadDlgEventImp::Create(taker, nullptr);
    ASSERT_TRUE(dlg);
    dlg->OnBtnSearchDisk();
    Drain();
    EXPECT_EQ(dlg->GetFace(), 0);
    EXPECT_EQ(boxes, std::vector<std::wstring>{Translate(L"Get Extern Disk Info Failed...")});

    MakeEmptyDisk(root + "/a", "Disk_101");
    MakeEmptyDisk(root + "/b", "Disk_201");
    Place(root + "/b", "/mnt/Disk_201/part0/2023-05-01/001/01.00.00-01.00.30/0/200/1.dav");
    UseDiskFolders({root});
    Search();
    EXPECT_TRUE(dlg->GetRecords().empty());
    Pick(dlg->GetDiskCombo(), 1);
    PumpUntil([&] { return !dlg->IsSearching(); });
    Drain();
    ASSERT_EQ(dlg->GetRecords().size(), 1u);
    EXPECT_EQ(dlg->GetPageLabel(), L"/1");
}

// The calendar popup takes only two whole, real date-times; anything else
// leaves its pickers as they were.
TEST_F(DownloadDialog, CalendarTakesOnlyAWholeValidRange)
{
    dlg = CDownloadDlgEventImp::Create(taker, nullptr);
    ASSERT_TRUE(dlg);
    auto calendar = dlg->GetCalendarPopup();
    ASSERT_TRUE(calendar);
    ASSERT_TRUE(calendar->SetRangeText(L"2024/2/3 4:05:06-2024/12/31 23:59:59"));
    const std::wstring kept = L"2024/02/03 04:05:06-2024/12/31 23:59:59";
    EXPECT_EQ(calendar->GetRangeText(), kept);
    const wchar_t* refused[] = {L"",
                                L"2024/02/30 10:00:00-2024/03/01 00:00:00",
                                L"2024/05/01 10:00:00-2024/05/01 24:00:00",
                                L"2024/05/01 10:00:00-2024/13/01 00:00:00",
                                L"2024/05/01 10:00:00",
                                L"2024/05/01 10:00:00-x"};
    for (const wchar_t* text : refused) {
        EXPECT_FALSE(calendar->SetRangeText(text)) << QString::fromWCharArray(text).toStdString();
        EXPECT_EQ(calendar->GetRangeText(), kept);
    }
    // OK hands the range to the dialog's field.
    dlg->SetFilterTimeText(L"");
    calendar->OnBtnOk();
    EXPECT_EQ(dlg->GetFilterTimeText(), kept);
}
