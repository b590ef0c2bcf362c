/*
 * Drives the image panel through its public interface and reads the outcome back from the Qt class
 * behind it. The fixture builds a 600 by 100 panel with a skin of 50 by 40 pictures and 3-pixel
 * gaps, so expected positions can be worked out by hand. The tests add records, then feed mouse,
 * wheel, resize or font changes and check the picture rectangles, the scroll range, the hot and
 * chosen indices and the paths collected by the sink.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <vector>

#include "qtappenv.h"
#include "sfqtimagepanel.h"
#include "ui/sffactory.h"
#include "ui/sfvaluestyles.h"

namespace {

struct PanelSink : ISFImagePanelEvent {
  std::vector<std::wstring> played;
  void IMGPNL_OnPlayImage(std::wstring path) override { played.push_back(path); }
};

// Takes a position local to the widget. A move carries no button, so it counts as hovering, and
// sendEvent delivers at once, so the caller can check the effect on its next line.
void Send(QWidget* w, QEvent::Type t, QPoint p) {
  QMouseEvent e(t, p, w->mapToGlobal(p), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

struct PanelFixture : ::testing::Test {
  QWidget parent;
  PanelSink sink;
  CSFImagePanel* panel = SFCreateImagePanel(&sink);
  // Initialised from panel, so it must stay declared after it.
  CSFQTImagePanel* qt = static_cast<CSFQTImagePanel*>(panel);
  QString dir;
  void SetUp() override {
    dir = uitest::TempDir(QStringLiteral("panel_pics"));
    for (int i = 0; i < 10; ++i) uitest::WritePng(dir, QStringLiteral("p%1.png").arg(i), 50, 40, qRgb(20 * i, 90, 160));
    // 600 x 100: a strip 400 wide beside the 200-pixel information column
    // (a small font, whose labels fit the designed 70 pixels).
    QFont small = qt->font();
    small.setPixelSize(10);
    qt->setFont(small);
    ASSERT_EQ(panel->Create(L"", RECT{0, 0, 600, 100}, &parent, 3), 1);
    ASSERT_EQ(qt->InfoWidth(), 200);
    UIImagePanelStyle s;
    s.strBgColor = L"202020";
    s.nPicWidth = 50;
    s.nPicHeight = 40;
    s.nMarginWidth = 3;
    s.nMarginHeight = 3;
    s.nSpacing = 3;
    ASSERT_EQ(panel->SetSkin(&s), 1);
  }
  std::wstring Pic(int i) const { return (dir + QStringLiteral("/p%1.png").arg(i)).toStdWString(); }
  void Add(int i) { panel->AddItem(Pic(i), L"rec" + std::to_wstring(i), L"Normal", L"10:00", L"10:05"); }
};

TEST_F(PanelFixture, AddsOnceCentresAFewAndScrollsMany) {
  EXPECT_EQ(panel->SetSkin(nullptr), 0);
  // isHidden is asked rather than isVisible, because a child of a parent not yet shown is never
  // visible.
  EXPECT_FALSE(qt->scrollBar()->isHidden());
  Add(0);
  // The name is the key: a second rec0 is refused although its other fields differ, while the same
  // picture under another name is accepted.
  EXPECT_EQ(panel->AddItem(Pic(0), L"rec0", L"x", L"y", L"z"), 0);
  EXPECT_EQ(panel->AddItem(Pic(0), L"other", L"x", L"y", L"z"), 1);
  EXPECT_EQ(panel->GetCount(), 2);
  EXPECT_EQ(qt->scrollBar()->maximum(), 0);
  // 400 - 6 - 3 - 100 = 291 free: the pair starts at 145 + 3.
  const std::vector<QRect> two = qt->PictureRects();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], QRect(148, 3, 50, 40));
  EXPECT_EQ(two[1], QRect(201, 3, 50, 40));

  panel->ClearItems();
  EXPECT_EQ(panel->GetCount(), 0);
  EXPECT_TRUE(qt->PictureRects().empty());
  for (int i = 0; i < 10; ++i) Add(i);
  // 9 * 3 + 10 * 50 + 6 = 533 wide: 133 to scroll.
  EXPECT_EQ(qt->scrollBar()->maximum(), 133);
  std::vector<QRect> many = qt->PictureRects();
  EXPECT_EQ(many.front().left(), 3);
  EXPECT_LT(many.size(), 10u);  // the rest lies beyond the strip
  qt->scrollBar()->setValue(133);
  many = qt->PictureRects();
  EXPECT_EQ(many.front().left(), 3 - 133);

  panel->DelByItemName(L"rec9");
  panel->DelByItemName(L"none");
  // The unknown name removes nothing. Nine pictures need 8 * 3 + 9 * 50 + 6 = 480 pixels, 80 more
  // than the strip.
  EXPECT_EQ(panel->GetCount(), 9);
  EXPECT_EQ(qt->scrollBar()->maximum(), 80);
  // A resize keeps the range of the records shown.
  parent.show();
  panel->ShowWindow(1);
  panel->MoveWindow(0, 0, 500, 100);
  // The information column keeps its 200 pixels, so the strip shrinks to 300 and 480 - 300 = 180.
  EXPECT_EQ(qt->scrollBar()->maximum(), 180);
}

TEST_F(PanelFixture, HoverAndDoubleClick) {
  Add(0);
  Add(1);
  // The two pictures cover x 148 to 197 and 201 to 250: 150 hits the first, 10 hits neither and
  // 210 hits the second.
  Send(qt, QEvent::MouseMove, QPoint(150, 10));
  EXPECT_EQ(qt->hotIndex(), 0);
  Send(qt, QEvent::MouseMove, QPoint(10, 10));
  EXPECT_EQ(qt->hotIndex(), -1);
  EXPECT_FALSE(qt->grab().isNull());  // paints with nothing hot

  Send(qt, QEvent::MouseButtonDblClick, QPoint(210, 20));
  EXPECT_EQ(qt->chosenIndex(), 1);
  ASSERT_EQ(sink.played.size(), 1u);
  EXPECT_EQ(sink.played[0], Pic(1));
  EXPECT_EQ(panel->GetHotImagePath(), Pic(1));
  Send(qt, QEvent::MouseMove, QPoint(210, 20));
  EXPECT_FALSE(qt->grab().isNull());  // hot and chosen together

  Send(qt, QEvent::MouseButtonDblClick, QPoint(20, 20));  // empty space
  EXPECT_EQ(qt->chosenIndex(), -1);
  EXPECT_EQ(sink.played.size(), 1u);
  EXPECT_TRUE(panel->GetHotImagePath().empty());

  // A deletion leaves a chosen index past the end: no record, no path.
  Send(qt, QEvent::MouseButtonDblClick, QPoint(210, 20));
  panel->DelByItemName(L"rec1");
  EXPECT_TRUE(panel->GetHotImagePath().empty());
}

TEST_F(PanelFixture, WheelScrollsTheStrip) {
  for (int i = 0; i < 10; ++i) Add(i);
  // One wheel notch towards the user. Ten records give a range of 133, so the bar has room to
  // move.
  QWheelEvent e(QPointF(100, 20), QPointF(qt->mapToGlobal(QPoint(100, 20))), QPoint(), QPoint(0, -120),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(qt, &e);
  EXPECT_TRUE(e.isAccepted());
  QApplication::processEvents();
  EXPECT_GT(qt->scrollBar()->value(), 0);
}

// A larger font (a dense screen) widens the information column instead of
// cutting its labels at the picture strip.
TEST_F(PanelFixture, InformationLabelsFitALargerFont) {
  for (int pixels : {12, 26}) {
    QFont font = qt->font();
    font.setPixelSize(pixels);
    qt->setFont(font);
    Add(0);
    const QFontMetrics fm(font);
    const QRect strip = qt->scrollBar()->geometry();
    int widest = 0;
    for (const char* label : {"Type", "Name", "Start Time", "End Time"})
      widest = qMax(widest, fm.horizontalAdvance(QLatin1String(label)));
    const int infoLeft = qt->width() - qt->InfoWidth();
    EXPECT_GT(infoLeft, strip.right()) << pixels;
    EXPECT_GE(qt->InfoWidth() - 5 - 5, widest) << pixels;
    for (const QRect& r : qt->PictureRects()) EXPECT_LE(r.right(), strip.right()) << pixels;
    // The next round adds the same name again, which would be refused as a duplicate if the record
    // stayed.
    panel->ClearItems();
  }
}

}  // namespace
