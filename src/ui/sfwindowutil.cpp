#include "sfwindowutil.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace sf_window {

QPoint CenterIn(const QRect& area, const QRect& available, const QSize& designSize, const QSize& skinSize) {
  int w = designSize.width(), h = designSize.height();
  if (w > available.width()) w = std::max(available.width(), skinSize.width());
  if (h > available.height()) h = std::max(available.height(), skinSize.height());
  if (area.width() >= w && area.height() >= h)
    return QPoint((area.width() - w) / 2 + area.left(), (area.height() - h) / 2 + area.top());
  return area.topLeft();
}

QPoint CenterPosition(const QWidget* window, const QSize& designSize, const QSize& skinSize) {
  QScreen* screen = nullptr;
  if (window->windowHandle()) screen = window->windowHandle()->screen();
  if (!screen) screen = QGuiApplication::screenAt(window->geometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  QRect area = available;
  if (const QWidget* p = window->parentWidget()) {
    area = p->rect();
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

QString FirstDroppedFile(const QDropEvent* e) {
  if (!e->mimeData()) return QString();
  const QList<QUrl> urls = e->mimeData()->urls();
  if (urls.isEmpty()) return QString();
  return urls.first().toLocalFile();
}

}  // namespace sf_window
