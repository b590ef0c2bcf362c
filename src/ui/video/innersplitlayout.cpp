/*
 * Divides a window into a main cell and one cell per view, and keeps a selection rectangle for
 * each view inside the main cell. InitSplitLayout must run first, since the other steps read the
 * rectangles it fills; RecalSplitRects then carries the selections over to a new window size.
 * SelectAt picks the selection that DragTo moves, while Wheel resizes the one under the pointer
 * without needing a pick. GetSplitRects finally turns the selections into rectangles in frame
 * pixels.
 */
#include "video/innersplitlayout.h"

#include <algorithm>

namespace {

SplitRect At(int left, int top, int width, int height)
{
    return SplitRect{left, top, left + width, top + height};
}

}  // namespace

CInnerSplitLayout::CInnerSplitLayout() = default;

// A mode other than 1 or 2 has no views, so the loops bounded by this number find nothing for it.
int CInnerSplitLayout::Views(int mode)
{
    return mode == 1 ? 3 : (mode == 2 ? 5 : 0);
}

QColor CInnerSplitLayout::Colour(int index)
{
    static const QColor colours[6] = {QColor(255, 0, 0),   QColor(255, 240, 0), QColor(200, 0, 255),
                                      QColor(0, 222, 255), QColor(140, 0, 0),   QColor(255, 126, 0)};
    return (index >= 0 && index < 6) ? colours[index] : QColor();
}

void CInnerSplitLayout::LayoutGroup1(Group& g, int w, int h, bool withSelections)
{
    const int w1 = w - 2 * (w / 4);
    const int h1 = h - 2 * (h / 4);
    g.big[0] = SplitRect{0, 0, w1, h1};
    g.big[1] = SplitRect{w1, 0, 2 * w1, h1};
    g.big[2] = SplitRect{0, h1, w1, 2 * h1};
    g.big[3] = SplitRect{w1, h1, 2 * w1, 2 * h1};
    if (!withSelections)
        return;
    // A selection takes half the cell each way: a cell 500 wide gives 250, with one selection at
    // the top centre (left 125) and two side by side below it (left 0 and 250).
    const int sw = w1 - 2 * (w1 / 4);
    const int sh = h1 - 2 * (h1 / 4);
    g.small[0] = At(w1 / 4, 0, sw, sh);
    g.small[1] = At(0, h1 / 2, sw, sh);
    g.small[2] = At(w1 / 2, h1 / 2, sw, sh);
}

void CInnerSplitLayout::LayoutGroup2(Group& g, int w, int h, bool withSelections)
{
    g.big[0] = SplitRect{0, 0, 2 * w / 3, 2 * h / 3};
    g.big[1] = SplitRect{w - w / 3, 0, w, h / 3};
    g.big[2] = SplitRect{w - w / 3, h / 3, w, h / 3 + h / 3};
    g.big[3] = SplitRect{0, 2 * h / 3, w / 3, 2 * h / 3 + h / 3};
    g.big[4] = SplitRect{w / 3, 2 * h / 3, w / 3 + w / 3, 2 * h / 3 + h / 3};
    g.big[5] = SplitRect{2 * w / 3, 2 * h / 3, 2 * w / 3 + w / 3, 2 * h / 3 + h / 3};
    if (!withSelections)
        return;
    const int bw = g.big[0].Width();
    const int bh = g.big[0].Height();
    const int sw = bw - 2 * (bw / 3);
    const int sh = bh - 2 * (bh / 3);
    // The two columns leave equal gaps at the sides and between them: a cell 600 wide gives sw =
    // 200 and d = 66, so the columns start at 66 and 332.
    const int d = (bw - 2 * sw) / 3;
    g.small[0] = At((bw - sw) / 2, 0, sw, sh);
    g.small[1] = At(d, bh / 3, sw, sh);
    g.small[2] = At(2 * d + sw, bh / 3, sw, sh);
    g.small[3] = At(d, bh / 3 + sh, sw, sh);
    g.small[4] = At(2 * d + sw, bh / 3 + sh, sw, sh);
}

void CInnerSplitLayout::InitSplitLayout(int w, int h)
{
    LayoutGroup1(m_groups[0], w, h, true);
    LayoutGroup2(m_groups[1], w, h, true);
}

// Scales the selections by the change of the main cell; oldSize only tells whether there was a
// size before. False means that nothing has been laid out yet.
bool CInnerSplitLayout::RecalSplitRects(const QSize& oldSize, const QSize& newSize)
{
    if (oldSize.width() <= 0 || oldSize.height() <= 0)
        return true;
    if (m_groups[0].big[0].IsEmpty() || m_groups[1].big[0].IsEmpty())
        return false;
    // Copied before the two layout calls overwrite the cells. Those calls pass false so that the
    // selections survive to be scaled below.
    const SplitRect old1 = m_groups[0].big[0];
    const SplitRect old2 = m_groups[1].big[0];
    LayoutGroup1(m_groups[0], newSize.width(), newSize.height(), false);
    LayoutGroup2(m_groups[1], newSize.width(), newSize.height(), false);
    const SplitRect* olds[2] = {&old1, &old2};
    for (int k = 0; k < 2; ++k) {
        const SplitRect& o = *olds[k];
        const SplitRect& n = m_groups[k].big[0];
        for (SplitRect& s : m_groups[k].small) {
            // When the main cell grows from 500 to 1000, a selection from 125 to 375 becomes 250
            // to 750. The product is taken in 64 bits so that it cannot overflow.
            s.left = static_cast<int>(int64_t(s.left) * n.Width() / o.Width());
            s.right = static_cast<int>(int64_t(s.right) * n.Width() / o.Width());
            s.top = static_cast<int>(int64_t(s.top) * n.Height() / o.Height());
            s.bottom = static_cast<int>(int64_t(s.bottom) * n.Height() / o.Height());
        }
    }
    return true;
}

std::array<SplitRect, 5> CInnerSplitLayout::GetSplitRects(int mode, const QSize& frameSize) const
{
    std::array<SplitRect, 5> out{};
    const int views = Views(mode);
    if (views == 0)
        return out;
    const Group& g = GroupFor(mode);
    const SplitRect& area = g.big[0];
    if (area.IsEmpty())
        return out;
    const int64_t fw = frameSize.width(), fh = frameSize.height();
    for (int i = 0; i < views; ++i) {
        const SplitRect& s = g.small[static_cast<size_t>(i)];
        SplitRect r;
        // The main cell starts at 0,0, so no offset is taken off: with a cell 500 wide and a frame
        // of 1920, left 125 becomes 480. The result is kept within the frame.
        r.left = std::max(0, static_cast<int>(s.left * fw / area.Width()));
        r.right = std::min(frameSize.width(), static_cast<int>(s.right * fw / area.Width()));
        r.top = std::max(0, static_cast<int>(s.top * fh / area.Height()));
        r.bottom = std::min(frameSize.height(), static_cast<int>(s.bottom * fh / area.Height()));
        out[static_cast<size_t>(i)] = r;
    }
    return out;
}

int CInnerSplitLayout::SelectAt(int mode, const QPoint& point)
{
    m_selected = -1;
    const Group& g = GroupFor(mode);
    for (int i = 0; i < Views(mode); ++i) {
        const SplitRect& s = g.small[static_cast<size_t>(i)];
        // A press on the view's own cell counts as well as one on its selection. Where selections
        // overlap, the lowest index wins.
        if (s.Contains(point) || g.big[static_cast<size_t>(i + 1)].Contains(point)) {
            m_selected = i;
            // The distance from the selection's corner lets DragTo move it without a jump, even
            // when the press was in the view's cell.
            m_grab = point - QPoint(s.left, s.top);
            break;
        }
    }
    return m_selected;
}

// Moves the rectangle without resizing it: left = -15 in an area starting at 0 shifts both edges
// by 15.
void CInnerSplitLayout::ShiftInside(SplitRect& r, const SplitRect& area)
{
    int dx = 0, dy = 0;
    if (r.left < area.left)
        dx = area.left - r.left;
    else if (r.right > area.right)
        dx = area.right - r.right;
    r.left += dx;
    r.right += dx;
    if (r.top < area.top)
        dy = area.top - r.top;
    else if (r.bottom > area.bottom)
        dy = area.bottom - r.bottom;
    r.top += dy;
    r.bottom += dy;
}

bool CInnerSplitLayout::DragTo(int mode, const QPoint& point)
{
    // The selected index may come from the other mode; index 4 has no view in mode 1.
    if (m_selected < 0 || m_selected >= Views(mode))
        return false;
    Group& g = MutableGroup(mode);
    SplitRect& s = g.small[static_cast<size_t>(m_selected)];
    const int w = s.Width(), h = s.Height();
    s.left = point.x() - m_grab.x();
    s.top = point.y() - m_grab.y();
    s.right = s.left + w;
    s.bottom = s.top + h;
    ShiftInside(s, g.big[0]);
    return true;
}

int CInnerSplitLayout::Wheel(int mode, const QPoint& point, bool forward)
{
    Group& g = MutableGroup(mode);
    const SplitRect area = g.big[0];
    if (area.Width() <= 0)
        return -1;
    for (int i = 0; i < Views(mode); ++i) {
        SplitRect& s = g.small[static_cast<size_t>(i)];
        if (!s.Contains(point) && !g.big[static_cast<size_t>(i + 1)].Contains(point))
            continue;
        // The vertical step follows the shape of the main cell: 600 x 450 gives 15 rows for 20
        // columns on each side.
        const int dy = area.Height() * 20 / area.Width();
        if (forward) {
            s.left -= 20;
            s.right += 20;
            s.top -= dy;
            s.bottom += dy;
            // Growth stops at the whole main cell; a narrower selection that crosses an edge is
            // pushed back inside.
            if (s.Width() > area.Width())
                s = area;
            ShiftInside(s, area);
        } else {
            // The limit is tested before the step. A refused step returns -1, just like a pointer
            // that hits no view.
            const int limit = area.Width() / (mode == 1 ? 4 : 6);
            if (s.Width() <= limit || s.Height() - 2 * dy < 1)
                return -1;
            s.left += 20;
            s.right -= 20;
            s.top += dy;
            s.bottom -= dy;
        }
        return i;
    }
    return -1;
}
