#pragma once
// Geometry of the cells and play windows of the video window: where a cell
// and its play window go, how a display proportion is kept, which part of the
// frame is shown (electronic zoom by selection, wheel and drag), the fisheye
// inset square and the floating buttons. Pure functions of sizes; the widgets
// only paint what these compute.
//
// Threading: pure functions; callable from any thread.
//
// Conventions: a source rectangle is in frame pixels, QRect(x, y, width,
// height), the whole frame being QRect(0, 0, frame width, frame height).
// Widget rectangles are ordinary QRects.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace PlayWindowGeometry {

// The rectangle a cell takes for a layout rectangle: shrunk by 1 pixel on
// every side.
QRect CellGeometry(const QRect& layoutRect);

// The area a play window may occupy inside a cell of this size.
QRect PlayTargetInCell(const QSize& cellSize);

// width:height divided by their greatest common divisor; unchanged when
// either is 0 (or negative).
QSize ReduceProportion(int width, int height);

// The largest rectangle of the proportion centred in target. A proportion
// with a zero (or negative) side fills the target.
QRect FitToProportion(const QRect& target, const QSize& proportion);

// The same with a floating-point aspect (a zoomed source rectangle); an
// aspect with a zero side fills the target.
QRect FitToAspect(const QRect& target, double aspectWidth, double aspectHeight);

// The part of a picture of pictureSize that shows source (given in frame
// pixels of frameSize). Integer arithmetic; the whole picture when the frame
// size has a zero side.
QRect MapSourceToPicture(const QRect& source, const QSize& frameSize, const QSize& pictureSize);

// The frame pixel under a widget point (truncated); source's top-left when
// the widget has a zero side.
QPoint FramePointAt(const QRect& source, const QSize& widgetSize, const QPoint& point);

// Moves (does not cut) a rectangle inside (0, 0) - frame size; a rectangle
// larger than the frame keeps its left or top edge at 0.
QRect MoveInside(QRect rect, const QSize& frameSize);

// Zoom to a dragged selection (widget pixels). Nothing (nullopt) for a
// selection of 9 px or less on a side, for a converted size of 9 frame
// pixels or less, or for a widget with a zero side. Else the new source
// rectangle: the proportion kept (the source's own aspect for 0:0), centred
// on the frame pixel under the selection's centre, its edges cut at the
// frame.
std::optional<QRect> ZoomToSelection(const QRect& selection, const QRect& source, const QSize& widgetSize,
                                     const QSize& frameSize, const QSize& proportion);

struct WheelZoomResult {
    QRect source;
    bool zoomed = false;
};

// One wheel notch at a widget point: the source rectangle shrinks (forward,
// delta >= 1) or grows by 20 frame pixels across, the change shared between
// the sides in the ratio of the point. Nothing for a result narrower or lower
// than 10 frame pixels or for a zero-sized widget, frame or aspect. A result
// larger than the frame returns the whole frame, not zoomed.
std::optional<WheelZoomResult> WheelZoom(const QRect& source, const QSize& widgetSize, const QSize& frameSize,
                                         const QSize& proportion, const QPoint& point, int delta);

// Dragging a zoomed picture: the source moves so that pressFramePoint is
// under point again, then back inside the frame.
QRect DragSource(const QRect& source, const QPoint& pressFramePoint, const QPoint& point, const QSize& widgetSize,
                 const QSize& frameSize);

// The square for the fisheye inset picture: side and left edge at a third
// of the widget width; at the bottom for position 1, else vertically centred.
QRect InsetRect(const QSize& widgetSize, int insetPosition);

// The fisheye region set's inset square: as InsetRect for inset modes 1
// (bottom) and 2 (centred); an empty rectangle (height 0) for other modes.
QRect FisheyeInsetSquare(const QSize& widgetSize, int insetMode);

// The floating button (1..4, from the right) under a point, 0 for none.
// Buttons are squares of buttonSize along the top edge, button 1 with its
// top-right corner at (widget right - 1, 1), each next one (button width + 1)
// further left. 0 unless the buttons are shown (mouse inside, controls
// visible and video playing) and buttonSize is valid.
int ButtonAt(const QPoint& point, const QRect& widgetRect, const QSize& buttonSize, bool shown);

}  // namespace PlayWindowGeometry
