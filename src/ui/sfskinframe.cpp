/*
 * Turns a dialog style into a skinned window frame. Apply loads the images and fills the slot
 * table, which the drawing, hit-test and resize methods then read: slots 0 to 11 are frame pieces
 * within the background image, 12 to 23 button pictures within it, 24 to 27 button places in the
 * window and 28 the title. Compose builds a whole picture while Paint draws straight to a painter,
 * and both go through ComposePieces so that they agree. Resize has to follow width changes,
 * because it updates the places in the table. The drag helpers at the end are pure arithmetic and
 * use no frame state.
 */
#include "sfskinframe.h"

#include <QPainter>
#include <algorithm>

#include "sfskinpath.h"
#include "sftext.h"
#include "sfwindowutil.h"
#include "ui/sfimageconvert.h"
#include "ui/sfskin.h"
#include "ui/sfstyles.h"

namespace {

// The colour of an image whose pixels are all one opaque colour, else an
// invalid colour.
QColor SolidColor(const QPixmap& pixmap) {
  // A null pixmap has no first pixel to read.
  if (pixmap.isNull()) return QColor();
  // This format stores a pixel as one QRgb, which the scan-line cast below relies on.
  const QImage image = sf_image::Converted(pixmap.toImage(), QImage::Format_ARGB32);
  const QRgb first = image.pixel(0, 0);
  // With the first pixel opaque, equality with it also proves the others opaque.
  if (qAlpha(first) != 255) return QColor();
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (line[x] != first) return QColor();
  }
  return QColor(first);
}

}  // namespace

bool CSFSkinFrame::Apply(const DialogStyle& s, bool readTitleFields, QSize* windowSize) {
  bool haveSize = false;
  if (!s.strWindowSize.empty()) {
    // Set for any non-empty text, even if it parses to 0 x 0.
    haveSize = true;
    if (windowSize) *windowSize = SFParseSize(sf_text::FromWide(s.strWindowSize));
  }
  m_roundCorner = SFParseSize(sf_text::FromWide(s.strRoundCorner));
  m_fillColor = SFParseColor(s.strFillColor);

  // A second skin replaces the images; a name that does not load leaves none.
  auto load = [](const std::wstring& name, QPixmap* out) {
    // Starts null, so an empty name clears the image of an earlier skin.
    QPixmap p;
    const QString path = sf_skinpath::SkinPath(name);
    if (!name.empty()) sf_image::LoadPixmap(path, &p, "png");
    *out = p;
  };
  load(s.strFillImage, &m_fill);
  // Has to follow the load, since it examines the new fill image.
  m_fillSolid = SolidColor(m_fill);
  load(s.strBgImage, &m_bg);
  // The style's size counts only if the caller passed a place for it; otherwise the background's
  // size is used.
  m_skinSize = haveSize && windowSize ? *windowSize : m_bg.size();

  // The order is fixed by the index arithmetic elsewhere: ButtonSource(1, 0) reads 21, the normal
  // close picture, and ButtonSource(4, 0) reads 12.
  const std::wstring* rects[24] = {
      &s.strTopLeft,    &s.strTop,         &s.strTopRight,  &s.strLeftUpper,  &s.strLeft,     &s.strLeftLower,
      &s.strRightUpper, &s.strRight,       &s.strRightLower, &s.strBottomLeft, &s.strBottom,   &s.strBottomRight,
      &s.strBtn4Normal, &s.strBtn4Over,    &s.strBtn4Down,  &s.strMinNormal,  &s.strMinOver,  &s.strMinDown,
      &s.strMaxNormal,  &s.strMaxOver,     &s.strMaxDown,   &s.strCloseNormal, &s.strCloseOver, &s.strCloseDown};
  for (int i = 0; i < 24; ++i) m_slots[i] = SFParseRect(*rects[i]);

  if (readTitleFields) {
    // Rows follow the button number less one, and columns the ButtonState values.
    const std::wstring* imgs[4][3] = {
        {&s.strCloseImgNormal, &s.strCloseImgOver, &s.strCloseImgDown},
        {&s.strMaxImgNormal, &s.strMaxImgOver, &s.strMaxImgDown},
        {&s.strMinImgNormal, &s.strMinImgOver, &s.strMinImgDown},
        {&s.strBtn4ImgNormal, &s.strBtn4ImgOver, &s.strBtn4ImgDown}};
    for (int b = 0; b < 4; ++b)
      for (int st = 0; st < 3; ++st) {
        QPixmap p;
        if (!imgs[b][st]->empty()) sf_image::LoadPixmap(sf_skinpath::SkinPath(*imgs[b][st]), &p, "png");
        m_btnImages[b][st] = p;
      }
  }

  // ButtonRect reads slot 28 - button, so close (1) belongs in 27 and the spare button (4) in 24.
  m_slots[24] = SFParseRect(s.strBtn4Rect);
  m_slots[25] = SFParseRect(s.strMinRect);
  m_slots[26] = SFParseRect(s.strMaxRect);
  m_slots[27] = SFParseRect(s.strCloseRect);
  m_slots[28] = SFParseRect(s.strTitleRect);

  if (readTitleFields) {
    const QString a = sf_text::FromWide(s.strTitleAlign);
    // The comparison is case-sensitive, and any other text gives 0.
    m_titleAlign = a == QLatin1String("center") ? 1 : a == QLatin1String("right") ? 2 : 0;
  }
  return haveSize;
}

int CSFSkinFrame::HitButton(const QPoint& p) const {
  for (int b = 1; b <= 4; ++b) {
    // A slot of zero size contains no point, so an absent button is not hit.
    if (ButtonRect(b).contains(p)) return b;
  }
  return 0;
}

void CSFSkinFrame::Resize(int oldWidth, int newWidth, bool titleAtOrigin) {
  QRect& title = m_slots[kTitleSlot];
  if (titleAtOrigin) title.moveTo(0, 0);
  title.setWidth(newWidth);
  for (int i = 24; i <= 27; ++i) {
    QRect& r = m_slots[i];
    if (r.isEmpty()) continue;
    // A negative x is an offset from the right edge: -30 at width 400 becomes 370. It is positive
    // from then on, so growing to 500 adds 100 and gives 470; oldWidth must therefore be the width
    // of the previous call.
    if (r.x() < 0)
      r.moveLeft(r.x() + newWidth);
    else
      r.moveLeft(r.x() + (newWidth - oldWidth));
  }
}

QPixmap CSFSkinFrame::Compose(const QSize& size) const {
  const int W = size.width(), H = size.height();
  // An opaque fill covers every pixel, so the picture needs no alpha channel
  // and no clearing first; the pieces are blended over it all the same.
  const bool opaque = m_fill.isNull() ? m_fillColor.alpha() == 255 : !m_fill.hasAlphaChannel() || m_fillSolid.isValid();
  QImage out(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, which translucent drawing would otherwise blend with.
  if (!opaque) out.fill(Qt::transparent);
  QPainter p(&out);
  if (m_fillSolid.isValid())
    p.fillRect(QRect(0, 0, W, H), m_fillSolid);
  else if (!m_fill.isNull())
    p.drawPixmap(QRect(0, 0, W, H), m_fill);
  else
    p.fillRect(QRect(0, 0, W, H), m_fillColor);
  ComposePieces(p, W, H, QRect(0, 0, W, H));
  // The painter must let go of the image before it is moved from.
  p.end();
  return QPixmap::fromImage(std::move(out));
}

void CSFSkinFrame::ComposePieces(QPainter& p, int W, int H, const QRect& area) const {
  if (m_bg.isNull()) return;
  const QRect* s = m_slots;
  auto piece = [&](int x, int y, const QRect& src) {
    // Drawn at source size without scaling; absent pieces and those outside the area are skipped.
    if (!src.isEmpty() && area.intersects(QRect(QPoint(x, y), src.size()))) p.drawPixmap(QPoint(x, y), m_bg, src);
  };
  // Top row.
  piece(0, 0, s[0]);
  // The width test prevents an endless loop. The last tile may overrun the right corner, which is
  // drawn afterwards: with W 100, corners 20 wide and a tile of 25, tiles start at 20, 45 and 70,
  // and the last reaches column 94.
  if (s[1].width() > 0)
    for (int x = s[0].width(); x < W - s[2].width(); x += s[1].width()) piece(x, 0, s[1]);
  piece(W - s[2].width(), 0, s[2]);
  // Left side.
  piece(0, s[0].height(), s[3]);
  // Tiles fill the gap between the upper and lower pieces; their overrun is likewise drawn over by
  // the lower piece.
  if (s[4].height() > 0)
    for (int y = s[0].height() + s[3].height(); y < H - s[9].height() - s[5].height(); y += s[4].height())
      piece(0, y, s[4]);
  piece(0, H - s[9].height() - s[5].height(), s[5]);
  // Right side (measured against the bottom-left corner's height).
  piece(W - s[6].width(), s[0].height(), s[6]);
  if (s[7].height() > 0)
    for (int y = s[0].height() + s[6].height(); y < H - s[9].height() - s[8].height(); y += s[7].height())
      piece(W - s[7].width(), y, s[7]);
  piece(W - s[8].width(), H - s[9].height() - s[8].height(), s[8]);
  // Bottom row.
  piece(0, H - s[9].height(), s[9]);
  // Aligned by the tile's own height, so it meets the bottom edge even if the corners are taller.
  if (s[10].width() > 0)
    for (int x = s[9].width(); x < W - s[11].width(); x += s[10].width()) piece(x, H - s[10].height(), s[10]);
  piece(W - s[11].width(), H - s[11].height(), s[11]);
}

bool CSFSkinFrame::PaintsDirectly(const QSize& size, bool crop, bool useImages) const {
  if (m_bg.isNull() || (crop && size.width() <= m_bg.width() && size.height() <= m_bg.height())) return false;
  // A translucent colour would blend with what the painter already holds, and a patterned fill
  // image would need stretching; Paint does neither job.
  if (m_fill.isNull() ? m_fillColor.alpha() != 255 : !m_fillSolid.isValid()) return false;
  for (int b = 1; b <= 4; ++b)
    if (!ButtonRect(b).isEmpty() || (useImages && !ButtonImage(b, BtnNormal).isNull())) return false;
  return true;
}

void CSFSkinFrame::Paint(QPainter& p, const QSize& size, const QRect& area) const {
  // The fill is cut to the frame, as the area may reach beyond it.
  p.fillRect(area & QRect(QPoint(0, 0), size), m_fillSolid.isValid() ? m_fillSolid : m_fillColor);
  ComposePieces(p, size.width(), size.height(), area);
}

QPixmap CSFSkinFrame::ComposeOrCrop(const QSize& size) const {
  // Both dimensions must fit: an 800 x 600 background is cropped for 700 x 500, but 801 x 100 is
  // composed.
  if (!m_bg.isNull() && size.width() <= m_bg.width() && size.height() <= m_bg.height())
    return m_bg.copy(QRect(QPoint(0, 0), size));
  return Compose(size);
}

void CSFSkinFrame::DrawButtons(QPainter& p, int activeButton, int state, bool useImages) const {
  for (int b = 1; b <= 4; ++b) {
    const QRect r = ButtonRect(b);
    // The normal image decides how a button is drawn in all its states; if the active state has no
    // image, nothing is drawn for it.
    const bool hasImage = useImages && !ButtonImage(b, BtnNormal).isNull();
    if (r.isEmpty() && !hasImage) continue;
    const int st = (b == activeButton) ? state : BtnNormal;
    if (hasImage) {
      const QPixmap& img = ButtonImage(b, st);
      if (!img.isNull()) p.drawPixmap(r, img);
    } else if (!m_bg.isNull() && !ButtonSource(b, st).isEmpty()) {
      p.drawPixmap(r, m_bg, ButtonSource(b, st));
    }
  }
}

QRegion CSFSkinFrame::Mask(const QSize& size) const {
  return sf_window::RoundedRegion(size, m_roundCorner.width(), m_roundCorner.height());
}

namespace sf_drag {

QPoint ClampMove(const QPoint& target, const QRect& available) {
  QPoint p = target;
  if (p.y() < available.top()) p.setY(available.top());
  // Keeps 20 pixels of height reachable: top 0 and height 1040 limit y to 1020. x is left free.
  const int maxY = available.top() + available.height() - 20;
  if (p.y() > maxY) p.setY(maxY);
  return p;
}

bool ReleaseCorrection(QPoint* pos, int windowWidth, const QRect& available, const QRect& screen) {
  const int T = available.top();
  // Top plus height is one past the last row, whereas QRect::bottom() would be one less.
  const int availBottom = available.top() + available.height();
  const int availRight = available.left() + available.width();
  const int screenBottom = screen.top() + screen.height();
  const int screenRight = screen.left() + screen.width();
  int x = pos->x(), y = pos->y();
  y = std::max(y, T);
  y = std::min(y, availBottom - 20);
  bool moved = false;
  // Applies only where the available area ends above the screen's bottom; T also serves as the
  // margin. With top 30, available bottom 1030 and screen bottom 1080, y 1005 gives 1035, so y
  // becomes 1000.
  if (availBottom < screenBottom && availBottom < y + T) {
    y = availBottom - T;
    moved = true;
  }
  // With T 30, available left 60 and width 400, x -320 puts the test at 50, so x becomes -310 and
  // the window's right edge lies at 90.
  if (available.left() > screen.left() && x + windowWidth - T < available.left()) {
    x = T + available.left() - windowWidth;
    moved = true;
  }
  if (availRight < screenRight && availRight < x + T) {
    x = availRight - T;
    moved = true;
  }
  // Clamping y above does not count as a move by itself; without an edge correction *pos stays
  // untouched.
  if (moved) *pos = QPoint(x, y);
  return moved;
}

}  // namespace sf_drag
