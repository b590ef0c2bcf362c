#pragma once
// The skinned frame shared by dialogs and the main window: the images and
// rectangles read from a DialogStyle, the composition of the frame at a
// window size, the title-button geometry and the rounded mask. Geometry is
// kept apart from painting so it can be checked without a display.
//
// Threading: GUI thread only (the owner's thread).

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QSize>

struct DialogStyle;
class QPainter;

class CSFSkinFrame {
 public:
  enum { kSlots = 29, kTitleSlot = 28 };
  enum ButtonState { BtnNormal = 0, BtnOver = 1, BtnDown = 2 };

  // Reads the style. With readTitleFields the title alignment and the twelve
  // title-button images are read too (dialogs; the main window has none).
  // Returns whether the style gave a window size (then *windowSize holds it).
  bool Apply(const DialogStyle& style, bool readTitleFields, QSize* windowSize);

  bool HasBackground() const { return !m_bg.isNull(); }
  const QPixmap& Background() const { return m_bg; }
  QSize SkinSize() const { return m_skinSize; }
  void SetRoundCorner(const QSize& s) { m_roundCorner = s; }
  int TitleAlign() const { return m_titleAlign; }
  QRect Slot(int i) const { return m_slots[i]; }
  QRect TitleRect() const { return m_slots[kTitleSlot]; }

  // Button 1 close, 2 maximise, 3 minimise, 4 spare.
  QRect ButtonRect(int button) const { return m_slots[28 - button]; }
  QRect ButtonSource(int button, int state) const { return m_slots[21 - 3 * (button - 1) + state]; }
  const QPixmap& ButtonImage(int button, int state) const { return m_btnImages[button - 1][state]; }
  // The button under the point (tested in the order 1, 2, 3, 4), or 0.
  int HitButton(const QPoint& p) const;

  // Follows a resize: the title rectangle takes the new width (and, for the
  // main window, moves to the origin); button rectangles with a negative x
  // are anchored to the right edge, the others move by the width change.
  void Resize(int oldWidth, int newWidth, bool titleAtOrigin);

  // The frame at the given size: fill, then the twelve frame pieces at their
  // own size with the middle pieces repeated. Over an opaque fill the picture
  // has no alpha channel, so it is copied rather than blended when painted.
  QPixmap Compose(const QSize& size) const;
  // The background's top-left part of the size when it is at least that
  // large, else the composition (the main window's rule).
  QPixmap ComposeOrCrop(const QSize& size) const;

  // Whether the frame at the size is better painted straight onto the
  // window than composed: it is neither cropped (crop: the main window's
  // rule) nor given title buttons, and its fill is one opaque colour, so the
  // pixels come out the same and no window-sized picture is built.
  bool PaintsDirectly(const QSize& size, bool crop, bool useImages) const;
  // Paints the part of the frame at the size within the area, as Compose
  // would have it (PaintsDirectly frames only).
  void Paint(QPainter& p, const QSize& size, const QRect& area) const;

  // Draws the title buttons into the picture; the active button in its state.
  void DrawButtons(QPainter& p, int activeButton, int state, bool useImages) const;

  // The window mask for the size with the round-corner radii.
  QRegion Mask(const QSize& size) const;

 private:
  // The frame pieces over the fill, for a picture of W x H; pieces wholly
  // outside the area are left out.
  void ComposePieces(QPainter& p, int W, int H, const QRect& area) const;

  QPixmap m_bg;
  QPixmap m_fill;
  // The fill image's colour when all its pixels are one opaque colour
  // (stretched, it is that colour everywhere); invalid otherwise.
  QColor m_fillSolid;
  QColor m_fillColor = QColor(0, 0, 0);
  QSize m_skinSize;
  QSize m_roundCorner{0, 0};
  QRect m_slots[kSlots];
  int m_titleAlign = 0;
  QPixmap m_btnImages[4][3];
};

namespace sf_drag {
// The window position while dragging: y kept between the available top and
// the available bottom - 20.
QPoint ClampMove(const QPoint& target, const QRect& available);
// The correction applied when a drag ends, given the window width and the
// screen; returns whether the window must move (then *pos is updated).
bool ReleaseCorrection(QPoint* pos, int windowWidth, const QRect& available, const QRect& screen);
}  // namespace sf_drag
