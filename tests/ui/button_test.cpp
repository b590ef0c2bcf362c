/*
 * Drives a button through its interface with synthetic mouse and hover events and checks what is
 * reported, in which order, and what is drawn. A sink on the button and a message map on the
 * parent dialog write to one shared vector through g_log, so a single comparison covers the order
 * across both objects. The skin test also changes the skin folder, a setting made through a free
 * function and not tied to a button, and so sets it again at its end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "qtappenv.h"
#include "sfqtbutton.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"

namespace {

// Points at the running test's sink log, and is null outside that span so that ParentSink never
// writes to a vector that is gone.
std::vector<std::string>* g_log = nullptr;

class ButtonSink : public ISFButtonEvent {
 public:
  std::vector<std::string> log;
  void BTN_OnLButtonDown(UINT id, UINT, POINT) override { log.push_back("down" + std::to_string(id)); }
  void BTN_OnLButtonUp(UINT id, UINT, POINT) override { log.push_back("up" + std::to_string(id)); }
  void BTN_OnClicked(UINT id) override { log.push_back("clicked" + std::to_string(id)); }
};

class ParentSink : public ISFDialogEvent {
  SF_DECLARE_MSGMAP()
 public:
  int Dlg_OnInitDialog(bool) override { return 1; }
  void OnButton() {
    if (g_log) g_log->push_back("command");
  }
};

SF_BEGIN_MSGMAP(ParentSink)
  SF_ON_COMMAND(120, OnButton)
SF_END_MSGMAP()

QWidget* W(CSFButton* b) { return dynamic_cast<QWidget*>(b); }

TEST(Button, LeftClickOrderReachesTheParentLast) {
  ParentSink parentSink;
  // parentSink is declared first and therefore outlives the dialog that calls it.
  CSFDialog* dlg = SFCreateDialog(&parentSink, nullptr, Qt::WindowFlags());
  dlg->MoveWindow(0, 0, 300, 200);
  dlg->ShowWindow(1);
  ButtonSink sink;
  g_log = &sink.log;
  CSFButton* btn = SFCreateButton(&sink);
  ASSERT_EQ(btn->Create(L"Go", WS_VISIBLE, RECT{10, 10, 110, 40}, dlg->GetUIWnd(), 120), 1);
  QTest::mouseClick(W(btn), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down120", "up120", "clicked120", "command"}));

  // Right button: only the release is reported, but the pressed look shows.
  sink.log.clear();
  // Press and release are sent separately because the pressed state can only be seen between them.
  QTest::mousePress(W(btn), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(static_cast<CSFQTButton*>(btn)->state(), CSFQTButton::StatePressed);
  QTest::mouseRelease(W(btn), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"up120"}));
  EXPECT_EQ(static_cast<CSFQTButton*>(btn)->state(), CSFQTButton::StateNormal);
  g_log = nullptr;
  SFDestroyDialog(dlg);
}

TEST(Button, WithoutParentRaisesSinkEventsOnly) {
  ButtonSink sink;
  CSFButton* btn = SFCreateButton(&sink);
  btn->Create(L"x", WS_VISIBLE, RECT{0, 0, 50, 20}, nullptr, 7);
  QTest::mouseClick(W(btn), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down7", "up7", "clicked7"}));
  delete btn;
}

TEST(Button, CreateTextAlignAndRect) {
  CSFButton* hidden = SFCreateButton(nullptr);
  // The style has a bit set, but not WS_VISIBLE, so the button must stay hidden until
  // ShowWindow(1).
  hidden->Create(L"h", 0x10000, RECT{0, 0, 10, 10}, nullptr, 1);
  EXPECT_FALSE(W(hidden)->isVisible());
  hidden->ShowWindow(1);
  EXPECT_TRUE(W(hidden)->isVisible());
  delete hidden;

  auto* btn = static_cast<CSFQTButton*>(SFCreateButton(nullptr));
  btn->Create(L"Hello", WS_VISIBLE, RECT{10, 20, 110, 50}, nullptr, 2);
  EXPECT_EQ(W(btn)->geometry(), QRect(10, 20, 100, 30));
  RECT r{};
  // The rectangle read back has inclusive edges: left 10 and width 100 give right 10 + 100 - 1 =
  // 109.
  btn->GetBTNWindowRect(&r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 109);
  EXPECT_EQ(r.bottom, 49);

  // The results are Qt text flags: 0x184 is 0x100 (single line) with 0x80 and 0x4 (centred both
  // ways). In the last row 0x35 is 0x15 plus 0x20, and that bit turns the wrapping result into the
  // single-line one.
  struct {
    UINT flags;
    int expect;
  } aligns[] = {{37, 0x184}, {36, 0x181}, {2, 0x182}, {0, 0x181}, {0x15, Qt::AlignCenter | Qt::TextWrapAnywhere},
                {0x35, 0x184}};
  for (const auto& a : aligns) {
    btn->SetTextAlign(a.flags);
    EXPECT_EQ(btn->textFlags(), a.expect) << a.flags;
  }
  EXPECT_EQ(btn->elideMode(), Qt::ElideNone);
  btn->SetTextAlign(0x8000 | 1);
  EXPECT_EQ(btn->elideMode(), Qt::ElideRight);
  btn->SetTextAlign(1);
  EXPECT_EQ(btn->elideMode(), Qt::ElideRight);  // for good

  // MoveWindow takes inclusive edges, unlike Create: 5 to 14 is 14 - 5 + 1 = 10 pixels wide.
  RECT mv{5, 6, 14, 15};
  btn->MoveWindow(&mv);
  EXPECT_EQ(W(btn)->geometry(), QRect(5, 6, 10, 10));
  delete btn;
}

TEST(Button, TextGetterIsBoundedAndTerminated) {
  CSFButton* btn = SFCreateButton(nullptr);
  btn->Create(L"Hello \u00e9t\u00e9", 0, RECT{0, 0, 10, 10}, nullptr, 1);
  wchar_t big[32];
  EXPECT_EQ(btn->GetWindowTextW(big, 32), 9);
  EXPECT_EQ(std::wstring(big), L"Hello \u00e9t\u00e9");
  // The fourth element lies past the limit of 3 passed below and shows any overrun; two characters
  // and the terminator fill the rest.
  wchar_t small[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(btn->GetWindowTextW(small, 3), 2);
  EXPECT_EQ(std::wstring(small), L"He");
  EXPECT_EQ(small[3], L'x');
  // With a limit of 0 there is no room even for the terminator, so nothing may be written.
  wchar_t none = L'x';
  EXPECT_EQ(btn->GetWindowTextW(&none, 0), 0);
  EXPECT_EQ(none, L'x');
  EXPECT_EQ(btn->GetWindowTextW(nullptr, 10), 0);
  btn->SetWindowTextW(L"New");
  EXPECT_EQ(btn->GetWindowTextW(big, 32), 3);
  delete btn;
}

TEST(Button, SkinWithOnlyTheNormalImage) {
  const QString dir = uitest::TempDir(QStringLiteral("button_skin"));
  uitest::WritePng(dir, QStringLiteral("b_n.png"), 20, 20, qRgb(255, 0, 0));
  SFSetSkinDir((dir + QLatin1Char('/')).toStdWString().c_str());
  auto* btn = static_cast<CSFQTButton*>(SFCreateButton(nullptr));
  btn->Create(L"", WS_VISIBLE, RECT{0, 0, 40, 40}, nullptr, 1);
  EXPECT_EQ(btn->SetSkin(nullptr), 0);
  ImageButtonStyle style;
  style.strNormal = L"b_n.png";
  EXPECT_EQ(btn->SetSkin(&style), 1);
  EXPECT_EQ(W(btn)->grab().toImage().pixel(20, 20), qRgb(255, 0, 0));
  // Sent by hand, so the hover state does not depend on where the real pointer is.
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(W(btn), &enter);
  EXPECT_EQ(btn->state(), CSFQTButton::StateHover);
  EXPECT_NE(W(btn)->grab().toImage().pixel(20, 20), qRgb(255, 0, 0));
  // An all-empty record changes no image.
  ImageButtonStyle empty;
  btn->SetSkin(&empty);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(W(btn), &leave);
  EXPECT_EQ(W(btn)->grab().toImage().pixel(20, 20), qRgb(255, 0, 0));
  delete btn;
  SFSetSkinDir(L"");
}

}  // namespace
