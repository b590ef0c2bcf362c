/*
 * Scrolls one content widget vertically and reports each new position to the sink. Stepping,
 * jumping and animating all end in a change of the vertical bar's value, whose valueChanged signal
 * runs OnVerPosBarChanged, the one place that calls the sink. Create has to run before scrolling
 * means anything, since it hands the content to the scroll area and stores the id that the sink
 * receives.
 */
#include "sfqtscrollarea.h"

#include <QPalette>
#include <QPixmap>
#include <QScrollBar>
#include <cstdlib>

#include "sfskinpath.h"
#include "sftext.h"
#include "ui/sfvaluestyles.h"

CSFQTScrollArea::CSFQTScrollArea(ISFScrollAreaEvent* pSink, QWidget* parent)
    : QScrollArea(parent), CSFScrollArea(pSink), m_content(new QWidget(this)) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_MouseTracking, true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setStyleSheet(QStringLiteral("background-color:transparent;"));
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CSFQTScrollArea::OnVerPosBarChanged);
}

CSFQTScrollArea::~CSFQTScrollArea() = default;

// Visibility is set after setParent because Qt hides a widget when its parent changes. Right and
// bottom are exclusive here, so 10 to 110 gives a width of 100.
int CSFQTScrollArea::Create(DWORD style, const RECT& r, UINT cw, UINT ch, void* parent, UINT id) {
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  ResizeScrollArea(cw, ch);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidget(m_content);
  m_id = static_cast<int>(id);
  setParent(static_cast<QWidget*>(parent));
  setVisible((style & WS_VISIBLE) != 0);
  setAttribute(Qt::WA_TranslucentBackground, true);
  return 1;
}

void CSFQTScrollArea::ShowWindow(int show) { setVisible(show != 0); }
// Takes right and bottom as the last pixels inside, so 0 to 99 gives a width of 100, unlike
// Create.
void CSFQTScrollArea::MoveWindow(RECT* r) {
  if (r) MoveWindow(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTScrollArea::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }
void CSFQTScrollArea::SetToolTipText(const std::wstring& t) { setToolTip(sf_text::FromWide(t)); }
int CSFQTScrollArea::IsWindowVisible() { return isVisible() ? 1 : 0; }
void CSFQTScrollArea::SetEnabled(int enable) { setEnabled(enable != 0); }
void* CSFQTScrollArea::GetUIWnd() { return m_content; }

// A null style or one with no background leaves the content's palette as it was.
void CSFQTScrollArea::SetSkin(ScrollAreaStyle* s) {
  if (!s) return;
  m_bgPath = s->strBackground.empty() ? QString() : sf_skinpath::SkinPath(s->strBackground);
  if (m_bgPath.isEmpty()) return;
  QPalette pal = palette();
  pal.setBrush(backgroundRole(), QBrush(QPixmap(m_bgPath)));
  m_content->setPalette(pal);
  m_content->setAutoFillBackground(true);
}

void CSFQTScrollArea::SetEnableScrollBar(int on) {
  setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void CSFQTScrollArea::ResizeScrollArea(UINT w, UINT h) {
  const int iw = static_cast<int>(w);
  const int ih = static_cast<int>(h);
  m_content->setGeometry(0, 0, iw, ih);
  // The area is widget-resizable, so Qt stretches the content to the viewport and overrides the
  // geometry above. The minimum size is what keeps the content larger than the viewport and so
  // scrollable.
  m_content->setMinimumSize(iw, ih);
}

void CSFQTScrollArea::SetRange(int min, int max, int step) {
  verticalScrollBar()->setRange(min, max);
  verticalScrollBar()->setSingleStep(step);
  // Kept apart from the bar's own single step, which OnVerPosBarChanged overwrites; the two step
  // methods use this copy.
  m_step = step;
}

void CSFQTScrollArea::SetUPNextValue() {
  const int p = verticalScrollBar()->value();
  // The bar clamps the result: with a minimum of 0 and a step of 50, 30 goes to 0.
  if (p > 0) verticalScrollBar()->setValue(p - m_step);
}

void CSFQTScrollArea::SetDownNextValue() {
  const int p = verticalScrollBar()->value();
  if (p < verticalScrollBar()->maximum()) verticalScrollBar()->setValue(p + m_step);
}

void CSFQTScrollArea::SrollToTop(int) { verticalScrollBar()->setValue(0); }

int CSFQTScrollArea::CurValue() const { return verticalScrollBar()->value(); }
void CSFQTScrollArea::SetCurValue(int v) { verticalScrollBar()->setValue(v); }

void CSFQTScrollArea::SetValue(int v, bool animate) {
  if (!animate) {
    verticalScrollBar()->setValue(v);
    return;
  }
  // While the control is disabled, a running animation is left to finish and the new request is
  // dropped.
  if (m_animation && m_animation->state() == QAbstractAnimation::Running && !isEnabled()) return;
  // A new animation replaces the one before it, which is stopped and freed.
  if (m_animation) {
    // deleteLater only takes effect in the event loop, so the old animation must stop now or both
    // would move the bar.
    m_animation->stop();
    m_animation->deleteLater();
  }
  const int cur = verticalScrollBar()->value();
  // Capped so that the easing ends at the real end of the bar instead of running on past it.
  const int target = qMin(v, verticalScrollBar()->maximum());
  // Animates the CurValue property, so each frame goes through SetCurValue and reaches the sink
  // like any other scroll.
  auto* a = new QPropertyAnimation(this, "CurValue", this);
  // A distance of 400 still takes 800 ms; 401 takes 1000 ms.
  a->setDuration(std::abs(target - cur) <= 400 ? 800 : 1000);
  a->setKeyValueAt(0, cur);
  a->setKeyValueAt(1, target);
  a->setEasingCurve(QEasingCurve::OutCubic);
  m_animation = a;
  a->start();
}

void CSFQTScrollArea::OnVerPosBarChanged(int nPos) {
  verticalScrollBar()->setSingleStep(88);
  const int max = verticalScrollBar()->maximum();
  if (sink) sink->OnChange(m_id, static_cast<UINT>(nPos), static_cast<UINT>(max));
}
