// Renders a skinned dialog and the main window on a real display and saves
// pictures of them for a person to look at.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include "qtappenv.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"

namespace {

class Screen : public ISFDialogEvent {
 public:
  int Dlg_OnInitDialog(bool) override { return 1; }
};

// A 120 x 120 frame picture: a blue title band, grey sides, a light rim.
void WriteFrame(const QString& dir) {
  QImage img(120, 120, QImage::Format_ARGB32);
  img.fill(QColor(0x30, 0x34, 0x3b));
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 32);
  g.setColorAt(0, QColor(0x3d, 0x6b, 0x9e));
  g.setColorAt(1, QColor(0x24, 0x45, 0x6b));
  // The band is 32 pixels high to match the height of the top slices and of the title rectangle in
  // FrameStyle. Change one and the others must follow, or the title area picks up the grey of the
  // sides.
  p.fillRect(0, 0, 120, 32, g);
  p.setPen(QColor(0x8a, 0xa4, 0xc4));
  p.drawRect(0, 0, 119, 119);
  p.end();
  img.save(dir + QStringLiteral("/frame.png"));
}

// The cross runs from 6 to 14 both ways in a 20 x 20 image, so the outer pixels keep the exact
// background colour, which the test compares.
void WriteCloseButton(const QString& dir, const QString& name, const QColor& bg) {
  QImage img(20, 20, QImage::Format_ARGB32);
  img.fill(bg);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(6, 6, 14, 14);
  p.drawLine(14, 6, 6, 14);
  p.end();
  img.save(dir + QLatin1Char('/') + name);
}

// Cuts the 120 x 120 picture into pieces given as x,y,width,height. The right column and the
// bottom row start at 112, which is 120 - 8, so a new picture size or border width means changing
// these offsets together.
DialogStyle FrameStyle(const wchar_t* size) {
  DialogStyle s;
  s.strBgImage = L"frame.png";
  s.strFillColor = L"1e2228";
  s.strTopLeft = L"0,0,8,32";
  s.strTop = L"8,0,8,32";
  s.strTopRight = L"112,0,8,32";
  s.strLeftUpper = L"0,32,8,8";
  s.strLeft = L"0,40,8,8";
  s.strLeftLower = L"0,104,8,8";
  s.strRightUpper = L"112,32,8,8";
  s.strRight = L"112,40,8,8";
  s.strRightLower = L"112,104,8,8";
  s.strBottomLeft = L"0,112,8,8";
  s.strBottom = L"8,112,8,8";
  s.strBottomRight = L"112,112,8,8";
  // A negative x counts from the window's right edge: -28 puts the button at 452 in the 480-wide
  // dialog.
  s.strCloseRect = L"-28,6,20,20";
  s.strCloseImgNormal = L"close_n.png";
  s.strCloseImgOver = L"close_h.png";
  s.strCloseImgDown = L"close_p.png";
  s.strTitleRect = L"10,0,1000,32";
  s.strTitleAlign = L"left";
  s.strRoundCorner = L"4,4";
  s.strWindowSize = size;
  return s;
}

// A failed ASSERT returns from this function alone, which must be void for that. The calling test
// then carries on with its pixel checks.
void Save(QWidget* w, const QString& name) {
  QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
  if (dir.isEmpty()) dir = uitest::TempDir(QStringLiteral("artifacts"));
  QDir().mkpath(dir);
  const QImage img = w->grab().toImage();
  ASSERT_FALSE(img.isNull());
  ASSERT_TRUE(img.save(dir + QLatin1Char('/') + name));
}

TEST(Render, SkinnedDialogAndMainWindow) {
  const QString skin = uitest::TempDir(QStringLiteral("render_skin"));
  WriteFrame(skin);
  WriteCloseButton(skin, QStringLiteral("close_n.png"), QColor(0x55, 0x5d, 0x68));
  WriteCloseButton(skin, QStringLiteral("close_h.png"), QColor(0xd9, 0x4b, 0x3d));
  WriteCloseButton(skin, QStringLiteral("close_p.png"), QColor(0xa8, 0x32, 0x28));
  uitest::WritePng(skin, QStringLiteral("btn_n.png"), 40, 16, qRgb(0x3d, 0x6b, 0x9e));
  uitest::WritePng(skin, QStringLiteral("btn_h.png"), 40, 16, qRgb(0x4f, 0x86, 0xc4));
  // The styles name their images by bare file name, so the files are written and the folder is set
  // before the first SetSkin call.
  SFSetSkinDir((skin + QLatin1Char('/')).toStdWString().c_str());

  Screen dlgScreen;
  CSFDialog* dlg = SFCreateDialog(&dlgScreen, nullptr, Qt::Dialog);
  DialogStyle ds = FrameStyle(L"480,300");
  dlg->SetSkin(&ds);
  dlg->Create(L"Settings", nullptr);
  ImageButtonStyle bs;
  bs.strNormal = L"btn_n.png";
  bs.strHover = L"btn_h.png";
  CSFButton* ok = SFCreateButton(nullptr);
  ok->Create(L"OK", WS_VISIBLE, RECT{270, 250, 360, 280}, dlg->GetUIWnd(), 1);
  ok->SetSkin(&bs);
  ok->SetTextColor(RGB(255, 255, 255));
  CSFButton* cancel = SFCreateButton(nullptr);
  cancel->Create(L"Cancel", WS_VISIBLE, RECT{370, 250, 460, 280}, dlg->GetUIWnd(), 2);
  cancel->SetSkin(&bs);
  cancel->SetTextColor(RGB(255, 255, 255));
  CSFCheckBox* box = SFCreateCheckBox(nullptr);
  box->Create("Remember the password", WS_VISIBLE, RECT{30, 60, 250, 90}, dlg->GetUIWnd(), 3);
  box->ShowWindow(1);
  dlg->MoveWindow(100, 100, 480, 300);
  dlg->ShowWindow(1);
  QWidget* dw = static_cast<QWidget*>(dlg->GetUIWnd());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dw));
  Save(dw, QStringLiteral("dialog.png"));
  // The checks below use widget coordinates as image pixels, which agrees only at a device pixel
  // ratio of 1; on a scaled display grab() returns a larger picture.
  const QImage dimg = dw->grab().toImage();
  EXPECT_EQ(QColor(dimg.pixel(240, 150)), QColor(0x1e, 0x22, 0x28));  // fill colour inside
  // The band is a gradient, so only a bound is checked: its blue runs from 0x9e down to 0x6b,
  // above 0x60, while the fill colour has just 0x28.
  EXPECT_EQ(QColor(dimg.pixel(240, 16)).blue() > 0x60, true);            // title band
  // This is (453, 16): one pixel in from the button's left edge and halfway down, clear of the
  // white cross.
  EXPECT_EQ(QColor(dimg.pixel(480 - 28 + 1, 6 + 10)), QColor(0x55, 0x5d, 0x68));  // close button

  Screen mainScreen;
  CSFDialog* mw = SFCreateMainWindow(&mainScreen, nullptr);
  DialogStyle ms = FrameStyle(L"800,500");
  mw->SetSkin(&ms);
  mw->Create(L"", nullptr);
  mw->SetWindowTextW(L"Orvane Media Player");
  CSFView* panel = SFCreateView(nullptr);
  panel->Create(L"", L"panel", WS_VISIBLE, RECT{10, 40, 789, 489}, mw->GetUIWnd(), 10);
  panel->SetBGClr(RGB(0x26, 0x2b, 0x33));
  panel->SetFrameClr(RGB(0x55, 0x5d, 0x68), 255, 1);
  CSFButton* open = SFCreateButton(nullptr);
  // A view without a sink has no UI pointer: place the button on its widget.
  open->Create(L"Open", WS_VISIBLE, RECT{20, 20, 120, 50}, dynamic_cast<QWidget*>(panel), 20);
  open->SetSkin(&bs);
  open->SetTextColor(RGB(255, 255, 255));
  mw->VariableSize(true);
  mw->MoveWindow(50, 50, 800, 500);
  mw->ShowWindow(1);
  QWidget* mww = static_cast<QWidget*>(mw->GetUIWnd());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mww));
  Save(mww, QStringLiteral("mainwindow.png"));
  const QImage mimg = mww->grab().toImage();
  EXPECT_EQ(QColor(mimg.pixel(400, 300)), QColor(0x26, 0x2b, 0x33));  // the panel
  // The button's rectangle is relative to the panel, so panel origin plus button offset plus 3
  // gives (33, 63).
  EXPECT_EQ(QColor(mimg.pixel(10 + 20 + 3, 40 + 20 + 3)), QColor(0x3d, 0x6b, 0x9e));  // its button

  // Both sinks are locals of this test, so the windows are destroyed while the sinks still exist.
  SFDestroyMainWindow(mw);
  SFDestroyDialog(dlg);
  // The folder is set through a free function and outlasts the windows; emptying it keeps later
  // tests from starting with this one.
  SFSetSkinDir(L"");
}

}  // namespace
