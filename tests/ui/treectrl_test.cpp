#include <gtest/gtest.h>

#include <QTest>

#include "listparent.h"
#include "qtappenv.h"
#include "sfqttreectrl.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"

namespace {

class TreeSink : public ISFTreeCtrlEvent {
 public:
  std::vector<std::pair<HTREEITEM, int>> checks;
  std::vector<HTREEITEM> clicks;
  std::vector<std::pair<HTREEITEM, UINT>> boxClicks;
  std::vector<HTREEITEM> dbl;
  std::vector<unsigned> keys;
  int downs = 0;
  void OnTreeItemDbClick(HTREEITEM item, POINT&, int code) override {
    EXPECT_EQ(code, 6);
    dbl.push_back(item);
  }
  int OnItemClick(HTREEITEM item, UINT) override {
    clicks.push_back(item);
    return 1;
  }
  void OnItemCheckStateChanged(HTREEITEM item, int checked) override { checks.emplace_back(item, checked); }
  void OnItemCheckBoxClick(HTREEITEM item, UINT userCheckable) override { boxClicks.emplace_back(item, userCheckable); }
  void OnDlgKeyDown(UINT, UINT key) override { keys.push_back(key); }
  void OnLBtnDown(UINT, POINT) override { ++downs; }
};

struct TreeTest : ::testing::Test {
  uitest::ParentWindow win;
  TreeSink sink;
  CSFQTTreeCtrl* tree = nullptr;
  void SetUp() override {
    tree = static_cast<CSFQTTreeCtrl*>(SFCreateTreeCtrl(&sink));
    tree->Create(WS_VISIBLE, RECT{0, 0, 300, 380}, win.wnd(), 5, 1);
    tree->SetItemIconSize(16, 16);
  }
  void ClickCheck(HTREEITEM item) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->CheckIndicatorRect(item).center());
  }
};

TEST_F(TreeTest, SentinelsAreNoItemAddress) {
  // Pointer-sized reserved values near the top of the address space.
  static_assert(sizeof(TVI_ROOT) == sizeof(void*), "pointer-sized");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(TVI_ROOT), ~uintptr_t{0xFFFF});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(TVI_LAST), ~uintptr_t{0xFFFF} + 2);
  HTREEITEM a = tree->InsertItem(L"a", TVI_ROOT, TVI_LAST);
  EXPECT_NE(a, TVI_ROOT);
  EXPECT_EQ(CSFQTTreeCtrl::ItemOf(TVI_ROOT), nullptr);
  EXPECT_EQ(CSFQTTreeCtrl::ItemOf(TVI_LAST), nullptr);
}

TEST_F(TreeTest, InsertNavigateFindAndCount) {
  HTREEITEM a = tree->InsertItem(L"a", TVI_ROOT, TVI_LAST);
  HTREEITEM b = tree->InsertItem(L"b", TVI_ROOT, TVI_LAST);
  HTREEITEM a1 = tree->InsertItem(L"a1", a, TVI_LAST);
  HTREEITEM a2 = tree->InsertItem(L"a2", a, TVI_LAST);
  HTREEITEM a0 = tree->InsertItem(L"a0", a, TVI_FIRST);  // not a child: goes first
  HTREEITEM a15 = tree->InsertItem(L"a15", a, a1);
  HTREEITEM a1x = tree->InsertItem(L"a1x", a1, TVI_LAST);
  HTREEITEM deep = tree->InsertItem(L"deep", a1x, TVI_LAST);
  // Under the root after a non-top-level item: first.
  HTREEITEM z = tree->InsertItem(L"z", TVI_ROOT, a1);
  HTREEITEM ab = tree->InsertItem(L"ab", TVI_ROOT, a);
  EXPECT_EQ(tree->InsertItem(L"x", nullptr, TVI_LAST), nullptr);

  EXPECT_EQ(tree->GetRootItem(), z);
  EXPECT_EQ(tree->GetChildItem(TVI_ROOT), z);
  EXPECT_EQ(tree->GetNextSiblingItem(z), a);
  EXPECT_EQ(tree->GetNextSiblingItem(a), ab);
  EXPECT_EQ(tree->GetNextSiblingItem(ab), b);
  EXPECT_EQ(tree->GetNextSiblingItem(b), nullptr);
  EXPECT_EQ(tree->GetPrevSiblingItem(z), nullptr);
  EXPECT_EQ(tree->GetChildItem(a), a0);
  EXPECT_EQ(tree->GetNextSiblingItem(a0), a1);
  EXPECT_EQ(tree->GetNextSiblingItem(a1), a15);
  EXPECT_EQ(tree->GetNextSiblingItem(a15), a2);
  EXPECT_EQ(tree->GetPrevSiblingItem(a2), a15);
  EXPECT_EQ(tree->GetParentItem(a1x), a1);
  EXPECT_EQ(tree->GetParentItem(a), nullptr);
  EXPECT_EQ(tree->GetChildItem(nullptr), nullptr);
  EXPECT_EQ(tree->ItemHasChildren(TVI_ROOT), 4);
  EXPECT_EQ(tree->ItemHasChildren(a), 4);
  EXPECT_EQ(tree->GetChildrenCount(nullptr), 0u);

  // Four top-level items, four children, one grandchild; deeper is not counted.
  EXPECT_EQ(tree->GetCount(), 9u);
  (void)deep;

  EXPECT_EQ(tree->FindChildItem(L"b", TVI_ROOT), b);
  EXPECT_EQ(tree->FindChildItem(L"a1x", a), a1x);  // grandchildren searched under each child
  EXPECT_EQ(tree->FindChildItem(L"deep", a), nullptr);
  EXPECT_EQ(tree->FindChildItem(L"a1", nullptr), nullptr);

  EXPECT_EQ(tree->GetItemData(a1), 0u);
  EXPECT_EQ(tree->SetItemData(a1, 1234), 1);
  EXPECT_EQ(tree->GetItemData(a1), 1234u);
  // A zero replaces a value; on an item that never had one it changes nothing.
  EXPECT_EQ(tree->SetItemData(a1, 0), 1);
  EXPECT_EQ(tree->GetItemData(a1), 0u);
  EXPECT_EQ(tree->SetItemData(a1x, 0), 1);
  EXPECT_EQ(tree->GetItemData(a1x), 0u);
  EXPECT_EQ(tree->SetItemData(a1x, 9), 1);
  EXPECT_EQ(tree->GetItemData(a1x), 9u);
  EXPECT_EQ(tree->SetItemData(a1, 1234), 1);
  EXPECT_EQ(tree->GetItemData(nullptr), static_cast<DWORD>(-1));
  EXPECT_EQ(tree->SetItemData(nullptr, 1), 0);

  EXPECT_EQ(tree->DeleteItem(a1), 1);  // with its descendants
  EXPECT_EQ(tree->ItemHasChildren(a), 3);
  EXPECT_EQ(tree->DeleteItem(nullptr), 0);
  EXPECT_EQ(tree->DeleteAllItems(), 1);
  EXPECT_EQ(tree->GetRootItem(), nullptr);
  EXPECT_TRUE(sink.checks.empty());  // the control's own changes are not reported
}

TEST_F(TreeTest, GetTreeItemTextIsBoundedAndTerminated) {
  HTREEITEM a = tree->InsertItem(L"recording", TVI_ROOT, TVI_LAST);
  std::unique_ptr<wchar_t[]> small(new wchar_t[5]);
  EXPECT_EQ(tree->GetTreeItemText(a, small.get(), 5), 4);
  EXPECT_EQ(std::wstring(small.get()), L"reco");
  wchar_t big[32];
  EXPECT_EQ(tree->GetTreeItemText(TVI_ROOT, big, 32), 9);  // the first top-level item
  EXPECT_EQ(std::wstring(big), L"recording");
  EXPECT_EQ(tree->GetTreeItemText(nullptr, big, 32), -1);
  EXPECT_EQ(tree->GetTreeItemText(a, big, 0), 0);
}

TEST_F(TreeTest, UserChecksPropagateDownAndUp) {
  HTREEITEM dev = tree->InsertItem(L"device", TVI_ROOT, TVI_LAST);
  HTREEITEM day = tree->InsertItem(L"day", dev, TVI_LAST);
  HTREEITEM ch1 = tree->InsertItem(L"ch1", day, TVI_LAST);
  HTREEITEM ch2 = tree->InsertItem(L"ch2", day, TVI_LAST);
  tree->ExpandTreeItem(dev, 2);
  tree->ExpandTreeItem(day, 2);

  // SetCheck touches only the item and reports nothing.
  EXPECT_EQ(tree->SetCheck(ch1, 1), 1);
  EXPECT_EQ(tree->GetCheck(ch1), 1);
  EXPECT_EQ(tree->GetCheck(day), 0);
  EXPECT_TRUE(sink.checks.empty());
  EXPECT_EQ(tree->SetCheck(nullptr, 1), 0);

  // Checking the only unchecked child checks the parent, and so on upward.
  ClickCheck(ch2);
  EXPECT_EQ(tree->GetCheck(ch2), 1);
  EXPECT_EQ(tree->GetCheck(day), 1);
  EXPECT_EQ(tree->GetCheck(dev), 1);
  ASSERT_EQ(sink.boxClicks.size(), 1u);
  EXPECT_EQ(sink.boxClicks[0], std::make_pair(ch2, UINT{1}));
  EXPECT_EQ(sink.checks, (std::vector<std::pair<HTREEITEM, int>>{{ch2, 1}, {day, 1}, {dev, 1}}));
  EXPECT_TRUE(sink.clicks.empty());  // a check-box click is no item click

  // Unchecking a child unchecks all its ancestors; siblings keep their state.
  sink.checks.clear();
  ClickCheck(ch1);
  EXPECT_EQ(tree->GetCheck(ch1), 0);
  EXPECT_EQ(tree->GetCheck(ch2), 1);
  EXPECT_EQ(tree->GetCheck(day), 0);
  EXPECT_EQ(tree->GetCheck(dev), 0);
  EXPECT_EQ(sink.checks, (std::vector<std::pair<HTREEITEM, int>>{{ch1, 0}, {day, 0}, {dev, 0}}));

  // Checking the top passes down to every descendant.
  sink.checks.clear();
  ClickCheck(dev);
  for (HTREEITEM h : {dev, day, ch1, ch2}) EXPECT_EQ(tree->GetCheck(h), 1);
  EXPECT_EQ(sink.checks.size(), 3u);  // dev, day, ch1 changed; ch2 already was

  // Flag changes report no check change; the whole tree checks at once.
  sink.checks.clear();
  tree->SetUserCheckable(0);
  tree->SetItemUserCheckable(ch1, 1);
  EXPECT_TRUE(sink.checks.empty());
  tree->SetAllItemCheck(0);
  EXPECT_EQ(tree->IsAllItemCheck(), 0);
  tree->SetAllItemCheck(1);
  EXPECT_EQ(tree->IsAllItemCheck(), 1);
  EXPECT_EQ(tree->GetCheck(ch2), 1);

  // Text, icon and data changes are not check changes.
  sink.checks.clear();
  tree->SetItemData(ch1, 5);
  tree->SetToolTipText(ch1, L"tip");
  tree->SetItemIcon(ch1, L"none.png");
  EXPECT_TRUE(sink.checks.empty());
}

TEST_F(TreeTest, ClicksKeysAndDoubleClicks) {
  HTREEITEM a = tree->InsertItem(L"alpha", TVI_ROOT, TVI_LAST);
  HTREEITEM b = tree->InsertItem(L"beta", TVI_ROOT, TVI_LAST);
  const QRect ra = tree->visualItemRect(CSFQTTreeCtrl::ItemOf(a));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(ra.left() + 60, ra.center().y()));
  EXPECT_EQ(sink.clicks, std::vector<HTREEITEM>{a});
  EXPECT_EQ(sink.downs, 1);
  EXPECT_TRUE(sink.boxClicks.empty());

  const QRect rb = tree->visualItemRect(CSFQTTreeCtrl::ItemOf(b));
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rb.left() + 60, rb.center().y()));
  EXPECT_EQ(sink.dbl, std::vector<HTREEITEM>{b});
  // Right double click and a double click in the check-box zone report nothing.
  QTest::mouseDClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(rb.left() + 60, rb.center().y()));
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rb.left() + 5, rb.center().y()));
  EXPECT_EQ(sink.dbl.size(), 1u);

  QTest::keyClick(tree, Qt::Key_Delete);
  EXPECT_EQ(sink.keys, std::vector<unsigned>{Qt::Key_Delete});
}

TEST_F(TreeTest, SkinHilightAndIcons) {
  const QString dir = uitest::TempDir(QStringLiteral("tree_skin"));
  uitest::WritePng(dir, QStringLiteral("on.png"), 8, 8, qRgb(0, 200, 0));
  // A folder given without its trailing separator still finds the images.
  SFSetSkinDir(dir.toStdWString().c_str());
  UITreeCtrlStyle style;
  style.strTextColor = L"D0D0D0";
  style.strHilightColor = L"ff7930";
  style.strOnIcon = L"on.png";
  EXPECT_EQ(tree->SetSkin(&style), 1);
  EXPECT_EQ(tree->textColor(), QColor(0xD0, 0xD0, 0xD0));
  HTREEITEM a = tree->InsertItem(L"a", TVI_ROOT, TVI_LAST);
  HTREEITEM a1 = tree->InsertItem(L"a1", a, TVI_LAST);
  QTreeWidgetItem* ia1 = CSFQTTreeCtrl::ItemOf(a1);
  EXPECT_EQ(ia1->foreground(0).color(), QColor(0xD0, 0xD0, 0xD0));

  // Off on a tree without hilighted items leaves the colour.
  ia1->setForeground(0, QColor(1, 2, 3));
  tree->SetItemHilight(a1, 0);
  EXPECT_EQ(ia1->foreground(0).color(), QColor(1, 2, 3));

  tree->SetItemHilight(a1, 1);
  EXPECT_EQ(tree->IsItemHilight(a1), 1);
  EXPECT_EQ(tree->IsAnyChildItemHilight(a), 1);
  EXPECT_EQ(tree->IsAnyChildItemHilight(TVI_ROOT), 0);
  EXPECT_EQ(ia1->foreground(0).color(), QColor(0xff, 0x79, 0x30));
  tree->SetItemHilight(a1, 0);
  EXPECT_EQ(tree->IsItemHilight(a1), 0);
  EXPECT_EQ(ia1->foreground(0).color(), QColor(0xD0, 0xD0, 0xD0));
  tree->SetItemHilight(a1, 1);
  tree->DeleteItem(a1);  // the hilight goes with the item
  EXPECT_EQ(tree->IsAnyChildItemHilight(a), 0);

  tree->SetItemData(a, 77);
  EXPECT_EQ(tree->SetItemIcon(DWORD{77}, 1), 1);
  EXPECT_FALSE(CSFQTTreeCtrl::ItemOf(a)->icon(0).isNull());
  EXPECT_EQ(tree->SetItemIcon(DWORD{78}, 1), 0);

  // Every skin call applies all four values: empty gives black.
  UITreeCtrlStyle empty;
  tree->SetSkin(&empty);
  EXPECT_EQ(tree->textColor(), QColor(0, 0, 0));
  SFSetSkinDir(L"");
}

}  // namespace

// A name given right after the tree was built (as the file list names its
// tree) picks up the application style sheet's rule for that name.
TEST_F(TreeTest, StyleSheetRuleForItsName) {
  qApp->setStyleSheet(QStringLiteral("QTreeView#NamedTree { background-color: #102030; }"));
  auto* named = static_cast<CSFQTTreeCtrl*>(SFCreateTreeCtrl(&sink));
  named->Create(WS_VISIBLE, RECT{0, 0, 200, 200}, win.wnd(), 6, 1);
  named->SetObjectName(L"NamedTree");
  UITreeCtrlStyle skin;
  skin.strTextColor = L"D0D0D0";
  named->SetSkin(&skin);
  win.host.show();
  const QImage shot = named->grab().toImage();
  qApp->setStyleSheet(QString());
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(0x10, 0x20, 0x30));
}
