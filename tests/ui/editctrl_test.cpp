/*
 * Drives an edit control with Qt key and mouse events and checks both the widget and the callbacks
 * it sends. The fixture creates the control inside a parent window with a recording sink, so one
 * ordered log shows what was reported and when. A test that measures a single step clears the log
 * first.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "listparent.h"
#include "sfqteditctrl.h"
#include "ui/sffactory.h"

namespace {

class EditSink : public ISFEditCtrlEvent {
 public:
  std::vector<std::string> log;
  std::wstring lastText;
  void EDIT_OnTextChange(UINT, wchar_t* text) override {
    log.push_back("change");
    lastText = text;
  }
  void EDIT_OnEditingFinished(UINT, wchar_t*) override { log.push_back("finished"); }
  void EDIT_OnEditclicked(UINT id) override { log.push_back("clicked " + std::to_string(id)); }
  void edit_FocusOutEvent(UINT, wchar_t* text) override {
    log.push_back("focusout");
    lastText = text;
  }
  void OnDlgKeyDown(UINT, UINT key) override { log.push_back("key " + std::to_string(key)); }
};

struct EditTest : ::testing::Test {
  uitest::ParentWindow win;
  EditSink sink;
  CSFQTEditCtrl* edit = nullptr;
  void SetUp() override {
    edit = static_cast<CSFQTEditCtrl*>(SFCreateEditCtrl(&sink));
    edit->Create(WS_VISIBLE, RECT{10, 20, 210, 45}, win.wnd(), 31);
  }
};

TEST_F(EditTest, TextGetterIsBoundedAndChangesAreReported) {
  EXPECT_EQ(edit->objectName(), QStringLiteral("MainEditCtrl"));
  // RECT holds corners while QRect holds a size: 210 - 10 = 200 wide and 45 - 20 = 25 high.
  EXPECT_EQ(edit->geometry(), QRect(10, 20, 200, 25));
  edit->SetWindowTextW(L"abcdef");
  EXPECT_EQ(sink.log, std::vector<std::string>{"change"});
  EXPECT_EQ(sink.lastText, L"abcdef");
  std::unique_ptr<wchar_t[]> small(new wchar_t[4]);
  // The size includes the terminator: room for 4 gives 3 characters and a null, and the result
  // does not count the null.
  EXPECT_EQ(edit->GetWindowTextW(small.get(), 4), 3);
  EXPECT_EQ(std::wstring(small.get()), L"abc");
  wchar_t big[16];
  EXPECT_EQ(edit->GetWindowTextW(big, 16), 6);
  EXPECT_EQ(edit->GetWindowTextW(nullptr, 16), 0);

  int x = -1, y = -1;
  // The host moves but the answer stays 10, 20, so the position is relative to the parent, not the
  // screen.
  win.host.move(300, 200);
  edit->GetmapToGlobal(x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
}

TEST_F(EditTest, NumbersOnly) {
  edit->InputNumberOnly();
  edit->setFocus();
  // A leading zero is refused, a seventh digit is dropped and a letter is ignored, while the zero
  // inside 905 is kept.
  struct Case {
    const char* typed;
    const char* result;
  } cases[] = {{"0", ""}, {"1234567", "123456"}, {"905", "905"}, {"12a", "12"}};
  for (const Case& c : cases) {
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.result)) << c.typed;
  }
}

TEST_F(EditTest, ReturnReportsFocusOutBeforeTheKeyAndDropsTheFocus) {
  win.host.activateWindow();
  edit->setFocus();
  edit->SetWindowTextW(L"path");
  // Removes the change logged by SetWindowTextW, so index 0 belongs to the Return key.
  sink.log.clear();
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_GE(sink.log.size(), 2u);
  EXPECT_EQ(sink.log[0], "focusout");
  EXPECT_EQ(sink.log[1], "key " + std::to_string(Qt::Key_Return));
  EXPECT_FALSE(edit->hasFocus());

  sink.log.clear();
  QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  ASSERT_FALSE(sink.log.empty());
  EXPECT_EQ(sink.log[0], "clicked 31");
  sink.log.clear();
  QTest::mouseClick(edit, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(std::find(sink.log.begin(), sink.log.end(), "clicked 31") == sink.log.end());
}

TEST_F(EditTest, AlignmentReadOnlyAndEcho) {
  // Expected values are sums of Qt flags: 0x84 is 0x80 (vertical centre) plus 0x4 (horizontal
  // centre). Right wins when right and centre are both given.
  struct Case {
    UINT fmt;
    int flags;
  } cases[] = {{DT_LEFT, 0x1},
               {DT_CENTER, 0x4},
               {DT_RIGHT | DT_CENTER, 0x2},
               {DT_CENTER | DT_VCENTER, 0x84},
               {DT_WORDBREAK, 0x1201},
               {DT_SINGLELINE | DT_VCENTER, 0x181}};
  for (const Case& c : cases) {
    edit->SetTextAlignFlag(c.fmt);
    EXPECT_EQ(edit->textAlignFlags(), c.flags) << c.fmt;
  }
  edit->EnableWindow(0);
  edit->SetReadOnly(1);
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(edit->isReadOnly());
  edit->SetEchoMode(1);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
}

}  // namespace
