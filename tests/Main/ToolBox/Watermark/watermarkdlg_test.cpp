// The watermark window: file names and pages, selection, a check with its
// rows, the detail window, and the close answer at shutdown.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include "../../support/userinput.h"
#include "Watermark/watermarkdetaileventimp.h"
#include "Watermark/watermarkdlgeventimp.h"
#include "Watermark/watermarklogic.h"
#include "Watermark/watermarkuilogic.h"
#include "wmtestenv.h"

using namespace wmtest;

namespace {

// Holds one window per test, built on the fixture's host and key server. Tests drive it through
// its handlers and real clicks, then read back its pages and cells.
class WatermarkDialog : public Fixture {
protected:
    void SetUp() override
    {
        // The base goes first, because host and keyServer are handed to Create.
        Fixture::SetUp();
        dlg = CWaterMarkDlgEventImp::Create(nullptr, host, keyServer);
        ASSERT_NE(dlg, nullptr);
    }
    void TearDown() override
    {
        // The window is released while the fixture it was built on is still whole.
        dlg.reset();
        Fixture::TearDown();
    }
    void Insert(const std::vector<std::wstring>& paths)
    {
        dlg->InsertFileList(CPathList::Of(paths));
        // Delivers queued work, so that tests can read the page directly after an insert.
        Drain();
    }
    // A click on the check box of the page's row at `place`.
    void ClickBox(int place) { userinput::ClickCheckBox(dynamic_cast<QTreeWidget*>(dlg->GetTree()), place); }
    std::wstring Cell(int row, int col)
    {
        // The buffer starts zeroed, so a cell for which nothing is written reads as empty text.
        wchar_t buf[256] = {};
        dlg->GetResultList()->GetItemText(row, col, buf, 256);
        return buf;
    }
    std::shared_ptr<CWaterMarkDlgEventImp> dlg;
};

// Gives /rec/f0.dav, /rec/f1.dav and so on. The files need not exist, since paging and selection
// work on the names.
std::vector<std::wstring> Names(int n, const wchar_t* ext = L".dav")
{
    std::vector<std::wstring> out;
    for (int i = 0; i < n; ++i)
        out.push_back(L"/rec/f" + std::to_wstring(i) + ext);
    return out;
}

}  // namespace

TEST_F(WatermarkDialog, PagesOfNames)
{
    struct Case {
        int n;
        int lastPage;
        std::wstring count;
    };
    // A page holds 32 names: 32 fit on one page, 33 need a second and 64 exactly fill two.
    // GetLastPage counts from zero while the texts count from one, and an empty list still shows
    // page 1 of 1.
    for (const Case& c : {Case{32, 0, L"/1"}, Case{33, 1, L"/2"}, Case{64, 1, L"/2"}, Case{0, 0, L"/1"}}) {
        Insert(Names(c.n));
        EXPECT_EQ(dlg->GetLastPage(), c.lastPage) << c.n;
        EXPECT_EQ(dlg->GetPageCountText(), c.count) << c.n;
        EXPECT_EQ(dlg->GetPageText(), L"1") << c.n;
        EXPECT_EQ(static_cast<int>(dlg->PageNames().size()), std::min(c.n, 32)) << c.n;
    }
    // Extensions: any case of ".dav", nothing that only begins with it, no dot.
    Insert({L"/a/one.DaV", L"/a/two.davx", L"/a/three", L"/a.b/four.dav", L"/x/same.dav", L"/y/same.dav"});
    // Names are shown without folder or extension. The dot in the folder a.b does not count as
    // one, and two files both called same stay separate because their paths differ.
    EXPECT_EQ(dlg->PageNames(), std::vector<std::wstring>({L"one", L"four", L"same", L"same"}));

    // Typed pages are clamped.
    Insert(Names(70));
    // 70 names make pages of 32, 32 and 6, so the valid indexes are 0 to 2. Text that is no
    // number, or is below 1, goes to the first page, and 99 goes to the last. The final entry
    // returns to page 0, from which the steps after the loop start.
    for (const std::pair<const wchar_t*, int>& t : std::vector<std::pair<const wchar_t*, int>>{
             {L"0", 0}, {L"-2", 0}, {L"abc", 0}, {L"3", 2}, {L"99", 2}, {L"1", 0}}) {
        dlg->GetPageEdit()->SetWindowTextW(t.first);
        // Typed text takes effect when the edit loses focus, so the handler is called by hand.
        dlg->edit_FocusOutEvent(390, nullptr);
        EXPECT_EQ(dlg->GetCurrentPage(), t.second) << QString::fromWCharArray(t.first).toStdString();
        EXPECT_EQ(dlg->GetPageText(), std::to_wstring(t.second + 1));
    }
    dlg->OnBtnNextPage();
    EXPECT_EQ(dlg->GetCurrentPage(), 1);
    EXPECT_EQ(dlg->GetPageText(), L"2");
    dlg->OnBtnNextPage();
    dlg->OnBtnNextPage();  // at the last page: a message, the page stays
    EXPECT_EQ(dlg->GetCurrentPage(), 2);
    EXPECT_EQ(dlg->PageNames().size(), 6u);
    // The page text still reads 3, so going to it keeps index 2.
    dlg->GoToPage();
    EXPECT_EQ(dlg->GetCurrentPage(), 2);
}

TEST_F(WatermarkDialog, ToolTipsShowThePathAsItIs)
{
    // What a tooltip shows: rich text is laid out, plain text stays.
    auto shown = [](const QString& tip) {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument doc;
        doc.setHtml(tip);
        return doc.toPlainText();
    };
    // If a tooltip passed this path on unescaped as rich text, the <i> tags would be swallowed and
    // the comparison would fail.
    const std::wstring path = W(TestDir()) + L"/a&b <i>x</i>.dav";
    Insert({path});
    auto* tree = dynamic_cast<QTreeWidget*>(dlg->GetTree());
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(shown(tree->topLevelItem(0)->toolTip(0)).toStdWString(), path);
    // The result row of the file, after a check (it cannot be opened).
    ClickBox(0);
    dlg->OnBtnStartCheck();
    PumpUntil([&] { return dlg->IsChecking() == 0; });
    Drain();
    auto* list = dynamic_cast<QTableWidget*>(dlg->GetResultList());
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->rowCount(), 1);
    EXPECT_EQ(shown(list->item(0, 0)->toolTip()).toStdWString(), path);
}

TEST_F(WatermarkDialog, SelectionIsKeptAcrossPagesAndByPath)
{
    // 40 names fill one page of 32 and a second of 8. Two of them share a name in different
    // folders, so a selection kept by name would mix them up.
    std::vector<std::wstring> paths = Names(40);
    paths[1] = L"/x/same.dav";
    paths[2] = L"/y/same.dav";
    Insert(paths);
    ClickBox(1);
    ClickBox(2);
    EXPECT_EQ(dlg->GetCheckedPaths(), std::vector<std::wstring>({L"/x/same.dav", L"/y/same.dav"}));
    dlg->OnBtnNextPage();
    ClickBox(0);                            // position 32
    dlg->RADIO_OnClicked(1, 366, POINT{});  // the whole page
    // The two ticks of the first page plus the eight of this one. Position 32 was already ticked
    // and is not counted twice.
    EXPECT_EQ(dlg->GetCheckedPaths().size(), 2u + 8u);
    dlg->RADIO_OnClicked(0, 366, POINT{});
    // Clearing acts on the shown page only; the two ticks of the first page survive.
    EXPECT_EQ(dlg->GetCheckedPaths().size(), 2u);
    dlg->OnBtnPrevPage();
    // The boxes of the page are ticked again.
    int ticked = 0;
    for (HTREEITEM it = dlg->GetTree()->GetChildItem(TVI_ROOT); it; it = dlg->GetTree()->GetNextSiblingItem(it))
        ticked += dlg->GetTree()->GetCheck(it) ? 1 : 0;
    EXPECT_EQ(ticked, 2);
    ClickBox(1);  // unticks
    EXPECT_EQ(dlg->GetCheckedPaths(), std::vector<std::wstring>({L"/y/same.dav"}));
    // Removes the path from the selection and from the list. With 39 names left the first page is
    // still full, and f3 moves up from index 3 to 2.
    dlg->RemoveDeletedPaths({L"/y/same.dav"});
    EXPECT_TRUE(dlg->GetCheckedPaths().empty());
    dlg->GoToPage();
    EXPECT_EQ(dlg->PageNames().size(), 32u);
    EXPECT_EQ(dlg->PageNames()[1], L"same");
    EXPECT_EQ(dlg->PageNames()[2], L"f3");
}

TEST_F(WatermarkDialog, CheckRowsAndDetail)
{
    // The tags and the ampersand must reach the cell unchanged, neither laid out nor escaped.
    const std::string markup = "<b>Depot</b> & co";
    const std::string marked = SignedText("wm_markup.dav", markup.c_str(), "2024-05-01 12:00:00");
    Insert({W(SignedDav()), W(UnsignedDav()), W(marked)});
    for (int i = 0; i < 3; ++i)
        ClickBox(i);
    dlg->OnBtnStartCheck();
    // Starting returns while the check is still under way; its results arrive as events are
    // pumped.
    EXPECT_EQ(dlg->IsChecking(), 1);
    PumpUntil([&] { return dlg->IsChecking() == 0; });
    Drain();
    EXPECT_EQ(Cell(0, 0), L"wm_signed.dav");
    EXPECT_EQ(Cell(0, 1), L"100%");
    EXPECT_EQ(Cell(0, 2), L"Original");
    EXPECT_EQ(Cell(0, 3), W(kText));
    EXPECT_EQ(Cell(1, 2), L"Not signed");
    EXPECT_EQ(Cell(1, 3), L"");
    EXPECT_EQ(Cell(2, 2), L"Original");
    EXPECT_EQ(Cell(2, 3), W(markup));  // as it is in the recording

    // The detail window lists the unsigned file's records.
    std::vector<std::wstring> rows;
    // Armed before ShowDetail, which does not return until the window closes. The callback runs
    // inside that call, copies the rows out while they are shown and then closes the window.
    QTimer::singleShot(0, [&] {
        CSFListCtrl* list = dlg->GetDetailDlg()->GetList();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            wchar_t a[128] = {}, b[64] = {};
            list->GetItemText(r, 0, a, 128);
            list->GetItemText(r, 1, b, 64);
            rows.push_back(std::wstring(a) + L"|" + b);
        }
        dlg->GetDetailDlg()->OnDlgKeyDown(0, 0x1000000);  // Escape
    });
    dlg->ShowDetail(1);
    ASSERT_EQ(rows.size(), 1u);
    // Only the part before the bar, the first column, is compared.
    EXPECT_EQ(rows[0].substr(0, rows[0].find(L'|')), L"The recording is not signed.(1)");
    // A row without records opens nothing.
    bool opened = false;
    // Row 0 is an Original recording and has no records, so ShowDetail returns without a window
    // and the callback runs in Drain at the latest, while opened still exists.
    QTimer::singleShot(0, [&] { opened = dlg->GetDetailDlg()->GetDialog()->IsDlgVisible() != 0; });
    dlg->ShowDetail(0);
    Drain();
    EXPECT_FALSE(opened);
}

TEST_F(WatermarkDialog, ShutdownDuringACheckAnswersOnceAfterTheStop)
{
    Insert({W(LongSignedDav()), W(LongSignedDav() + "")});
    ClickBox(0);
    dlg->OnBtnStartCheck();
    // Waits for the first row to show progress beyond 0%, so the shutdown falls in the middle of a
    // check. The long recording gives it time to do so.
    PumpUntil([&] { return !Cell(0, 1).empty() && Cell(0, 1) != L"0%"; });
    dlg->Shutdown(1);
    // Read before events are pumped again: the answer must have been given, and the worker ended,
    // by the time Shutdown returns.
    EXPECT_EQ(host->closeAnswers, std::vector<int>({4}));
    EXPECT_FALSE(dlg->GetUILogic()->GetLogic()->IsWorkerRunning());
    Drain();
    // Neither late events nor another stop may add a second answer.
    dlg->StopCheck();
    EXPECT_EQ(host->closeAnswers, std::vector<int>({4}));
}
