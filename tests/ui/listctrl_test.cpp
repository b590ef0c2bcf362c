/*
 * Exercises the table-based list control: its cells and columns, check boxes, colours, buttons and
 * context menu. Two receivers take part. The parent window's sink logs what reaches the parent,
 * such as clicks, check changes and button commands, with a record for item, sub-item and data,
 * while the list's own sink collects keys and menu choices. The tests first insert columns, then
 * rows, then act on the list through its interface or with simulated input, and compare return
 * values, widget state and both logs.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "listparent.h"
#include "sfqtbutton.h"
#include "sfqtlistctrl.h"
#include "sfqtmenu.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"

namespace {

using uitest::kListId;

class ListSink : public ISFListCtrlEvent {
 public:
  std::vector<std::pair<int, int>> menu;  // (id, row)
  std::vector<unsigned> keys;
  void OnLVKeyPress(UINT, UINT key) override { keys.push_back(key); }
  void ListMenu_OnAction(int id, int row) override { menu.emplace_back(id, row); }
};

struct ListCtrlTest : ::testing::Test {
  uitest::ParentWindow win;
  ListSink sink;
  CSFQTListCtrl* list = nullptr;
  void SetUp() override {
    list = static_cast<CSFQTListCtrl*>(SFCreateListCtrl(&sink));
    list->Create(WS_VISIBLE, RECT{0, 0, 500, 300}, win.wnd(), kListId, false);
    list->show();
  }
  // Expects an empty list, because row r must land at index r. With a single column the write to
  // column 1 is refused and has no effect.
  void AddRows(int n) {
    for (int r = 0; r < n; ++r) {
      const std::wstring t = L"row" + std::to_wstring(r);
      ASSERT_EQ(list->InsertItem(r, t.c_str()), r);
      list->SetItemText(r, 1, L"b");
    }
  }
  // Gives a position in the viewport, so events must be sent there and not to the list. The cell
  // must already hold an item, or there is no rectangle to take a centre from.
  QPoint CellCenter(int row, int col) { return list->visualItemRect(list->item(row, col)).center(); }
};

TEST_F(ListCtrlTest, RowsColumnsTextAndData) {
  EXPECT_EQ(list->InsertColumn(0, L"Name", 0, 0, 0), 0);
  EXPECT_EQ(list->InsertColumn(1, L"Size", 0, 0, 0), 1);
  // An index may equal the column count, which appends, but not exceed it: 3 would leave a gap
  // after two columns.
  EXPECT_EQ(list->InsertColumn(3, L"Gap", 0, 0, 0), -1);
  EXPECT_EQ(list->InsertColumn(-1, L"Neg", 0, 0, 0), -1);
  EXPECT_EQ(list->columnCount(), 2);
  AddRows(5);
  EXPECT_EQ(list->InsertItem(6, L"x"), -1);
  EXPECT_EQ(list->InsertItem(-1, L"x"), -1);

  // Inserting at an existing row adds an empty row at the end and rewrites row 2.
  EXPECT_EQ(list->InsertItem(2, L"again"), 2);
  EXPECT_EQ(list->GetItemCount(), 6);
  wchar_t buf[16];
  // The count leaves out the terminating zero: five characters for "again".
  EXPECT_EQ(list->GetItemText(2, 0, buf, 16), 5);
  EXPECT_EQ(std::wstring(buf), L"again");
  // An existing but empty cell gives 0 and an empty string, while a missing row or column gives
  // -1.
  EXPECT_EQ(list->GetItemText(5, 0, buf, 16), 0);
  EXPECT_EQ(std::wstring(buf), L"");

  EXPECT_EQ(list->GetItemText(6, 0, buf, 16), -1);
  EXPECT_EQ(list->GetItemText(0, 2, buf, 16), -1);
  EXPECT_EQ(list->SetItemText(0, 2, L"x"), 0);
  EXPECT_EQ(list->SetItemText(9, 0, L"x"), 0);

  EXPECT_EQ(list->SetItemData(1, 77), 1);
  EXPECT_EQ(list->GetItemData(1), 77u);
  // A missing row answers with all bits set, which keeps it apart from a row without data, whose
  // value is 0.
  EXPECT_EQ(list->GetItemData(9), static_cast<DWORD>(-1));
  EXPECT_EQ(list->SetItemData(9, 1), 0);
  // Writing column 0 replaces the item and its data with it.
  list->SetItemText(1, 0, L"new");
  EXPECT_EQ(list->GetItemData(1), 0u);

  // Removing the labels keeps the columns until the next insertion.
  list->DeleteAllColumns();
  EXPECT_EQ(list->columnCount(), 2);
  list->InsertColumn(0, L"Only", 0, 0, 0);
  // The two old columns are dropped by this first insertion, so one is left and not three.
  EXPECT_EQ(list->columnCount(), 1);
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("Only"));
}

// A hidden key column keeps its text but takes no room: columns sized to the
// list's width need no horizontal scroll bar.
TEST_F(ListCtrlTest, HiddenColumnKeepsTextAndTakesNoRoom) {
  for (int c = 0; c < 3; ++c) list->InsertColumn(c, L"c", 0, 0, 0);
  EXPECT_EQ(list->SetColumnHidden(3, true), 0);
  EXPECT_EQ(list->SetColumnHidden(-1, true), 0);
  EXPECT_EQ(list->SetColumnHidden(2, true), 1);
  AddRows(2);
  list->SetItemText(0, 2, L"key");
  // 300 + 150 = 450 fits the list's width of 500. A hidden column still counted with more than 50
  // pixels would bring up the scroll bar.
  list->setColumnWidth(0, 300);
  list->setColumnWidth(1, 150);
  QCoreApplication::processEvents();
  EXPECT_TRUE(list->isColumnHidden(2));
  wchar_t text[8] = {};
  list->GetItemText(0, 2, text, 8);
  EXPECT_STREQ(text, L"key");
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  // Rebuilding the columns starts with every column shown.
  list->DeleteAllColumns();
  EXPECT_FALSE(list->isColumnHidden(2));
}

TEST_F(ListCtrlTest, GetItemTextIsBoundedByTheBufferAndTerminated) {
  list->InsertColumn(0, L"Name", 0, 0, 0);
  list->InsertItem(0, L"abcdefgh");
  // A small heap buffer lets the address checker see any overrun.
  std::unique_ptr<wchar_t[]> small(new wchar_t[4]);
  // Four places hold three characters and the terminator, so the rest of the text is cut.
  EXPECT_EQ(list->GetItemText(0, 0, small.get(), 4), 3);
  EXPECT_EQ(std::wstring(small.get()), L"abc");
  wchar_t one[1] = {L'x'};
  // One place has room for the terminator alone, so the x is overwritten and no character is
  // counted.
  EXPECT_EQ(list->GetItemText(0, 0, one, 1), 0);
  EXPECT_EQ(one[0], L'\0');
  // A size of zero or a null buffer counts as nothing copied and not as an error, hence 0 and not
  // -1.
  EXPECT_EQ(list->GetItemText(0, 0, one, 0), 0);
  EXPECT_EQ(list->GetItemText(0, 0, nullptr, 10), 0);
}

TEST_F(ListCtrlTest, ClicksAndDoubleClicksReachTheParentsMap) {
  list->InsertColumn(0, L"A", 0, 0, 0);
  list->InsertColumn(1, L"B", 0, 0, 0);
  list->InsertColumn(2, L"C", 0, 0, 0);
  list->InsertColumn(3, L"D", 0, 0, 0);
  AddRows(3);
  // AddRows fills columns 0 and 1 only. This text creates the item whose rectangle the click below
  // needs.
  list->SetItemText(1, 3, L"d");
  list->SetItemData(1, 4242);

  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(1, 3));
  ASSERT_EQ(win.sink.log, (std::vector<std::string>{"click"}));
  EXPECT_EQ(win.sink.records[0].iItem, 1);
  EXPECT_EQ(win.sink.records[0].iSubItem, 3);
  EXPECT_EQ(win.sink.records[0].lParam, 0);  // only column 0 carries the data
  EXPECT_EQ(list->GetCurID(), 1);
  // A click outside column 0 brings no data in its record, but the row's data can still be found
  // through the current row.
  EXPECT_EQ(list->GetItemData(list->GetCurID()), 4242u);

  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(1, 0));
  EXPECT_EQ(win.sink.records.back().lParam, 4242);

  win.sink.log.clear();
  win.sink.records.clear();
  // A double click as a user makes it: a click, then the second press.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(2, 0));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(2, 0));
  ASSERT_FALSE(win.sink.log.empty());
  // The first click logs its own entry, so only the last one is compared.
  EXPECT_EQ(win.sink.log.back(), "dbl");
  EXPECT_EQ(win.sink.records.back().iItem, 2);
  EXPECT_EQ(list->GetCurID(), 2);

  // Keys go to the sink and do not move the selection.
  const int selected = list->GetFirstSelectedRow();
  // Without a selected row the comparison below would hold trivially, -1 against -1.
  ASSERT_NE(selected, -1);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(sink.keys, (std::vector<unsigned>{Qt::Key_Down}));
  EXPECT_EQ(list->GetFirstSelectedRow(), selected);
}

TEST_F(ListCtrlTest, RowCheckBoxesAndSelectAll) {
  ImageRadioBox unused;
  EXPECT_EQ(list->InsertColumnCheck(0, unused), 0);
  list->InsertColumn(1, L"Name", 0, 0, 0);
  ASSERT_NE(list->headerCheckBox(), nullptr);
  list->InsertRow(3);
  for (int r = 0; r < 3; ++r) {
    list->SetItemCheckBox(r);
    list->SetItemText(r, 1, L"n");
  }
  ASSERT_NE(list->RowCheckBox(2), nullptr);

  // Programmatic checks change neither the select-all box nor notify.
  EXPECT_EQ(list->SetCheck(0, 1), 1);
  EXPECT_EQ(list->SetCheck(1, 1), 1);
  EXPECT_EQ(list->SetCheck(3, 1), 0);
  EXPECT_EQ(list->SetCheck(-1, 1), 0);
  EXPECT_FALSE(list->headerCheckBox()->isChecked());
  // Three valid or refused calls above must leave the parent's log empty, so that the next entry
  // can only come from the user's click.
  EXPECT_TRUE(win.sink.log.empty());

  // The user checks the last unchecked row: the select-all box follows.
  list->RowCheckBox(2)->click();
  EXPECT_TRUE(list->headerCheckBox()->isChecked());
  ASSERT_EQ(win.sink.log, (std::vector<std::string>{"rowcheck"}));
  // For check boxes the record is used differently from a click: iItem holds the new state and
  // iSubItem the row, here checked in row 2.
  EXPECT_EQ(win.sink.records[0].iItem, 1);
  EXPECT_EQ(win.sink.records[0].iSubItem, 2);

  // Unchecking any row unchecks it.
  list->RowCheckBox(0)->click();
  EXPECT_FALSE(list->headerCheckBox()->isChecked());
  EXPECT_EQ(win.sink.records.back().iItem, 0);
  EXPECT_EQ(win.sink.records.back().iSubItem, 0);

  // Select-all checks every row with one notification.
  win.sink.log.clear();
  list->headerCheckBox()->click();
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(list->RowCheckBox(r)->isChecked()) << r;
  // Exactly one entry, so the three rows changed by the header must not each report their own
  // check.
  ASSERT_EQ(win.sink.log, (std::vector<std::string>{"allcheck"}));
  EXPECT_EQ(win.sink.records.back().iItem, 1);
  list->headerCheckBox()->click();
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(list->RowCheckBox(r)->isChecked()) << r;
  EXPECT_EQ(win.sink.records.back().iItem, 0);

  list->SetCheck(0, 1);
  list->SetCheck(1, 1);
  list->SetCheck(2, 1);
  // The three calls above ticked every row but left the header box alone; it catches up only here.
  EXPECT_EQ(list->SetAllCheck(), 1);
  EXPECT_TRUE(list->headerCheckBox()->isChecked());
  EXPECT_EQ(list->DeleteAllItems(), 1);
  // An empty list must not keep a ticked select-all box.
  EXPECT_FALSE(list->headerCheckBox()->isChecked());
  EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(ListCtrlTest, SkinRowColoursAndAlignment) {
  ListCtrlStyle style;
  // Six hex digits for red, green and blue: row 0 later shows 0x10, 0x20, 0x30.
  style.strEvenColor = L"102030";
  style.strOddColor = L"";  // empty gives black
  style.nHeaderHeight = 30;
  style.nRowHeight = 22;
  EXPECT_EQ(list->SetSkin(nullptr), 0);
  EXPECT_EQ(list->SetSkin(&style), 1);
  EXPECT_EQ(list->horizontalHeader()->height(), 30);
  list->InsertColumn(0, L"A", 0, 0, 0);
  list->InsertColumn(1, L"B", 0, 0, 0);
  // Set before the rows are added, so the new cells take over the alignment.
  list->SetColumnTextAlign(1, DT_RIGHT | DT_VCENTER);
  AddRows(3);
  EXPECT_EQ(list->rowHeight(), 22);
  // The control's own rowHeight, without an argument, hides the one of the base class, so the
  // latter has to be named in full.
  EXPECT_EQ(list->QTableWidget::rowHeight(0), 22);
  EXPECT_EQ(list->item(1, 1)->textAlignment(), static_cast<int>(Qt::AlignRight | Qt::AlignVCenter));

  // Lasts only until the next insertion recolours the rows.
  list->SetRowColor(1, 1, 2, 3);
  EXPECT_EQ(list->item(1, 0)->background().color(), QColor(1, 2, 3));
  list->InsertItem(3, L"more");  // repaints: row 1 gets its alternating colour back
  EXPECT_EQ(list->item(1, 0)->background().color(), QColor(0, 0, 0));
  EXPECT_EQ(list->item(0, 1)->background().color(), QColor(0x10, 0x20, 0x30));
}

TEST_F(ListCtrlTest, CellButtonsSendClickAndCommand) {
  list->InsertColumn(0, L"A", 0, 0, 0);
  list->InsertColumn(1, L"B", 0, 0, 0);
  AddRows(2);
  list->SetItemData(1, 9);
  list->SetItemWidget(1, 1, nullptr);
  QWidget* container = list->indexWidget(list->model()->index(1, 1));
  ASSERT_NE(container, nullptr);
  const QList<CSFQTButton*> buttons = container->findChildren<CSFQTButton*>();
  // Must hold before the indexed accesses below.
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->pos().x(), 10);
  EXPECT_EQ(buttons[1]->pos().x(), 35);
  buttons[1]->click();
  // The click arrives before the command, so the parent knows the row by the time it handles the
  // button.
  ASSERT_EQ(win.sink.log, (std::vector<std::string>{"click", "cmd:2135"}));
  EXPECT_EQ(win.sink.records[0].iItem, 1);
  // The button sits in column 1, but the record names column 0, the one that carries the row's
  // data.
  EXPECT_EQ(win.sink.records[0].iSubItem, 0);
  EXPECT_EQ(win.sink.records[0].lParam, 9);
}

TEST_F(ListCtrlTest, ContextMenuReportsTheChoiceWithTheRow) {
  list->InsertColumn(0, L"A", 0, 0, 0);
  AddRows(3);
  list->AddMenuAction(L"Open", 7);
  list->AddMenuAction(L"Delete", 8);
  CSFQTMenu* menu = list->contextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().size(), 3);  // a separator between the entries

  bool ran = false;
  // The event sent below does not return until the menu is closed, so the choice has to be
  // scheduled beforehand. The timer fires inside the menu's own event loop.
  QTimer::singleShot(0, [&] {
    ran = true;
    QAction* del = menu->actionOf(8);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(del).center());
    // Ends that loop even if the click missed the entry; otherwise the test would hang.
    if (menu->isVisible()) menu->close();
  });
  QContextMenuEvent ev(QContextMenuEvent::Mouse, CellCenter(2, 0), list->viewport()->mapToGlobal(CellCenter(2, 0)));
  QCoreApplication::sendEvent(list->viewport(), &ev);
  EXPECT_TRUE(ran);
  EXPECT_EQ(sink.menu, (std::vector<std::pair<int, int>>{{8, 2}}));

  // Below the last row no menu opens.
  ran = false;
  // Again only a way out should a menu open. With none open, this runs later, in processEvents.
  QTimer::singleShot(0, [&] {
    ran = true;
    menu->close();
  });
  // Three rows do not reach the bottom of the 300-pixel list, so this point lies on no row.
  const QPoint below(5, list->viewport()->height() - 3);
  QContextMenuEvent none(QContextMenuEvent::Mouse, below, list->viewport()->mapToGlobal(below));
  QCoreApplication::sendEvent(list->viewport(), &none);
  EXPECT_FALSE(menu->isVisible());
  QCoreApplication::processEvents();
  // Still the single choice from the first menu.
  EXPECT_EQ(sink.menu.size(), 1u);
}

}  // namespace
