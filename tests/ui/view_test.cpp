/*
 * Drives the view with window calls and synthetic Qt events, then compares its state and the
 * callbacks its sink has logged. The fixture shows a 400 x 300 parent and makes a new view for
 * each test, which calls Create itself when it needs a placed child. Visibility, clicks and
 * resizing therefore all start from a parent that is already on the screen.
 */
#include <gtest/gtest.h>

#include <QBitmap>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include "sfqtview.h"
#include "sfwindowutil.h"
#include "ui/sffactory.h"

namespace {

// Logs the callbacks by name in the order they arrive; last holds the point of the latest press or
// double click, whichever came later.
class ViewSink : public ISFViewEvent {
 public:
  std::vector<std::string> log;
  POINT last{};
  int OnCreate() override {
    log.push_back("create");
    return 0;
  }
  void OnLButtonDown(UINT, POINT pt) override {
    log.push_back("down");
    last = pt;
  }
  void OnLButtonDblClk(UINT, POINT pt) override {
    log.push_back("dbl");
    last = pt;
  }
  void OnEnter() override { log.push_back("enter"); }
  void OnLeave() override { log.push_back("leave"); }
};

class EventCounter : public QObject {
 public:
  int shows = 0, hides = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) ++shows;
    if (e->type() == QEvent::Hide) ++hides;
    // Returning false lets the event go on to the view, so counting does not alter what it does.
    return false;
  }
};

struct ViewTest : ::testing::Test {
  ViewSink sink;  // outlives the view, which its parent deletes
  QWidget parent;
  CSFQTView* view = nullptr;
  void SetUp() override {
    parent.resize(400, 300);
    // Qt calls a child visible only when its parents are too, so isVisible() would stay false with
    // a hidden parent.
    parent.show();
    view = static_cast<CSFQTView*>(SFCreateView(&sink));
  }
};

TEST_F(ViewTest, CreateHonoursTheVisibleBit) {
  view->Create(L"", L"v", 0, RECT{100, 40, 199, 89}, &parent, 9);
  EXPECT_FALSE(view->isVisible());
  // Right and bottom are inclusive: 199 - 100 + 1 = 100 wide and 89 - 40 + 1 = 50 high.
  EXPECT_EQ(view->geometry(), QRect(100, 40, 100, 50));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"create"}));
  view->ShowWindow(1);
  EXPECT_TRUE(view->isVisible());
}

// A rounded view keeps its shape at every size; a radius of 0 afterwards
// leaves the last mask as it was.
TEST_F(ViewTest, RoundedCornersFollowTheSize) {
  view->Create(L"", L"v", WS_VISIBLE, RECT{0, 0, 49, 49}, &parent, 2);
  view->SetRoundCornerRadius(6);
  // The last size matters: the mask expected after the radius is set to 0 is the one for 10 x 10.
  for (const QSize& size : {QSize(100, 60), QSize(37, 211), QSize(10, 10)}) {
    view->resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->mask(), QRegion(sf_window::RoundedMask(size, 6, 6))) << size.width() << "x" << size.height();
    EXPECT_FALSE(view->mask().contains(QPoint(0, 0)));
  }
  view->SetRoundCornerRadius(0);
  view->resize(80, 80);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->mask(), QRegion(sf_window::RoundedMask(QSize(10, 10), 6, 6)));
}

TEST_F(ViewTest, ColoursAndTransparency) {
  // The bytes run alpha, blue, green, red from the top, so FF here is blue. The top byte counts
  // transparency: 0 gives alpha 255, and 0x80 gives 255 - 128 = 127.
  view->SetBGClr(0x00FF0000u);
  EXPECT_EQ(view->backgroundColor(), QColor(0, 0, 255, 255));
  view->SetBGClr(0x80000000u);
  EXPECT_EQ(view->backgroundColor(), QColor(0, 0, 0, 127));
  view->SetBgtransparent(1);
  EXPECT_TRUE(view->transparent());
  view->SetBGClr(1, 2, 3, 4);
  EXPECT_FALSE(view->transparent());
}

TEST_F(ViewTest, MoveHidesAndShowsOnlyAVisibleView) {
  view->Create(L"", L"v", WS_VISIBLE, RECT{0, 0, 9, 9}, &parent, 1);
  EventCounter counter;
  // Installed after Create, so the first showing of the view is not counted.
  view->installEventFilter(&counter);
  view->MoveWindow(5, 5, 20, 20);
  EXPECT_EQ(counter.hides, 1);
  EXPECT_EQ(counter.shows, 1);
  view->ShowWindow(0);
  counter.shows = counter.hides = 0;
  view->MoveWindow(1, 1, 20, 20);
  EXPECT_EQ(counter.shows + counter.hides, 0);
  EXPECT_FALSE(view->isVisible());
  // The counter is local, while the view lives on until the fixture is torn down.
  view->removeEventFilter(&counter);
}

TEST_F(ViewTest, ClicksReportParentAndOwnCoordinates) {
  view->Create(L"", L"v", WS_VISIBLE, RECT{100, 40, 199, 89}, &parent, 1);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // A press is reported in the parent's coordinates, 100 + 5 and 40 + 5, but a double click in the
  // view's own.
  EXPECT_EQ(sink.last.x, 105);
  EXPECT_EQ(sink.last.y, 45);
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(sink.log.back(), "dbl");
  EXPECT_EQ(sink.last.x, 5);
  EXPECT_EQ(sink.last.y, 5);
}

TEST_F(ViewTest, EnterLeaveOnlyWhenEnabled) {
  view->Create(L"", L"v", WS_VISIBLE, RECT{0, 0, 9, 9}, &parent, 1);
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QCoreApplication::sendEvent(view, &enter);
  QCoreApplication::sendEvent(view, &leave);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"create"}));
  view->SetFocusEnable();
  QCoreApplication::sendEvent(view, &enter);
  QCoreApplication::sendEvent(view, &leave);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"create", "enter", "leave"}));
}

TEST_F(ViewTest, RowWidgetsAreSpacedByTen) {
  view->Create(L"", L"v", WS_VISIBLE, RECT{0, 0, 199, 49}, &parent, 1);
  view->m_rowY = 4;
  auto* a = new QWidget;
  a->resize(16, 16);
  auto* b = new QWidget;
  b->resize(16, 16);
  view->AddRowWidget(a);
  view->AddRowWidget(b);
  EXPECT_EQ(a->pos(), QPoint(10, 4));
  // The gap is measured from the inclusive right edge: the first widget covers x = 10 to 25, and
  // 25 + 10 = 35, not 36.
  EXPECT_EQ(b->pos(), QPoint(35, 4));
  // Adding a widget makes the view its parent, so the view deletes it and the test must not.
  EXPECT_EQ(b->parentWidget(), view);
}

}  // namespace
