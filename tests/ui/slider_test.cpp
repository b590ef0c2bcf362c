/*
 * Sends mouse and wheel events straight to a slider and checks its value and the order of the
 * calls its sink receives. The fixture writes a skin image, sets the skin folder, creates the
 * slider on a parent widget and then applies the skin. The sink records calls as text, which the
 * tests compare and clear between steps. Pixel positions rest on the fixture's 110-pixel length
 * and 10-pixel handle unless a test resizes the slider.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <string>
#include <vector>

#include "qsliderexstyle.h"
#include "qtappenv.h"
#include "sfqtsliderctrl.h"
#include "ui/sfcustomevent.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfvaluestyles.h"

namespace {

// Each callback adds one entry, so comparing the whole vector checks the order and also that no
// extra call came. Float values are dropped, apart from the cut positions.
struct SliderSink : ISFSliderCtrlEvent {
  std::vector<std::string> log;
  std::vector<float> cut;  // mark, start, end
  void BTN_OnLButtonDown(UINT id, float) override { log.push_back("down" + std::to_string(id)); }
  void BTN_OnLButtonUp(UINT, float) override { log.push_back("up"); }
  void BTN_OnLButtonDownCutMode(int mark, float s, float e) override {
    log.push_back("cut" + std::to_string(mark));
    cut = {static_cast<float>(mark), s, e};
  }
  void SF_OnSliderPos(UINT, int v) override { log.push_back("pos" + std::to_string(v)); }
  void SF_OnSliderPosF(UINT, float) override { log.push_back("posf"); }
  void OnPositionChanged(UINT, int, float) override { log.push_back("changed"); }
};

void Mouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
  // sendEvent delivers before it returns, so the event can live on the stack and the sink's log is
  // complete when the helper ends.
  QMouseEvent e(t, p, w->mapToGlobal(p), b, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void Press(QWidget* w, QPoint p) { Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
void Drag(QWidget* w, QPoint p) { Mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
// Qt's set of held buttons leaves out the one just released, hence NoButton. A move is the
// reverse: no button caused it, but the left one is held.
void Release(QWidget* w, QPoint p) { Mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }

// A strip of six 10 x 10 images side by side ("x,y,9,9" each).
QString MakeSkin() {
  const QString dir = uitest::TempDir(QStringLiteral("slider_skin"));
  QImage strip(60, 10, QImage::Format_ARGB32);
  const QRgb colours[6] = {qRgb(200, 0, 0), qRgb(60, 60, 60), qRgb(255, 255, 255),
                           qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(90, 90, 90)};
  QPainter p(&strip);
  for (int i = 0; i < 6; ++i) p.fillRect(i * 10, 0, 10, 10, QColor(colours[i]));
  p.end();
  strip.save(dir + QStringLiteral("/slider.png"));
  // No trailing separator: the join must add it.
  SFSetSkinDir(dir.toStdWString().c_str());
  return dir;
}

// Image i of the strip starts at x = i * 10, in the order of these fields, so Image(2) is the
// white normal handle.
ImageSliderStyle Style() {
  ImageSliderStyle s;
  s.strImage = L"slider.png";
  s.strGrooveBefore = L"0,0,9,9";
  s.strGrooveAfter = L"10,0,9,9";
  s.strHandleNormal = L"20,0,9,9";
  s.strHandleHover = L"30,0,9,9";
  s.strHandlePressed = L"40,0,9,9";
  s.strHandleDisabled = L"50,0,9,9";
  return s;
}

// Counts the custom events (commands, notifications) that reach a window.
struct CustomEventCounter : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == SFCustomEventType()) ++count;
    return false;
  }
};

struct SliderFixture : ::testing::Test {
  QWidget parent;
  SliderSink sink;
  // slider and qt point to one object, seen as the interface and as the Qt widget behind it.
  // Create makes it a child of parent, whose destructor deletes it, so the fixture needs no
  // TearDown.
  CSFSliderCtrl* slider = nullptr;
  CSFQTSliderCtrl* qt = nullptr;
  void SetUp() override {
    MakeSkin();
    slider = SFCreateSliderCtrl(&sink);
    qt = static_cast<CSFQTSliderCtrl*>(slider);
    // 110 wide with a 10-pixel handle: value = x - 5 over 0..100.
    ASSERT_EQ(slider->Create(WS_VISIBLE, RECT{0, 0, 110, 14}, &parent, 7, SLIDER_RESPONSE_NORMAL), 1);
    ImageSliderStyle s = Style();
    ASSERT_EQ(slider->SetSkin(&s), 1);
  }
};

TEST_F(SliderFixture, CreateAndSkin) {
  EXPECT_EQ(qt->parentWidget(), &parent);
  EXPECT_EQ(qt->geometry(), QRect(0, 0, 110, 14));
  EXPECT_FALSE(qt->isHidden());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(qt->Image(i).size(), QSize(10, 10)) << i;
  EXPECT_EQ(QColor(qt->Image(2).toImage().pixel(5, 5)), QColor(255, 255, 255));
  // A null style is refused with 0. An empty one is accepted with 1, yet the images already loaded
  // stay.
  EXPECT_EQ(slider->SetSkin(nullptr), 0);
  EXPECT_FALSE(qt->Image(0).isNull());
  ImageSliderStyle empty;
  EXPECT_EQ(slider->SetSkin(&empty), 1);
  EXPECT_FALSE(qt->Image(5).isNull());
  slider->ResizeImg(40, 6);
  EXPECT_EQ(qt->Image(0).size(), QSize(40, 6));
  EXPECT_EQ(qt->Image(2).size(), QSize(10, 10));
  // MoveWindow takes right and bottom as the last pixel, 104 - 5 + 1 = 100 wide, while Create in
  // SetUp takes them as one past it, so 110 there means 110 wide.
  RECT r{5, 6, 104, 19};
  slider->MoveWindow(&r);
  EXPECT_EQ(qt->geometry(), QRect(5, 6, 100, 14));
}

TEST_F(SliderFixture, PressDragReleaseReachTheSinkInOrder) {
  CustomEventCounter counter;
  parent.installEventFilter(&counter);
  Press(qt, QPoint(55, 5));
  EXPECT_EQ(slider->GetPos(), 50);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"changed", "down7"}));
  sink.log.clear();
  Drag(qt, QPoint(80, 5));
  EXPECT_EQ(slider->GetPos(), 75);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"changed", "pos75", "posf"}));
  sink.log.clear();
  Drag(qt, QPoint(80, 5));  // same value: only the position report
  EXPECT_EQ(sink.log, (std::vector<std::string>{"changed"}));
  sink.log.clear();
  // The release is far to the right, at x = 200, yet the value stays 75: it reports the last
  // dragged value and ignores its own position.
  Release(qt, QPoint(200, 5));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"up", "pos75"}));
  sink.log.clear();
  // A move without the button held does nothing.
  Mouse(qt, QEvent::MouseMove, QPoint(20, 5), Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(sink.log.empty());
  EXPECT_EQ(slider->GetPos(), 75);
  // Clicking the current value raises no down, but the release reports.
  Press(qt, QPoint(80, 5));
  Release(qt, QPoint(80, 5));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"changed", "up", "pos75"}));
  // The slider tells only its sink: the parent sees no command or notification.
  EXPECT_EQ(counter.count, 0);
}

TEST_F(SliderFixture, ValuesAtTheEdgesAndOfAnEmptyRange) {
  EXPECT_EQ(qt->ValueAt(-50), 0);
  EXPECT_EQ(qt->ValueAt(500), 100);
  slider->SetRange(30, 30, 1);
  Press(qt, QPoint(3, 5));
  EXPECT_EQ(slider->GetPos(), 30);
  // An empty range puts the handle at the far end, 110 - 10 = 100.
  EXPECT_EQ(QSliderExStyle::HandleAnchor(true, 30, 30, 30, QSize(110, 14), QSize(10, 10)).x(), 100);
  // The middle value lands at half of the full width, 55, not at half of the 100 pixels beside the
  // handle. y centres it: (14 - 10) / 2 = 2.
  EXPECT_EQ(QSliderExStyle::HandleAnchor(true, 50, 0, 100, QSize(110, 14), QSize(10, 10)), QPoint(55, 2));
  // A slider narrower than its handle selects the maximum instead of dividing by zero.
  slider->SetRange(0, 10, 1);
  slider->MoveWindow(0, 0, 10, 14);
  EXPECT_EQ(qt->ValueAt(3), 10);
  slider->MoveWindow(0, 0, 1, 14);
  Press(qt, QPoint(0, 0));
  EXPECT_EQ(slider->GetPos(), 10);
}

TEST_F(SliderFixture, CutModeMovesTheNearerMark) {
  slider->SetSliderMode(1);
  EXPECT_EQ(slider->GetSliderMode(), 1);
  EXPECT_FLOAT_EQ(qt->CutStart(), 0.0f);
  EXPECT_FLOAT_EQ(qt->CutEnd(), 1.0f);
  slider->MoveWindow(0, 0, 101, 14);
  const int edge = qt->rect().right();  // 100
  Press(qt, QPoint(50, 5));  // exactly halfway: the end moves
  ASSERT_EQ(sink.cut.size(), 3u);
  EXPECT_EQ(sink.cut[0], 1.0f);
  EXPECT_NEAR(qt->CutEnd(), 0.5, 0.01);
  // The marks are now at 0 and 0.5, so x = 10, a fraction of 0.1, is nearer to the start and mark
  // 0 moves.
  Press(qt, QPoint(10, 5));
  EXPECT_EQ(sink.cut[0], 0.0f);
  EXPECT_NEAR(qt->CutStart(), 10.0 / edge, 1e-5);
  EXPECT_EQ(slider->GetPos(), 0);  // the value does not move in cut mode
  // Cut mode reports no position changes.
  EXPECT_EQ(std::count(sink.log.begin(), sink.log.end(), "changed"), 0);

  // With 0 as the first argument both marks are simply set. With 1, as below, each moves only by
  // its own rule: 0.1 is not later than the start 0.2, and the end 0.6 is still short of 0.9.
  slider->SetCutPosByTime(0, 0.2f, 0.0f, 0.6f, 0.0f);
  EXPECT_FLOAT_EQ(qt->CutStart(), 0.2f);
  EXPECT_FLOAT_EQ(qt->CutEnd(), 0.6f);
  slider->SetCutPosByTime(1, 0.1f, 0.5f, 0.5f, 0.9f);  // kept: neither rule holds
  EXPECT_FLOAT_EQ(qt->CutStart(), 0.2f);
  EXPECT_FLOAT_EQ(qt->CutEnd(), 0.6f);
  slider->SetCutPosByTime(1, 0.3f, 0.5f, 0.5f, 0.6f);  // start later; end reached its limit
  EXPECT_FLOAT_EQ(qt->CutStart(), 0.3f);
  EXPECT_FLOAT_EQ(qt->CutEnd(), 0.5f);
}

// Mode 0 gives a percentage, which reverse mirrors (25 becomes 75%), mode 1 the plain value, and
// mode 2 a time taken from the fraction f, not from the value: 0.5 of 7200 seconds is 01:00:00.
// Mode 5 gives an empty text.
TEST_F(SliderFixture, ToolTipTexts) {
  struct Case {
    int mode, reverse, min, max, value;
    float f;
    const char* text;
  } cases[] = {
      {0, 0, 0, 100, 50, 0, "50%"},  {0, 1, 0, 100, 50, 0, "50%"},  {0, 0, 0, 100, 25, 0, "25%"},
      {0, 1, 0, 100, 25, 0, "75%"},  {0, 0, 0, 200, 50, 0, "25%"},  {0, 0, 40, 40, 40, 0, "100%"},
      {1, 0, 0, 100, 37, 0, "37"},   {2, 0, 0, 100, 0, 0.5f, "01:00:00"},
      {2, 0, 0, 100, 0, 1.0f, "02:00:00"}, {2, 0, 0, 100, 0, 0.0f, "00:00:00"}, {5, 0, 0, 100, 0, 0, ""},
  };
  slider->SetTimeRange(0, 7200);
  for (const Case& c : cases) {
    slider->SetRange(c.min, c.max, 1);
    slider->SetPos(c.value);
    slider->SetTooltipEnable(1, c.mode, c.reverse);
    EXPECT_EQ(qt->ToolTipText(c.f).toStdString(), c.text) << c.mode << " " << c.value;
  }
  // A drag shows the time under the pointer.
  slider->SetRange(0, 100, 1);
  // The time follows the pointer without the handle offset used for values: x = 109 is the last
  // pixel, so the whole range counts, 3709 seconds or 01:01:49.
  slider->SetTimeRange(3600, 3600 + 109);
  slider->SetTooltipEnable(1, 2, 0);
  Press(qt, QPoint(10, 5));
  Drag(qt, QPoint(109, 5));
  EXPECT_EQ(qt->LastToolTip(), QStringLiteral("01:01:49"));
  slider->SetTooltipEnable(0, 1, 0);
  Drag(qt, QPoint(50, 5));
  EXPECT_EQ(qt->LastToolTip(), QStringLiteral("01:01:49"));
}

TEST_F(SliderFixture, VerticalDragReportsOnlyAtRelease) {
  slider->SetOrientation(0);
  slider->MoveWindow(0, 0, 14, 110);
  EXPECT_EQ(qt->orientation(), Qt::Vertical);
  Press(qt, QPoint(5, 55));
  sink.log.clear();
  Drag(qt, QPoint(5, 30));
  // y = 30 less half the handle gives 25, so values grow downwards.
  EXPECT_EQ(slider->GetPos(), 25);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"changed"}));
  Release(qt, QPoint(5, 30));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"changed", "up", "pos25"}));
}

TEST(Slider, WheelFollowsTheResponseMode) {
  QWidget parent;
  for (SLIDER_RESPONSE_MODE mode : {SLIDER_RESPONSE_NORMAL, SLIDER_RESPONSE_NO_WHEEL}) {
    SliderSink sink;
    CSFSliderCtrl* slider = SFCreateSliderCtrl(&sink);
    slider->Create(WS_VISIBLE, RECT{0, 0, 110, 14}, &parent, 3, mode);
    slider->SetPos(50);
    QWidget* w = static_cast<CSFQTSliderCtrl*>(slider);
    // An angle of 120 is one wheel notch. The test leaves the step size open and asks only that
    // the value moves and that the sink gets a single position report.
    QWheelEvent e(QPointF(20, 5), QPointF(w->mapToGlobal(QPoint(20, 5))), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    if (mode == SLIDER_RESPONSE_NORMAL) {
      EXPECT_NE(slider->GetPos(), 50);
      EXPECT_EQ(sink.log, (std::vector<std::string>{"pos" + std::to_string(slider->GetPos())}));
    } else {
      EXPECT_EQ(slider->GetPos(), 50);
      EXPECT_TRUE(sink.log.empty());
    }
  }
}

TEST(Slider, FacadeKeepsTheTimeRangeWithoutAWidget) {
  CSFSliderCtrl bare(nullptr);
  bare.SetTimeRange(10, 20);
  _SF_SYSTEMTIME a{2024, 1, 0, 2, 3, 4, 5, 0};
  // The two overloads fill separate fields: this call leaves 10 and 20 as they were, and the copy
  // carries both kinds.
  bare.SetTimeRange(a, a);
  const CSFSliderCtrl copy(bare);
  EXPECT_EQ(copy.BeginTime(), 10);
  EXPECT_EQ(copy.EndTime(), 20);
  EXPECT_EQ(copy.EndSystemTime().wSecond, 5);
  CSFSliderCtrl* unskinned = SFCreateSliderCtrl(nullptr);
  EXPECT_EQ(unskinned->GetPos(), 0);
  delete static_cast<CSFQTSliderCtrl*>(unskinned);  // the destroyer leaves it to a Qt parent; it has none
}

}  // namespace
