/*
 * Checks when a check box toggles, what its parent can read at that moment, and how its eight
 * state pictures are fitted to the box size. The click test links sink, parent and box through two
 * globals: the parent's command handler reads the box through g_box and leaves the value in
 * g_seenCheck. The picture tests use colours that tell where a pixel came from, first on the
 * stretch function alone and then on a resized box.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "qtappenv.h"
#include "sfninepart.h"
#include "sfqtcheckbox.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"

namespace {

// Starts at -1, a value the tests never expect from GetCheck, so a handler that did not run cannot
// pass for a state.
int g_seenCheck = -1;
CSFCheckBox* g_box = nullptr;

class BoxSink : public ISFCheckBoxEvent {
 public:
  std::vector<std::string> log;
  void BTN_OnLButtonDown() override { log.push_back("down"); }
  void BTN_OnLButtonUp() override { log.push_back("up"); }
};

class BoxParent : public ISFDialogEvent {
  SF_DECLARE_MSGMAP()
 public:
  int commands = 0;
  int Dlg_OnInitDialog(bool) override { return 1; }
  void OnBox() {
    ++commands;
    // Reading inside the command handler proves the order: the toggle must be finished before the
    // parent is told. g_box must be set before the first click, since it is dereferenced here.
    g_box->GetCheck(g_seenCheck);
  }
};

SF_BEGIN_MSGMAP(BoxParent)
  SF_ON_COMMAND(55, OnBox)
SF_END_MSGMAP()

QWidget* W(CSFCheckBox* b) { return dynamic_cast<QWidget*>(b); }

TEST(CheckBox, OnlyACompletedLeftClickToggles) {
  BoxParent parent;
  CSFDialog* dlg = SFCreateDialog(&parent, nullptr, Qt::WindowFlags());
  dlg->MoveWindow(0, 0, 200, 100);
  dlg->ShowWindow(1);
  BoxSink sink;
  CSFCheckBox* box = SFCreateCheckBox(&sink);
  g_box = box;
  box->Create("Check", WS_VISIBLE, RECT{10, 10, 90, 40}, dlg->GetUIWnd(), 55);
  int check = -1;
  box->GetCheck(check);
  EXPECT_EQ(check, 0);

  QTest::mouseClick(W(box), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"down", "up"}));
  EXPECT_EQ(parent.commands, 1);
  EXPECT_EQ(g_seenCheck, 1);  // the parent already reads the new state

  // Right click and a press released outside: no toggle, no command.
  QTest::mouseClick(W(box), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mousePress(W(box), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // The box is 80 x 30, so (500, 500) is well outside it and the press does not complete a click.
  QTest::mouseRelease(W(box), Qt::LeftButton, Qt::NoModifier, QPoint(500, 500));
  box->GetCheck(check);
  EXPECT_EQ(check, 1);
  EXPECT_EQ(parent.commands, 1);

  // The box is already checked, so reading 1 afterwards shows that 5 is stored as plain "checked"
  // and not returned as 5.
  box->SetCheck(5);
  box->GetCheck(check);
  EXPECT_EQ(check, 1);
  box->SetCheck(0);
  box->GetCheck(check);
  EXPECT_EQ(check, 0);
  EXPECT_EQ(parent.commands, 1);

  wchar_t buf[4];
  EXPECT_EQ(box->GetWindowTextW(buf, 4), 3);
  EXPECT_EQ(std::wstring(buf), L"Che");
  g_box = nullptr;
  SFDestroyDialog(dlg);
}

TEST(CheckBox, NinePartStretchKeepsCornersAndRepeatsTheMiddle) {
  // Red holds the column and green the row, so a pixel names its source: (10, 3) is rgb(100, 30,
  // 7).
  QImage src(20, 20, QImage::Format_ARGB32);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) src.setPixel(x, y, qRgb(x * 10, y * 10, 7));
  const QImage out = sf_ninepart::Stretch(QPixmap::fromImage(src), QSize(60, 20)).toImage();
  ASSERT_EQ(out.size(), QSize(60, 20));
  EXPECT_EQ(out.pixel(0, 0), src.pixel(0, 0));
  EXPECT_EQ(out.pixel(9, 5), src.pixel(9, 5));
  EXPECT_EQ(out.pixel(59, 19), src.pixel(19, 19));
  EXPECT_EQ(out.pixel(50, 3), src.pixel(10, 3));  // right part starts at W - d
  // Columns 10 to 49 must all repeat source column 10, the one between the two kept 10-pixel
  // sides.
  for (int x = 10; x < 50; ++x) EXPECT_EQ(out.pixel(x, 3), src.pixel(10, 3)) << x;
}

TEST(CheckBox, ResizingScalesFromTheOriginalImages) {
  const QString dir = uitest::TempDir(QStringLiteral("checkbox_skin"));
  ImageCheckBox style;
  // The order fixes the index used with image() below: entry 3 is the unchecked normal picture,
  // written with red 20 * 3 = 60.
  std::wstring* fields[8] = {&style.strCheckedNormal,   &style.strCheckedHover,    &style.strCheckedPressed,
                             &style.strUncheckedNormal, &style.strUncheckedHover,  &style.strUncheckedPressed,
                             &style.strCheckedDisabled, &style.strUncheckedDisabled};
  for (int i = 0; i < 8; ++i) {
    uitest::WritePng(dir, QStringLiteral("c%1.png").arg(i), 20, 20, qRgb(20 * i, 0, 0));
    *fields[i] = (dir + QStringLiteral("/c%1.png").arg(i)).toStdWString();
  }
  auto* box = static_cast<CSFQTCheckBox*>(SFCreateCheckBox(nullptr));
  box->Create("", 0, RECT{0, 0, 20, 20}, nullptr, 1);
  box->ShowWindow(1);
  ASSERT_EQ(box->SetSkin(&style), 1);
  EXPECT_EQ(box->image(3).size(), QSize(20, 20));
  box->MoveWindow(0, 0, 10, 10);  // crop
  EXPECT_EQ(box->image(3).size(), QSize(10, 10));
  box->MoveWindow(0, 0, 60, 20);  // stretched from the 20 x 20 originals, not the crop
  EXPECT_EQ(box->image(3).size(), QSize(60, 20));
  const QImage img = box->image(3).toImage();
  // darker(200) halves the brightness, so red 60 becomes 30 on the border. A stretch made from the
  // 10 x 10 crop would have lost the right and bottom border already.
  EXPECT_EQ(img.pixel(59, 19), QColor(60, 0, 0).darker(200).rgb());  // the original's border survives
  delete box;

  // Without images the standard look is drawn (no crash, not transparent).
  CSFCheckBox* plain = SFCreateCheckBox(nullptr);
  plain->Create("Text", WS_VISIBLE, RECT{0, 0, 80, 30}, nullptr, 2);
  EXPECT_FALSE(W(plain)->grab().isNull());
  delete plain;
}

}  // namespace
