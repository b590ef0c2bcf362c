#pragma once
// Which cell sits where in the video window. Cells are created once, each
// with a fixed ID (its creation number); the map says which ID is at each
// index (position in the current layout). Exchanging two cells swaps their
// map entries, so a cell's ID, and the recording it shows, moves with it.
// The first count indices are shown; the others are hidden.
//
// Threading: a plain value type on the GUI thread of its video window.

#include "video/qtvideowindowlayout.h"

#include <QPoint>
#include <QRect>
#include <QVector>

class CVideoWindowCellMap
{
public:
    struct Placement {
        int index;
        int id;
        QRect geometry;  // the layout rectangle shrunk by 1 pixel
    };

    // cells = rows x columns of the window (IDs 0 .. cells-1, at their own
    // index to begin with); no cell is shown yet.
    explicit CVideoWindowCellMap(int cells = 0);

    int Cells() const { return m_ids.size(); }
    int Count() const { return m_count; }

    // Places the cells for a layout: index 0, 1, ... while the layout has a
    // rectangle for it (and a cell exists). The shown count becomes the number
    // placed; the returned list is what the window shows.
    QVector<Placement> Place(const CQTVideoWindowLayout& layout);

    // The ID at an index, -1 when the map has no such index.
    int IdAtIndex(int index) const;
    // The shown index (0 .. count-1) of a cell, -1 when it is hidden or
    // unknown.
    int IndexOfId(int id) const;
    // The index of a cell among all entries, shown or not; -1 when unknown.
    int FindId(int id) const;

    // Swaps two entries. False for an index without an entry.
    bool Exchange(int a, int b);

    // The first shown index other than held whose layout rectangle contains
    // the point (the centre of the dragged cell); -1 for none.
    int ExchangeTarget(int held, const QPoint& centre, const CQTVideoWindowLayout& layout) const;

    // The first shown index whose rectangle (cell geometry) contains a point;
    // -1 for none.
    int IndexAt(const QPoint& point, const CQTVideoWindowLayout& layout) const;

private:
    QVector<int> m_ids;
    int m_count = 0;
};
