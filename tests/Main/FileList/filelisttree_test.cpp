// The tree: inserting listings (the name clash included), double clicks,
// highlights and the moves to the next or previous item.
#include <gtest/gtest.h>

#include <QTextDocumentFragment>
#include <QTreeWidget>

#include "filelisttestsupport.h"
#include "files/filegroupinfo.h"

namespace {

class FileListTree : public FileListFixture {
protected:
    HTREEITEM Child(HTREEITEM parent, const std::wstring& text)
    {
        CSFTreeCtrl* t = panel->GetTreeCtrl();
        for (HTREEITEM i = parent ? t->GetChildItem(parent) : t->GetRootItem(); i; i = t->GetNextSiblingItem(i)) {
            if (Text(i) == text) return i;
        }
        return nullptr;
    }
    std::wstring Text(HTREEITEM item)
    {
        wchar_t buf[256] = {};
        panel->GetTreeCtrl()->GetTreeItemText(item, buf, 256);
        return buf;
    }
    std::vector<std::wstring> Children(HTREEITEM parent)
    {
        std::vector<std::wstring> out;
        CSFTreeCtrl* t = panel->GetTreeCtrl();
        for (HTREEITEM i = t->GetChildItem(parent); i; i = t->GetNextSiblingItem(i)) out.push_back(Text(i));
        return out;
    }
    // Root item "Car01" that is a group (data 0).
    HTREEITEM Group(const std::wstring& key)
    {
        CSFTreeCtrl* t = panel->GetTreeCtrl();
        for (HTREEITEM i = t->GetRootItem(); i; i = t->GetNextSiblingItem(i)) {
            if (Text(i) == key && t->GetItemData(i) == 0) return i;
        }
        return nullptr;
    }
    void MakeDay5And6()
    {
        Touch("Car01_ch1_main_20230105100000_20230105101000.dav");
        Touch("Car01_ch1_main_20230105101000_20230105102000.dav");
        Touch("Car01_ch2_extra1_20230105100000_20230105101000.dav");
        Touch("Car01_ch1_main_20230106080000_20230106081000.dav");
        Touch("Car01_ch2_main_20230106080000_20230106081000.dav");
    }
};

int DateValue(int y, int m, int d)
{
    return DateToTime(SF_SOFT_BASE::CSFDateTime(y, m, d, 0, 0, 0));
}

TEST_F(FileListTree, TextsAndKeys)
{
    EXPECT_EQ(FileListChannelText(3), L"Channel3_main");
    EXPECT_EQ(FileListChannelText(2 | 1 << 24), L"Channel2_extra1");
    EXPECT_EQ(FileListChannelKey(L"Channel3_main"), 3);
    EXPECT_EQ(FileListChannelKey(L"Channel2_extra1"), 2 | 1 << 24);
    EXPECT_EQ(FileListChannelKey(L"2023-01-05"), -1);
    EXPECT_EQ(FileListDateText(DateValue(2023, 1, 5)), L"2023-01-05");
    EXPECT_STREQ(FileListFileIcon(L"a.mp4"), L"mp4.png");
    EXPECT_STREQ(FileListFileIcon(L"a.b.dav"), L"dav.png");
}

// The index keys item texts as bytes: every text comes back whole, no two
// texts share a key, and keys sort as the texts do (code point order).
TEST(FileListTreeIndexKeys, RoundTripAndOrder)
{
    const std::vector<std::wstring> texts = {
        L"",
        L" 8:00:00- 8:10:00",
        L"10:00:00-10:10:00",
        L"2023-01-05",
        L"Channel1_main",
        std::wstring(1, static_cast<wchar_t>(0x7F)),
        std::wstring(1, static_cast<wchar_t>(0x80)),
        L"\u00e9t\u00e9",
        std::wstring(1, static_cast<wchar_t>(0x7FF)),
        std::wstring(1, static_cast<wchar_t>(0x800)),
        std::wstring(1, static_cast<wchar_t>(0xD800)),  // a lone surrogate
        std::wstring(1, static_cast<wchar_t>(0xFFFF)),
        std::wstring(1, static_cast<wchar_t>(0x10000)),
        std::wstring(1, static_cast<wchar_t>(0x10FFFF)),
        std::wstring(1, static_cast<wchar_t>(0x3FFFFFF)),
        std::wstring(1, static_cast<wchar_t>(0x4000000)),
        std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF)),
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string key = FileListTreeIndex::Key(texts[i]);
        EXPECT_EQ(FileListTreeIndex::Text(key), texts[i]) << i;
        if (i > 0) {
            EXPECT_LT(FileListTreeIndex::Key(texts[i - 1]), key) << i;
        }
    }
    EXPECT_EQ(FileListTreeIndex::Key(L"10:00:00-10:10:00").size(), 17u);
}

TEST_F(FileListTree, InsertKeepsTextOrderAndRepeatsAddNothing)
{
    MakeDay5And6();
    Touch("a.b.dav");
    ScanAndList();
    HTREEITEM car = Group(L"Car01");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(Children(car), (std::vector<std::wstring>{L"2023-01-05", L"2023-01-06"}));
    HTREEITEM day5 = Child(car, L"2023-01-05");
    EXPECT_EQ(Children(day5), (std::vector<std::wstring>{L"Channel1_main", L"Channel2_extra1"}));
    EXPECT_EQ(Children(Child(day5, L"Channel1_main")),
              (std::vector<std::wstring>{L"10:00:00-10:10:00", L"10:10:00-10:20:00"}));
    EXPECT_EQ(RootTexts(), (std::vector<std::wstring>{L"Car01", L"a.b"}));
    EXPECT_EQ(TreeItemCount(), 13u);

    // A second listing adds nothing; a new segment lands in time order.
    ScanAndList();
    EXPECT_EQ(TreeItemCount(), 13u);
    Touch("Car01_ch1_main_20230105090000_20230105091000.dav");
    ScanAndList();
    EXPECT_EQ(Children(Child(day5, L"Channel1_main")),
              (std::vector<std::wstring>{L" 9:00:00- 9:10:00", L"10:00:00-10:10:00", L"10:10:00-10:20:00"}));
    EXPECT_EQ(TreeItemCount(), 14u);
    EXPECT_EQ(ThumbnailCount(), 7);
}

TEST_F(FileListTree, NamesAndTooltipsArePlainText)
{
    Touch("<img src=x>.dav");
    ScanAndList();
    ASSERT_EQ(RootTexts(), (std::vector<std::wstring>{L"<img src=x>"}));
    auto* tree = dynamic_cast<QTreeWidget*>(panel->GetTreeCtrl());
    ASSERT_NE(tree, nullptr);
    const QString tip = tree->topLevelItem(0)->toolTip(0);
    // Shown as typed: the markup is escaped, never taken as an image.
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img src=x&gt;.dav"))) << tip.toStdString();
    EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(), QStringLiteral("<img src=x>.dav"));
}

TEST_F(FileListTree, AnUngroupedFileNeverTakesTheDaysOfTheGroupOfItsName)
{
    // The ungrouped Car01.mp4 is listed first, then the group Car01.
    Touch("Car01.mp4");
    ScanAndList();
    ASSERT_EQ(RootTexts(), (std::vector<std::wstring>{L"Car01"}));
    HTREEITEM file = panel->GetTreeCtrl()->GetRootItem();
    EXPECT_NE(panel->GetTreeCtrl()->GetItemData(file), 0u);

    MakeDay5And6();
    ScanAndList();
    EXPECT_EQ(RootTexts(), (std::vector<std::wstring>{L"Car01", L"Car01"}));
    HTREEITEM group = panel->GetTreeCtrl()->GetRootItem();
    EXPECT_EQ(panel->GetTreeCtrl()->GetItemData(group), 0u);
    EXPECT_EQ(Children(group).size(), 2u);
    EXPECT_EQ(panel->GetTreeCtrl()->ItemHasChildren(file), 0);

    // The look-up of a segment finds it under the group.
    _QUERY_FILE_INFO q;
    q.path = QString::fromStdString(root + "/Car01_ch2_main_20230106080000_20230106081000.dav").toStdWString();
    q.fileKey = DateValue(2023, 1, 6);
    q.channel = 2;
    HTREEITEM seg = panel->FindTreeItemForFile(q);
    ASSERT_NE(seg, nullptr);
    EXPECT_EQ(Text(seg), L" 8:00:00- 8:10:00");
    // The ungrouped file by its key.
    _QUERY_FILE_INFO u;
    u.channel = -1;
    u.fileKey = static_cast<int>(panel->GetTreeCtrl()->GetItemData(file));
    EXPECT_EQ(panel->FindTreeItemForFile(u), file);

    // Removing the ungrouped file leaves the group whole.
    auto l = std::make_shared<std::list<_GROUP_FILE_INFO>>();
    _GROUP_FILE_INFO e;
    e.strGroup = L"Car01";
    e.nDate = u.fileKey;
    l->push_back(e);
    panel->RemoveTreeItems(l);
    EXPECT_EQ(RootTexts(), (std::vector<std::wstring>{L"Car01"}));
    EXPECT_EQ(panel->GetTreeCtrl()->GetItemData(panel->GetTreeCtrl()->GetRootItem()), 0u);
    EXPECT_EQ(Children(panel->GetTreeCtrl()->GetRootItem()).size(), 2u);
}

TEST_F(FileListTree, DoubleClicksPostTheRightRequests)
{
    MakeDay5And6();
    Touch("clip.mp4");
    ScanAndList();
    HTREEITEM day5 = Child(Group(L"Car01"), L"2023-01-05");
    HTREEITEM extra = Child(day5, L"Channel2_extra1");
    POINT mouse{40, 50};

    panel->OnTreeItemDbClick(extra, mouse, 6);
    ASSERT_EQ(host->plays.size(), 1u);
    PlayPost p = host->plays.back();
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(p.dateOrKey, static_cast<unsigned>(DateValue(2023, 1, 5)));
    EXPECT_EQ(p.group, L"Car01");
    ASSERT_EQ(p.selection.size(), 1u);
    ASSERT_EQ(p.selection.count(2 | 1 << 24), 1u);
    EXPECT_EQ(p.selection[2 | 1 << 24].begin()->first, L"10:00:00-10:10:00");
    EXPECT_EQ(p.selection[2 | 1 << 24].begin()->second, static_cast<void*>(extra));
    EXPECT_EQ(p.window, -1);
    EXPECT_EQ(p.speed, 6);

    // A segment given a window by the play bar (y negative).
    HTREEITEM ch1 = Child(day5, L"Channel1_main");
    HTREEITEM second = Child(ch1, L"10:10:00-10:20:00");
    POINT inWindow{3, -1};
    panel->OnTreeItemDbClick(second, inWindow, 8);
    p = host->plays.back();
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(p.window, 3);
    EXPECT_EQ(p.speed, 8);
    EXPECT_EQ(p.selection[1].begin()->first, L"10:10:00-10:20:00");

    // A day with channel 2 unchecked plays only channel 1.
    panel->GetTreeCtrl()->SetCheck(extra, 0);
    panel->OnTreeItemDbClick(day5, mouse, 6);
    p = host->plays.back();
    EXPECT_EQ(p.type, 2);
    ASSERT_EQ(p.selection.size(), 1u);
    EXPECT_EQ(p.selection.begin()->first, 1);
    EXPECT_EQ(p.selection[1].begin()->first, L"10:00:00-10:10:00");
    // All unchecked: nothing posted.
    panel->GetTreeCtrl()->SetCheck(ch1, 0);
    const size_t before = host->plays.size();
    panel->OnTreeItemDbClick(day5, mouse, 6);
    EXPECT_EQ(host->plays.size(), before);
    // A group: nothing.
    panel->OnTreeItemDbClick(Group(L"Car01"), mouse, 6);
    EXPECT_EQ(host->plays.size(), before);

    // An ungrouped file: type 0 with its key.
    HTREEITEM clip = Child(nullptr, L"clip");
    panel->OnTreeItemDbClick(clip, mouse, 6);
    p = host->plays.back();
    EXPECT_EQ(p.type, 0);
    EXPECT_EQ(p.dateOrKey, panel->GetTreeCtrl()->GetItemData(clip));
    EXPECT_EQ(p.group, L"");
    EXPECT_EQ(p.selection.begin()->second.begin()->second, static_cast<void*>(clip));

    // A playing segment: "Already Playing!" and no request.
    MarkPlaying(QString::fromStdString(root + "/Car01_ch1_main_20230105101000_20230105102000.dav").toStdWString(), 1);
    const size_t playing = host->plays.size();
    panel->OnTreeItemDbClick(second, mouse, 6);
    EXPECT_EQ(host->plays.size(), playing);
    ASSERT_FALSE(hooks->notices.empty());
    EXPECT_EQ(hooks->notices.back(), L"Already Playing!");
    EXPECT_EQ(panel->IsLastSegment(Child(ch1, L"10:00:00-10:10:00")), 1);  // its next sibling plays
    EXPECT_EQ(panel->IsLastSegment(second), 1);

    // The owner gone: no request, no crash.
    host.reset();
    panel->OnTreeItemDbClick(extra, mouse, 6);
}

TEST_F(FileListTree, NextAndPreviousItems)
{
    MakeDay5And6();
    Touch("zz.mp4");
    ScanAndList();
    HTREEITEM car = Group(L"Car01");
    HTREEITEM day5 = Child(car, L"2023-01-05");
    HTREEITEM day6 = Child(car, L"2023-01-06");
    HTREEITEM d5c1 = Child(day5, L"Channel1_main");
    HTREEITEM first = Child(d5c1, L"10:00:00-10:10:00");
    HTREEITEM d6last = Child(Child(day6, L"Channel2_main"), L" 8:00:00- 8:10:00");

    // Forward from a segment: its next sibling, in the same window and speed.
    ASSERT_EQ(panel->GetNextTreeItem(first, 1, 0, 2, 7), 1);
    PlayPost p = host->plays.back();
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(p.window, 2);
    EXPECT_EQ(p.speed, 7);
    EXPECT_EQ(p.selection[1].begin()->first, L"10:10:00-10:20:00");

    // The next segment already playing is skipped.
    MarkPlaying(QString::fromStdString(root + "/Car01_ch1_main_20230105101000_20230105102000.dav").toStdWString(), 1);
    ASSERT_EQ(panel->GetNextTreeItem(first, 1, 0, 2, 6), 1);
    p = host->plays.back();
    EXPECT_EQ(p.selection.begin()->first, 2 | 1 << 24);

    // The last segment of the last group: the ungrouped file follows.
    ASSERT_EQ(panel->GetNextTreeItem(d6last, 1, 0, 0, 6), 1);
    EXPECT_EQ(host->plays.back().type, 0);
    // After the ungrouped file there is nothing.
    HTREEITEM zz = Child(nullptr, L"zz");
    const size_t n = host->plays.size();
    EXPECT_EQ(panel->GetNextTreeItem(zz, 1, 0, 0, 6), 0);
    EXPECT_EQ(host->plays.size(), n);
    // Backward from the ungrouped file: the group's last segment.
    ASSERT_EQ(panel->GetNextTreeItem(zz, 0, 0, 0, 6), 1);
    p = host->plays.back();
    EXPECT_EQ(p.dateOrKey, static_cast<unsigned>(DateValue(2023, 1, 6)));
    EXPECT_EQ(p.selection.begin()->first, 2);

    // Backward from the first segment of a day: the previous day's last
    // channel's last segment.
    HTREEITEM d6first = Child(Child(day6, L"Channel1_main"), L" 8:00:00- 8:10:00");
    ASSERT_EQ(panel->GetNextTreeItem(d6first, 0, 0, 1, 6), 1);
    p = host->plays.back();
    EXPECT_EQ(p.dateOrKey, static_cast<unsigned>(DateValue(2023, 1, 5)));
    EXPECT_EQ(p.selection.begin()->first, 2 | 1 << 24);
    // Backward from the very first segment: nothing.
    EXPECT_EQ(panel->GetNextTreeItem(first, 0, 0, 1, 6), 0);

    // By date (synchronous play): every window closes, the next day plays
    // whole.
    const size_t closes = host->closeAll.size();
    ASSERT_EQ(panel->GetNextTreeItem(first, 1, 1, 0, 6), 1);
    EXPECT_EQ(host->closeAll.size(), closes + 1);
    p = host->plays.back();
    EXPECT_EQ(p.type, 2);
    EXPECT_EQ(p.dateOrKey, static_cast<unsigned>(DateValue(2023, 1, 6)));
    EXPECT_EQ(p.window, -1);
}

TEST_F(FileListTree, HighlightsFollowPlayingAndTheListView)
{
    MakeDay5And6();
    ScanAndList();
    const std::wstring path =
        QString::fromStdString(root + "/Car01_ch1_main_20230105100000_20230105101000.dav").toStdWString();
    MarkPlaying(path, 1);
    HTREEITEM car = Group(L"Car01");
    HTREEITEM day5 = Child(car, L"2023-01-05");
    HTREEITEM ch1 = Child(day5, L"Channel1_main");
    CSFTreeCtrl* t = panel->GetTreeCtrl();
    EXPECT_TRUE(t->IsItemHilight(Child(ch1, L"10:00:00-10:10:00")));
    EXPECT_TRUE(t->IsItemHilight(ch1));
    EXPECT_TRUE(t->IsItemHilight(day5));
    EXPECT_TRUE(t->IsItemHilight(car));
    int lit = 0;
    for (const auto& item : *panel->GetGraphicListItems()) lit += item.nValue5 ? 1 : 0;
    EXPECT_EQ(lit, 1);
    MarkPlaying(path, 0);
    EXPECT_FALSE(t->IsItemHilight(ch1));
    EXPECT_FALSE(t->IsItemHilight(car));
    for (const auto& item : *panel->GetGraphicListItems()) EXPECT_EQ(item.nValue5, 0);
}

}  // namespace
