/*
 * Maps cell indices to ids and lays the ids out over a layout; Place records how many cells were
 * filled, and IndexOfId, ExchangeTarget and IndexAt rely on that count, so Place must run first.
 */
#include "video/videowindowcellmap.h"

#include "video/playwindowgeometry.h"

CVideoWindowCellMap::CVideoWindowCellMap(int cells)
{
    for (int i = 0; i < cells; ++i)
        m_ids.append(i);
}

QVector<CVideoWindowCellMap::Placement> CVideoWindowCellMap::Place(const CQTVideoWindowLayout& layout)
{
    QVector<Placement> placed;
    // Stops at the first index the layout lacks: with 9 ids and 4 cells, m_count becomes 4 and
    // indices 4 to 8 keep their ids unplaced.
    for (int i = 0; i < m_ids.size() && layout.HasCell(i); ++i)
        placed.append(Placement{i, m_ids[i], PlayWindowGeometry::CellGeometry(layout.CellRect(i))});
    m_count = placed.size();
    return placed;
}

int CVideoWindowCellMap::IdAtIndex(int index) const
{
    return (index >= 0 && index < m_ids.size()) ? m_ids[index] : -1;
}

int CVideoWindowCellMap::IndexOfId(int id) const
{
    const int index = FindId(id);
    // An id beyond the placed cells gives -1 here, though FindId still finds it.
    return (index >= 0 && index < m_count) ? index : -1;
}

int CVideoWindowCellMap::FindId(int id) const
{
    return id < 0 ? -1 : m_ids.indexOf(id);
}

bool CVideoWindowCellMap::Exchange(int a, int b)
{
    if (a < 0 || b < 0 || a >= m_ids.size() || b >= m_ids.size())
        return false;
    // Placements already returned keep the old ids until Place runs again.
    std::swap(m_ids[a], m_ids[b]);
    return true;
}

int CVideoWindowCellMap::ExchangeTarget(int held, const QPoint& centre, const CQTVideoWindowLayout& layout) const
{
    for (int i = 0; i < m_count; ++i)
        if (i != held && layout.CellRect(i).contains(centre))
            return i;
    return -1;
}

int CVideoWindowCellMap::IndexAt(const QPoint& point, const CQTVideoWindowLayout& layout) const
{
    for (int i = 0; i < m_count; ++i)
        if (PlayWindowGeometry::CellGeometry(layout.CellRect(i)).contains(point))
            return i;
    return -1;
}
