/*
 * Clicks on real popup menus with a simulated mouse and checks which ids reach the sink. Entries
 * are added with an id and later found by it, so most steps go from id to action to the rectangle
 * that is clicked. The fixture makes a new menu for each test and destroys it afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "sfqtmenu.h"
#include "ui/sffactory.h"

namespace {

class MenuSink : public ISFMenuEvent {
 public:
  std::vector<int> ids;
  void Menu_OnAction(int id) override { ids.push_back(id); }
};

struct MenuTest : ::testing::Test {
  MenuSink sink;
  CSFQTMenu* menu = nullptr;
  void SetUp() override { menu = static_cast<CSFQTMenu*>(SFCreateMenu(&sink)); }
  void TearDown() override { SFDestroyMenu(menu); }
  // Clicks the centre of the entry that actionOf finds, so with a shared id it reaches the latest
  // entry and not the earlier ones.
  void Release(int id, Qt::MouseButton button) {
    QTest::mouseClick(menu, button, Qt::NoModifier, menu->actionGeometry(menu->actionOf(id)).center());
  }
};

TEST_F(MenuTest, ExecReturnsTheChosenEntryAndReportsIt) {
  menu->AddAction(L"Full screen", 1);
  menu->AddSeparator();
  QAction* snap = menu->AddAction(L"Snapshot", 2);
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(snap->data().toInt(), 2);
  QAction* chosen = nullptr;
  // exec blocks in its own event loop, so the click has to be queued beforehand; it runs once that
  // loop turns.
  QTimer::singleShot(0, [&] { Release(2, Qt::LeftButton); });
  chosen = menu->exec(QPoint(10, 10));
  EXPECT_EQ(chosen, snap);
  EXPECT_EQ(sink.ids, std::vector<int>{2});
}

TEST_F(MenuTest, OnlyLeftReleasesOverEnabledEntriesReport) {
  menu->AddAction(L"One", 1);
  menu->AddSeparator();
  menu->AddAction(L"Two", 2);
  menu->Popup(10, 10);
  ASSERT_TRUE(menu->isVisible());
  Release(1, Qt::RightButton);
  EXPECT_TRUE(sink.ids.empty());

  // Shown again so that the next clicks do not depend on whether the right click closed the menu.
  menu->Popup(10, 10);
  EXPECT_TRUE(menu->SetActionEnable(2, false));
  Release(2, Qt::LeftButton);
  // Over the separator.
  const QRect sep = menu->actionGeometry(menu->actions().at(1));
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, sep.center());
  EXPECT_TRUE(sink.ids.empty());
  menu->close();
}

TEST_F(MenuTest, OperationsByIdReachTheLatestEntry) {
  QAction* first = menu->AddAction(L"Cut", 5);
  QAction* second = menu->AddAction(L"Cut again", 5);
  EXPECT_EQ(menu->actionOf(5), second);
  menu->SetActionCheckable(5, true);
  menu->SetActionChecked(5, true);
  bool checked = false;
  menu->IsActionChecked(5, checked);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(first->isChecked());
  menu->SetActionText(5, L"Renamed");
  EXPECT_EQ(second->text(), QStringLiteral("Renamed"));
  EXPECT_EQ(first->text(), QStringLiteral("Cut"));
  menu->SetActionVisible(5, false);
  EXPECT_FALSE(second->isVisible());

  // Unknown ids change nothing.
  EXPECT_FALSE(menu->SetActionEnable(99, false));
  // Starts as true so that a false written for the unknown id would show.
  bool untouched = true;
  menu->IsActionChecked(99, untouched);
  EXPECT_TRUE(untouched);

  // Both entries report the shared id.
  menu->SetActionVisible(5, true);
  menu->Popup(10, 10);
  // Release(5) would click the second entry, so the first is clicked through its own rectangle.
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(first).center());
  EXPECT_EQ(sink.ids, std::vector<int>{5});

  // A sub-menu entry carries its id; a plain sub-menu is added by title.
  MenuSink subSink;
  CSFMenu* sub = SFCreateMenu(&subSink);
  QAction* entry = menu->AddMenu(sub, L"", L"Layouts", 40);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), QStringLiteral("Layouts"));
  EXPECT_EQ(menu->actionOf(40), entry);
  EXPECT_NE(menu->AddMenu(L"More"), nullptr);
  // Takes the entries out before the sub-menu is destroyed, so that the menu does not refer to it
  // any more.
  menu->clear();
  SFDestroyMenu(sub);
}

}  // namespace
