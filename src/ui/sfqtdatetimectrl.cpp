/*
 * Adapts QDateTimeEdit to the facade: setters and getters copy between its value and a system time
 * structure, and each change of the value goes to the sink as a full date and time. Changes made
 * through SetTime, SetDate and Clear are reported just like the user's, so a sink that calls them
 * from its handler can be entered again. SetOriginStyle has to precede SetSkin, which then leaves
 * the native look alone. Create stores the id that the events carry.
 */
#include "sfqtdatetimectrl.h"

#include "sfskinpath.h"
#include "sftext.h"
#include "ui/sfvaluestyles.h"

CSFQTDateTimeCtrl::CSFQTDateTimeCtrl(ISFDateTimeCtrlEvent* pSink, int showDate, QWidget* parent)
    : QDateTimeEdit(parent), CSFDateTimeCtrl(pSink), m_showDate(showDate) {
  setDisplayFormat(showDate ? QStringLiteral("dd-MM-yyyy hh:mm:ss") : QStringLiteral("h:mm:ss"));
  // With wrapping, stepping a section up from its last value returns it to the first, as from 59
  // seconds to 0.
  setWrapping(true);
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  connect(this, &QDateTimeEdit::dateTimeChanged, this, &CSFQTDateTimeCtrl::OnDateTimeChanged);
}

CSFQTDateTimeCtrl::~CSFQTDateTimeCtrl() = default;

int CSFQTDateTimeCtrl::Create(DWORD, const RECT& r, void* parent, UINT id) {
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  setParent(static_cast<QWidget*>(parent));
  m_id = static_cast<int>(id);
  return 1;
}

// The padding and the button width follow the screen's size scale, so the
// text keeps the room it was designed with on a dense screen.
int CSFQTDateTimeCtrl::SetSkin(ImageDateTimeStyle* s, float scale) {
  if (m_keepNative || !s) return 0;
  // A scale outside 1 to 4 is not clamped but replaced by 1, so 5 gives the plain sizes, not those
  // of 4.
  const float k = scale >= 1.0f && scale <= 4.0f ? scale : 1.0f;
  // The casts drop fractions: a scale of 1.25 gives a padding of 10 and a button width of 22, from
  // 22.5.
  const int padding = static_cast<int>(8 * k), button = static_cast<int>(18 * k);
  auto url = [](const std::wstring& name) { return sf_skinpath::SkinPath(name); };
  QString sheet;
  // Each arg call fills the lowest numbered marker left, so the path has to come first and the
  // size second, although %2 stands earlier in the text.
  sheet += QStringLiteral("QDateTimeEdit { padding: 0 %2px; border-image: url(%1);}").arg(url(s->strBackground)).arg(padding);
  sheet += QStringLiteral("QDateTimeEdit::up-button {width: %2px; border-image: url(%1);}").arg(url(s->strUpNormal)).arg(button);
  sheet += QStringLiteral("QDateTimeEdit::up-button:hover {border-image: url(%1);}").arg(url(s->strUpHover));
  sheet += QStringLiteral("QDateTimeEdit::up-button:pressed {border-image: url(%1);}").arg(url(s->strUpHover));
  sheet += QStringLiteral("QDateTimeEdit::up-button:disabled {border-image: url(%1);}").arg(url(s->strUpDisabled));
  sheet += QStringLiteral("QDateTimeEdit::down-button {width: %2px; border-image: url(%1);}").arg(url(s->strDownNormal)).arg(button);
  sheet += QStringLiteral("QDateTimeEdit::down-button:hover {border-image: url(%1);}").arg(url(s->strDownHover));
  sheet += QStringLiteral("QDateTimeEdit::down-button:pressed {border-image: url(%1);}").arg(url(s->strDownHover));
  sheet += QStringLiteral("QDateTimeEdit::down-button:disabled {border-image: url(%1);}").arg(url(s->strDownDisabled));
  sheet += QStringLiteral("QDateTimeEdit{ color:rgb(255,255,255);}");
  // Replaces any earlier sheet as a whole, so the rules are collected first and set once.
  setStyleSheet(sheet);
  return 1;
}

void CSFQTDateTimeCtrl::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTDateTimeCtrl::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTDateTimeCtrl::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }
void CSFQTDateTimeCtrl::EnableWindow(int enable) { setEnabled(enable != 0); }
void CSFQTDateTimeCtrl::GetWindowRect(RECT* r) {
  // Local coordinates with inclusive edges: a control of 100 by 30 gives {0, 0, 99, 29}. Passed to
  // MoveWindow, this keeps the size but moves the control to its parent's origin.
  if (r) *r = RECT{0, 0, width() - 1, height() - 1};
}

int CSFQTDateTimeCtrl::GetTime(_SF_SYSTEMTIME* t) {
  if (!t) return 0;
  const QTime tm = time();
  t->wHour = static_cast<uint16_t>(tm.hour());
  t->wMinute = static_cast<uint16_t>(tm.minute());
  t->wSecond = static_cast<uint16_t>(tm.second());
  t->wMilliseconds = static_cast<uint16_t>(tm.msec());
  return 1;
}

// Writes the date fields only, as GetTime writes only the time fields, so both can fill one
// structure.
int CSFQTDateTimeCtrl::GetDate(_SF_SYSTEMTIME* d) {
  if (!d) return 0;
  const QDate dt = date();
  d->wYear = static_cast<uint16_t>(dt.year());
  d->wMonth = static_cast<uint16_t>(dt.month());
  d->wDay = static_cast<uint16_t>(dt.day());
  return 1;
}

int CSFQTDateTimeCtrl::SetTime(_SF_SYSTEMTIME* t) {
  if (!t) return 0;
  // Milliseconds are dropped. Qt ignores a time that does not exist, such as hour 24, and keeps
  // the old one; the result 1 says only that a structure was given.
  setTime(QTime(t->wHour, t->wMinute, t->wSecond, 0));
  return 1;
}

int CSFQTDateTimeCtrl::SetDate(_SF_SYSTEMTIME* d) {
  if (!d) return 0;
  // An impossible date is likewise ignored by Qt, and 1 is still returned.
  setDate(QDate(d->wYear, d->wMonth, d->wDay));
  return 1;
}

void CSFQTDateTimeCtrl::SetOriginStyle(int origin) { m_keepNative = origin; }

int CSFQTDateTimeCtrl::Clear() {
  // Only the time goes to midnight; the date stays. If it is midnight already, nothing changes and
  // the sink is not called.
  setTime(QTime(0, 0, 0, 0));
  return 1;
}

void CSFQTDateTimeCtrl::SetObjectName(const std::wstring& name) { setObjectName(sf_text::FromWide(name)); }

void CSFQTDateTimeCtrl::OnDateTimeChanged(const QDateTime& dt) {
  if (!sink) return;
  // Zeroing first gives the fields not set below a defined value; milliseconds thus arrive as 0,
  // whereas GetTime copies them.
  _SF_SYSTEMTIME st{};
  st.wYear = static_cast<uint16_t>(dt.date().year());
  st.wMonth = static_cast<uint16_t>(dt.date().month());
  st.wDay = static_cast<uint16_t>(dt.date().day());
  st.wHour = static_cast<uint16_t>(dt.time().hour());
  st.wMinute = static_cast<uint16_t>(dt.time().minute());
  st.wSecond = static_cast<uint16_t>(dt.time().second());
  sink->DTN_DateTimeChange(static_cast<UINT>(m_id), st);
}
