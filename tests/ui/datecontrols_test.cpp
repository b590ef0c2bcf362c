/*
 * Checks a date-time edit and a calendar through their interfaces, with recording sinks for the
 * changes they report. The edit tests follow a date and a time set separately into one combined
 * report, then look at the style sheet built from a skin record. The calendar test is one long
 * sequence on a single object: later steps rely on the marks, page and selection left by earlier
 * ones, so its steps cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTableView>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>
#include <vector>

#include "qtappenv.h"
#include "sfqtcalendarctrl.h"
#include "sfqtdatetimectrl.h"
#include "ui/sfapp.h"
#include "ui/sffactory.h"
#include "ui/sfvaluestyles.h"

namespace {

// Keeps every report but only the last id, which is enough because one control uses the sink.
struct TimeSink : ISFDateTimeCtrlEvent {
  std::vector<_SF_SYSTEMTIME> seen;
  UINT id = 0;
  void DTN_DateTimeChange(UINT i, _SF_SYSTEMTIME t) override {
    id = i;
    seen.push_back(t);
  }
};

TEST(DateTimeCtrl, TimeOnlyControlReportsTheFullDateTime) {
  QWidget parent;
  TimeSink sink;
  CSFDateTimeCtrl* edit = SFCreateDateTimeCtrl(&sink, 0);
  auto* qt = static_cast<CSFQTDateTimeCtrl*>(edit);
  EXPECT_EQ(qt->displayFormat(), QStringLiteral("h:mm:ss"));
  ASSERT_EQ(edit->Create(0, RECT{10, 10, 110, 34}, &parent, 21), 1);
  EXPECT_EQ(qt->geometry(), QRect(10, 10, 100, 24));
  RECT wr{};
  // The rectangle is relative to the control itself: a width of 100 gives right 99, where parent
  // coordinates would give 109.
  edit->GetWindowRect(&wr);
  EXPECT_EQ(wr.right, 99);
  EXPECT_EQ(wr.bottom, 23);

  _SF_SYSTEMTIME d{2023, 7, 6, 14, 1, 1, 1, 1};
  ASSERT_EQ(edit->SetDate(&d), 1);
  // Drops whatever SetDate reported, so that the count below belongs to SetTime alone.
  sink.seen.clear();
  // Only 13:45:30 is meant to be used. The year, month and day here differ from those set above,
  // so a report of 2023-07-14 proves that SetTime left the date alone.
  _SF_SYSTEMTIME t{1, 1, 3, 1, 13, 45, 30, 999};
  ASSERT_EQ(edit->SetTime(&t), 1);
  ASSERT_EQ(sink.seen.size(), 1u);
  // Refers into the vector, so it must not be used after another event has been pushed.
  const _SF_SYSTEMTIME& r = sink.seen.back();
  EXPECT_EQ(sink.id, 21u);
  EXPECT_EQ(r.wYear, 2023);
  EXPECT_EQ(r.wMonth, 7);
  EXPECT_EQ(r.wDay, 14);
  EXPECT_EQ(r.wHour, 13);
  EXPECT_EQ(r.wMinute, 45);
  EXPECT_EQ(r.wSecond, 30);
  EXPECT_EQ(r.wDayOfWeek, 0);
  EXPECT_EQ(r.wMilliseconds, 0);

  edit->SetTime(&t);  // already shown: nothing
  EXPECT_EQ(sink.seen.size(), 1u);

  // The getters fill only their own members.
  _SF_SYSTEMTIME got{9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_EQ(edit->GetTime(&got), 1);
  EXPECT_EQ(got.wHour, 13);
  EXPECT_EQ(got.wSecond, 30);
  EXPECT_EQ(got.wMilliseconds, 0);
  EXPECT_EQ(got.wYear, 9);
  ASSERT_EQ(edit->GetDate(&got), 1);
  EXPECT_EQ(got.wYear, 2023);
  EXPECT_EQ(got.wDay, 14);
  EXPECT_EQ(got.wDayOfWeek, 9);
  EXPECT_EQ(edit->GetTime(nullptr), 0);
  EXPECT_EQ(edit->SetDate(nullptr), 0);

  // Stepping the seconds past 59 wraps to 0.
  _SF_SYSTEMTIME late{0, 0, 0, 0, 8, 10, 59, 0};
  edit->SetTime(&late);
  // stepBy acts on the current section, so the seconds must be chosen first. The minute stays at
  // 10: the wrap carries nothing over.
  qt->setCurrentSection(QDateTimeEdit::SecondSection);
  qt->stepBy(1);
  edit->GetTime(&got);
  EXPECT_EQ(got.wSecond, 0);
  EXPECT_EQ(got.wMinute, 10);

  ASSERT_EQ(edit->Clear(), 1);
  EXPECT_EQ(qt->time(), QTime(0, 0, 0));
  EXPECT_EQ(sink.seen.back().wHour, 0);
}

TEST(DateTimeCtrl, SkinUnlessTheNativeLookIsKept) {
  const QString dir = uitest::TempDir(QStringLiteral("datetime_skin"));
  // The folder has no trailing separator, so the slash before each file name in the sheet has to
  // be added when the paths are joined.
  SFSetSkinDir(dir.toStdWString().c_str());
  CSFDateTimeCtrl* edit = SFCreateDateTimeCtrl(nullptr, 1);
  auto* qt = static_cast<CSFQTDateTimeCtrl*>(edit);
  EXPECT_EQ(qt->displayFormat(), QStringLiteral("dd-MM-yyyy hh:mm:ss"));
  ImageDateTimeStyle s;
  // No picture files are written, since only the text of the sheet is compared. The up button's
  // pressed rule is expected to name the hover picture.
  s.strBackground = L"dt_bg.png";
  s.strUpHover = L"up_h.png";
  ASSERT_EQ(edit->SetSkin(&s, 1.0f), 1);
  const QString sheet = qt->styleSheet();
  EXPECT_TRUE(sheet.startsWith(QStringLiteral("QDateTimeEdit { padding: 0 8px; border-image: url(") + dir +
                               QStringLiteral("/dt_bg.png);}")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("QDateTimeEdit::up-button:pressed {border-image: url(") + dir +
                             QStringLiteral("/up_h.png);}")));
  EXPECT_TRUE(sheet.endsWith(QStringLiteral("QDateTimeEdit{ color:rgb(255,255,255);}")));
  EXPECT_EQ(edit->SetSkin(nullptr, 1.0f), 0);
  // From here a skin is refused, but the sheet already applied stays in place.
  edit->SetOriginStyle(1);
  ImageDateTimeStyle other;
  other.strBackground = L"other.png";
  EXPECT_EQ(edit->SetSkin(&other, 1.0f), 0);
  EXPECT_EQ(qt->styleSheet(), sheet);
  edit->SetObjectName(L"StartTime");
  EXPECT_EQ(qt->objectName(), QStringLiteral("StartTime"));
  delete qt;
}

struct CalSink : ISFCalendarCtrlEvent {
  std::vector<std::vector<int>> picks;
  void SelectionChanged(UINT id, int y, int m, int d) override {
    picks.push_back({static_cast<int>(id), y, m, d});
  }
};

// The centre of the day cell showing "day" on the shown page.
QPoint DayCell(QTableView* view, int day) {
  // Takes the first cell with a matching text, so the number should occur once on the page. Day 15
  // does: the six-week page has 42 cells, which leaves at most 14 for the neighbouring months, and
  // the days shown from the month before are from its end.
  QAbstractItemModel* model = view->model();
  for (int r = 0; r < model->rowCount(); ++r)
    for (int c = 0; c < model->columnCount(); ++c) {
      const QModelIndex i = model->index(r, c);
      if (model->data(i).toString() == QString::number(day)) return view->visualRect(i).center();
    }
  // Tells the caller that no cell matched; no cell centre has negative coordinates on a visible
  // page.
  return QPoint(-1, -1);
}

TEST(CalendarCtrl, PickMarkAndStyle) {
  const QString dir = uitest::TempDir(QStringLiteral("calendar_skin"));
  QImage arrow(16, 16, QImage::Format_ARGB32);
  arrow.fill(qRgb(255, 255, 255));
  // The arrows are written before Create, as the buttons must already have their icons when it
  // returns.
  ASSERT_TRUE(arrow.save(dir + QStringLiteral("/prevMonth.ico"), "ICO"));
  ASSERT_TRUE(arrow.save(dir + QStringLiteral("/nextMonth.ico"), "ICO"));
  SFSetSkinDir(dir.toStdWString().c_str());  // no trailing separator

  QWidget parent;
  parent.resize(400, 400);
  CalSink sink;
  CSFCalendarCtrl* cal = SFCreateCalendarCtrl(&sink);
  auto* qt = static_cast<CSFQtCalendarCtrl*>(cal);
  ASSERT_EQ(cal->Create(0, RECT{0, 0, 300, 240}, &parent, 17), 1);
  // isHidden looks at the widget's own flag, so it says something even though the parent is not
  // shown yet.
  EXPECT_TRUE(qt->isHidden());
  EXPECT_EQ(qt->parentWidget(), &parent);
  EXPECT_EQ(qt->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
  EXPECT_TRUE(qt->styleSheet().startsWith(QStringLiteral(" QWidget{font-size:12px;")));
  EXPECT_EQ(qt->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor(QStringLiteral("#1d1d1d")));
  for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
    auto* b = qt->findChild<QToolButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->icon().availableSizes().isEmpty()) << name;
  }

  // SetRectTimes takes effect only at the next Create.
  cal->SetRectTimes(2.0f);
  EXPECT_TRUE(qt->styleSheet().startsWith(QStringLiteral(" QWidget{font-size:12px;")));
  cal->Create(0, RECT{0, 0, 300, 240}, &parent, 17);
  EXPECT_TRUE(qt->styleSheet().startsWith(QStringLiteral(" QWidget{font-size:24px;")));
  // Goes back to normal scale, again with a Create so that it takes effect.
  cal->SetRectTimes(1.0f);
  cal->Create(0, RECT{0, 0, 300, 240}, &parent, 17);

  // Another date does not mark today while today has no format of its own.
  const QDate today = QDate::currentDate();
  // Stepping towards the middle keeps the date in the current month: the 20th gives the 17th and
  // the 10th gives the 13th, never a neighbouring page.
  const QDate other = today.addDays(today.day() > 15 ? -3 : 3);
  cal->SetDate(static_cast<UINT>(other.year()), static_cast<UINT>(other.month()), static_cast<UINT>(other.day()), 0);
  EXPECT_FALSE(qt->dateTextFormat().contains(today));
  UINT y = 0, m = 0, d = 0;
  cal->GetDate(y, m, d);
  EXPECT_EQ(QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)), other);
  // Today's own date is entered and marked white on red.
  cal->SetDate(static_cast<UINT>(today.year()), static_cast<UINT>(today.month()), static_cast<UINT>(today.day()), 0);
  QTextCharFormat mark = qt->dateTextFormat(today);
  EXPECT_EQ(mark.foreground().color(), QColor(QStringLiteral("#ffffff")));
  EXPECT_EQ(mark.background().color(), QColor(QStringLiteral("#cb0202")));
  // Once today has a format, selecting another date keeps it marked.
  cal->SetDate(static_cast<UINT>(other.year()), static_cast<UINT>(other.month()), static_cast<UINT>(other.day()), 0);
  EXPECT_EQ(qt->dateTextFormat(today).background().color(), QColor(QStringLiteral("#cb0202")));
  cal->ClearSelData(static_cast<UINT>(other.year()), static_cast<UINT>(other.month()), static_cast<UINT>(other.day()));
  // Clearing a date paints it white instead of removing its format.
  EXPECT_EQ(qt->dateTextFormat(other).background().color(), QColor(Qt::white));
  // Dates that do not exist change nothing (they would clear every mark).
  cal->SetDate(2024, 13, 1, 0);
  // 2023 is not a leap year, so 29 February does not exist.
  cal->ClearSelData(2023, 2, 29);
  EXPECT_EQ(qt->dateTextFormat(today).background().color(), QColor(QStringLiteral("#cb0202")));
  EXPECT_EQ(qt->selectedDate(), other);

  // A click on a day reaches the sink with that date.
  cal->SetDate(2024, 2, 1, 0);
  // The parent must be visible before the calendar can be, and the cells need a layout before
  // their positions are asked for.
  parent.show();
  cal->ShowWindow(1);
  EXPECT_TRUE(qt->isVisible());
  auto* view = qt->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
  ASSERT_NE(view, nullptr);
  const QPoint cell = DayCell(view, 15);
  ASSERT_NE(cell, QPoint(-1, -1));
  // Item views take mouse input on their viewport, and visualRect gives viewport coordinates, so
  // the point fits without mapping.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
  ASSERT_FALSE(sink.picks.empty());
  EXPECT_EQ(sink.picks.back(), (std::vector<int>{17, 2024, 2, 15}));
  // SetEditDate turns the page only.
  cal->SetEditDate(2020, 5, 9);
  EXPECT_EQ(qt->yearShown(), 2020);
  EXPECT_EQ(qt->monthShown(), 5);
  EXPECT_EQ(qt->selectedDate(), QDate(2024, 2, 15));
  cal->SetLanguage(1);
  EXPECT_EQ(qt->locale().language(), QLocale::Portuguese);
  // A value with no language of its own leaves the locale as it was.
  cal->SetLanguage(7);
  EXPECT_EQ(qt->locale().language(), QLocale::Portuguese);
  cal->ShowWindow(0);
  EXPECT_FALSE(qt->isVisible());
}

}  // namespace
