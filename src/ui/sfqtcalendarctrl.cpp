/*
 * Builds a month calendar as a hidden child, which ShowWindow opens and whose day is read through
 * GetDate or the sink. SetRectTimes has to come before Create, because the style sheet is picked
 * from the factor only there. Qt's map of per-date text formats is the shared state: SetDate and
 * ClearSelData both write to it, and SetDate looks up today in it. A day clicked by the user runs
 * ok, which reports the selection under the id stored by Create.
 */
#include "sfqtcalendarctrl.h"

#include <QIcon>
#include <QLocale>
#include <QTextCharFormat>
#include <QToolButton>

#include "sfskinpath.h"

namespace {

const char kSmallSheet[] =
    " QWidget{font-size:12px;background-color:rgb(161, 161, 161);}QCalendarWidget QTableView{margin-top: "
    "0px;alternate-background-color:rgb(161, 161, 161);background-color:rgb(208, 208, 208);}QAbstractItemView "
    "{font-size:12px;selection-background-color: #87c984;background-color: rgb(208, 208, 208);}QCalendarWidget "
    "QAbstractItemView:selected { font-size:15px;}QListView {background-color:rgb(208, 208, 208);}";
const char kLargeSheet[] =
    " QWidget{font-size:24px;background-color:rgb(161, 161, 161);}QCalendarWidget QTableView{margin-top: "
    "0px;alternate-background-color:rgb(161, 161, 161);background-color:rgb(208, 208, 208);}QAbstractItemView "
    "{font-size:24px;selection-background-color: #e3b8b8;background-color: rgb(208, 208, 208);}QCalendarWidget "
    "QAbstractItemView:selected { font-size:30px;}QListView {background-color:rgb(208, 208, 208);}";

// An impossible day such as 30 February gives an invalid QDate, which the callers test for before
// use.
QDate ToDate(UINT y, UINT m, UINT d) {
  return QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

}  // namespace

CSFQtCalendarCtrl::CSFQtCalendarCtrl(ISFCalendarCtrlEvent* pSink, QWidget* parent)
    : QCalendarWidget(parent), CSFCalendarCtrl(pSink) {}

CSFQtCalendarCtrl::~CSFQtCalendarCtrl() = default;

int CSFQtCalendarCtrl::Create(DWORD, const RECT& r, void* parent, UINT id) {
  m_id = static_cast<int>(id);
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  setWindowFlags(Qt::WindowStaysOnTopHint);
  hide();
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
  setGridVisible(true);
  setFocusPolicy(Qt::NoFocus);
  setParent(static_cast<QWidget*>(parent));  // drops the window type: a child of the parent
  // Removing the old connection first leaves exactly one after a second Create, so a click is
  // reported once.
  disconnect(this, &QCalendarWidget::clicked, this, &CSFQtCalendarCtrl::ok);
  connect(this, &QCalendarWidget::clicked, this, &CSFQtCalendarCtrl::ok);
  // Only a factor of exactly 1.0 takes the 12px sheet; 1.5 and 0.5 alike take the 24px one.
  setStyleSheet(QLatin1String(m_factor == 1.0f ? kSmallSheet : kLargeSheet));

  // Starts from Monday's format so that weekends match working days; Qt would otherwise draw them
  // in red.
  QTextCharFormat weekend = weekdayTextFormat(Qt::Monday);
  weekend.setForeground(QBrush(QColor(QStringLiteral("#1d1d1d"))));
  setWeekdayTextFormat(Qt::Saturday, weekend);
  setWeekdayTextFormat(Qt::Sunday, weekend);

  // The month buttons are found by Qt's internal object names, so a null result has to be allowed
  // for.
  if (auto* prev = findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
    prev->setIcon(QIcon(sf_skinpath::SkinPath(QStringLiteral("prevMonth.ico"))));
  if (auto* next = findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
    next->setIcon(QIcon(sf_skinpath::SkinPath(QStringLiteral("nextMonth.ico"))));
  return 1;
}

void CSFQtCalendarCtrl::SetDate(UINT y, UINT m, UINT d, int) {
  const QDate date = ToDate(y, m, d);
  // A date that does not exist is ignored: given to the format map it would
  // clear every mark.
  if (!date.isValid()) return;
  // Stores an empty format, which wipes a background left by ClearSelData. When the date is today,
  // this also creates the entry that the lookup below needs.
  setDateTextFormat(date, QTextCharFormat());
  setCurrentPage(static_cast<int>(y), static_cast<int>(m));
  // This does not emit clicked, so the sink hears nothing of a date set by code.
  setSelectedDate(date);
  const QDate today = QDate::currentDate();
  const QMap<QDate, QTextCharFormat> formats = dateTextFormat();
  const auto it = formats.find(today);
  if (it != formats.end()) {
    QTextCharFormat f = it.value();
    f.setForeground(QBrush(QColor(QStringLiteral("#ffffff"))));
    f.setBackground(QBrush(QColor(QStringLiteral("#cb0202"))));
    setDateTextFormat(today, f);
  }
  update();
}

void CSFQtCalendarCtrl::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }

// Replaces the date's whole format with a white background, so today loses its red mark until the
// next valid SetDate.
void CSFQtCalendarCtrl::ClearSelData(UINT y, UINT m, UINT d) {
  const QDate date = ToDate(y, m, d);
  if (!date.isValid()) return;
  QTextCharFormat f;
  f.setBackground(QBrush(Qt::white));
  setDateTextFormat(date, f);
}

void CSFQtCalendarCtrl::GetDate(UINT& y, UINT& m, UINT& d) {
  const QDate s = selectedDate();
  y = static_cast<UINT>(s.year());
  m = static_cast<UINT>(s.month());
  d = static_cast<UINT>(s.day());
}

// Turns the page only: the selection stays as it was and the day is unused.
void CSFQtCalendarCtrl::SetEditDate(UINT y, UINT m, UINT) { setCurrentPage(static_cast<int>(y), static_cast<int>(m)); }

void CSFQtCalendarCtrl::ShowWindow(int show) {
  if (show)
    Show();
  else
    hide();
}

void CSFQtCalendarCtrl::SetLanguage(int language) {
  if (language == 0)
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
  else if (language == 1)
    setLocale(QLocale(QLocale::Portuguese, QLocale::AnyCountry));
}

void CSFQtCalendarCtrl::SetRectTimes(float factor) { m_factor = factor; }

void CSFQtCalendarCtrl::Show() {
  show();
  // The NoFocus policy rules out focus by click or Tab, so it has to be given here.
  setFocus(Qt::OtherFocusReason);
}

void CSFQtCalendarCtrl::ok() {
  const QDate s = selectedDate();
  if (sink) sink->SelectionChanged(static_cast<UINT>(m_id), s.year(), s.month(), s.day());
}

bool CSFQtCalendarCtrl::eventFilter(QObject* watched, QEvent* event) {
  return QCalendarWidget::eventFilter(watched, event);
}
