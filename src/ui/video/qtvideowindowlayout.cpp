/*
 * Keeps a grid of equal units separated by bars, where hiding a bar merges the units on its two
 * sides into one cell. The bars' visibility is the primary state; BuildEqualGrid derives the cell
 * count and cell rectangles from it and has to run after each change of bars, grid or size. A
 * click goes through SelectBarAt, which collects the bars that must change together, and then
 * ToggleSelectedBars, which flips them. Parse and Serialize carry the layout as a string, and
 * ApplyString loads one while keeping the current size.
 */
#include "video/qtvideowindowlayout.h"

#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace {

struct UnitGeometry {
    int cellWidth, cellHeight, widthRest, heightRest;
};

// Rows and columns must be at least 1, as both are divisors. A width of 100 over 3 columns gives
// cells of 33 and a rest of 1, which the last column takes.
UnitGeometry GeometryFor(QSize size, int rows, int columns)
{
    UnitGeometry g{};
    g.cellWidth = size.width() / columns;
    g.cellHeight = size.height() / rows;
    g.widthRest = size.width() % columns;
    g.heightRest = size.height() % rows;
    return g;
}

// Rectangle of a bar key for a grid and size (keys are checked by the caller).
QRect BarRectFor(int key, int rows, int columns, const UnitGeometry& g)
{
    // A key holds the row in bits 8 to 15 and the column in the low 8 bits; kVerticalBit tells the
    // two directions apart.
    const int i = (key >> 8) & 0xff;
    const int j = key & 0xff;
    QRect r;
    if (key & CQTVideoWindowLayout::kVerticalBit) {
        const int height = g.cellHeight + (i == rows - 1 ? g.heightRest : 0);
        // The strip is 10 pixels thick and straddles the line between two units: with cellWidth
        // 100 and j 0 it covers x 95 to 104.
        r = QRect((j + 1) * g.cellWidth - 5, i * g.cellHeight, 10, height);
    } else {
        const int width = g.cellWidth + (j == columns - 1 ? g.widthRest : 0);
        r = QRect(j * g.cellWidth, (i + 1) * g.cellHeight - 5, width, 10);
    }
    // Units narrower than half a bar would put the strip before the origin;
    // coordinates stay non-negative so that the layout string can carry them.
    if (r.left() < 0)
        r.setLeft(0);
    // setTop and setLeft move one edge and leave the opposite one, so the strip gets thinner
    // instead of shifting: -3 to 6 becomes 0 to 6.
    if (r.top() < 0)
        r.setTop(0);
    // QRect's right edge is inclusive, so a zero-width rectangle at the origin has right -1, which
    // is raised to 0 here.
    if (r.right() < 0)
        r.setRight(0);
    if (r.bottom() < 0)
        r.setBottom(0);
    return r;
}

bool IsGridKey(int key, int rows, int columns)
{
    // A key with bits outside the row, column and direction fields is refused.
    if (key < 0 || (key & ~(CQTVideoWindowLayout::kVerticalBit | 0xffff)) != 0)
        return false;
    const int i = (key >> 8) & 0xff;
    const int j = key & 0xff;
    // A vertical bar lies to the right of its unit and a horizontal one below it, so the last
    // column and the last row have none. A grid of 2 rows and 3 columns has 4 vertical and 3
    // horizontal bars.
    if (key & CQTVideoWindowLayout::kVerticalBit)
        return i < rows && j < columns - 1;
    return i < rows - 1 && j < columns;
}

// Splits an entry at ':' and reads exactly n decimal integers.
bool ReadInts(const QString& entry, int n, int* out)
{
    // Empty fields are kept by split and then fail toInt, so "1::2" is refused even for n = 3. On
    // failure out may be partly written.
    const QStringList fields = entry.split(QLatin1Char(':'));
    if (fields.size() != n)
        return false;
    for (int k = 0; k < n; ++k) {
        bool ok = false;
        out[k] = fields[k].toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// Coordinates are never negative ('-' separates entries) and stay within the
// largest size a layout may have.
bool ValidCoordinates(const int* v, int n)
{
    for (int k = 0; k < n; ++k)
        if (v[k] < 0 || v[k] > CQTVideoWindowLayout::kMaxSide)
            return false;
    return true;
}

}  // namespace

CQTVideoWindowLayout::CQTVideoWindowLayout(int rows, int columns, QSize size)
    : m_rows(std::clamp(rows, 1, kMaxGrid)),
      m_columns(std::clamp(columns, 1, kMaxGrid)),
      m_size(size.expandedTo(QSize(0, 0)))
{
    m_count = m_rows * m_columns;
    // The bar map is still empty, so this inserts every bar of the grid as visible and each unit
    // starts as its own cell. BuildEqualGrid reads those bars and must come second.
    ResizeGrid(m_rows, m_columns);
    BuildEqualGrid();
}

CQTVideoWindowLayout::~CQTVideoWindowLayout() = default;

QRect CQTVideoWindowLayout::UnitRect(int row, int column) const
{
    const UnitGeometry g = GeometryFor(m_size, m_rows, m_columns);
    const int width = g.cellWidth + (column == m_columns - 1 ? g.widthRest : 0);
    const int height = g.cellHeight + (row == m_rows - 1 ? g.heightRest : 0);
    return QRect(column * g.cellWidth, row * g.cellHeight, width, height);
}

QRect CQTVideoWindowLayout::BarRect(int key) const
{
    if (!IsGridBar(key))
        return QRect();
    // Computed from the current grid and size, not read from the stored bar.
    return BarRectFor(key, m_rows, m_columns, GeometryFor(m_size, m_rows, m_columns));
}

bool CQTVideoWindowLayout::IsGridBar(int key) const
{
    return IsGridKey(key, m_rows, m_columns);
}

int CQTVideoWindowLayout::BarVisible(int key) const
{
    const auto it = m_bars.constFind(key);
    // An unknown key counts as hidden.
    return it == m_bars.constEnd() ? 0 : it->visible;
}

bool CQTVideoWindowLayout::Parse(const QString& text)
{
    // The six parts are rows, columns, count, width:height, bars and cells. A single cell of
    // 200x100 reads "1/1/1/200:100//0:0:199:99", with the bar part empty. Results are gathered in
    // locals and stored only after the last check, so a refused string leaves the layout
    // unchanged.
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 6)
        return false;

    bool ok = false;
    const int rows = parts[0].toInt(&ok);
    if (!ok || rows < 1 || rows > kMaxGrid)
        return false;
    const int columns = parts[1].toInt(&ok);
    if (!ok || columns < 1 || columns > kMaxGrid)
        return false;
    const int count = parts[2].toInt(&ok);
    if (!ok || count < 0 || count > rows * columns)
        return false;
    int sizeParts[2];
    if (!ReadInts(parts[3], 2, sizeParts) || sizeParts[0] < 0 || sizeParts[1] < 0 ||
        sizeParts[0] > kMaxSide || sizeParts[1] > kMaxSide)
        return false;
    const QSize size(sizeParts[0], sizeParts[1]);

    QMap<int, Bar> bars;
    if (!parts[4].isEmpty()) {
        for (const QString& entry : parts[4].split(QLatin1Char('-'))) {
            int v[6];
            // The coordinate check starts at v + 2 because the first two numbers are the key and
            // the visibility.
            if (!ReadInts(entry, 6, v) || !IsGridKey(v[0], rows, columns) || !ValidCoordinates(v + 2, 4))
                return false;
            Bar bar;
            bar.visible = v[1] != 0 ? 1 : 0;
            // Right and bottom are inclusive, matching what Serialize writes.
            bar.rect.setCoords(v[2], v[3], v[4], v[5]);
            // If a key occurs twice, the later entry replaces the earlier one.
            bars.insert(v[0], bar);
        }
    }
    // Complete the grid: a bar the string lacks is a hidden bar.
    const UnitGeometry g = GeometryFor(size, rows, columns);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            if (i < rows - 1 && !bars.contains(HorizontalKey(i, j)))
                bars.insert(HorizontalKey(i, j), Bar{0, BarRectFor(HorizontalKey(i, j), rows, columns, g)});
            if (j < columns - 1 && !bars.contains(VerticalKey(i, j)))
                bars.insert(VerticalKey(i, j), Bar{0, BarRectFor(VerticalKey(i, j), rows, columns, g)});
        }
    }

    QMap<int, QRect> cells;
    if (!parts[5].isEmpty()) {
        const QStringList entries = parts[5].split(QLatin1Char('-'));
        // Each cell covers at least one unit, so there can't be more cells than units.
        if (entries.size() > rows * columns)
            return false;
        int n = 0;
        for (const QString& entry : entries) {
            int v[4];
            if (!ReadInts(entry, 4, v) || !ValidCoordinates(v, 4))
                return false;
            QRect r;
            r.setCoords(v[0], v[1], v[2], v[3]);
            // Cells carry no number in the string; their position gives it.
            cells.insert(n++, r);
        }
    }

    m_rows = rows;
    m_columns = columns;
    m_count = count;
    m_size = size;
    m_bars = bars;
    m_cellRects = cells;
    // Selected keys refer to the previous grid.
    m_selection.clear();
    return true;
}

int CQTVideoWindowLayout::Serialize(QString& out) const
{
    out = QStringLiteral("%1/%2/%3/%4:%5/")
              .arg(m_rows)
              .arg(m_columns)
              .arg(m_count)
              .arg(m_size.width())
              .arg(m_size.height());
    // Only a grid without bars gets here, and the slash is still written so that Parse finds six
    // parts.
    if (m_bars.isEmpty()) {
        out += QLatin1Char('/');
    } else {
        int n = 0;
        // QMap iterates in ascending key order, so equal layouts give equal strings.
        for (auto it = m_bars.constBegin(); it != m_bars.constEnd(); ++it, ++n) {
            const QRect& r = it->rect;
            out += QStringLiteral("%1:%2:%3:%4:%5:%6")
                       .arg(it.key())
                       .arg(it->visible)
                       .arg(r.left())
                       .arg(r.top())
                       .arg(r.right())
                       .arg(r.bottom());
            out += (n + 1 == m_bars.size()) ? QLatin1Char('/') : QLatin1Char('-');
        }
    }
    bool first = true;
    for (auto it = m_cellRects.constBegin(); it != m_cellRects.constEnd(); ++it) {
        if (!first)
            out += QLatin1Char('-');
        first = false;
        out += QStringLiteral("%1:%2:%3:%4").arg(it->left()).arg(it->top()).arg(it->right()).arg(it->bottom());
    }
    return 1;
}

int CQTVideoWindowLayout::WriteLayoutString(char* buffer, int size) const
{
    QString text;
    Serialize(text);
    const QByteArray bytes = text.toUtf8();
    // The buffer needs one byte more than the text for the terminator; if it is too small, nothing
    // is written.
    if (!buffer || size < bytes.size() + 1)
        return 0;
    // The extra byte copied is the zero that QByteArray keeps after its data.
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    return 1;
}

void CQTVideoWindowLayout::BuildEqualGrid()
{
    const int units = m_rows * m_columns;
    // Units are visited row by row, and -1 marks one not yet reached. A unit without a number
    // takes the next one, and a hidden bar hands the smaller number to both of its sides. In a 2x2
    // grid where only the upper vertical bar is hidden, the top units share 0 and the lower ones
    // get 1 and 2.
    QVector<int> number(units, -1);
    int next = 0;
    for (int i = 0; i < m_rows; ++i) {
        for (int j = 0; j < m_columns; ++j) {
            int& self = number[i * m_columns + j];
            if (self == -1)
                self = next++;
            if (j < m_columns - 1 && !BarVisible(VerticalKey(i, j))) {
                int& right = number[i * m_columns + j + 1];
                // The right neighbour may already have a number, passed down through a hidden bar
                // from the row above.
                const int merged = right == -1 ? self : std::min(self, right);
                self = right = merged;
            }
            if (i < m_rows - 1 && !BarVisible(HorizontalKey(i, j))) {
                int& below = number[(i + 1) * m_columns + j];
                const int merged = below == -1 ? self : std::min(self, below);
                self = below = merged;
            }
        }
    }
    m_count = next;
    m_cellRects.clear();
    for (int i = 0; i < m_rows; ++i) {
        for (int j = 0; j < m_columns; ++j) {
            const int n = number[i * m_columns + j];
            const QRect unit = UnitRect(i, j);
            // A cell is the bounding rectangle of the units that share its number.
            auto it = m_cellRects.find(n);
            if (it == m_cellRects.end())
                m_cellRects.insert(n, unit);
            else
                *it = it->united(unit);
        }
    }
}

void CQTVideoWindowLayout::RebuildBarRects()
{
    const UnitGeometry g = GeometryFor(m_size, m_rows, m_columns);
    // Only the rectangles change; visibility is kept.
    for (auto it = m_bars.begin(); it != m_bars.end(); ++it)
        it->rect = IsGridKey(it.key(), m_rows, m_columns) ? BarRectFor(it.key(), m_rows, m_columns, g) : QRect();
}

int CQTVideoWindowLayout::Scale(int width, int height)
{
    // A return of 0 means that nothing was rebuilt, which ApplyString relies on.
    if (width < 0 || height < 0 || QSize(width, height) == m_size)
        return 0;
    // The cap is the same limit that Parse accepts, so a scaled layout can be read back.
    m_size = QSize(std::min(width, kMaxSide), std::min(height, kMaxSide));
    RebuildBarRects();
    BuildEqualGrid();
    return 1;
}

int CQTVideoWindowLayout::SetRows(int n)
{
    if (n == m_rows || n < 1 || n > kMaxGrid)
        return 0;
    // ResizeGrid must see the old row count, and BuildEqualGrid needs the new one that it stores.
    ResizeGrid(n, m_columns);
    m_selection.clear();
    BuildEqualGrid();
    return 1;
}

int CQTVideoWindowLayout::SetColumns(int n)
{
    if (n == m_columns || n < 1 || n > kMaxGrid)
        return 0;
    ResizeGrid(m_rows, n);
    m_selection.clear();
    BuildEqualGrid();
    return 1;
}

void CQTVideoWindowLayout::ResizeGrid(int rows, int columns)
{
    const UnitGeometry g = GeometryFor(m_size, rows, columns);
    // The loop covers the larger of the old and new grids, so one pass drops bars that fall
    // outside and adds missing ones. Surviving bars keep their visibility and new ones start
    // visible. Going from 3 rows to 2 removes the horizontal bars of row 1 and the vertical bars
    // of row 2.
    for (int i = 0; i < std::max(m_rows, rows); ++i) {
        for (int j = 0; j < std::max(m_columns, columns); ++j) {
            for (const int key : {HorizontalKey(i, j), VerticalKey(i, j)}) {
                if (!IsGridKey(key, rows, columns)) {
                    m_bars.remove(key);
                    continue;
                }
                const QRect rect = BarRectFor(key, rows, columns, g);
                const auto it = m_bars.find(key);
                if (it != m_bars.end())
                    it->rect = rect;
                else
                    m_bars.insert(key, Bar{1, rect});
            }
        }
    }
    // Stored last, because the loop bounds above still need the old values.
    m_rows = rows;
    m_columns = columns;
}

void CQTVideoWindowLayout::Assign(const CQTVideoWindowLayout& other)
{
    m_rows = other.m_rows;
    m_columns = other.m_columns;
    m_count = other.m_count;
    m_bars = other.m_bars;
    m_selection.clear();
    // This layout keeps its own size, so the copied bar rectangles fit only if both sizes agree.
    if (other.m_size != m_size)
        RebuildBarRects();
    BuildEqualGrid();
}

bool CQTVideoWindowLayout::ApplyString(const QString& text)
{
    const QSize kept = m_size;
    const bool parsed = Parse(text);
    // Parse takes over the string's size, and Scale goes back to the previous one. When the sizes
    // are equal, or parsing failed, Scale does nothing, so the grid is built here; either way the
    // cells come from the bars and not from the string's rectangles.
    if (!Scale(kept.width(), kept.height()))
        BuildEqualGrid();
    return parsed;
}

int CQTVideoWindowLayout::SelectBarAt(const QPoint& point)
{
    m_selection.clear();
    // Strips overlap where bars cross; the bar with the lowest key wins there.
    for (auto it = m_bars.constBegin(); it != m_bars.constEnd(); ++it) {
        if (it->rect.contains(point)) {
            // Inserted before extending, since ExtendSelection treats selected bars as hidden and
            // skips them.
            m_selection.insert(it.key(), it->rect);
            ExtendSelection(it.key(), it->visible);
            return 1;
        }
    }
    return 0;
}

void CQTVideoWindowLayout::AddToSelection(int key, int visible)
{
    // Inserting before the recursive call makes the recursion end: callers pass only unselected
    // keys, so each call enlarges the selection.
    m_selection.insert(key, m_bars.value(key).rect);
    ExtendSelection(key, visible);
}

// Grows the selection along the line of a bar so that one click merges or
// splits whole cells. Each end of the bar that is not on the layout's border
// is a junction with two crossing bars A and B and the bar C that continues
// the line. A hidden bar pulls in C when A, B and C are all hidden. A visible
// bar (a selected bar counting as hidden) stops where A and B are both
// visible, pulls in a visible C where both are hidden, and where exactly one
// is visible pulls in C whatever its state together with the visible one.
void CQTVideoWindowLayout::ExtendSelection(int key, int visible)
{
    if (!IsGridBar(key))
        return;
    const bool vertical = (key & kVerticalBit) != 0;
    const int i = (key >> 8) & 0xff;
    const int j = key & 0xff;

    struct Junction {
        bool exists;
        int a, b, c;
    };
    Junction ends[2];
    // The keys of an end on the border may be out of range, so exists is tested before they are
    // used. A and B always lie on opposite sides of the line.
    if (vertical) {
        ends[0] = {i > 0, HorizontalKey(i - 1, j), HorizontalKey(i - 1, j + 1), VerticalKey(i - 1, j)};
        ends[1] = {i < m_rows - 1, HorizontalKey(i, j), HorizontalKey(i, j + 1), VerticalKey(i + 1, j)};
    } else {
        ends[0] = {j > 0, VerticalKey(i, j - 1), VerticalKey(i + 1, j - 1), HorizontalKey(i, j - 1)};
        ends[1] = {j < m_columns - 1, VerticalKey(i, j), VerticalKey(i + 1, j), HorizontalKey(i, j + 1)};
    }

    for (const Junction& end : ends) {
        if (!end.exists)
            continue;
        // All four bars hidden means the junction is inside a merged cell, so the split must run
        // on. In a fully merged 2x2 grid, a click on the upper vertical bar also selects the lower
        // one, and toggling gives a left and a right half.
        if (!visible) {
            if (!BarVisible(end.a) && !BarVisible(end.b) && !BarVisible(end.c) && !m_selection.contains(end.c))
                AddToSelection(end.c, 0);
            continue;
        }
        const bool aVisible = BarVisible(end.a) && !m_selection.contains(end.a);
        const bool bVisible = BarVisible(end.b) && !m_selection.contains(end.b);
        if (aVisible && bVisible)
            continue;
        // With both crossing bars hidden, the cells on either side continue past the junction, so
        // the visible line has to go as a whole.
        if (!aVisible && !bVisible) {
            if (BarVisible(end.c) && !m_selection.contains(end.c))
                AddToSelection(end.c, 1);
            continue;
        }
        // Hiding just this bar would leave an L-shaped cell. In a 2x2 grid whose left horizontal
        // bar is hidden, a click on the upper vertical bar adds the lower vertical and the right
        // horizontal bar, so that all four units merge.
        if (!m_selection.contains(end.c))
            AddToSelection(end.c, 1);
        const int other = aVisible ? end.a : end.b;
        // Tested only now because the recursion through C may have added this bar already.
        if (!m_selection.contains(other))
            AddToSelection(other, 1);
    }
}

int CQTVideoWindowLayout::ToggleSelectedBars()
{
    if (m_selection.isEmpty())
        return 0;
    // The selection stays in place afterwards, so a second call flips the same bars back.
    for (auto it = m_selection.constBegin(); it != m_selection.constEnd(); ++it) {
        auto bar = m_bars.find(it.key());
        if (bar != m_bars.end())
            bar->visible = bar->visible ? 0 : 1;
    }
    BuildEqualGrid();
    return 1;
}

QVector<QRect> CQTVideoWindowLayout::BarStrokes(int key, int thickness, int dashThickness) const
{
    QVector<QRect> strokes;
    const auto it = m_bars.constFind(key);
    if (it == m_bars.constEnd() || it->rect.isEmpty())
        return strokes;
    const QRect r = it->rect;
    const bool vertical = (key & kVerticalBit) != 0;
    // Hidden bars are drawn too, as dashes with their own thickness; a thickness of zero or less
    // draws nothing.
    const int across = it->visible ? thickness : dashThickness;
    if (across <= 0)
        return strokes;
    // Centred across the strip.
    const int offset = ((vertical ? r.width() : r.height()) - across) / 2;
    const int length = vertical ? r.height() : r.width();
    auto piece = [&](int from, int size) {
        return vertical ? QRect(r.left() + offset, r.top() + from, across, size)
                        : QRect(r.left() + from, r.top() + offset, size, across);
    };
    if (it->visible) {
        strokes.append(piece(0, length));
        return strokes;
    }
    // Dashes are 6 long with gaps of 4, and the last is cut to fit: length 33 gives dashes at 0,
    // 10 and 20 and one of 3 at 30.
    for (int from = 0; from < length; from += 6 + 4)
        strokes.append(piece(from, std::min(6, length - from)));
    return strokes;
}

QRegion CQTVideoWindowLayout::SelectionRegion() const
{
    QRegion region;
    // The region is a union, so the pixels where selected strips cross count once.
    for (const QRect& r : m_selection)
        region += r;
    return region;
}
