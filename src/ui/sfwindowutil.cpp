/*
 * Works out positions, masks and coordinates for the framework's windows, and turns drops, custom
 * events and title button clicks into calls or answers. CenterPosition and RoundedRegion gather
 * their input and leave the core work to CenterIn and RoundedMask. The free functions keep no
 * state; TitleButtons holds the little there is, for the window that owns it. Rectangles filled in
 * for callers have right and bottom as the last pixel inside, hence the - 1 terms.
 */
#include "sfwindowutil.h"

#include <QBitmap>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "sftext.h"
#include "ui/sfcustomevent.h"
#include "ui/sfdialog.h"

namespace sf_window {

QPoint CenterIn(const QRect& area, const QRect& available, const QSize& designSize, const QSize& skinSize) {
  int w = designSize.width(), h = designSize.height();
  // A design wider than the desktop is counted with the available width, but never with less than
  // the skin's: design 2000, available 1920 and skin 800 give 1920. The height follows the same
  // rule.
  if (w > available.width()) w = std::max(available.width(), skinSize.width());
  if (h > available.height()) h = std::max(available.height(), skinSize.height());
  // An 800 x 600 window in a 1920 x 1040 area at (0, 40) lands at (560, 260). If just one
  // dimension does not fit, both coordinates fall back to the corner.
  if (area.width() >= w && area.height() >= h)
    return QPoint((area.width() - w) / 2 + area.left(), (area.height() - h) / 2 + area.top());
  return area.topLeft();
}

QPoint CenterPosition(const QWidget* window, const QSize& designSize, const QSize& skinSize) {
  QScreen* screen = nullptr;
  // A window without a native handle yet has no screen of its own, so the one under its centre is
  // tried and then the primary one. With no screen at all the available area is empty and CenterIn
  // counts with the skin size.
  if (window->windowHandle()) screen = window->windowHandle()->screen();
  if (!screen) screen = QGuiApplication::screenAt(window->geometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  QRect area = available;
  if (const QWidget* p = window->parentWidget()) {
    area = p->rect();
    // A child widget is positioned in its parent's coordinates, so its area stays at (0, 0); only
    // a top-level window needs the parent's place on the screen.
    if (window->isWindow()) area.moveTopLeft(p->mapToGlobal(QPoint(0, 0)));
  }
  return CenterIn(area, available, designSize, skinSize);
}

QRect PrimaryAvailable() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect();
}

QRect PrimaryScreen() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect();
}

QLabel* MakeTitleLabel(QWidget* parent, const QColor& textColor) {
  auto* label = new QLabel(parent);
  QPalette pal = label->palette();
  pal.setColor(QPalette::All, QPalette::WindowText, textColor);
  label->setPalette(pal);
  label->setAutoFillBackground(false);
  return label;
}

QBitmap RoundedMask(const QSize& size, double rx, double ry) {
  const int W = size.width(), H = size.height();
  QBitmap mask(size);
  mask.fill(Qt::color0);
  QPainter p(&mask);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The outline runs counter-clockwise from the top edge. Qt counts arc angles counter-clockwise
  // from three o'clock, so the sweep from 90 to 180 is the top-left corner, and each arc ends
  // where the next line begins.
  path.moveTo(rx, 0);
  path.arcTo(QRectF(0, 0, 2 * rx, 2 * ry), 90, 90);
  path.lineTo(0, H - ry);
  path.arcTo(QRectF(0, H - 2 * ry, 2 * rx, 2 * ry), 180, 90);
  path.lineTo(W - rx, H);
  path.arcTo(QRectF(W - 2 * rx, H - 2 * ry, 2 * rx, 2 * ry), 270, 90);
  path.lineTo(W, ry);
  path.arcTo(QRectF(W - 2 * rx, 0, 2 * rx, 2 * ry), 0, 90);
  path.lineTo(rx, 0);
  p.setPen(Qt::color1);
  p.setBrush(Qt::color1);
  p.drawPath(path);
  p.end();
  return mask;
}

QRegion RoundedRegion(const QSize& size, int rx, int ry) {
  const int W = size.width(), H = size.height();
  if (rx <= 0 && ry <= 0) return QRegion(0, 0, W, H);
  // The smallest shape keeps one straight pixel between its corners: radii 5 and 5 give 11 x 11. A
  // window no larger than that in either direction would have nothing to stretch, so it gets its
  // full mask instead.
  const int w0 = 2 * rx + 1, h0 = 2 * ry + 1;
  if (rx < 0 || ry < 0 || W <= w0 || H <= h0) return QRegion(RoundedMask(size, rx, ry));
  // Columns rx .. W - rx - 1 and rows ry .. H - ry - 1 are wholly inside.
  QRegion region(rx, 0, W - 2 * rx, H);
  region += QRect(0, ry, W, H - 2 * ry);
  const QRegion small(RoundedMask(QSize(w0, h0), rx, ry));
  region += small & QRect(0, 0, rx, ry);
  // Corners are cut from the small mask and moved by the difference in size: with W 100, w0 11 and
  // rx 5, columns 6 to 10 move by 89 to 95 to 99.
  region += (small & QRect(w0 - rx, 0, rx, ry)).translated(W - w0, 0);
  region += (small & QRect(0, h0 - ry, rx, ry)).translated(0, H - h0);
  region += (small & QRect(w0 - rx, h0 - ry, rx, ry)).translated(W - w0, H - h0);
  return region;
}

QString FirstDroppedFile(const QDropEvent* e) {
  if (!e->mimeData()) return QString();
  const QList<QUrl> urls = e->mimeData()->urls();
  if (urls.isEmpty()) return QString();
  // toLocalFile gives an empty string for a URL that is not a local file, so a dropped web link
  // counts as no file.
  return urls.first().toLocalFile();
}

bool DeliverDroppedFile(ISFDialogEvent* sink, const QDropEvent* e) {
  const QString path = FirstDroppedFile(e);
  if (path.isEmpty()) return false;
  // The wide string is a temporary that ends with this statement, so a sink that needs the path
  // later must copy it.
  if (sink) sink->OnDlgFileDrop(sf_text::ToWide(path).c_str());
  return true;
}

void ScreenToClient(const QWidget* window, POINT* pt) {
  if (!pt) return;
  const QPoint p = window->mapFromGlobal(QPoint(pt->x, pt->y));
  *pt = POINT{p.x(), p.y()};
}

void ScreenToClient(const QWidget* window, RECT* r) {
  if (!r) return;
  const QPoint tl = window->mapFromGlobal(QPoint(r->left, r->top));
  const QPoint br = window->mapFromGlobal(QPoint(r->right, r->bottom));
  *r = RECT{tl.x(), tl.y(), br.x(), br.y()};
}

void ClientRect(const QWidget* window, RECT* r) {
  if (r) *r = RECT{0, 0, window->width() - 1, window->height() - 1};
}

void WindowRect(const QWidget* window, RECT* r) {
  if (!r) return;
  // A 200 x 100 window at (100, 50) gives {100, 50, 299, 149}.
  const QPoint tl = window->mapToGlobal(QPoint(0, 0));
  *r = RECT{tl.x(), tl.y(), tl.x() + window->width() - 1, tl.y() + window->height() - 1};
}

void SetWindowPos(QWidget* window, int x, int y, int cx, int cy, UINT flags) {
  QRect g = window->geometry();
  if (!(flags & 2u)) g.moveTo(x, y);
  if (!(flags & 1u)) g.setSize(QSize(cx, cy));
  // Position and size are applied in one call, so the window does not pass through a state with
  // only one of them changed.
  window->setGeometry(g);
  window->update();
}

int DispatchDialogEvent(ISFDialogEvent* sink, QEvent* e) {
  if (e->type() != SFCustomEventType() || !sink) return 0;
  const auto* ce = static_cast<CSFCustomEvent*>(e);
  SFDispatchMessage(sink, ce->message(), ce->code(), ce->value(), ce->id());
  // The event is read again after the sink's handler has run, so it must stay alive throughout the
  // dispatch.
  if (ce->message() == WM_COMMAND && ce->code() == 0 && (ce->id() == 1 || ce->id() == 2))
    return static_cast<int>(ce->id());
  return 0;
}

bool TitleButtons::Light(int button, int buttonState) {
  active = button;
  // Button 0 forces the state to 0 whatever was passed, so no drawing state is left over once the
  // buttons are out.
  state = button ? buttonState : 0;
  return button != 0;
}

TitleClick TitleClickFor(int button, Qt::WindowStates st) {
  // Maximized is tested before plain in both cases below, so it decides when a window is maximized
  // and full screen at once.
  const bool maximized = (st & Qt::WindowMaximized) != 0;
  const bool plain = !(st & (Qt::WindowMinimized | Qt::WindowFullScreen));
  switch (button) {
    case 1:
      return TitleClick::Close;
    case 2:
      return maximized ? TitleClick::Normal : plain ? TitleClick::Maximize : TitleClick::None;
    case 3:
      return maximized ? TitleClick::Normal : plain ? TitleClick::Minimize : TitleClick::None;
    default:
      return TitleClick::None;
  }
}

}  // namespace sf_window
