/*
 * Checks the progress bar, picture, scroll area and number spinner through their public
 * interfaces, then looks at the Qt widgets behind them. A test takes a control from its SFCreate
 * function, casts it to the CSFQT class, and calls Create with a parent and an id before it tries
 * values, skins or moves. The two sinks store the callbacks, so the order and number of changes
 * can be compared as well as the final values. The skin directory is set through a free function
 * and outlives a single test, so the tests that load images by bare file name set it first.
 */
#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QScrollBar>
#include <vector>

#include "qtappenv.h"
#include "sfqtnumspiner.h"
#include "sfqtpicturectrl.h"
#include "sfqtprogressctrl.h"
#include "sfqtscrollarea.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfvaluestyles.h"

namespace {

TEST(ProgressBar, StyleSheetsAndInertSteps) {
  QWidget parent;
  CSFProgressCtrl* bar = SFCreateProgressCtrl(nullptr);
  auto* qt = static_cast<CSFQTProgressCtrl*>(bar);
  EXPECT_EQ(qt->objectName(), QStringLiteral("BaseProgress"));
  // 0x84 is Qt::AlignCenter, that is AlignHCenter (0x04) together with AlignVCenter (0x80).
  EXPECT_EQ(static_cast<int>(qt->alignment()), 0x84);
  ASSERT_EQ(bar->Create(WS_VISIBLE, RECT{0, 0, 200, 12}, &parent, 4), 1);
  EXPECT_EQ(qt->geometry(), QRect(0, 0, 200, 12));
  EXPECT_FALSE(qt->isHidden());
  EXPECT_EQ(bar->SetSkin(nullptr), 0);
  EXPECT_TRUE(qt->styleSheet().isEmpty());
  ImageProgressCtrlStyle style;
  EXPECT_EQ(bar->SetSkin(&style), 1);
  EXPECT_TRUE(qt->styleSheet().startsWith(QStringLiteral("QProgressBar#BaseProgress {background-color: rgb(17,17,17)")));
  // A colour call swaps the rule instead of appending one: after false, the green #92bc15 is gone
  // from the sheet.
  bar->SetProgressColor(true);
  EXPECT_TRUE(qt->styleSheet().contains(QStringLiteral("#92bc15")));
  bar->SetProgressColor(false);
  EXPECT_TRUE(qt->styleSheet().contains(QStringLiteral("#f80102")));
  EXPECT_FALSE(qt->styleSheet().contains(QStringLiteral("#92bc15")));

  bar->SetRange(10, 50);
  bar->SetPos(30);
  // Both step calls return 0 and do nothing, so the position stays at 30 instead of going to 35.
  EXPECT_EQ(bar->SetStep(5), 0);
  EXPECT_EQ(bar->StepIt(), 0);
  EXPECT_EQ(bar->GetPos(), 30);
  int lo = 0, hi = 0;
  bar->GetRange(lo, hi);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 50);
  EXPECT_EQ(bar->ModifyStyleEx(1, 2, 3), 1);
  bar->SetTextVisible(0);
  EXPECT_FALSE(qt->isTextVisible());
  bar->SetObjectName(L"ExportProgress");
  EXPECT_EQ(qt->objectName(), QStringLiteral("ExportProgress"));
  RECT r{1, 2, 100, 11};
  // MoveWindow counts right and bottom as part of the rectangle: 100 - 1 + 1 = 100 wide and 11 - 2
  // + 1 = 10 high. Create above treats them as exclusive, so 0 to 200 gave a width of 200, not
  // 201.
  bar->MoveWindow(&r);
  EXPECT_EQ(qt->geometry(), QRect(1, 2, 100, 10));
}

TEST(PictureCtrl, StretchedPictureAndCaption) {
  const QString dir = uitest::TempDir(QStringLiteral("picture_skin"));
  QImage logo(4, 2, QImage::Format_ARGB32);
  logo.fill(qRgb(0, 128, 255));
  logo.save(dir + QStringLiteral("/logo.png"));
  SFSetSkinDir(dir.toStdWString().c_str());
  QWidget parent;
  CSFPictureCtrl* pic = SFCreatePictureCtrl(nullptr);
  auto* qt = static_cast<CSFQTPictureCtrl*>(pic);
  ASSERT_EQ(pic->Create(L"Caption", 0, RECT{0, 0, 40, 30}, &parent, 2), 1);
  EXPECT_EQ(pic->GetHWnd(), static_cast<void*>(static_cast<QWidget*>(qt)));
  EXPECT_EQ(qt->caption(), QStringLiteral("Caption"));
  EXPECT_EQ(pic->SetSkin(), 1);

  // A file that cannot be found leaves the picture null, so the paint code has to manage without
  // one.
  pic->SetImage(L"missing.png");
  EXPECT_TRUE(qt->picture().isNull());
  pic->SetPictureCtrlText(L"");
  QImage shot = qt->grab().toImage();  // nothing but the (empty) caption: no crash
  EXPECT_FALSE(shot.isNull());

  pic->SetImage(L"logo.png");
  ASSERT_FALSE(qt->picture().isNull());
  shot = qt->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(40, 30));
  // A 4 x 2 picture fills the whole 40 x 30 control.
  EXPECT_EQ(QColor(shot.pixel(20, 15)), QColor(0, 128, 255));
  // The last pixel of the control; a picture drawn at its own 4 x 2 size would not reach it.
  EXPECT_EQ(QColor(shot.pixel(39, 29)).blue() > 0, true);
}

// Keeps the reported positions and maxima in order. The id starts at -1, so 12 can only come from
// a callback.
struct AreaSink : ISFScrollAreaEvent {
  std::vector<std::pair<UINT, UINT>> changes;
  int id = -1;
  void OnChange(int i, UINT pos, UINT max) override {
    id = i;
    changes.emplace_back(pos, max);
  }
};

TEST(ScrollArea, StepsValuesAndAnimation) {
  QWidget parent;
  AreaSink sink;
  CSFScrollArea* area = SFCreateScrollArea(&sink);
  auto* qt = static_cast<CSFQTScrollArea*>(area);
  ASSERT_EQ(area->Create(WS_VISIBLE, RECT{0, 0, 200, 100}, 180, 2000, &parent, 12), 1);
  auto* content = static_cast<QWidget*>(area->GetUIWnd());
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(qt->widget(), content);
  EXPECT_EQ(content->minimumSize(), QSize(180, 2000));
  EXPECT_EQ(area->IsWindow(), 1);
  QScrollBar* bar = qt->verticalScrollBar();

  area->SetRange(0, 1000, 50);
  EXPECT_EQ(qt->step(), 50);
  area->SetUPNextValue();  // at 0: nothing
  EXPECT_TRUE(sink.changes.empty());
  area->SetDownNextValue();
  ASSERT_EQ(sink.changes.size(), 1u);
  EXPECT_EQ(sink.id, 12);
  EXPECT_EQ(sink.changes.back(), (std::pair<UINT, UINT>(50, 1000)));
  // The bar's singleStep and the control's step() are separate values. The first becomes 88 with
  // the change, while the Next calls go on moving by 50, as 1000 to 950 below shows.
  EXPECT_EQ(bar->singleStep(), 88);  // after the first change
  EXPECT_EQ(qt->step(), 50);
  area->SetValue(1000, false);
  area->SetDownNextValue();  // at the maximum: nothing
  EXPECT_EQ(bar->value(), 1000);
  area->SetUPNextValue();
  EXPECT_EQ(bar->value(), 950);
  area->SrollToTop(7);
  EXPECT_EQ(bar->value(), 0);

  // The duration follows the distance in either direction: 400 units, up or down, take 800 ms and
  // 401 take 1000 ms. A target beyond the range is clamped, so 5000 ends at 1000.
  struct Case {
    int from, to, target, duration;
  } cases[] = {{0, 400, 400, 800}, {0, 401, 401, 1000}, {500, 100, 100, 800}, {0, 5000, 1000, 1000}};
  for (const Case& c : cases) {
    area->SetValue(c.from, false);
    area->SetValue(c.to, true);
    QPropertyAnimation* a = qt->animation();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->duration(), c.duration) << c.to;
    EXPECT_EQ(a->keyValueAt(1).toInt(), c.target);
    EXPECT_EQ(a->easingCurve().type(), QEasingCurve::OutCubic);
    // Jumps to the end of the animation, so the bar reaches its target without an event loop or
    // any waiting.
    a->setCurrentTime(a->duration());
    EXPECT_EQ(bar->value(), c.target);
  }
  // A running animation of a disabled control is left alone.
  area->SetValue(0, false);
  area->SetValue(300, true);
  QPropertyAnimation* running = qt->animation();
  area->SetEnabled(0);
  // Ignored while disabled: the same animation object stays, still heading for 300 and not 900.
  area->SetValue(900, true);
  EXPECT_EQ(qt->animation(), running);
  EXPECT_EQ(running->keyValueAt(1).toInt(), 300);
  area->SetEnabled(1);
  area->SetValue(900, true);  // replaces it
  EXPECT_NE(qt->animation(), nullptr);
  EXPECT_EQ(qt->animation()->keyValueAt(1).toInt(), 900);

  area->SetEnableScrollBar(0);
  EXPECT_EQ(qt->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  area->SetEnableScrollBar(1);
  EXPECT_EQ(qt->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  area->ResizeScrollArea(150, 300);
  EXPECT_EQ(content->minimumSize(), QSize(150, 300));
  area->SetSkin(nullptr);
  area->ShowWindow(0);
  EXPECT_EQ(area->IsWindowVisible(), 0);
}

struct SpinSink : ISFNumSpinerEvent {
  std::vector<int> values;
  UINT id = 0;
  void OnCurrentNumChanged(UINT i, int v) override {
    id = i;
    values.push_back(v);
  }
};

TEST(NumSpiner, ReportsEveryChangeAndWraps) {
  const QString dir = uitest::TempDir(QStringLiteral("spin_skin"));
  SFSetSkinDir(dir.toStdWString().c_str());
  QWidget parent;
  SpinSink sink;
  CSFNumSpiner* spin = SFCreateNumSpiner(&sink);
  auto* qt = static_cast<CSFQTNumSpiner*>(spin);
  ASSERT_EQ(spin->Create(L"title", RECT{0, 0, 80, 24}, &parent, 31), 1);
  EXPECT_EQ(qt->geometry(), QRect(0, 0, 80, 24));
  EXPECT_FALSE(qt->hasFrame());
  // The spinner starts at 0, below the new minimum, so this call alone already reports a change to
  // 1.
  spin->SetRange(1, 5);
  spin->SetStep(2);
  EXPECT_EQ(spin->GetStep(), 2);
  spin->SetCurrentNum(3);
  spin->SetCurrentNum(3);  // unchanged: nothing
  spin->StepUp();
  spin->StepUp();  // clamps at 5 without wrapping: no change
  EXPECT_EQ(sink.values, (std::vector<int>{1, 3, 5}));  // the range moved 0 to 1
  EXPECT_EQ(sink.id, 31u);
  spin->SetStep(1);
  // With wrapping on, a step past either end lands on the other: 5 goes up to 1, and 1 goes down
  // to 5.
  spin->SetCircleStep(1);
  spin->StepUp();
  EXPECT_EQ(spin->GetCurrentNum(), 1);
  spin->StepDown();
  EXPECT_EQ(spin->GetCurrentNum(), 5);
  EXPECT_EQ(sink.values, (std::vector<int>{1, 3, 5, 1, 5}));

  EXPECT_EQ(spin->SetSkin(nullptr, 1.0f), 0);
  ImageNumSpinerStyle s;
  s.strBackground = L"spin_bg.png";
  s.strUpNormal = L"up_n.png";
  s.strDownDisabled = L"down_d.png";
  // The scale reaches the sheet as pixels: at 2.0 the side padding reads 8px. Image names are
  // joined to the skin directory with a slash.
  EXPECT_EQ(spin->SetSkin(&s, 2.0f), 1);
  const QString sheet = qt->styleSheet();
  EXPECT_TRUE(sheet.startsWith(QStringLiteral("QSpinBox { color:white; padding: 0 8px; border-image: url(") + dir +
                               QStringLiteral("/spin_bg.png);}")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("QSpinBox::up-button { border-image: url(") + dir +
                             QStringLiteral("/up_n.png);}")));
  EXPECT_TRUE(sheet.endsWith(QStringLiteral("QSpinBox::down-button:disabled {border-image: url(") + dir +
                             QStringLiteral("/down_d.png);}")));
}

}  // namespace
