/*
 * Turns mouse, wheel and programmatic input into slider values and sink calls. In mode 0 a press
 * or drag is mapped by ValueAt to a value and by Fraction to a share of the bar; in mode 1 a press
 * moves one of two cut marks instead, and paintEvent draws the segment between them.
 * PositionChanged is connected directly to OnPositionChanged, so the sink hears the pointer
 * position before the value changes. The handle image's size enters the value mapping, so a new
 * skin can change which value a click selects.
 */
#include "sfqtsliderctrl.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <QtGlobal>
#include <cmath>
#include <cstdio>

#include "sfskinpath.h"
#include "ui/sfskin.h"
#include "ui/sfvaluestyles.h"
#include "ui/sfimageconvert.h"

CSFQTSliderCtrl::CSFQTSliderCtrl(ISFSliderCtrlEvent* pSink, QWidget* parent)
    : QSlider(parent), CSFSliderCtrl(pSink) {
  setOrientation(Qt::Horizontal);
  // Qt does not take ownership of a style set this way; the member has to outlive its use by the
  // widget.
  setStyle(&m_style);
  setRange(0, 100);
  setAttribute(Qt::WA_MouseTracking, true);
  connect(this, &CSFQTSliderCtrl::PositionChanged, this, &CSFQTSliderCtrl::OnPositionChanged,
          Qt::DirectConnection);
}

CSFQTSliderCtrl::~CSFQTSliderCtrl() {
  // The embedded style dies with the object: detach it first.
  setStyle(nullptr);
}

BOOL CSFQTSliderCtrl::Create(DWORD style, const RECT& r, void* parent, UINT id, SLIDER_RESPONSE_MODE mode) {
  setParent(static_cast<QWidget*>(parent));
  m_id = static_cast<int>(id);
  setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  m_responseMode = mode;
  // Comes after setParent, which hides the widget.
  setVisible((style & WS_VISIBLE) != 0);
  return 1;
}

// The order of the rectangles is the index order of Image. If the strip fails to load, or a
// rectangle's text is empty, the image becomes null; the result is still 1.
int CSFQTSliderCtrl::SetSkin(ImageSliderStyle* s) {
  if (!s) return 0;
  if (s->strImage.empty()) return 1;  // no strip given: the images stay
  QPixmap strip;
  sf_image::LoadPixmap(sf_skinpath::SkinPath(s->strImage), &strip);
  const std::wstring* rects[6] = {&s->strGrooveBefore, &s->strGrooveAfter, &s->strHandleNormal,
                                  &s->strHandleHover, &s->strHandlePressed, &s->strHandleDisabled};
  for (int i = 0; i < 6; ++i) {
    RECT rc{0, 0, 0, 0};
    SFParseRect(*rects[i], &rc);
    m_images[i] = strip.isNull() || rects[i]->empty() ? QPixmap() : strip.copy(SFRectToQRect(rc));
  }
  update();
  return 1;
}

void CSFQTSliderCtrl::ShowWindow(int show) { setVisible(show != 0); }
void CSFQTSliderCtrl::MoveWindow(RECT* r) {
  if (r) setGeometry(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}
void CSFQTSliderCtrl::MoveWindow(int x, int y, int w, int h) { setGeometry(x, y, w, h); }
int CSFQTSliderCtrl::GetPos() { return value(); }
void CSFQTSliderCtrl::GetRange(int& min, int& max) {
  min = minimum();
  max = maximum();
}
void CSFQTSliderCtrl::SetPos(int pos) { setValue(pos); }
void CSFQTSliderCtrl::SetRange(int min, int max, int) { setRange(min, max); }
void CSFQTSliderCtrl::SetTooltipEnable(int enable, int mode, int reverse) {
  m_tooltipEnable = enable != 0;
  m_tooltipMode = mode;
  m_reversePercent = reverse != 0;
}
void CSFQTSliderCtrl::EnableWindow(int enable) { setEnabled(enable != 0); }

// Scales only the two groove images, and only if loaded. A later SetSkin brings back the size cut
// from the strip.
void CSFQTSliderCtrl::ResizeImg(int w, int h) {
  for (int i = 0; i < 2; ++i) {
    if (!m_images[i].isNull())
      m_images[i] = m_images[i].scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  update();
}

// Entering cut mode selects the whole bar, so marks must be set after this call. Leaving it keeps
// them.
void CSFQTSliderCtrl::SetSliderMode(int mode) {
  m_sliderMode = mode;
  if (mode == 1) {
    m_cutStart = 0.0f;
    m_cutEnd = 1.0f;
  }
  update();
}
int CSFQTSliderCtrl::GetSliderMode() { return m_sliderMode; }

// With keep set, a mark stays while it lies in its window, from a up to but not including b for
// the start, and from c up to d for the end. With a = 0.2 and b = 0.4, a start of 0.3 stays, while
// 0.1 or 0.4 becomes 0.2.
void CSFQTSliderCtrl::SetCutPosByTime(int keep, float a, float b, float c, float d) {
  if (!keep) {
    m_cutStart = a;
    m_cutEnd = c;
  } else {
    if (a > m_cutStart || m_cutStart >= b) m_cutStart = a;
    if (c > m_cutEnd || m_cutEnd >= d) m_cutEnd = c;
  }
  update();
}

void CSFQTSliderCtrl::SetOrientation(int horizontal) {
  m_horizontal = horizontal != 0;
  setOrientation(m_horizontal ? Qt::Horizontal : Qt::Vertical);
}

void CSFQTSliderCtrl::SetTimeToolTipText(QString text) {
  // Without the pointer over the slider nothing is shown, and the last tool tip text stays
  // unchanged.
  if (!underMouse()) return;
  const QPoint c = QCursor::pos();
  m_lastToolTip = text;
  QToolTip::showText(QPoint(c.x() - 25, c.y() - 45), text, this);
}

const QPixmap& CSFQTSliderCtrl::Image(int index) const {
  static const QPixmap kNone;
  return index >= 0 && index < 6 ? m_images[index] : kNone;
}

// Divides by the last pixel's coordinate, so on a 101 pixel bar x = 50 gives 0.5 and x = 100 gives
// 1. The result is not clamped: a drag outside the bar gives values below 0 or above 1, which
// callers bound.
float CSFQTSliderCtrl::Fraction(const QPoint& p) const {
  // Fraction of the bar's length; a bar of one pixel or less has none.
  const int edge = m_horizontal ? rect().right() : rect().bottom();
  if (edge <= 0) return 0.0f;
  return static_cast<float>(m_horizontal ? p.x() : p.y()) / static_cast<float>(edge);
}

// Treats pos as the centre of the handle, which can come no closer to either end than half its
// size. With width 210, a 10 pixel handle and range 0 to 100, pos 105 gives (105 - 5) * 100 / 200
// = 50, and any pos up to 5 gives 0. An empty range, or a bar no longer than the handle, gives the
// maximum.
int CSFQTSliderCtrl::ValueAt(int pos) const {
  const int length = m_horizontal ? width() : height();
  const int hw = m_horizontal ? m_images[2].width() : m_images[2].height();
  const int half = hw / 2;
  const int m = qMax(half, qMin(length - half, pos));
  const int min = minimum();
  const int max = maximum();
  double v = max;
  if (min < max && length - hw > 0)
    v = min + static_cast<double>(m - half) * (max - min) / static_cast<double>(length - hw);
  // The cap matters for odd handle sizes: with width 210 and an 11 pixel handle, half is 5, so the
  // far end gives 200 * 100 / 199, which rounds to 101.
  return qMin(max, static_cast<int>(v + 0.5));
}

QString CSFQTSliderCtrl::ToolTipText(float f) const {
  switch (m_tooltipMode) {
    case 0: {
      const int range = maximum() - minimum();
      // An empty range shows the bar full.
      const double p = range != 0 ? (static_cast<int>(static_cast<int>(value() * 1000.0 / range) / 10)) / 100.0 : 1.0;
      // In a range of 0 to 100 a value of 30 shows 70% when reversed.
      const double shown = m_reversePercent ? maximum() - p * 100.0 : p * 100.0;
      return QStringLiteral("%1%").arg(shown, 0, 'g');
    }
    case 1:
      return QStringLiteral("%1").arg(value());
    case 2: {
      // Follows the pointer, not the slider value as the other modes do. Times count in seconds: 0
      // to 7200 at f = 0.5 gives 3600, shown as 01:00:00.
      const int t = static_cast<int>(static_cast<float>(EndTime() - BeginTime()) * f + static_cast<float>(BeginTime()));
      return QStringLiteral("%1:%2:%3")
          .arg(t / 3600, 2, 10, QLatin1Char('0'))
          .arg((t % 3600) / 60, 2, 10, QLatin1Char('0'))
          .arg(t % 60, 2, 10, QLatin1Char('0'));
    }
    default:
      return QString();
  }
}

void CSFQTSliderCtrl::ShowToolTip(QMouseEvent* e, float f) {
  if (!m_tooltipEnable) return;
  const QString text = ToolTipText(f);
  if (text.isEmpty()) return;
  m_lastToolTip = text;
  const QPoint g = e->globalPos();
  // Subtracting the pointer's y inside the widget gives the slider's top edge, so the tip keeps
  // one height while it follows the pointer sideways.
  QToolTip::showText(QPoint(g.x() - 25, g.y() - e->pos().y() - 45), text, this);
}

void CSFQTSliderCtrl::OnPositionChanged(int mode, float pos) {
  // Cut mode positions stop here; presses in that mode reach the sink through
  // BTN_OnLButtonDownCutMode.
  if (mode == 0 && sink) sink->OnPositionChanged(static_cast<UINT>(m_id), 0, pos);
}

// The base class is not called, so Qt's own page stepping on a groove click never runs.
void CSFQTSliderCtrl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  float f = Fraction(e->pos());
  emit PositionChanged(m_sliderMode, f);
  f = qBound(0.0f, f, 1.0f);
  if (m_sliderMode == 1) {
    // The nearer mark moves; a press halfway between moves the end.
    if (std::fabs(f - m_cutEnd) > std::fabs(f - m_cutStart)) {
      m_cutStart = f;
      // The first argument tells which mark moved, 0 for the start and 1 for the end; both current
      // marks follow.
      if (sink) sink->BTN_OnLButtonDownCutMode(0, f, m_cutEnd);
    } else {
      m_cutEnd = f;
      if (sink) sink->BTN_OnLButtonDownCutMode(1, m_cutStart, f);
    }
    update();
    return;
  }
  const int v = ValueAt(m_horizontal ? e->pos().x() : e->pos().y());
  // A press that selects the current value is not reported as a button down, though its release
  // still is.
  if (v != value()) {
    setValue(v);
    if (sink) sink->BTN_OnLButtonDown(static_cast<UINT>(m_id), f);
  }
  // Lets mouseMoveEvent change the value. Cut mode returns before this, so dragging there leaves
  // the marks alone.
  m_pressed = 1;
}

void CSFQTSliderCtrl::mouseMoveEvent(QMouseEvent* e) {
  // Move events carry no single button, so the set of held buttons is tested.
  if (!(e->buttons() & Qt::LeftButton)) return;
  const float f = qBound(0.0f, Fraction(e->pos()), 1.0f);
  emit PositionChanged(m_sliderMode, f);
  if (m_sliderMode == 0 && m_pressed == 1) {
    const int v = ValueAt(m_horizontal ? e->pos().x() : e->pos().y());
    if (v != value()) {
      setValue(v);
      if (m_horizontal && sink) {
        sink->SF_OnSliderPos(static_cast<UINT>(m_id), v);
        sink->SF_OnSliderPosF(static_cast<UINT>(m_id), f);
      }
    }
  }
  ShowToolTip(e, f);
  e->accept();
}

// Reports the release and the final value even if nothing changed, and in cut mode too.
void CSFQTSliderCtrl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    QSlider::mouseReleaseEvent(e);
    return;
  }
  const float f = qBound(0.0f, Fraction(e->pos()), 1.0f);
  if (sink) {
    sink->BTN_OnLButtonUp(static_cast<UINT>(m_id), f);
    sink->SF_OnSliderPos(static_cast<UINT>(m_id), value());
  }
  m_pressed = 0;
  ShowToolTip(e, f);
}

void CSFQTSliderCtrl::wheelEvent(QWheelEvent* e) {
  // Accepting the event without using it keeps both the slider and its parent from scrolling.
  if (m_responseMode != 0) {
    e->accept();
    return;
  }
  // Must run first so that value() below is already the new one.
  QSlider::wheelEvent(e);
  if (sink) sink->SF_OnSliderPos(static_cast<UINT>(m_id), value());
}

void CSFQTSliderCtrl::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      e->ignore();  // left to the parent
      return;
    default:
      // Home, End and the page keys still move the slider here, but the sink is not told.
      QAbstractSlider::keyPressEvent(e);
  }
}

void CSFQTSliderCtrl::enterEvent(QEvent* e) {
  QPixmap hand;
  // If the image cannot be loaded, the cursor stays as it was.
  if (sf_image::LoadPixmap(sf_skinpath::SkinPath(QStringLiteral("hand_pointing.png")), &hand))
    setCursor(QCursor(hand, 13, 7));
  m_hovered = true;
  QSlider::enterEvent(e);
}

void CSFQTSliderCtrl::leaveEvent(QEvent* e) {
  m_hovered = false;
  QSlider::leaveEvent(e);
}

void CSFQTSliderCtrl::paintEvent(QPaintEvent* e) {
  QSlider::paintEvent(e);
  if (m_sliderMode != 1) return;
  QPainter p(this);
  // Covers everything the base class drew, handle included.
  p.fillRect(rect(), QColor(29, 29, 29));
  p.fillRect(QRect(0, 5, width(), 4), QColor(49, 49, 49));
  // With width 200 and marks 0.25 and 0.75, the segment starts at x = 50 and is 100 wide.
  p.fillRect(QRect(static_cast<int>(width() * m_cutStart), 5, static_cast<int>((m_cutEnd - m_cutStart) * width()), 4),
             QColor(0, 163, 35, 235));
}
