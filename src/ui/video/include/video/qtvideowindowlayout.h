#pragma once
// One layout of the video window: a grid of rows x columns equal units split
// by bars. A visible bar separates two cells, a hidden bar joins the units on
// both sides into one cell. Layouts travel as layout strings
// ("rows/columns/count/width:height/bars/cells").
//
// Threading: a plain value type without locks; one thread at a time (the GUI
// thread of the video window that owns it).
//
// Coordinates: rectangles are QRect with inclusive right and bottom.
//
// Bar keys: bits 0-7 unit column j, bits 8-15 unit row i, bit 16 set for a
// vertical bar. The horizontal bar below unit (i, j) is i*256 + j, the
// vertical bar right of unit (i, j) is 65536 + i*256 + j.

#include <QMap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QVector>

class CQTVideoWindowLayout
{
public:
    struct Bar {
        int visible = 0;  // 1 visible, 0 hidden
        QRect rect;       // the 10-pixel strip around the boundary
    };

    // Limits on what a layout string may ask for. Strings come from the
    // custom-layout file, which is outside input.
    static constexpr int kMaxGrid = 64;          // rows and columns
    static constexpr int kMaxSide = 65535;       // width and height of the size part

    static constexpr int kVerticalBit = 0x10000;
    static int HorizontalKey(int row, int column) { return row * 256 + column; }
    static int VerticalKey(int row, int column) { return kVerticalBit + row * 256 + column; }

    CQTVideoWindowLayout(int rows = 1, int columns = 1, QSize size = QSize(400, 300));
    virtual ~CQTVideoWindowLayout();

    CQTVideoWindowLayout(const CQTVideoWindowLayout&) = default;
    CQTVideoWindowLayout& operator=(const CQTVideoWindowLayout&) = default;

    // Reads a layout string. A malformed string (not six parts, a grid
    // outside 1..kMaxGrid, a size that is not two numbers in 0..kMaxSide, a
    // bar entry that is not six numbers or names no bar of the grid, a
    // coordinate outside 0..kMaxSide, a cell entry that is not four numbers, more cell
    // entries than units) returns false and leaves the layout unchanged.
    // Bars of the grid that the string lacks are added as hidden, with their
    // rectangle for the string's size. Count and cells are taken as written;
    // BuildEqualGrid recomputes them.
    bool Parse(const QString& text);

    // Writes the layout string: bars in ascending key order, then the cell
    // rectangles. Returns 1.
    int Serialize(QString& out) const;

    // The layout string with its terminating zero into a caller's buffer:
    // 1 when size is at least its length plus one, else 0 and the buffer is
    // left alone.
    int WriteLayoutString(char* buffer, int size) const;

    // Recomputes count and cells from rows, columns, size and the bars.
    void BuildEqualGrid();

    // Grow or shrink the grid. 0 when n equals the current value or is
    // outside 1..kMaxGrid, else 1.
    int SetRows(int n);
    int SetColumns(int n);

    // Moves bars and cells to a new size. 0 when the size is unchanged (or
    // negative), else 1.
    int Scale(int width, int height);

    // Takes rows, columns, count and bars of other and keeps its own size.
    void Assign(const CQTVideoWindowLayout& other);

    // Applies a layout string the way the video window does: parse it (a
    // string that fails to parse leaves the layout as it was), then scale to
    // the size in force before, or recompute the cells when the string's
    // size already equals it. Returns whether the string parsed.
    bool ApplyString(const QString& text);

    // Editor: the first bar in key order under the point becomes the
    // selection, extended along its line. 1 when a bar is hit, else 0.
    int SelectBarAt(const QPoint& point);
    // Grows the selection from the bar with this key (see the .cpp).
    void ExtendSelection(int key, int visible);
    // Inverts every selected bar and recomputes the cells. 0 with an empty
    // selection, else 1. The selection stays.
    int ToggleSelectedBars();

    // Editor painting: the strips that draw a bar, in layout coordinates. A
    // visible bar is one solid strip `thickness` wide, centred across the bar
    // rectangle along its length; a hidden bar is dashes 6 px long and
    // dashThickness wide, 4 px apart, from the bar's top or left and cut at
    // its end.
    QVector<QRect> BarStrokes(int key, int thickness, int dashThickness) const;
    // The union of the selected bars' rectangles.
    QRegion SelectionRegion() const;

    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    int Count() const { return m_count; }
    QSize Size() const { return m_size; }
    const QMap<int, Bar>& Bars() const { return m_bars; }
    const QMap<int, QRect>& CellRects() const { return m_cellRects; }
    const QMap<int, QRect>& Selection() const { return m_selection; }

    // Rectangle of cell n, or a null QRect when the layout has none.
    QRect CellRect(int n) const { return m_cellRects.value(n); }
    bool HasCell(int n) const { return m_cellRects.contains(n); }

    // Unit (row, column) and the rectangle a bar key has at the current size.
    QRect UnitRect(int row, int column) const;
    QRect BarRect(int key) const;
    // Whether a key names a bar of the current grid.
    bool IsGridBar(int key) const;

private:
    int BarVisible(int key) const;  // a bar the map lacks counts as hidden
    void AddToSelection(int key, int visible);
    void RebuildBarRects();
    // The grid becomes rows x columns: bars outside it go, the others take
    // their rectangles for it, and a bar it gains is shown.
    void ResizeGrid(int rows, int columns);

    int m_rows = 1;
    int m_columns = 1;
    int m_count = 1;
    QSize m_size;
    QMap<int, Bar> m_bars;
    QMap<int, QRect> m_cellRects;
    QMap<int, QRect> m_selection;
};
