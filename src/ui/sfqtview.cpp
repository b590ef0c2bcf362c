/*
 * Adapts a Qt widget to a sink-driven view with Win32-style types: setters store geometry and
 * appearance, and Qt events become sink callbacks. The constructor hands the widget to the sink
 * and the destructor takes it back, so handlers test the sink before use. Colour, image, frame and
 * transparency are read in paintEvent, the corner radius in resizeEvent. RECTs here are inclusive:
 * right and bottom name the last covered pixel, hence the +1 on input and -1 on output.
 */
#include "sfqtview.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <limits>

#include "sfskinpath.h"
#include "sftext.h"
#include "sfwindowregistry.h"
#include "sfwindowutil.h"
#include "ui/sfcustomevent.h"
#include "ui/sfskin.h"
#include "ui/sfimageconvert.h"

CSFQTView::CSFQTView(ISFViewEvent* pSink) : QWidget(nullptr, Qt::WindowFlags()), CSFView(pSink) {
  if (sink) sink->SetUIWnd(static_cast<QWidget*>(this));
  setWindowFlags(Qt::FramelessWindowHint);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  sf_registry::Add(this);
}

CSFQTView::~CSFQTView() {
  sf_registry::Remove(this);
  if (sink) {
    // OnDestroy comes before the pointer is cleared, so the sink still holds the widget while it
    // handles the call.
    sink->OnDestroy();
    sink->SetUIWnd(nullptr);
  }
}

BOOL CSFQTView::Create(const wchar_t*, const wchar_t* windowName, DWORD style, const RECT& rect, void* parent,
                       UINT id) {
  setParent(static_cast<QWidget*>(parent));
  setWindowTitle(sf_text::FromWide(windowName));
  // Left 10 and right 109 give a width of 100.
  setGeometry(rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1);
  m_id = id;
  if (sink) sink->OnCreate();
  // setParent hid the widget, so visibility is settled last, once OnCreate has run with parent,
  // geometry and id in place.
  setVisible((style & WS_VISIBLE) != 0);
  return 1;
}

void CSFQTView::ShowWindow(int show) { setVisible(show != 0); }

void CSFQTView::SetBackground(const wchar_t* name) {
  QPixmap p;
  // A null or empty name leaves the pixmap null, and paintEvent then falls back to the background
  // colour.
  if (name && *name) sf_image::LoadPixmap(sf_skinpath::SkinPath(sf_text::FromWide(name)), &p);
  m_bgImage = p;
  update();
  repaint();
}

void CSFQTView::MoveWindow(RECT* r) {
  if (r) MoveWindow(r->left, r->top, r->right - r->left + 1, r->bottom - r->top + 1);
}

void CSFQTView::MoveWindow(int x, int y, int w, int h) {
  if (isVisible()) {
    hide();
    setGeometry(x, y, w, h);
    show();
  } else {
    setGeometry(x, y, w, h);
  }
}

void CSFQTView::GetViewClientRect(RECT* r) {
  if (r) *r = RECT{0, 0, width() - 1, height() - 1};
}

void CSFQTView::GetViewWindowRect(RECT* r) {
  if (!r) return;
  const QPoint tl = mapToGlobal(QPoint(0, 0));
  *r = RECT{tl.x(), tl.y(), tl.x() + width() - 1, tl.y() + height() - 1};
}

void CSFQTView::GetViewGeometryRect(RECT* r) {
  if (r) *r = SFQRectToRect(geometry());
}

void CSFQTView::Screen2Client(POINT* pt) {
  if (!pt) return;
  const QPoint p = mapFromGlobal(QPoint(pt->x, pt->y));
  *pt = POINT{p.x(), p.y()};
}

void CSFQTView::Screen2Client(RECT* r) {
  if (!r) return;
  const QPoint tl = mapFromGlobal(QPoint(r->left, r->top));
  // The corners are mapped separately, which keeps the size and the inclusive edges.
  const QPoint br = mapFromGlobal(QPoint(r->right, r->bottom));
  *r = RECT{tl.x(), tl.y(), br.x(), br.y()};
}

BOOL CSFQTView::isShow() { return isVisible() ? 1 : 0; }
BOOL CSFQTView::isWindow() { return QWidget::isWindow() ? 1 : 0; }
BOOL CSFQTView::SubclassWindow(void*) { return 1; }
void* CSFQTView::UnsubclassWindow() { return nullptr; }
// Only stored here; the mask is built in resizeEvent, so a new radius shows from the next resize.
void CSFQTView::SetRoundCornerRadius(UINT radius) { m_radius = radius; }

void CSFQTView::SetBGClr(int r, int g, int b, int a) {
  m_bgColor = QColor(r, g, b, a);
  m_transparent = 0;
  update();
}

void CSFQTView::SetBGClr(UINT packed) {
  // Red is the lowest byte and the top byte is inverted alpha: 0x00332211 gives red 0x11, green
  // 0x22, blue 0x33 and alpha 255.
  m_bgColor = QColor(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff, 255 - ((packed >> 24) & 0xff));
  // Must be cleared, as a transparent view paints no background at all.
  m_transparent = 0;
  update();
}

void CSFQTView::SetParentWindow(void* parent, WINDOW_TYPE) {
  if (parent) setParent(static_cast<QWidget*>(parent));
}

void CSFQTView::SetFrameClr(UINT packed, int alpha, int frame) {
  m_frame = frame;
  // The top byte of the packed value is ignored here; alpha comes from its own argument.
  m_frameColor = QColor(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff, qBound(0, alpha, 255));
  update();
}

// Turns on the OnEnter and OnLeave callbacks; keyboard focus is set in the constructor.
void CSFQTView::SetFocusEnable() { m_enterLeave = 1; }

void CSFQTView::SetBgtransparent(int transparent) {
  m_transparent = transparent;
  repaint();
  update();
}

void CSFQTView::SetBar(int bar) { m_bar = bar; }

void CSFQTView::AddRowWidget(QWidget* w) {
  if (!w) return;
  w->setParent(this);
  QVector<QWidget*>& row = m_rows[0];
  // right() is the last covered column, so after a widget at x 10 that is 50 wide the next goes to
  // 59 + 10 = 69.
  const int x = row.isEmpty() ? 10 : row.last()->geometry().right() + 10;
  w->move(x, m_rowY);
  row.append(w);
}

void CSFQTView::customEvent(QEvent* e) {
  // The type test must precede the cast, which nothing else checks.
  if (e->type() != SFCustomEventType() || !sink) return;
  const auto* ce = static_cast<CSFCustomEvent*>(e);
  SFDispatchMessage(sink, ce->message(), ce->code(), ce->value(), ce->id());
}

void CSFQTView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && sink) {
    // A child view at (30, 40) pressed at (5, 5) reports (35, 45), in its parent's coordinates.
    const QPoint p = parentWidget() ? mapToParent(e->pos()) : e->pos();
    sink->OnLButtonDown(0, POINT{p.x(), p.y()});
    // Returning here leaves the event accepted, so the parent does not receive the press.
    if (m_bar == 0) return;
  }
  QWidget::mousePressEvent(e);  // leaves the event to the parent as well
}

void CSFQTView::mouseDoubleClickEvent(QMouseEvent* e) {
  // The base handler is not called; it would run mousePressEvent too and report an extra press.
  if (e->button() == Qt::LeftButton && sink) sink->OnLButtonDblClk(0, POINT{e->pos().x(), e->pos().y()});
}

void CSFQTView::enterEvent(QEvent* e) {
  if (m_enterLeave && sink) sink->OnEnter();
  QWidget::enterEvent(e);
}

void CSFQTView::leaveEvent(QEvent* e) {
  if (m_enterLeave && sink) sink->OnLeave();
  QWidget::leaveEvent(e);
}

void CSFQTView::paintEvent(QPaintEvent*) {
  if (m_transparent) {
    setAttribute(Qt::WA_TranslucentBackground);
    return;
  }
  QPainter p(this);
  if (m_bgImage.isNull())
    p.fillRect(rect(), m_bgColor);
  else
    p.drawPixmap(rect(), m_bgImage);
  if (m_frame) {
    p.setPen(m_frameColor);
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the given size, so the -1 keeps the right and
    // bottom lines inside.
    p.drawRect(0, 0, width() - 1, height() - 1);
  }
}

void CSFQTView::resizeEvent(QResizeEvent* e) {
  if (sink) sink->OnSize(0, width(), height());
  if (m_radius != 0) {
    // Bounded before the cast, since a UINT above the int maximum would turn negative.
    const int r = static_cast<int>(std::min<UINT>(m_radius, std::numeric_limits<int>::max()));
    setMask(sf_window::RoundedRegion(e->size(), r, r));
  }
  QWidget::resizeEvent(e);
}
