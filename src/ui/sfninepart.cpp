/*
 * Cuts a picture at its middle into four corners, draws them into the target's corners and fills
 * the gaps between them from the source's middle column, row and pixel.
 */
#include "sfninepart.h"

#include <QImage>
#include <QPainter>

#include "ui/sfimageconvert.h"

namespace sf_ninepart {

QPixmap Stretch(const QPixmap& source, const QSize& target) {
  if (source.isNull() || target.isEmpty()) return QPixmap();
  const QImage p = sf_image::Converted(source.toImage(), QImage::Format_ARGB32_Premultiplied);
  const int w = p.width(), h = p.height();
  const int W = target.width(), H = target.height();
  // A 5x5 source gives c = 2, d = 3, a = 2, b = 3. In a 10x10 target the corners take columns 0..1
  // and 7..9, and the loop fills 2..6.
  const int c = w / 2, d = w - c, a = h / 2, b = h - a;
  QImage out(W, H, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    QPainter g(&out);
    // Source mode replaces pixels rather than blending them, so translucent parts keep their
    // values even where corners overlap in a small target.
    g.setCompositionMode(QPainter::CompositionMode_Source);
    g.drawImage(QPoint(0, 0), p, QRect(0, 0, c, a));
    g.drawImage(QPoint(W - d, 0), p, QRect(c, 0, d, a));
    g.drawImage(QPoint(0, H - b), p, QRect(0, a, c, b));
    g.drawImage(QPoint(W - d, H - b), p, QRect(c, a, d, b));
    if (c < w) {
      for (int x = c; x <= W - d - 1; ++x) {
        g.drawImage(QPoint(x, 0), p, QRect(c, 0, 1, a));
        g.drawImage(QPoint(x, H - b), p, QRect(c, a, 1, b));
      }
    }
    if (a < h) {
      for (int y = a; y <= H - b - 1; ++y) {
        g.drawImage(QPoint(0, y), p, QRect(0, a, c, 1));
        g.drawImage(QPoint(W - d, y), p, QRect(c, a, d, 1));
      }
    }
    if (W - d - c > 0 && H - b - a > 0 && c < w && a < h)
      g.fillRect(QRect(c, a, W - d - c, H - b - a), QColor::fromRgba(p.pixel(c, a)));
  }
  return QPixmap::fromImage(out);
}

}  // namespace sf_ninepart
