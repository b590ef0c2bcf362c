// The preview list dialog and player window (offscreen): the list by path,
// paging, picking, split counts, speed buttons and the time labels.
#include "previewdialogenv.h"

#include "../../support/userinput.h"
#include "mediagen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

using namespace pvtest;

namespace {

// Names count from zero, so the 33rd entry is ch32 and a list of 32 ends with ch31. A count of 0
// gives an empty list, not a null pointer.
std::shared_ptr<const CPathList> Paths(int count, const std::wstring& folder = L"/rec/")
{
    CPathList::Builder paths;
    for (int i = 0; i < count; ++i)
        paths.Append(folder + L"ch" + std::to_wstring(i) + L".dav");
    return paths.Finish();
}

}  // namespace

TEST(PreviewFileListTest, FiltersNamesAndPages)
{
    // Only names ending in .dav survive, in any letter case: One.DAV stays, while .dav_, .mp4 and
    // a name without an extension drop out. The dot in the folder /a.b/ must not be taken for the
    // extension, a path without a folder is accepted, and <b> stays in the name as plain
    // characters.
    CPreviewFileList list;
    list.Assign({L"/a/One.DAV", L"/a/two.dav_", L"/a/three.mp4", L"noext", L"/a.b/four.dav", L"five.dav",
                 L"/x/<b>six.dav"});
    std::vector<std::wstring> names;
    for (const auto& e : list.Entries())
        names.push_back(e.Name());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"One", L"four", L"five", L"<b>six"}));
    struct Case {
        int count;
        int lastPage;
    } cases[] = {{0, 0}, {1, 0}, {32, 0}, {33, 1}, {64, 1}, {65, 2}};
    // LastPage is a zero-based index at 32 entries a page: 32 entries still end on page 0, the
    // 33rd opens page 1 and the 65th opens page 2. An empty list has page 0 as well.
    for (const Case& c : cases) {
        std::vector<std::wstring> paths;
        for (int i = 0; i < c.count; ++i)
            paths.push_back(L"/r/" + std::to_wstring(i) + L".dav");
        list.Assign(paths);
        EXPECT_EQ(list.LastPage(), c.lastPage) << c.count;
    }
    // 65 names, three pages: typed page numbers.
    EXPECT_EQ(list.PageFromText(L"0"), 0);
    // The typed number counts from one and the result from zero, so "2" gives 1. Numbers below the
    // range and text that is no number land on the first page, and 99 is held to the last page, 2.
    EXPECT_EQ(list.PageFromText(L"-4"), 0);
    EXPECT_EQ(list.PageFromText(L"abc"), 0);
    EXPECT_EQ(list.PageFromText(L"2"), 1);
    EXPECT_EQ(list.PageFromText(L"99"), 2);
    // The list still holds the 65 paths of the loop's last case: two full pages take 64 and one is
    // left over.
    EXPECT_EQ(list.Page(2).size(), 1u);
}

TEST(PreviewFileListTest, SameNamesAreEntriesOfTheirOwn)
{
    CPreviewFileList list;
    // The first two share the displayed name ch1 and differ only by folder, so Remove has to match
    // on the whole path.
    list.Assign({L"/disk1/ch1.dav", L"/disk2/ch1.dav", L"/disk3/ch2.dav"});
    ASSERT_EQ(list.Entries().size(), 3u);
    EXPECT_EQ(list.Entries()[0].Name(), list.Entries()[1].Name());
    list.Remove({L"/disk1/ch1.dav"});
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0].path.Path(), L"/disk2/ch1.dav") << "deleting one keeps the other";
}

TEST(PreviewPlayerWindowTest, TimeSpeedAndLayout)
{
    // 3725 s is 1 * 3600 + 2 * 60 + 5. Zero is a valid time, while a negative one gives empty
    // text.
    EXPECT_EQ(CPreviewSimplePlayerEventImp::FormatTime(3725), L"01:02:05");
    EXPECT_EQ(CPreviewSimplePlayerEventImp::FormatTime(0), L"00:00:00");
    EXPECT_EQ(CPreviewSimplePlayerEventImp::FormatTime(-1), L"");
    // The speeds checked fit 2^(index - 6): index 0 is 1/64, index 9 is 8 and index 12 is 64.
    // Index 13 is past the end and falls back to 1X.
    EXPECT_EQ(std::wstring(CPreviewSimplePlayerEventImp::SpeedLabel(0)), L"1/64X");
    EXPECT_EQ(std::wstring(CPreviewSimplePlayerEventImp::SpeedLabel(12)), L"64X");
    EXPECT_EQ(std::wstring(CPreviewSimplePlayerEventImp::SpeedLabel(13)), L"1X");
    EXPECT_FLOAT_EQ(CPreviewSimplePlayerEventImp::SpeedFactor(0), 1.0f / 64);
    EXPECT_FLOAT_EQ(CPreviewSimplePlayerEventImp::SpeedFactor(9), 8.0f);
    // Each pair is a window count and its layout type. The last two, 2 and 0, have no layout of
    // their own and get type 1, the one of four windows.
    const int layouts[][2] = {{1, 0}, {4, 1}, {6, 2}, {8, 3}, {9, 4}, {13, 5}, {16, 6}, {2, 1}, {0, 1}};
    for (const auto& l : layouts)
        EXPECT_EQ(CPreviewSimplePlayerEventImp::LayoutTypeOf(l[0]), l[1]) << l[0];
}

class PreviewDialogTest : public DialogFixture {};

TEST_F(PreviewDialogTest, PagingAndPicking)
{
    dlg->InsertFileList(Paths(33));
    EXPECT_EQ(dlg->GetPageCountText(), L"/2");
    EXPECT_EQ(dlg->GetShownNames().size(), 32u);
    dlg->OnNextPage();
    EXPECT_EQ(dlg->GetCurrentPage(), 1);
    EXPECT_EQ(dlg->GetShownNames(), std::vector<std::wstring>{L"ch32"});
    // Already on the last page, so the call only raises the message. The page text below counts
    // from one, and "0" is brought up to the first page.
    dlg->OnNextPage();
    EXPECT_EQ(host->messages.back(), L"Already The Last Page...");
    dlg->SetPageText(L"0");
    dlg->GoToPage();
    EXPECT_EQ(dlg->GetCurrentPage(), 0);
    dlg->OnPrevPage();
    EXPECT_EQ(host->messages.back(), L"Already The First Page...");
    dlg->InsertFileList(Paths(32));
    EXPECT_EQ(dlg->GetPageCountText(), L"/1");
    // An empty list still reads as one page.
    dlg->InsertFileList(Paths(0));
    EXPECT_EQ(dlg->GetPageCountText(), L"/1");

    // From the helper loop: the list is carried to ML_MAIN.
    auto paths = Paths(40);
    std::shared_ptr<CPreviewDlgEventImp> d = dlg;
    // The closure holds shared pointers by value, so the dialog and the list stay alive for as
    // long as the task does. The page count is then pumped for, because the fill happens on
    // ML_MAIN, which is this thread.
    RunOnPlay([d, paths] { d->InsertFileList(paths); });
    PumpUntil([&] { return dlg->GetPageCountText() == L"/2"; });
}

// A long list fills a slice per GUI task: a list given while another fills
// replaces it, and a file deleted while it fills never shows up.
TEST_F(PreviewDialogTest, ALongListFillsInSlices)
{
    auto old = std::make_shared<std::vector<std::wstring>>();
    for (int i = 0; i < 50000; ++i)
        old->push_back(L"/old/old" + std::to_wstring(i) + L".dav");
    dlg->InsertFileList(CPathList::Of(*old));
    // The test does not pump between these three calls, so the second list and the deletions
    // arrive while the first fill still has slices to come. The deleted files sit near the start
    // and at the very end, to cover an early slice and the last one.
    dlg->InsertFileList(Paths(50000));
    dlg->RemoveDeletedFiles({L"/rec/ch1.dav", L"/rec/ch49999.dav"});
    // Slices are posted in order: once the list is whole, every slice of
    // the list replaced has had its turn.
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetPageCountText() == L"/1563"; }));  // 49,998 of 32
    const std::vector<std::wstring> first = dlg->GetShownNames();
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first[0], L"ch0");
    EXPECT_EQ(first[1], L"ch2");
    dlg->SetPageText(L"1563");
    dlg->GoToPage();
    const std::vector<std::wstring> last = dlg->GetShownNames();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), L"ch49998");
    // 1562 full pages hold 49,984 names, which leaves 14 for page 1563.
    EXPECT_EQ(last.size(), 49998u % 32u);
    // Samples every 97th page, from 0 to 1552, instead of walking through all 1563. The index
    // counts from zero, hence the + 1 in the typed text.
    for (int page = 0; page < 1563; page += 97) {
        dlg->SetPageText(std::to_wstring(page + 1));
        dlg->GoToPage();
        for (const std::wstring& shown : dlg->GetShownNames())
            EXPECT_EQ(shown.find(L"old"), std::wstring::npos);
    }
}

TEST_F(PreviewDialogTest, SameNamesPreviewTheirOwnFiles)
{
    const std::string dir = mediagen::TempDir();
    const std::string clip = dir + "/dlgclip.mp4";
    // Both recordings come from this one clip and share a file name, so only the path can tell
    // which one a row previews.
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(160, 120, 5, 8), clip)));
    QDir().mkpath(QString::fromStdString(dir + "/a"));
    QDir().mkpath(QString::fromStdString(dir + "/b"));
    const std::string a = dir + "/a/same.dav", b = dir + "/b/same.dav";
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip, a)));
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip, b)));
    dlg->InsertFileList(CPathList::Of(
        std::vector<std::wstring>{QString::fromStdString(a).toStdWString(), QString::fromStdString(b).toStdWString()}));
    ASSERT_EQ(dlg->GetShownNames(), (std::vector<std::wstring>{L"same", L"same"}));
    userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(dlg->GetTree()), 1);
    EXPECT_EQ(player->GetUILogic()->GetPath(), QString::fromStdString(b).toStdWString());
    // A pick while preparing is refused and the highlight stays.
    userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(dlg->GetTree()), 0);
    ASSERT_FALSE(host->messages.empty());
    // Either wording is accepted, because the refusal depends on which stage the preview has
    // reached when the second double click comes.
    EXPECT_TRUE(host->messages.back() == L"Clipping the video, please wait!" ||
                host->messages.back() == L"Closing the video, please wait!");
    EXPECT_EQ(dlg->GetHighlightedPath(), QString::fromStdString(b).toStdWString());
    ASSERT_TRUE(Ready());
    userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(dlg->GetTree()), 0);
    EXPECT_EQ(player->GetUILogic()->GetPath(), QString::fromStdString(a).toStdWString());
    ASSERT_TRUE(Ready());

    // Split count 13, then speed buttons: the label follows only a speed taken.
    dlg->PickSplit(13);
    // Checked without pumping first: the speed request below has to meet a preview that is still
    // preparing.
    EXPECT_EQ(player->GetUILogic()->IsPreviewing(), 1);
    player->OnSpeedUp();
    EXPECT_EQ(player->GetSpeedLabel(), L"1X") << "refused while preparing: the label stays";
    ASSERT_TRUE(Ready());
    EXPECT_EQ(player->GetUILogic()->GetWindowHandles().size(), 13u);
    player->OnSpeedUp();
    EXPECT_EQ(player->GetSpeedLabel(), L"2X");
    player->ResetUIText();
    EXPECT_EQ(player->GetSpeedLabel(), L"2X") << "a language change keeps the speed shown";
    // From 2X, five presses reach 64X (4, 8, 16, 32, 64). The other seven change nothing and end
    // in the message.
    for (int i = 0; i < 12; ++i)
        player->OnSpeedUp();
    EXPECT_EQ(player->GetSpeedLabel(), L"64X");
    EXPECT_EQ(host->messages.back(), L"It's the max speed already!");

    // The focused window (the first) covers the whole 8 s recording: the
    // right label is the length of its segment.
    EXPECT_EQ(player->GetTimeText(1), L"00:00:08");
}
