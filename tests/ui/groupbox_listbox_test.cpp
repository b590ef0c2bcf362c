/*
 * Creates a group box and a list box through their factories inside a parent window and checks
 * both the interface calls and the Qt widgets behind them. The group box hands out a content
 * widget that parents the inner controls and follows the box's size. The list box reports mouse
 * presses and releases to its sink, while selection changes through explicit calls.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "listparent.h"
#include "sfqtgroupbox.h"
#include "sfqtlistbox.h"
#include "ui/sffactory.h"

namespace {

TEST(GroupBox, ContentWidgetCoversTheBoxAndShowsItsControls) {
  uitest::ParentWindow win;
  CSFGroupBox* group = SFCreateGroupBox(nullptr);
  group->Create(L"Output", WS_VISIBLE, RECT{20, 20, 320, 220}, win.wnd(), 0);
  auto* box = dynamic_cast<QGroupBox*>(group);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), QStringLiteral("Output"));
  auto* content = static_cast<QWidget*>(group->GetUIWnd());
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->parentWidget(), box);
  // Relative to the box, so it starts at 0,0; the size is 320-20 by 220-20.
  EXPECT_EQ(content->geometry(), QRect(0, 0, 300, 200));
  // A control placed in the group appears.
  CSFRadioBox* radio = SFCreateRadioBox(nullptr);
  radio->Create(L"AVI", WS_VISIBLE, RECT{10, 30, 110, 60}, content, 1);
  // Qt reports a child visible only if its ancestors are shown, so this covers the content widget
  // too.
  EXPECT_TRUE(dynamic_cast<QWidget*>(radio)->isVisible());

  group->MoveWindow(0, 0, 400, 250);
  EXPECT_EQ(content->geometry(), QRect(0, 0, 400, 250));
  EXPECT_EQ(content->minimumSize(), QSize(400, 250));
  // This overload takes edges, not a width and height: 105-5 and 55-5 give 100 by 50.
  RECT r{5, 5, 105, 55};
  group->MoveWindow(&r);
  EXPECT_EQ(box->geometry(), QRect(5, 5, 100, 50));

  // Filled beforehand so that any write by the failing call would show.
  wchar_t buf[4] = {L'a', L'b', L'c', 0};
  EXPECT_EQ(group->GetWindowTextW(buf, 4), -1);
  EXPECT_EQ(std::wstring(buf), L"abc");
  group->ShowWindow(0);
  EXPECT_TRUE(box->isVisible());
  group->SetBorderColor(RGB(1, 2, 3));
  EXPECT_EQ(box->styleSheet(), QStringLiteral("QGroupBox{border: 1px solid rgb(1,2,3)}"));
  EXPECT_EQ(group->SetSkin(), 0);

  CSFGroupBox* hidden = SFCreateGroupBox(nullptr);
  hidden->Create(L"", 0, RECT{0, 0, 10, 10}, win.wnd(), 0);
  EXPECT_FALSE(dynamic_cast<QWidget*>(hidden)->isVisible());
}

class ListBoxSink : public ISFListBoxEvent {
 public:
  std::vector<std::string> log;
  void LIST_OnLButtonDown() override { log.push_back("down"); }
  void LIST_OnLButtonUp() override { log.push_back("up"); }
  void LIST_OnMouseMove() override { log.push_back("move"); }
};

TEST(ListBox, ItemsBoundedTextAndMouseOnlyToTheSink) {
  uitest::ParentWindow win;
  ListBoxSink sink;
  auto* list = static_cast<CSFQTListBox*>(SFCreateListBox(&sink));
  list->Create(WS_VISIBLE, RECT{0, 0, 200, 200}, win.wnd(), 0);
  EXPECT_EQ(list->AddString(L"first"), 0);
  EXPECT_EQ(list->AddString(L"second"), 1);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetCurSel(), -1);

  // Room for two characters and the terminator: "second" is cut to "se", and the return value
  // leaves the terminator out.
  std::unique_ptr<wchar_t[]> small(new wchar_t[3]);
  EXPECT_EQ(list->GetText(1, small.get(), 3), 2);
  EXPECT_EQ(std::wstring(small.get()), L"se");
  // With two items, index 2 is the first one out of range.
  EXPECT_EQ(list->GetText(2, small.get(), 3), -1);

  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(list->item(0)).center());
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down", "up"}));
  EXPECT_EQ(list->GetCurSel(), -1);  // clicking does not select

  EXPECT_EQ(list->SetCurSel(5), -1);
  EXPECT_EQ(list->SetCurSel(1), 1);
  // Returns the count left afterwards: a bad index removes nothing and gives 2, a valid one gives
  // 1.
  EXPECT_EQ(list->DeleteString(7), 2);
  EXPECT_EQ(list->DeleteString(0), 1);
}

}  // namespace
