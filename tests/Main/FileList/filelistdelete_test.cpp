// Deletions from the screen and the thumbnail records. Every row checks the
// tree, the thumbnails, the model and the closed windows, and that every file
// of the fixture is still on disk: the list forgets files, it never deletes
// them.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>

#include "filelisttestsupport.h"

namespace {

class FileListDelete : public FileListFixture {
protected:
    void SetUp() override
    {
        FileListFixture::SetUp();
        a = Touch("Car01_ch1_main_20230105100000_20230105101000.dav");
        b = Touch("Car01_ch1_main_20230105101000_20230105102000.dav");
        c = Touch("Car02_ch3_main_20230105100000_20230105101000.dav");
        u = Touch("Car01.mp4");
        ScanAndList();
        ASSERT_EQ(ThumbnailCount(), 4);
        ASSERT_EQ(TreeItemCount(), 10u);
    }
    void TreeView() { panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0}); }
    void CheckOnly(const std::vector<std::wstring>& paths)
    {
        CSFTreeCtrl* t = panel->GetTreeCtrl();
        t->SetAllItemCheck(0);
        for (HTREEITEM r = t->GetRootItem(); r; r = t->GetNextSiblingItem(r)) UncheckAll(r);
        for (const std::wstring& p : paths) {
            _QUERY_FILE_INFO q;
            q.path = p;
            auto l = ListOf(p);
            q.fileKey = l->front().nDate;
            q.channel = l->front().mapChannels.begin()->first;
            HTREEITEM seg = panel->FindTreeItemForFile(q);
            ASSERT_NE(seg, nullptr);
            t->SetCheck(seg, 1);
        }
    }
    void UncheckAll(HTREEITEM item)
    {
        CSFTreeCtrl* t = panel->GetTreeCtrl();
        t->SetCheck(item, 0);
        for (HTREEITEM ch = t->GetChildItem(item); ch; ch = t->GetNextSiblingItem(ch)) UncheckAll(ch);
    }
    bool Shown(const std::wstring& path)
    {
        for (const auto& item : *panel->GetGraphicListItems()) {
            if (item.strFilePath == path) return panel->GetGraphicList()->IsItemExist(path) != 0;
        }
        return false;
    }
    // Runs the posted model removals and checks what stayed.
    void Expect(const std::vector<std::wstring>& kept, const std::vector<std::wstring>& gone,
                const std::vector<std::wstring>& closed, unsigned treeItems)
    {
        host->RunPendingRemovals();
        for (const std::wstring& p : kept) {
            EXPECT_TRUE(ModelHas(p)) << QString::fromStdWString(p).toStdString();
            EXPECT_TRUE(Shown(p)) << QString::fromStdWString(p).toStdString();
        }
        for (const std::wstring& p : gone) {
            EXPECT_FALSE(ModelHas(p)) << QString::fromStdWString(p).toStdString();
            EXPECT_FALSE(Shown(p)) << QString::fromStdWString(p).toStdString();
        }
        EXPECT_EQ(host->closedPaths, closed);
        EXPECT_EQ(TreeItemCount(), treeItems);
        EXPECT_EQ(ThumbnailCount(), static_cast<int>(kept.size()));
        ExpectAllFilesOnDisk();
    }

    std::wstring a, b, c, u;
};

TEST_F(FileListDelete, NothingCheckedAsksNothingAndKeepsEverything)
{
    TreeView();
    CheckOnly({});
    panel->OnBtnDelFile();
    EXPECT_TRUE(hooks->boxes.empty());
    Expect({a, b, c, u}, {}, {}, 10u);
    EXPECT_TRUE(host->toolRemovals.empty());
}

TEST_F(FileListDelete, ANonPlayingFileGoesWithoutAQuestion)
{
    TreeView();
    CheckOnly({c});
    panel->OnBtnDelFile();
    EXPECT_TRUE(hooks->boxes.empty());
    // Car02's segment, channel, day and group all go.
    Expect({a, b, u}, {c}, {}, 6u);
    ASSERT_EQ(host->toolRemovals.size(), 1u);
    EXPECT_EQ(host->cancelled, std::vector<std::wstring>{c});
    EXPECT_EQ(host->cutModeClosed, 0);
}

TEST_F(FileListDelete, APlayingFileWithOkClosesItsWindowAndLeavesCutMode)
{
    TreeView();
    MarkPlaying(a, 1);
    CheckOnly({a});
    hooks->answers = {1};
    panel->OnBtnDelFile();
    ASSERT_EQ(hooks->boxes.size(), 1u);
    Expect({b, c, u}, {a}, {a}, 9u);
    EXPECT_EQ(host->cutModeClosed, 1);
    EXPECT_EQ(host->toolRemovals.size(), 1u);
}

TEST_F(FileListDelete, APlayingFileWithCancelStaysAndOnlyTheOthersGo)
{
    TreeView();
    MarkPlaying(a, 1);
    CheckOnly({a});
    hooks->answers = {2};
    panel->OnBtnDelFile();
    Expect({a, b, c, u}, {}, {}, 10u);

    CheckOnly({a, b});
    hooks->answers = {2};
    panel->OnBtnDelFile();
    Expect({a, c, u}, {b}, {}, 9u);
    EXPECT_EQ(host->cutModeClosed, 0);
}

TEST_F(FileListDelete, APlayingFileWhileOpeningIsRefused)
{
    TreeView();
    MarkPlaying(a, 1);
    CheckOnly({a});
    host->openingCount = 1;
    panel->OnBtnDelFile();
    EXPECT_TRUE(hooks->boxes.empty());
    ASSERT_EQ(hooks->notices.size(), 1u);
    Expect({a, b, c, u}, {}, {}, 10u);
}

TEST_F(FileListDelete, EmptyingTheListWhileOnePlays)
{
    MarkPlaying(b, 1);
    hooks->answers = {1};
    panel->OnBtnDelFile();
    ASSERT_EQ(hooks->boxes.size(), 1u);
    EXPECT_EQ(hooks->boxes[0], L"Are you sure to empty the current file list?");
    Expect({}, {a, b, c, u}, {b}, 0u);
    EXPECT_EQ(host->cutModeClosed, 1);
    EXPECT_EQ(host->toolRemovals.size(), 1u);

    // Nothing left: "The current file list is empty."
    panel->OnBtnDelFile();
    EXPECT_EQ(hooks->boxes.back(), L"The current file list is empty.");
}

TEST_F(FileListDelete, EmptyingTheListCancelledKeepsEverything)
{
    hooks->answers = {2};
    panel->OnBtnDelFile();
    Expect({a, b, c, u}, {}, {}, 10u);
}

TEST_F(FileListDelete, AnUngroupedThumbnailTakesItsRootItemAndNotTheGroup)
{
    int id = 0;
    for (const auto& item : *panel->GetGraphicListItems()) {
        if (item.strFilePath == u) id = item.nID;
    }
    ASSERT_NE(id, 0);
    panel->OnListItemDelete(id);
    EXPECT_TRUE(hooks->boxes.empty());
    Expect({a, b, c}, {u}, {}, 9u);
    EXPECT_EQ(RootTexts(), (std::vector<std::wstring>{L"Car01", L"Car02"}));
}

TEST_F(FileListDelete, APlayingThumbnailAsksAndCancelKeepsIt)
{
    MarkPlaying(c, 1);
    int id = 0;
    for (const auto& item : *panel->GetGraphicListItems()) {
        if (item.strFilePath == c) id = item.nID;
    }
    hooks->answers = {2};
    panel->OnListItemDelete(id);
    Expect({a, b, c, u}, {}, {}, 10u);
    hooks->answers = {1};
    panel->OnListItemDelete(id);
    Expect({a, b, u}, {c}, {c}, 6u);
    EXPECT_EQ(host->cutModeClosed, 1);
    // An unknown id: nothing.
    panel->OnListItemDelete(9999);
    Expect({a, b, u}, {}, {c}, 6u);
}

TEST_F(FileListDelete, ReloadClearsEverythingAndTellsTheToolDialogs)
{
    panel->DeleteAllItems();
    Expect({}, {a, b, c, u}, {}, 0u);
    EXPECT_EQ(host->toolRemovals.size(), 1u);
    EXPECT_EQ(host->cancelled.size(), 4u);
}

TEST_F(FileListDelete, ItemIdsSettersAndSearches)
{
    auto items = panel->GetGraphicListItems();
    std::vector<int> ids;
    for (const auto& item : *items) ids.push_back(item.nID);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
    const tagGListItem_Info& first = items->front();
    EXPECT_EQ(first.strTime, L"") << "a record keeps no copy of the zero time";
    EXPECT_EQ(first.strSize, L"0MB");
    EXPECT_EQ(first.strPicturePath, L"") << "a record keeps no copy of the loading picture";
    EXPECT_EQ(panel->GetGraphicList()->GetItemInfoByID(1).strTime, L"00:00:00") << "the card shows the zero time";
    EXPECT_NE(panel->GetGraphicList()->GetItemInfoByID(1).strPicturePath.find(L"pic_video loading.png"),
              std::wstring::npos)
        << "the card shows the loading picture";

    // Probes are asked for in list order; a record handed back waits again.
    EXPECT_EQ(panel->NextThumbnailToProbe()->nID, 1);
    panel->SetThumbnailHandle(1, 1);
    panel->SetThumbnailHandle(2, 1);
    EXPECT_EQ(panel->NextThumbnailToProbe()->nID, 3);
    panel->SetThumbnailHandle(2, 0);
    EXPECT_EQ(panel->NextThumbnailToProbe()->nID, 2);
    panel->SetThumbnailHandle(2, 1);
    panel->SetThumbnailHandle(3, 1);
    panel->SetThumbnailHandle(4, 1);
    EXPECT_EQ(panel->NextThumbnailToProbe(), nullptr);
    panel->SetThumbnailHandle(1, 0);

    panel->SetThumbnailPicture(1, L"/p.png", 0);
    EXPECT_EQ(items->front().nValue6, 0);
    EXPECT_EQ(items->front().nValue3, 1);
    panel->SetThumbnailPicture(1, L"/q.png", 1);
    EXPECT_EQ(items->front().nValue6, 1);
    panel->SetThumbnailTime(1, L"00:10:00");
    panel->SetThumbnailSize(1, L"1.50MB");
    panel->SetThumbnailHandle(1, 1);
    panel->SetThumbnailState(1, 1);
    EXPECT_EQ(items->front().nValue4, 1);
    EXPECT_EQ(items->front().nValue1, 1);
    EXPECT_EQ(items->front().nValue2, 1);
    EXPECT_EQ(items->front().strSize, L"1.50MB");
    panel->SetThumbnailTime(77, L"01:00:00");  // unknown: nothing

    // A search shows the old record again, with its id and flags, and adds
    // new items only for paths never listed.
    panel->FinishPendingFill();
    panel->ClearForSearch();
    panel->FillGraphicList(CPathList::Of(items->front().strFilePath.Path()), 1);
    panel->FinishPendingFill();
    EXPECT_EQ(panel->GetGraphicList()->GetItemNumber(), 1);
    EXPECT_EQ(ThumbnailCount(), 4);
    EXPECT_EQ(items->front().strTime, L"00:10:00");
    EXPECT_EQ(panel->GetGraphicList()->GetItemInfoByID(1).strTime, L"00:10:00");
    EXPECT_EQ(panel->IsThumbnailSearchMode(), 1);
    EXPECT_EQ(panel->IsDiskSearching(), 0);

    // Ids are never reused.
    panel->DeleteAllItems();
    host->RunPendingRemovals();
    ScanAndList();
    ids.clear();
    for (const auto& item : *panel->GetGraphicListItems()) ids.push_back(item.nID);
    EXPECT_EQ(ids, (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(panel->NextThumbnailToProbe()->nID, 5);
    ExpectAllFilesOnDisk();
}

TEST_F(FileListDelete, ThumbnailDoubleClicksAndNextListItem)
{
    POINT mouse{10, 10};
    int idA = 0, idU = 0;
    for (const auto& item : *panel->GetGraphicListItems()) {
        if (item.strFilePath == a) idA = item.nID;
        if (item.strFilePath == u) idU = item.nID;
    }
    panel->OnListItemDbClick(idA, mouse, 6);
    ASSERT_EQ(host->plays.size(), 1u);
    EXPECT_EQ(host->plays[0].type, 1);
    EXPECT_EQ(host->plays[0].group, L"Car01");
    EXPECT_EQ(host->plays[0].selection[1].begin()->first, L"10:00:00-10:10:00");
    EXPECT_EQ(host->plays[0].selection[1].begin()->second, nullptr);
    panel->OnListItemDbClick(idU, mouse, 6);
    EXPECT_EQ(host->plays[1].type, 0);
    EXPECT_EQ(host->plays[1].dateOrKey, static_cast<unsigned>(host->model->FindNormalFileKey(u.c_str())));

    // Next in the list skips playing items.
    MarkPlaying(b, 1);
    _QUERY_FILE_INFO q;
    q.path = a;
    q.speedIndex = 5;
    ASSERT_EQ(panel->GetNextListItem(&q, 1, 2), 1);
    EXPECT_EQ(host->plays.back().window, 2);
    EXPECT_EQ(host->plays.back().speed, 5);
    EXPECT_EQ(host->plays.back().group, L"Car02");
    EXPECT_EQ(panel->GetNextListItem(nullptr, 1, 2), 0);
    q.path = a;
    EXPECT_EQ(panel->GetNextListItem(&q, 0, 2), 0);  // a is the first
}

}  // namespace

// The thumbnail records and the control's cards read their paths from the
// listing's one path list, which they keep alive after the lister let go of
// it; names outside ASCII, with blanks and dots read, are found and deleted
// as the same text.
TEST_F(FileListFixture, ThumbnailsShareTheListingsPathsAndReadOddNamesBack)
{
    const std::vector<std::wstring> paths = {
        Touch("Bus\xc3\xbc_ch1_main_20230105100000_20230105101000.dav"),
        Touch("2023-01-05/Bus\xc3\xbc_ch2_main_20230105100000_20230105101000.dav"),
        Touch("Fahrt \xc3\xbc" "ber Br\xc3\xbc" "cke v1.2.dav"),
        Touch("\xe8\xbd\xa6\xe8\xbd\xbd .mp4"),
    };
    ScanAndList();  // its list of paths is gone once it returns
    auto items = panel->GetGraphicListItems();
    ASSERT_EQ(items->size(), paths.size());
    const char* next = nullptr;
    for (const tagGListItem_Info& item : *items) {
        const std::string_view bytes = item.strFilePath.Utf8();
        if (next != nullptr) {
            EXPECT_EQ(bytes.data(), next) << "the records' paths lie one after another in one list";
        }
        next = bytes.data() + bytes.size();
        EXPECT_EQ(panel->GetGraphicList()->GetItemInfoByID(item.nID).strFilePath.Utf8().data(), bytes.data())
            << "the card holds no copy of its own";
    }
    for (const std::wstring& path : paths) {
        const tagGListItem_Info* item = panel->FindThumbnailOfPath(path);
        ASSERT_NE(item, nullptr) << QString::fromStdWString(path).toStdString();
        EXPECT_EQ(item->strFilePath.Path(), path);
        EXPECT_EQ(panel->GetGraphicList()->IsItemExist(path), 1);
    }

    // Deleting the ungrouped file of an odd name removes its record and card.
    panel->RemoveThumbnailsOfFiles(ListOf(paths[2]));
    EXPECT_EQ(panel->FindThumbnailOfPath(paths[2]), nullptr);
    EXPECT_EQ(panel->GetGraphicList()->IsItemExist(paths[2]), 0);
    EXPECT_EQ(ThumbnailCount(), 3);
    ExpectAllFilesOnDisk();
}

// Probes are asked for the cards near the view only. The probe still open
// for a card scrolled far away stops and its card waits again, to be probed
// once it is scrolled back; a probe that already ended is left alone.
TEST_F(FileListFixture, AProbeScrolledFarFromTheViewStopsAndItsCardWaitsAgain)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < 500; ++i)
        paths.push_back(QStringLiteral("/rec/clip%1.dav").arg(i, 3, 10, QLatin1Char('0')).toStdWString());
    panel->FillGraphicList(CPathList::Of(paths), 0);
    panel->FinishPendingFill();
    auto* view = dynamic_cast<QAbstractScrollArea*>(panel->GetGraphicList());
    ASSERT_NE(view, nullptr);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list does not scroll";
    const auto item = [&](int index) { return panel->FindThumbnailOfPath(paths[static_cast<size_t>(index)]); };

    // Probes go in row order from the first card; the last one asked for is
    // open (its state is 0).
    const tagGListItem_Info* first = panel->NextThumbnailToProbe();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, item(0));
    panel->SetThumbnailHandle(item(0)->nID, 1);
    panel->SetThumbnailState(item(0)->nID, 1);
    EXPECT_EQ(panel->NextThumbnailToProbe(), item(1));
    panel->SetThumbnailHandle(item(1)->nID, 1);

    // A step down keeps both cards near the view: nothing stops.
    bar->setValue(bar->singleStep());
    EXPECT_TRUE(host->cancelled.empty());
    EXPECT_EQ(item(1)->nValue1, 1);

    // At the end, the open probe stops; the ended one is kept.
    bar->setValue(bar->maximum());
    EXPECT_EQ(host->cancelled, std::vector<std::wstring>{paths[1]});
    EXPECT_EQ(item(1)->nValue1, 0) << "the card scrolled away does not wait for its probe again";
    EXPECT_EQ(item(0)->nValue1, 1);
    const tagGListItem_Info* next = panel->NextThumbnailToProbe();
    ASSERT_NE(next, nullptr);
    EXPECT_GT(next->nID, item(400)->nID) << "the next probe is not of a card near the end";

    // Back at the top, the card waits first again.
    bar->setValue(0);
    EXPECT_EQ(panel->NextThumbnailToProbe(), item(1));
    EXPECT_EQ(host->cancelled.size(), 1u);
}
