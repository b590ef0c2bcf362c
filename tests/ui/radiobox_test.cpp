/*
 * Drives a radio box on a shown parent window and checks its clicks, text, pictures and animated
 * moves. The box's sink and the parent's sink write into one log, which shows the order between
 * them: the box's own sink first, then the parent's command. The fixture joins the logs and
 * creates the box before each test.
 */
#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

#include "listparent.h"
#include "qtappenv.h"
#include "sfqtradiobox.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"

namespace {

using uitest::kRadioId;

class RadioSink : public ISFRadioBoxEvent {
 public:
  // Set to the parent sink's log by the fixture. When null, clicks are kept just in the fields
  // below.
  std::vector<std::string>* log = nullptr;
  std::vector<int> checked;
  POINT lastPos{};
  int enters = 0, leaves = 0;
  void RADIO_OnClicked(int c, int id, POINT pos) override {
    checked.push_back(c);
    lastPos = pos;
    if (log) log->push_back("sink " + std::to_string(id));
  }
  void RADIO_OnEnterEvent(UINT, POINT) override { ++enters; }
  void RADIO_OnLeaveEvent(UINT, POINT) override { ++leaves; }
};

struct RadioTest : ::testing::Test {
  uitest::ParentWindow win;
  RadioSink sink;
  CSFQTRadioBox* box = nullptr;
  void SetUp() override {
    sink.log = &win.sink.log;
    box = static_cast<CSFQTRadioBox*>(SFCreateRadioBox(&sink));
    box->Create(L"Play", WS_VISIBLE, RECT{10, 10, 110, 40}, win.wnd(), kRadioId);
  }
};

TEST_F(RadioTest, ClickTogglesAndReachesSinkThenParent) {
  EXPECT_EQ(box->GetCheck(), 0);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
  EXPECT_EQ(box->GetCheck(), 1);
  EXPECT_EQ(win.sink.log, (std::vector<std::string>{"sink 300", "cmd:radio"}));
  EXPECT_EQ(sink.lastPos.x, 7);
  EXPECT_EQ(sink.lastPos.y, 8);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
  EXPECT_EQ(sink.checked, (std::vector<int>{1, 0}));

  // Pressed inside, released outside: nothing.
  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // The box is 100 pixels wide, so x = 500 lies outside it and the press does not become a click.
  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(500, 5));
  EXPECT_EQ(box->GetCheck(), 0);
  EXPECT_EQ(sink.checked.size(), 2u);

  // Two boxes are never exclusive by themselves; SetCheck reports nothing.
  CSFRadioBox* other = SFCreateRadioBox(nullptr);
  other->Create(L"Pause", WS_VISIBLE, RECT{120, 10, 220, 40}, win.wnd(), 301);
  box->SetCheck(1);
  other->SetCheck(1);
  EXPECT_EQ(box->GetCheck(), 1);
  EXPECT_EQ(other->GetCheck(), 1);
  EXPECT_EQ(sink.checked.size(), 2u);
  // The two clicks logged two entries each, one per sink, which makes four; the SetCheck calls
  // added nothing.
  EXPECT_EQ(win.sink.log.size(), 4u);
}

TEST_F(RadioTest, TextColoursAlignAndBoundedText) {
  // A second colour of 0 gives no colour of its own to the checked state, which then takes the
  // first. Black can therefore not be chosen for the checked state alone this way.
  box->SetTextColor(RGB(10, 20, 30), 0);
  EXPECT_EQ(box->textColor(), QColor(10, 20, 30));
  EXPECT_EQ(box->checkedTextColor(), QColor(10, 20, 30));
  box->SetTextColor(RGB(10, 20, 30), RGB(1, 2, 3));
  EXPECT_EQ(box->checkedTextColor(), QColor(1, 2, 3));
  box->SetEnabled(0);
  EXPECT_EQ(box->textColor(), QColor(188, 188, 188));
  box->SetEnabled(1);
  // Enabling sets both colours to black and does not bring back those set before the box was
  // disabled.
  EXPECT_EQ(box->textColor(), QColor(0, 0, 0));
  EXPECT_EQ(box->checkedTextColor(), QColor(0, 0, 0));

  // Each format adds its own bit to the base 0x180: centre adds 4 and right adds 2. Given together
  // they add 6, so neither replaces the other.
  struct Case {
    DWORD fmt;
    int flags;
  } cases[] = {{0, 0x180}, {DT_CENTER, 0x184}, {DT_RIGHT, 0x182}, {DT_RIGHT | DT_CENTER, 0x186}};
  for (const Case& c : cases) {
    box->SetTextAlign(c.fmt);
    EXPECT_EQ(box->textFlags(), c.flags) << c.fmt;
  }

  std::unique_ptr<wchar_t[]> small(new wchar_t[3]);
  // A buffer of 3 holds two letters and the terminating zero; the result counts the letters alone.
  EXPECT_EQ(box->GetWindowTextW(small.get(), 3), 2);
  EXPECT_EQ(std::wstring(small.get()), L"Pl");
  RECT r{};
  box->GetRadioClientRect(&r);
  // Right and bottom name the last pixel inside, so a box of 100 x 30 gives 99 and 29. In the
  // parent it starts at 10, and 10 + 99 gives 109.
  EXPECT_EQ(r.right, 99);
  EXPECT_EQ(r.bottom, 29);
  box->Geometry(&r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 109);
  EXPECT_EQ(box->GetRadioId(), kRadioId);
}

TEST_F(RadioTest, PicturesByStateAndPlainLookWithoutThem) {
  EXPECT_TRUE(box->CurrentPicture().isNull());
  EXPECT_FALSE(box->grab().isNull());  // paints as a plain radio button
  const QString dir = uitest::TempDir(QStringLiteral("radio_skin"));
  // The widths differ, 20 for checked and 22 for unchecked, so the width tells which picture is in
  // use.
  uitest::WritePng(dir, QStringLiteral("on.png"), 20, 20, qRgb(0, 150, 0));
  uitest::WritePng(dir, QStringLiteral("off.png"), 22, 20, qRgb(150, 0, 0));
  // The style below holds bare file names that are found in the skin folder, so the folder is set
  // first.
  SFSetSkinDir((dir + QLatin1Char('/')).toStdWString().c_str());
  ImageRadioBox style;
  style.strCheckedNormal = L"on.png";
  style.strUncheckedNormal = L"off.png";
  EXPECT_EQ(box->SetSkin(nullptr), 0);
  EXPECT_EQ(box->SetSkin(&style), 1);
  EXPECT_EQ(box->CurrentPicture().width(), 22);
  box->SetCheck(1);
  EXPECT_EQ(box->CurrentPicture().width(), 20);
  SFSetSkinDir(L"");
}

TEST_F(RadioTest, OverlappingMovesNeverTouchAFreedAnimation) {
  // These rectangles include their last pixel: 50 to 149 is 100 wide and 50 to 79 is 30 high,
  // which matches the QRect expected at the end.
  RECT a{50, 50, 149, 79};
  RECT b{200, 80, 299, 109};
  box->MoveWindow(&a, 1);
  // A QPointer turns null when its object is deleted, so the checks below can tell that an
  // animation is gone without touching it.
  QPointer<QPropertyAnimation> first = box->moveAnimation();
  ASSERT_TRUE(first);
  box->MoveWindow(&b, 1);  // replaces the running move
  QPointer<QPropertyAnimation> second = box->moveAnimation();
  ASSERT_TRUE(second);
  EXPECT_NE(first.data(), second.data());
  // Finishing the new move frees only the new one, once.
  second->setCurrentTime(second->duration());
  // Deferred deletions do not run on a plain sendPostedEvents call outside an event loop, so this
  // event type is asked for by name.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(second);
  EXPECT_FALSE(first);
  EXPECT_EQ(box->moveAnimation(), nullptr);
  EXPECT_EQ(box->geometry(), QRect(200, 80, 100, 30));
  // A third move after both are gone starts cleanly.
  box->MoveWindow(&a, 1);
  ASSERT_NE(box->moveAnimation(), nullptr);
  // With 0 the box is placed at once, even though an animated move is still running.
  box->MoveWindow(&a, 0);
  EXPECT_EQ(box->geometry(), QRect(50, 50, 100, 30));
}

}  // namespace
