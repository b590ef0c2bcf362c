/*
 * Draws a push button from a picture for each state with its text on top, and reports to a sink
 * under the button's id. The enter, leave, press and release handlers tell the sink, set the state
 * that picks the picture, and pass the event on to QPushButton. Its clicked signal leads to
 * OnClicked, which tells the sink first and then sends WM_COMMAND to the parent. The text flags
 * govern painting and height measurement alike.
 */
#include "sfqtbutton.h"

#include <algorithm>

#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "sftext.h"
#include "ui/sfcustomevent.h"
#include "ui/sfskin.h"
#include "ui/sfstyles.h"

CSFQTButton::CSFQTButton(ISFButtonEvent* pSink, QWidget* parent) : QPushButton(parent), CSFButton(pSink) {
  connect(this, &QPushButton::clicked, this, &CSFQTButton::OnClicked);
}

CSFQTButton::~CSFQTButton() = default;

BOOL CSFQTButton::Create(const wchar_t* text, DWORD style, const RECT& rect, void* parent, UINT id) {
  setParent(static_cast<QWidget*>(parent));
  setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  setText(sf_text::FromWide(text));
  // setParent hides a widget, so the visibility has to be set after it.
  setVisible((style & WS_VISIBLE) != 0);
  m_id = id;
  return 1;
}

BOOL CSFQTButton::SetSkin(ImageButtonStyle* style) {
  if (!style) return 0;
  const std::wstring* names[4] = {&style->strNormal, &style->strHover, &style->strPressed, &style->strDisabled};
  QPixmap* images[4] = {&m_normal, &m_hover, &m_pressed, &m_disabled};
  for (int i = 0; i < 4; ++i) {
    // An empty name keeps the picture already there, so a style can replace single states.
    if (!names[i]->empty()) SFLoadSkinImage(*names[i], images[i]);
  }
  update();
  return 1;
}

void CSFQTButton::ShowWindow(int show) { setVisible(show != 0); }
// Right and bottom count as part of the button, as in GetBTNWindowRect: left 10 and right 109 give
// a width of 100. Create takes them as lying just outside.
void CSFQTButton::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTButton::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }
void CSFQTButton::EnableWindow(int enable) { setEnabled(enable != 0); }
void CSFQTButton::SetTextColor(COLORREF color) {
  m_textColor = SFColorRefToQColor(color);
  update();
}
void CSFQTButton::SetTextOffset(int x, int y) { m_textOffset = QSize(x, y); }
void CSFQTButton::SetTextAlign(UINT flags) {
  // DT_CENTER wins over DT_RIGHT, and neither means left; the text is centred vertically in all
  // three cases.
  if (flags & DT_CENTER)
    m_textFlags = Qt::AlignCenter | Qt::TextSingleLine;  // 0x184
  else if (flags & DT_RIGHT)
    m_textFlags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;  // 0x182
  else
    m_textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;  // 0x181
  // Word break without single line: the text goes onto as many lines as the
  // button's width needs, broken anywhere (a path has no spaces to break at).
  if ((flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE))
    m_textFlags = (m_textFlags & ~Qt::TextSingleLine) | Qt::TextWrapAnywhere;
  if (flags & 0x8000u) m_elideMode = Qt::ElideRight;
  update();
}
void CSFQTButton::SetTooltipEnable(int enable) { m_tooltipEnable = enable; }
void CSFQTButton::SetToolTipText(const wchar_t* text) { setToolTip(sf_text::FromWide(text)); }
int CSFQTButton::GetWindowTextW(wchar_t* buffer, int size) { return sf_text::CopyToBuffer(text(), buffer, size); }
void CSFQTButton::SetWindowTextW(const wchar_t* t) {
  setText(sf_text::FromWide(t));
  update();
}
void CSFQTButton::GetBTNWindowRect(RECT* r) {
  if (!r) return;
  const QPoint tl = mapToGlobal(QPoint(0, 0));
  *r = RECT{tl.x(), tl.y(), tl.x() + width() - 1, tl.y() + height() - 1};
}

void CSFQTButton::setPicTransparence(qreal v) {
  m_opacity = v;
  update();
}

void CSFQTButton::SetState(State s) {
  if (m_state == s) return;
  m_state = s;
  update();
}

void CSFQTButton::OnClicked() {
  if (sink) sink->BTN_OnClicked(m_id);
  if (QObject* p = parent()) {
    // sendEvent runs the parent's handler before it returns and does not take the event over, so
    // the event can live on the stack.
    CSFCustomEvent ev(WM_COMMAND, 0, 0, m_id);
    QCoreApplication::sendEvent(p, &ev);
  }
}

void CSFQTButton::OnAnimationPicTransFinished() { setPicTransparence(1.0); }

void CSFQTButton::enterEvent(QEvent* e) {
  // These two ids get a hand cursor with its hot spot at (13, 7); if the picture does not load,
  // the cursor stays as it was.
  if (m_id == 137 || m_id == 138) {
    QPixmap hand;
    if (SFLoadSkinImage(L"hand_pointing.png", &hand)) setCursor(QCursor(hand, 13, 7));
  }
  if (sink) sink->BTN_OnMouseMove(m_id, 0, POINT{0, 0});
  SetState(StateHover);
  QPushButton::enterEvent(e);
}

void CSFQTButton::leaveEvent(QEvent* e) {
  if (sink) sink->BTN_OnMouseLeave(m_id, 0, 0);
  SetState(StateNormal);
  QPushButton::leaveEvent(e);
}

void CSFQTButton::mousePressEvent(QMouseEvent* e) {
  // A right press shows the pressed picture but is not reported to the sink.
  if (e->button() != Qt::RightButton) {
    m_pressX = e->pos().x();
    if (sink) sink->BTN_OnLButtonDown(m_id, 0, POINT{0, 0});
  }
  SetState(StatePressed);
  QPushButton::mousePressEvent(e);
}

void CSFQTButton::mouseReleaseEvent(QMouseEvent* e) {
  m_pressX = 0;
  SetState(StateNormal);
  // The sink hears of the release before the base class handles it, so BTN_OnLButtonUp comes ahead
  // of BTN_OnClicked.
  if (sink) sink->BTN_OnLButtonUp(m_id, 0, POINT{0, 0});
  QPushButton::mouseReleaseEvent(e);  // emits clicked for a completed left click
}

void CSFQTButton::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) {
    if (sink) {
      // Reports the distance from the press, not from the last move: pressed at 20 and now at 35
      // gives 15, and a drag to the left gives a negative value.
      sink->BTN_OnMouseMoveX(m_id, 0, e->pos().x() - m_pressX);
      sink->BTN_OnMouseMove(m_id, 0, POINT{0, 0});
    }
  }
  QPushButton::mouseMoveEvent(e);
}

void CSFQTButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Being disabled overrides the hover and pressed states. A state without a picture draws only
  // the text.
  const QPixmap* img = &m_normal;
  if (!isEnabled())
    img = &m_disabled;
  else if (m_state == StateHover)
    img = &m_hover;
  else if (m_state == StatePressed)
    img = &m_pressed;
  painter.setOpacity(m_opacity);
  if (!img->isNull()) painter.drawPixmap(rect(), *img);
  if (text().isEmpty()) return;
  // The opacity is for the picture alone; the text is drawn solid.
  painter.setOpacity(1.0);
  painter.setPen(isEnabled() ? m_textColor : QColor::fromRgba(0xff6b6b6bu));
  painter.drawText(TextRect(), m_textFlags, ShownText());
}

QRect CSFQTButton::TextRect() const {
  if (m_textFlags & Qt::TextWrapAnywhere) return rect().adjusted(2, 0, -2, 0);
  const int fh = fontMetrics().height();
  // A height of 30 and a font height of 16 give a margin of 6 and a text box 18 high. For a font
  // taller than the button the margin turns negative and the box grows past the button's edges.
  const int m = (height() - fh - 1) / 2;
  return rect().adjusted(2, m, -2, -m);
}

QString CSFQTButton::ShownText() const {
  const QString t = text();
  // Wrapped text is not shortened, since it can go on to further lines.
  if (m_elideMode == Qt::ElideRight && !(m_textFlags & Qt::TextWrapAnywhere))
    return fontMetrics().elidedText(t, Qt::ElideRight, TextRect().width());
  return t;
}

int CSFQTButton::GetTextHeight(int width) {
  ensurePolished();  // the style sheet's font, also before the first show
  // The 4 matches the two pixels TextRect leaves on each side, so text breaks here as it does when
  // painted: width 100 measures at 96. The height is practically unlimited so that every line
  // counts, and the width is kept at 1 or more.
  const QRect bounds(0, 0, std::max(width - 4, 1), QWIDGETSIZE_MAX / 2);
  return fontMetrics().boundingRect(bounds, m_textFlags, text()).height();
}
