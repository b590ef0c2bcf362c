/*
 * Computes rectangles for showing a video frame in a widget: fitting to a proportion, mapping
 * between widget and frame pixels, zooming, dragging, and placing insets and buttons. The
 * functions keep no state; the source rectangle, the part of the frame on show, comes in as an
 * argument and a changed one is returned. ZoomToSelection, WheelZoom and DragSource keep their
 * results within the frame, the last two through MoveInside. Sizes that would lead to a division
 * by zero are caught first.
 */
#include "video/playwindowgeometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace PlayWindowGeometry {

namespace {

// A rectangle from edges with exclusive right and bottom.
QRect FromEdges(double left, double top, double right, double bottom)
{
    // Each edge is truncated on its own and the size is taken from the truncated edges, so edges
    // 10.6 and 20.4 give left 10 and width 10.
    const int l = static_cast<int>(left);
    const int t = static_cast<int>(top);
    const int r = static_cast<int>(right);
    const int b = static_cast<int>(bottom);
    return QRect(l, t, r - l, b - t);
}

}  // namespace

QRect CellGeometry(const QRect& layoutRect)
{
    return layoutRect.adjusted(1, 1, -1, -1);
}

QRect PlayTargetInCell(const QSize& cellSize)
{
    // The size shrinks by 5 in each direction, so a 100x80 cell gives a 95x75 target at (3, 3).
    return QRect(QPoint(0, 0), cellSize).adjusted(3, 3, -2, -2);
}

QSize ReduceProportion(int width, int height)
{
    // Besides passing odd sizes through, this keeps the divisor from being zero, as gcd(0, 0) is
    // 0.
    if (width <= 0 || height <= 0)
        return QSize(width, height);
    // For 1920x1080 the divisor is 120 and the result 16x9.
    const int g = std::gcd(width, height);
    return QSize(width / g, height / g);
}

QRect FitToProportion(const QRect& target, const QSize& proportion)
{
    if (proportion.width() <= 0 || proportion.height() <= 0)
        return target;
    const int tw = target.width();
    const int th = target.height();
    // Try the full width first; the product is 64-bit because height times width can exceed an
    // int. A 400x400 target at 16:9 needs height 225, which fits and is centred at top offset 87.
    const int h = static_cast<int>(static_cast<int64_t>(proportion.height()) * tw / proportion.width());
    if (th < h) {
        // Too tall at full width, so the height rules instead: 400x100 at 16:9 gives width 177 at
        // left offset 111.
        const int w = static_cast<int>(static_cast<int64_t>(proportion.width()) * th / proportion.height());
        const int left = (tw - w) / 2 + target.left();
        return QRect(left, target.top(), w, th);
    }
    const int top = (th - h) / 2 + target.top();
    return QRect(target.left(), top, tw, h);
}

QRect FitToAspect(const QRect& target, double aspectWidth, double aspectHeight)
{
    // The negated comparison also catches NaN, which a test for <= 0 would let through.
    if (!(aspectWidth > 0) || !(aspectHeight > 0))
        return target;
    const int tw = target.width();
    const int th = target.height();
    const int h = static_cast<int>(aspectHeight * tw / aspectWidth);
    if (th < h) {
        const int w = static_cast<int>(aspectWidth * th / aspectHeight);
        return QRect((tw - w) / 2 + target.left(), target.top(), w, th);
    }
    return QRect(target.left(), (th - h) / 2 + target.top(), tw, h);
}

QRect MapSourceToPicture(const QRect& source, const QSize& frameSize, const QSize& pictureSize)
{
    if (frameSize.width() <= 0 || frameSize.height() <= 0)
        return QRect(QPoint(0, 0), pictureSize);
    const int64_t pw = pictureSize.width(), ph = pictureSize.height();
    const int64_t fw = frameSize.width(), fh = frameSize.height();
    // Edges are scaled rather than the size, so adjoining sources stay adjoining after rounding.
    // With a frame 3 wide and a picture 10 wide, one-pixel sources get the edges 0, 3, 6 and 10.
    const int left = static_cast<int>(source.left() * pw / fw);
    const int right = static_cast<int>((int64_t(source.left()) + source.width()) * pw / fw);
    const int top = static_cast<int>(source.top() * ph / fh);
    const int bottom = static_cast<int>((int64_t(source.top()) + source.height()) * ph / fh);
    return QRect(left, top, right - left, bottom - top);
}

QPoint FramePointAt(const QRect& source, const QSize& widgetSize, const QPoint& point)
{
    if (widgetSize.width() <= 0 || widgetSize.height() <= 0)
        return source.topLeft();
    // A point outside the widget is not clamped and maps outside the source. With source left 200
    // and width 400 in a widget 800 wide, x 100 gives 250.
    const int x = source.left() + static_cast<int>(double(source.width()) * point.x() / widgetSize.width());
    const int y = source.top() + static_cast<int>(double(source.height()) * point.y() / widgetSize.height());
    return QPoint(x, y);
}

QRect MoveInside(QRect rect, const QSize& frameSize)
{
    // The far edge is corrected before the near one, so a rectangle larger than the frame ends up
    // at 0. Only the position changes, never the size.
    if (rect.left() + rect.width() > frameSize.width())
        rect.moveLeft(frameSize.width() - rect.width());
    if (rect.left() < 0)
        rect.moveLeft(0);
    if (rect.top() + rect.height() > frameSize.height())
        rect.moveTop(frameSize.height() - rect.height());
    if (rect.top() < 0)
        rect.moveTop(0);
    return rect;
}

std::optional<QRect> ZoomToSelection(const QRect& selection, const QRect& source, const QSize& widgetSize,
                                     const QSize& frameSize, const QSize& proportion)
{
    // A selection must be at least 10 pixels each way, here in widget pixels and below again in
    // frame pixels.
    if (selection.width() <= 9 || selection.height() <= 9)
        return std::nullopt;
    if (widgetSize.width() <= 0 || widgetSize.height() <= 0)
        return std::nullopt;
    double w = std::trunc(double(source.width()) * selection.width() / widgetSize.width());
    double h = std::trunc(double(source.height()) * selection.height() / widgetSize.height());
    if (w <= 9 || h <= 9)
        return std::nullopt;

    double aw = proportion.width(), ah = proportion.height();
    // Without a usable proportion the present source shape is kept.
    if (aw <= 0 || ah <= 0) {
        aw = source.width();
        ah = source.height();
    }
    if (aw > 0 && ah > 0) {
        // Enlarge the smaller side to the aspect.
        if (w * ah < h * aw)
            w = h * aw / ah;
        else
            h = w * ah / aw;
    }

    // Worked out in doubles, since QRect::center() would round to whole pixels.
    const QPointF centre(selection.left() + selection.width() / 2.0, selection.top() + selection.height() / 2.0);
    const double cx = source.left() + double(source.width()) * centre.x() / widgetSize.width();
    const double cy = source.top() + double(source.height()) * centre.y() / widgetSize.height();
    double left = cx - w / 2, right = cx + w / 2, top = cy - h / 2, bottom = cy + h / 2;
    // Edges are cut off at the frame, not shifted, so a selection near the border may lose the
    // aspect.
    left = std::max(left, 0.0);
    right = std::min(right, double(frameSize.width()));
    top = std::max(top, 0.0);
    bottom = std::min(bottom, double(frameSize.height()));
    const QRect r = FromEdges(left, top, right, bottom);
    // Nothing is left when the selection maps entirely outside the frame.
    if (r.width() <= 0 || r.height() <= 0)
        return std::nullopt;
    return r;
}

std::optional<WheelZoomResult> WheelZoom(const QRect& source, const QSize& widgetSize, const QSize& frameSize,
                                         const QSize& proportion, const QPoint& point, int delta)
{
    if (widgetSize.width() <= 0 || widgetSize.height() <= 0 || frameSize.width() <= 0 || frameSize.height() <= 0)
        return std::nullopt;
    QSize aspect = proportion;
    if (aspect.width() <= 0 || aspect.height() <= 0)
        aspect = frameSize;
    // One step changes the width by 20 frame pixels and the height by g, which is 11.25 at 16:9.
    // The pointer's position splits the change between opposite edges, so the spot under it stays
    // roughly in place. With the pointer in the middle, fl is 10, gt is 5 and gb is 6.
    const double g = 20.0 * aspect.height() / aspect.width();
    const int fl = static_cast<int>(20.0 * point.x() / widgetSize.width());
    const double gtd = std::trunc(g * point.y() / widgetSize.height());
    const int gt = static_cast<int>(gtd);
    const int gb = static_cast<int>(std::trunc(g - gtd));

    int left = source.left(), top = source.top();
    int right = source.left() + source.width(), bottom = source.top() + source.height();
    // A delta of zero or less grows the source and so zooms out; a positive one shrinks it.
    if (delta < 1) {
        left -= fl;
        top -= gt;
        right += 20 - fl;
        bottom += gb;
    } else {
        left += fl;
        top += gt;
        right -= 20 - fl;
        bottom -= gb;
    }
    const int w = right - left, h = bottom - top;
    if (w < 10 || h < 10)
        return std::nullopt;
    // Growing past the frame in either direction gives the whole frame, marked by false.
    if (w > frameSize.width() || h > frameSize.height())
        return WheelZoomResult{QRect(QPoint(0, 0), frameSize), false};

    double aw = proportion.width(), ah = proportion.height();
    if (aw <= 0 || ah <= 0) {
        aw = source.width();
        ah = source.height();
    }
    // The truncated height steps drift from the aspect, so the smaller side is enlarged to restore
    // it.
    double nw = w, nh = h;
    if (aw > 0 && ah > 0) {
        if (nw * ah < nh * aw)
            nw = nh * aw / ah;
        else
            nh = nw * ah / aw;
    }
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    QRect r = FromEdges(cx - nw / 2, cy - nh / 2, cx + nw / 2, cy + nh / 2);
    // That enlargement can exceed the frame, and MoveInside only shifts, so the size is capped
    // first.
    r.setWidth(std::min(r.width(), frameSize.width()));
    r.setHeight(std::min(r.height(), frameSize.height()));
    return WheelZoomResult{MoveInside(r, frameSize), true};
}

QRect DragSource(const QRect& source, const QPoint& pressFramePoint, const QPoint& point, const QSize& widgetSize,
                 const QSize& frameSize)
{
    // The source moves by the difference between the pressed frame point and the one now under the
    // pointer. If 250 was pressed and 230 is under the pointer, it shifts by 20, which puts 250
    // there again unless the frame's border stops it.
    const QPoint under = FramePointAt(source, widgetSize, point);
    return MoveInside(source.translated(pressFramePoint - under), frameSize);
}

QRect InsetRect(const QSize& widgetSize, int insetPosition)
{
    const int side = widgetSize.width() / 3;
    const int left = widgetSize.width() / 3;
    // Position 1 sits on the bottom edge, other values are centred vertically: in 900x600 the side
    // is 300 and top is 300 or 150.
    const int top = insetPosition == 1 ? widgetSize.height() - side : (widgetSize.height() - side) / 2;
    return QRect(left, top, side, side);
}

QRect FisheyeInsetSquare(const QSize& widgetSize, int insetMode)
{
    // Other modes get a rectangle of zero height, which is empty.
    if (insetMode != 1 && insetMode != 2)
        return QRect(widgetSize.width() / 3, 0, widgetSize.width() / 3, 0);
    return InsetRect(widgetSize, insetMode);
}

int ButtonAt(const QPoint& point, const QRect& widgetRect, const QSize& buttonSize, bool shown)
{
    if (!shown || buttonSize.width() <= 0 || buttonSize.height() <= 0)
        return 0;
    const int bw = buttonSize.width();
    for (int k = 0; k < 4; ++k) {
        // Buttons are numbered 1 to 4 from the right edge leftwards with a one-pixel gap. As
        // QRect::right() is inclusive, a widget spanning 0 to 399 with 20-pixel buttons has button
        // 1 at 379 to 398 and button 2 at 358 to 377.
        const QRect button(widgetRect.right() - bw - k * (bw + 1), 1, bw, buttonSize.height());
        if (button.contains(point))
            return k + 1;
    }
    return 0;
}

}  // namespace PlayWindowGeometry
