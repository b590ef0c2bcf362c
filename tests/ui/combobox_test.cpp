/*
 * Checks a combo box's item calls, the events a user's choice raises, and the picture it picks for
 * its closed and open states. The fixture creates the box with id 12 inside a host window and
 * gives it a sink that logs "sel" for a changed selection and "pick" for a choice made by the
 * user. Calls made by the program must leave that log empty, while keyboard and activation events
 * must fill it.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include "listparent.h"
#include "sfqtcombobox.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"

namespace {

class ComboSink : public ISFComboBoxEvent {
 public:
  std::vector<std::string> log;
  void SelectChanged(int id, int index) override { log.push_back("sel " + std::to_string(id) + ":" + std::to_string(index)); }
  void OnSelectChangedEx(int id, int index) override {
    log.push_back("pick " + std::to_string(id) + ":" + std::to_string(index));
  }
};

// A new fixture is built for each test, so each one starts with an empty box and an empty log.
struct ComboTest : ::testing::Test {
  uitest::ParentWindow win;
  ComboSink sink;
  CSFQTComboBox* combo = nullptr;
  void SetUp() override {
    // The factory returns the interface; the cast gives the tests the Qt members, such as
    // activated and showPopup.
    combo = static_cast<CSFQTComboBox*>(SFCreateComboBox(&sink));
    combo->Create(WS_VISIBLE, RECT{10, 10, 210, 40}, win.wnd(), 12);
  }
};

TEST_F(ComboTest, ItemOperationsRaiseNoEvents) {
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(combo->AddString(L"Local Disk"), 0);
  EXPECT_EQ(combo->AddString(L"Extern Disk"), 1);
  EXPECT_EQ(combo->AddString(L"Third"), 2);
  EXPECT_EQ(combo->SetCurSel(2), 2);
  // With three items the valid indexes are 0 to 2; 3 is refused with -1.
  EXPECT_EQ(combo->SetCurSel(3), -1);
  EXPECT_EQ(combo->SetCurSel(-1), -1);
  EXPECT_EQ(combo->DeleteString(3), -1);
  // The result is the number of items left, here 3 - 1 = 2, and not the index removed.
  EXPECT_EQ(combo->DeleteString(0), 2);
  EXPECT_EQ(combo->SetLBText(5, L"x"), -1);
  EXPECT_EQ(combo->SetLBText(0, L"Extern"), 0);
  EXPECT_EQ(combo->GetCount(), 2);
  EXPECT_EQ(combo->iconSize(), QSize(1, CSFQTComboBox::kItemHeight));
  combo->ResetContent();
  EXPECT_EQ(combo->GetCount(), 0);
  combo->AddString(L"a");
  combo->Clear();
  EXPECT_TRUE(sink.log.empty());
}

TEST_F(ComboTest, GetLBTextIsBoundedAndLeavesTheRestUntouched) {
  combo->AddString(L"Extern Disk");
  wchar_t buf[8];
  // The filler shows which elements are written: a limit of 5 allows four characters and the
  // terminator, so buf[5] must still be '#'.
  std::fill(std::begin(buf), std::end(buf), L'#');
  EXPECT_EQ(combo->GetLBText(0, buf, 5), 4);
  EXPECT_EQ(std::wstring(buf), L"Exte");
  EXPECT_EQ(buf[5], L'#');
  EXPECT_EQ(combo->GetLBText(1, buf, 8), -1);
  EXPECT_EQ(combo->GetLBText(-1, buf, 8), -1);
}

TEST_F(ComboTest, UserChoicesReachTheSink) {
  combo->AddString(L"a");
  combo->AddString(L"b");
  combo->SetCurSel(0);
  // The user picks the current item: only the pick is reported.
  emit combo->activated(0);
  EXPECT_EQ(sink.log, std::vector<std::string>{"pick 12:0"});
  sink.log.clear();
  // Keyboard: the selection moves and both are reported.
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->GetCurSel(), 1);
  ASSERT_FALSE(sink.log.empty());
  // Only the first entry is pinned: the selection change has to come before the pick.
  EXPECT_EQ(sink.log.front(), "sel 12:1");

  // The wheel never changes the selection.
  sink.log.clear();
  // An angle delta of -120 is one wheel notch towards the user.
  QWheelEvent wheel(QPointF(5, 5), QPointF(combo->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(combo, &wheel);
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_TRUE(sink.log.empty());
}

TEST_F(ComboTest, OpenNearTheScreenBottomUsesTheListAbovePicture) {
  ImageComboBoxStyle style;
  // Three 100 x 25 strips stacked in one picture: closed, list below, list above.
  style.strNormalRect = L"0,0,100,25";
  style.strDownRect = L"0,25,100,25";
  style.strUpRect = L"0,50,100,25";
  EXPECT_EQ(combo->SetSkin(nullptr), 0);
  EXPECT_EQ(combo->SetSkin(&style), 1);
  for (int i = 0; i < 10; ++i) combo->AddString(L"item");
  EXPECT_EQ(combo->CurrentPictureRect(), QRect(0, 0, 100, 25));
  const QRect screen = combo->screen()->geometry();
  // The box ends 40 pixels into the host, which leaves roughly 60 pixels under it, too few for ten
  // items, so the list has to open upwards.
  win.host.move(0, screen.bottom() - 100);
  combo->showPopup();
  EXPECT_TRUE(combo->popupOpen());
  EXPECT_EQ(combo->paintState(), 2);
  EXPECT_EQ(combo->CurrentPictureRect(), QRect(0, 50, 100, 25));
  combo->hidePopup();
  // The popup is closed before the move and opened again after it, because the side is chosen anew
  // on opening.
  win.host.move(0, 0);
  combo->showPopup();
  EXPECT_EQ(combo->CurrentPictureRect(), QRect(0, 25, 100, 25));
  combo->hidePopup();
  EXPECT_EQ(combo->paintState(), 0);

  // Qt's own look takes no skin.
  CSFComboBox* plain = SFCreateComboBox(nullptr);
  // The same style was accepted above, so the 0 comes from this setting and not from the record.
  plain->SetOriginStyle(1);
  EXPECT_EQ(plain->SetSkin(&style), 0);
  delete plain;
}

}  // namespace
