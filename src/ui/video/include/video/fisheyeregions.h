#pragma once
// The fisheye regions of a play window: outlines, reported by the playback
// module, of the parts of a fisheye picture that the dewarped views show.
// Holds the set as handed over and a copy scaled to the widget, answers which
// region lies under a point, cuts outlines into the pieces to draw, and
// builds the pan, tilt and zoom records sent for the user's gestures.
//
// Threading: a plain value type; GUI thread of its play window.

#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

constexpr int kFisheyeRegionPoints = 160;

struct FISHEYE_REGION_POINT {
    int32_t x = -1;
    int32_t y = -1;
};

// One region: a Win32 COLORREF colour (0x00BBGGRR), a value carried along,
// its rectangle and its outline. A point (0, 0) after the first marks a gap;
// a first point with x or y of -1 means the region has no outline.
struct FISHEYE_REGION {
    uint32_t colour = 0;
    int32_t reserved = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    FISHEYE_REGION_POINT points[kFisheyeRegionPoints];
};
static_assert(sizeof(FISHEYE_REGION) == 24 + 8 * kFisheyeRegionPoints, "region layout");

struct FISHEYE_VIDEO_REGION {
    int32_t insetMode = 0;  // 0: points in source pixels; 1 bottom inset, 2 centred inset: per-mille of the inset
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int32_t extra1 = 0;  // carried along
    int32_t extra2 = 0;
    int32_t localTest = 0;         // 0: ask the sink whether a point is inside; else test the polygons here
    int32_t referenceRegion = -1;  // region whose rectangle the sink's coordinates refer to; -1 the inset square
    std::vector<FISHEYE_REGION> regions;
};

// A fisheye gesture, sent to the screen.
struct FISHEYE_EPTZ_INFO {
    int32_t region = 0;         // rectangle region; -1 the inset square
    int32_t outlineRegion = 0;  // outline region under the gesture
    int32_t centreX = 0, centreY = 0;
    int32_t startX = 0, startY = 0;
    int32_t currentX = 0, currentY = 0;
    int32_t wheel = 0;  // +1 forward, -1 backward, 0 drags
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
static_assert(sizeof(FISHEYE_EPTZ_INFO) == 13 * 4, "EPTZ record layout");

class CFisheyeRegions
{
public:
    // Asked for region n with the point normalised to 0..8191 in the
    // reference rectangle; non-zero when the point is inside.
    using InsideQuery = std::function<int(int region, int nx, int ny)>;

    CFisheyeRegions();
    ~CFisheyeRegions();
    CFisheyeRegions(const CFisheyeRegions& other);
    CFisheyeRegions& operator=(const CFisheyeRegions& other);

    // Stores the set and rebuilds the scaled copy. 1 when the scaled copy
    // was built, 0 when not (fisheye mode 0, a source size with a zero side).
    int SetFeRegion(const FISHEYE_VIDEO_REGION& set, const QSize& widgetSize, int fisheyeMode);
    // Rebuilds the scaled copy from the stored set (after a resize).
    int AddFeRegion(const QSize& widgetSize, int fisheyeMode);
    void ClearFeRegions();

    const FISHEYE_VIDEO_REGION& Raw() const { return m_raw; }
    // The scaled copy; null when there is none.
    const FISHEYE_VIDEO_REGION* Scaled() const { return m_scaled.get(); }

    // -2 without a scaled set; -1 in the inset square; else the first region
    // whose rectangle contains the point; else -2.
    int RegionRectAt(const QPoint& point) const;
    // -1 without a scaled set or when no region other than the reference
    // holds the point. The sink is asked when the set says so and a query is
    // given; otherwise the outlines are tested here.
    int RegionAt(const QPoint& point, const InsideQuery& ask = InsideQuery()) const;

    // The region drawn highlighted for a pair (outline region, rectangle
    // region): the outline region when the rectangle region is -1 (in the
    // inset), else the rectangle region; -1 when there is none.
    int Element(int outlineRegion, int rectRegion) const;

    // The outline of a scaled region as pieces of polyline: a (0, 0) point
    // ends a piece, and a segment that runs from within 10 px of the
    // reference's left edge to within 10 px of its right edge is left out.
    QVector<QPolygon> OutlinePieces(int region, const QRect& reference) const;

    // The rectangle of a scaled region, or the inset square for -1; null for
    // any other value.
    QRect RegionRect(int region) const;
    QRect InsetSquare() const { return m_inset; }

    // Gesture records: a drag (start = press, current = mouse; on release
    // both the release position) and a wheel notch.
    FISHEYE_EPTZ_INFO DragInfo(int rectRegion, int outlineRegion, const QPoint& start, const QPoint& current) const;
    static FISHEYE_EPTZ_INFO WheelInfo(int region, int outlineRegion, int delta);

private:
    bool InsideOutline(const FISHEYE_REGION& region, const QPoint& point) const;

    FISHEYE_VIDEO_REGION m_raw;
    std::unique_ptr<FISHEYE_VIDEO_REGION> m_scaled;
    QSize m_widget;
    QRect m_inset;
};
