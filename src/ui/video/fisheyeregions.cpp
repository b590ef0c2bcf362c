/*
 * Scales a set of fisheye regions from source-picture coordinates to widget pixels and finds the
 * region under a point. The set as received stays in m_raw, and AddFeRegion() derives m_scaled and
 * the inset square from it, so a new widget size means calling it again. Hit tests, outline pieces
 * and drag data read the derived state. Region numbers count from 0; in rectangle lookups -1 is
 * the inset square and -2 no hit, while in outline lookups -1 means no hit.
 */
#include "video/fisheyeregions.h"

#include "video/playwindowgeometry.h"

#include <algorithm>

namespace {

// Scaled coordinates are widget pixels: each is held within this bound so that
// extents, centres and offsets computed from them cannot overflow, whatever
// numbers the recording carried.
constexpr double kCoordLimit = 1 << 24;

// The limit is 16777216, so the sum or difference of two bounded values stays within 33554432 and
// fits an int32_t. The cast cuts toward zero: 150.5 becomes 150.
int32_t Bounded(double v)
{
    return static_cast<int32_t>(std::clamp(v, -kCoordLimit, kCoordLimit));
}

QRect RectOf(const FISHEYE_REGION& r)
{
    QRect q;
    // setCoords() takes the edges as they are, and QRect counts both as inside: left 10 and right
    // 20 give a width of 11.
    q.setCoords(r.left, r.top, r.right, r.bottom);
    return q;
}

bool HasOutline(const FISHEYE_REGION& r)
{
    return r.points[0].x != -1 && r.points[0].y != -1;
}

}  // namespace

CFisheyeRegions::CFisheyeRegions() = default;
CFisheyeRegions::~CFisheyeRegions() = default;

// The scaled set is held by a unique_ptr, so it is copied in depth; an object without one yields a
// copy without one.
CFisheyeRegions::CFisheyeRegions(const CFisheyeRegions& other)
    : m_raw(other.m_raw),
      m_scaled(other.m_scaled ? std::make_unique<FISHEYE_VIDEO_REGION>(*other.m_scaled) : nullptr),
      m_widget(other.m_widget),
      m_inset(other.m_inset)
{
}

CFisheyeRegions& CFisheyeRegions::operator=(const CFisheyeRegions& other)
{
    if (this != &other) {
        m_raw = other.m_raw;
        m_scaled = other.m_scaled ? std::make_unique<FISHEYE_VIDEO_REGION>(*other.m_scaled) : nullptr;
        m_widget = other.m_widget;
        m_inset = other.m_inset;
    }
    return *this;
}

// The raw set is stored even if scaling is refused, so a later AddFeRegion() with a fisheye mode
// can still use it.
int CFisheyeRegions::SetFeRegion(const FISHEYE_VIDEO_REGION& set, const QSize& widgetSize, int fisheyeMode)
{
    m_raw = set;
    return AddFeRegion(widgetSize, fisheyeMode);
}

// Without a scaled set the point lookups report no hit: -2 from RegionRectAt() and -1 from
// RegionAt().
void CFisheyeRegions::ClearFeRegions()
{
    m_scaled.reset();
    m_raw = FISHEYE_VIDEO_REGION();
}

int CFisheyeRegions::AddFeRegion(const QSize& widgetSize, int fisheyeMode)
{
    // Also keeps the divisions below from dividing by zero.
    if (fisheyeMode == 0 || m_raw.sourceWidth <= 0 || m_raw.sourceHeight <= 0)
        return 0;
    m_widget = widgetSize;
    m_inset = PlayWindowGeometry::FisheyeInsetSquare(widgetSize, m_raw.insetMode);
    if (!m_scaled)
        m_scaled = std::make_unique<FISHEYE_VIDEO_REGION>();
    FISHEYE_VIDEO_REGION& s = *m_scaled;
    s.insetMode = m_raw.insetMode;
    s.sourceWidth = m_raw.sourceWidth;
    s.sourceHeight = m_raw.sourceHeight;
    s.extra1 = m_raw.extra1;
    s.extra2 = m_raw.extra2;
    s.localTest = m_raw.localTest;
    s.referenceRegion = m_raw.referenceRegion;
    s.regions.clear();
    s.regions.reserve(m_raw.regions.size());

    // Scaling starts from the raw numbers each time, so repeated resizes do not pile up rounding.
    // A source 1600 wide in a widget 800 wide gives fx 0.5, and a raw left of 301 becomes 150.
    const float fx = float(widgetSize.width()) / float(m_raw.sourceWidth);
    const float fy = float(widgetSize.height()) / float(m_raw.sourceHeight);
    const int side = m_inset.width();
    for (const FISHEYE_REGION& raw : m_raw.regions) {
        FISHEYE_REGION r;
        r.colour = raw.colour;
        r.reserved = raw.reserved;
        r.left = Bounded(float(raw.left) * fx);
        r.right = Bounded(float(raw.right) * fx);
        r.top = Bounded(float(raw.top) * fy);
        r.bottom = Bounded(float(raw.bottom) * fy);
        for (int k = 0; k < kFisheyeRegionPoints; ++k) {
            const FISHEYE_REGION_POINT p = raw.points[k];
            // A (0, 0) entry after the first repeats the scaled point before it, so unused entries
            // at the end add no stray line to the corner.
            if (k > 0 && p.x == 0 && p.y == 0) {
                r.points[k] = r.points[k - 1];
                continue;
            }
            // With inset mode 0 the points are in source pixels, like the edges. Otherwise they
            // are thousandths of the inset square: with left 20 and side 400, x 250 gives 20 + 250
            // * 400 / 1000 = 120. The product is taken in 64 bits so it cannot overflow.
            if (m_raw.insetMode == 0) {
                r.points[k].x = Bounded(float(p.x) * fx);
                r.points[k].y = Bounded(float(p.y) * fy);
            } else {
                r.points[k].x = Bounded(double(m_inset.left()) + double(int64_t(p.x) * side / 1000));
                r.points[k].y = Bounded(double(m_inset.top()) + double(int64_t(p.y) * side / 1000));
            }
        }
        s.regions.push_back(r);
    }
    return 1;
}

QRect CFisheyeRegions::RegionRect(int region) const
{
    if (region == -1)
        return m_inset;
    if (!m_scaled || region < 0 || region >= static_cast<int>(m_scaled->regions.size()))
        return QRect();
    return RectOf(m_scaled->regions[static_cast<size_t>(region)]);
}

int CFisheyeRegions::RegionRectAt(const QPoint& point) const
{
    if (!m_scaled)
        return -2;
    // The inset square is tested first and wins where it overlaps a region. Among overlapping
    // regions the lowest number wins.
    if (m_inset.height() > 0 && m_inset.contains(point))
        return -1;
    for (size_t n = 0; n < m_scaled->regions.size(); ++n)
        if (RectOf(m_scaled->regions[n]).contains(point))
            return static_cast<int>(n);
    return -2;
}

// The outline is cut into polygons where two successive points lie near
// opposite edges of the widget (an outline that wraps around the picture)
// and after each (0, 0) point; odd-even rule.
bool CFisheyeRegions::InsideOutline(const FISHEYE_REGION& region, const QPoint& point) const
{
    if (!HasOutline(region))
        return false;
    const int w = m_widget.width();
    QPolygon polygon;
    auto test = [&](const QPolygon& p) { return p.size() >= 3 && p.containsPoint(point, Qt::OddEvenFill); };
    for (int k = 0; k < kFisheyeRegionPoints; ++k) {
        const QPoint p(region.points[k].x, region.points[k].y);
        if (!polygon.isEmpty()) {
            const QPoint& q = polygon.last();
            // In a widget 800 wide, x 20 followed by x 780 is a wrap, since 20 < 50 and 780 > 750.
            // The polygon so far is tested before it is dropped, because a hit in one piece is
            // enough.
            const bool wraps = (q.x() < 50 && p.x() > w - 50) || (p.x() < 50 && q.x() > w - 50);
            if (wraps) {
                if (test(polygon))
                    return true;
                polygon.clear();
            }
        }
        polygon.append(p);
        if (k > 0 && p.x() == 0 && p.y() == 0) {
            if (test(polygon))
                return true;
            polygon.clear();
        }
    }
    return test(polygon);
}

// Has two ways to decide: with localTest 0 and a query given, the caller's function judges the
// point in coordinates relative to the reference rectangle; otherwise the scaled outlines are
// tested here.
int CFisheyeRegions::RegionAt(const QPoint& point, const InsideQuery& ask) const
{
    if (!m_scaled)
        return -1;
    const FISHEYE_VIDEO_REGION& s = *m_scaled;
    if (s.localTest == 0 && ask) {
        QRect reference;
        if (s.referenceRegion == -1)
            reference = m_inset;
        else if (s.referenceRegion >= 0 && s.referenceRegion < static_cast<int>(s.regions.size()))
            reference = RectOf(s.regions[static_cast<size_t>(s.referenceRegion)]);
        else
            return -1;
        // Edges as given: right - left and bottom - top are the extents.
        const int extentX = reference.right() - reference.left();
        const int extentY = reference.bottom() - reference.top();
        // Maps the reference rectangle to 0..8191. With edges 100 and 500, x 300 gives 200 * 8191
        // / 400 = 4095. An empty extent gives -1, which avoids the division and ends in no hit.
        const int nx = extentX > 0 ? static_cast<int>(int64_t(point.x() - reference.left()) * 8191 / extentX) : -1;
        const int ny = extentY > 0 ? static_cast<int>(int64_t(point.y() - reference.top()) * 8191 / extentY) : -1;
        if (nx < 0 || ny < 0)
            return -1;
        // The reference region is not asked about itself; the first other region that accepts the
        // point is returned.
        for (int n = 0; n < static_cast<int>(s.regions.size()); ++n)
            if (n != s.referenceRegion && ask(n, nx, ny))
                return n;
        return -1;
    }
    for (size_t n = 0; n < s.regions.size(); ++n)
        if (InsideOutline(s.regions[n], point))
            return static_cast<int>(n);
    return -1;
}

// Picks the region an action applies to: the rectangle hit, or the outline hit when the rectangle
// is the inset square. With four regions, (2, -1) gives 2, (2, 1) gives 1 and (2, -2) gives -1.
int CFisheyeRegions::Element(int outlineRegion, int rectRegion) const
{
    const int count = m_scaled ? static_cast<int>(m_scaled->regions.size()) : 0;
    const int e = rectRegion == -1 ? outlineRegion : rectRegion;
    return (e >= 0 && e < count) ? e : -1;
}

// Splits an outline into open lines for drawing. Unlike InsideOutline(), it leaves the (0, 0)
// separators out of the pieces and measures wrapping against the given rectangle.
QVector<QPolygon> CFisheyeRegions::OutlinePieces(int region, const QRect& reference) const
{
    QVector<QPolygon> pieces;
    if (!m_scaled || region < 0 || region >= static_cast<int>(m_scaled->regions.size()))
        return pieces;
    const FISHEYE_REGION& r = m_scaled->regions[static_cast<size_t>(region)];
    if (!HasOutline(r))
        return pieces;
    QPolygon piece;
    auto flush = [&]() {
        // A single point makes no line and is dropped.
        if (piece.size() >= 2)
            pieces.append(piece);
        piece.clear();
    };
    for (int k = 0; k < kFisheyeRegionPoints; ++k) {
        const QPoint p(r.points[k].x, r.points[k].y);
        if (k > 0 && p.x() == 0 && p.y() == 0) {
            flush();
            continue;
        }
        if (!piece.isEmpty()) {
            const QPoint& q = piece.last();
            // With reference edges 0 and 799, x 5 followed by x 795 starts a new piece; joined,
            // they would draw a line right across the picture.
            const bool across = (q.x() < reference.left() + 10 && p.x() > reference.right() - 10) ||
                                (p.x() < reference.left() + 10 && q.x() > reference.right() - 10);
            if (across)
                flush();
        }
        piece.append(p);
    }
    flush();
    return pieces;
}

FISHEYE_EPTZ_INFO CFisheyeRegions::DragInfo(int rectRegion, int outlineRegion, const QPoint& start,
                                           const QPoint& current) const
{
    FISHEYE_EPTZ_INFO info;
    info.region = rectRegion;
    info.outlineRegion = outlineRegion;
    // An unknown region gives the null QRect, so the edges become 0, 0, -1, -1 and the centre 0,
    // 0.
    const QRect r = RegionRect(rectRegion);
    info.left = r.left();
    info.top = r.top();
    info.right = r.right();
    info.bottom = r.bottom();
    info.centreX = (r.left() + r.right()) / 2;
    info.centreY = (r.top() + r.bottom()) / 2;
    info.startX = start.x();
    info.startY = start.y();
    info.currentX = current.x();
    info.currentY = current.y();
    return info;
}

FISHEYE_EPTZ_INFO CFisheyeRegions::WheelInfo(int region, int outlineRegion, int delta)
{
    FISHEYE_EPTZ_INFO info;
    info.region = region;
    info.outlineRegion = outlineRegion;
    // Only the direction is passed on: 120 gives 1, -120 gives -1, and 0 also gives -1.
    info.wheel = delta >= 1 ? 1 : -1;
    return info;
}
