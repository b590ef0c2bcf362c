#pragma once
// The inner split of a play window: one picture area and three (mode 1) or
// five (mode 2) view cells; inside the picture area one selection rectangle
// per view marks what that view shows. Holds both groups, lays them out for a
// widget size, rescales them on resize, and moves and resizes the selections
// for the mouse. The play window draws what this computes.
//
// Threading: a plain value type; GUI thread of its play window.
//
// Rectangles are SplitRect with exclusive right and bottom, in widget pixels
// (GetSplitRects: in frame pixels).

#include <QColor>
#include <QPoint>
#include <QSize>

#include <array>

struct SplitRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(const QPoint& p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    bool operator==(const SplitRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class CInnerSplitLayout
{
public:
    struct Group {
        std::array<SplitRect, 5> small{};  // selections
        std::array<SplitRect, 6> big{};    // big[0] picture area, big[i + 1] the cell of view i
    };

    CInnerSplitLayout();

    // Number of views of a mode: 3 for 1, 5 for 2, 0 otherwise.
    static int Views(int mode);
    // colour[0] frames the picture area, colour[i + 1] belongs to view i.
    static QColor Colour(int index);

    // Lays out both groups for a widget of w x h (widget right - left and
    // bottom - top).
    void InitSplitLayout(int w, int h);
    // After a resize: both groups laid out for the new size, every selection
    // scaled by the ratio of the new picture area to the old one. Nothing
    // when the old size has a zero side; false when a group's picture area is
    // empty (nothing is changed).
    bool RecalSplitRects(const QSize& oldSize, const QSize& newSize);

    // The selections of a mode in frame pixels, cut at the frame; the other
    // entries (and all of them without a picture area) are empty.
    std::array<SplitRect, 5> GetSplitRects(int mode, const QSize& frameSize) const;

    // The first view whose selection or cell contains the point becomes the
    // selected view; -1 when none does.
    int SelectAt(int mode, const QPoint& point);
    void ClearSelection() { m_selected = -1; }
    int Selected() const { return m_selected; }

    // Drag of the selected view: its selection's top-left goes to the point
    // less the grab offset, then it is shifted back inside the picture area.
    // False when no view is selected.
    bool DragTo(int mode, const QPoint& point);

    // A wheel notch over a view's selection or cell (the first that contains
    // the point): forward inflates the selection by 20 px across and
    // proportionally down, capped at the picture area; backward deflates it
    // while it is wider than a quarter (mode 1) or a sixth (mode 2) of the
    // picture area. The view index, or -1 when nothing changed (no view under
    // the point, or a picture area without width).
    int Wheel(int mode, const QPoint& point, bool forward);

    const Group& GroupFor(int mode) const { return m_groups[mode == 2 ? 1 : 0]; }

private:
    Group& MutableGroup(int mode) { return m_groups[mode == 2 ? 1 : 0]; }
    static void LayoutGroup1(Group& g, int w, int h, bool withSelections);
    static void LayoutGroup2(Group& g, int w, int h, bool withSelections);
    static void ShiftInside(SplitRect& r, const SplitRect& area);

    std::array<Group, 2> m_groups{};
    int m_selected = -1;
    QPoint m_grab;
};
