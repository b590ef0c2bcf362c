/*
 * Turns raw record blocks and text-item arrays into the plain shapes, objects and labels that are
 * kept for drawing. Each reader works out how many whole records fit, copies them out one at a
 * time, drops those that could not be drawn and clamps the rest, so the drawing side can rely on
 * ordered corners and bounded coordinates. Tracked objects take two steps: ReadTrackObjects gives
 * each object a trail of one centre, then ContinueTrails puts the older centres in front of it.
 */
#include "recordreader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace Brisel {
namespace detail {

namespace {

int32_t ClampDevice(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kDeviceMax));
}

Point32 DevicePoint(int32_t x, int32_t y)
{
    return Point32{ClampDevice(x), ClampDevice(y)};
}

int32_t Colour(int32_t c)
{
    // The default marker is kept whole, since masking would turn -1 into 0xFFFFFF, plain white.
    // Other values lose their top byte: 0x12FF8000 becomes 0xFF8000.
    return c == kDefaultColour ? c : (c & 0xFFFFFF);
}

template <typename Record>
size_t RecordCount(size_t length)
{
    // Division drops a partial last record: 50 bytes of 24-byte records give 2. The cap counts
    // records read, so ones skipped later still use it up.
    return std::min(length / sizeof(Record), kMaxTypedRecords);
}

// Does no bounds check; i must be below the whole-record count for the block.
template <typename Record>
Record RecordAt(const unsigned char* bytes, size_t i)
{
    Record r;
    std::memcpy(&r, bytes + i * sizeof(Record), sizeof(Record));
    return r;
}

void ReadPolygons(const unsigned char* bytes, size_t length, ShapeList& shapes)
{
    for (size_t i = 0; i < RecordCount<TypedPolygonRecord>(length); ++i) {
        const auto r = RecordAt<TypedPolygonRecord>(bytes, i);
        // The count comes from the input and indexes a fixed array, so it is limited before use:
        // 40 is read as 16.
        const int32_t n = std::clamp(r.pointCount, 0, kTypedPolygonPoints);
        const bool closed = r.closed != 0;
        // A closed shape needs three points to enclose an area, an open one two to form a line.
        if (n < (closed ? 3 : 2)) {
            continue;
        }
        Shape s;
        s.form = closed ? ShapeForm::Polygon : ShapeForm::Polyline;
        s.colour = Colour(r.colour);
        for (int32_t k = 0; k < n; ++k) {
            s.points.push_back(DevicePoint(r.points[k].x, r.points[k].y));
        }
        shapes.push_back(std::move(s));
    }
}

void ReadLines(const unsigned char* bytes, size_t length, ShapeList& shapes)
{
    for (size_t i = 0; i < RecordCount<TypedLineRecord>(length); ++i) {
        const auto r = RecordAt<TypedLineRecord>(bytes, i);
        Shape s;
        s.form = r.arrow ? ShapeForm::Arrow : ShapeForm::Polyline;
        s.colour = Colour(r.colour);
        s.points = std::vector<Point32>{DevicePoint(r.x1, r.y1), DevicePoint(r.x2, r.y2)};
        shapes.push_back(std::move(s));
    }
}

void ReadRects(const unsigned char* bytes, size_t length, ShapeList& shapes)
{
    for (size_t i = 0; i < RecordCount<TypedRectRecord>(length); ++i) {
        const auto r = RecordAt<TypedRectRecord>(bytes, i);
        Shape s;
        s.form = ShapeForm::Rect;
        s.colour = Colour(r.colour);
        s.filled = r.filled != 0;
        // Corners may arrive in either order, but Rect shapes promise top-left first: left 500 and
        // right 100 are stored as 100 and 500.
        s.points = std::vector<Point32>{DevicePoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                    DevicePoint(std::max(r.left, r.right), std::max(r.top, r.bottom))};
        shapes.push_back(std::move(s));
    }
}

void ReadEllipses(const unsigned char* bytes, size_t length, ShapeList& shapes)
{
    for (size_t i = 0; i < RecordCount<TypedEllipseRecord>(length); ++i) {
        const auto r = RecordAt<TypedEllipseRecord>(bytes, i);
        // Must be tested before clamping, which would turn a negative radius into 0 and keep the
        // record.
        if (r.rx <= 0 || r.ry <= 0) {
            continue;
        }
        Shape s;
        s.form = ShapeForm::Ellipse;
        s.colour = Colour(r.colour);
        s.points = std::vector<Point32>{DevicePoint(r.cx, r.cy), DevicePoint(r.rx, r.ry)};
        shapes.push_back(std::move(s));
    }
}

}  // namespace

ObjectList ReadTrackObjects(const void* block, size_t length)
{
    ObjectList objects;
    if (!block) {
        return objects;
    }
    const auto* bytes = static_cast<const unsigned char*>(block);
    const size_t n = length / sizeof(TrackObjectRecord);
    // The cap counts objects kept, so records without rectangles do not use it up.
    for (size_t i = 0; i < n && objects.size() < kMaxObjects; ++i) {
        const auto r = RecordAt<TrackObjectRecord>(bytes, i);
        const int32_t rects = std::clamp(r.rectCount, 0, kTrackObjectRects);
        if (rects == 0) {
            continue;
        }
        ObjectItem o;
        o.id = r.objectId;
        o.alarm = r.alarm != 0;
        o.colour = Colour(r.colour);
        for (int32_t k = 0; k < rects; ++k) {
            const Rect16& q = r.rects[k];
            o.boxes.push_back(DevicePoint(std::min(q.left, q.right), std::min(q.top, q.bottom)));
            o.boxes.push_back(DevicePoint(std::max(q.left, q.right), std::max(q.top, q.bottom)));
        }
        // The corners are already clamped, so the sums stay small. Halves are cut off: edges at
        // 100 and 201 give 150.
        o.trail.push_back(Point32{(o.boxes[0].x + o.boxes[1].x) / 2, (o.boxes[0].y + o.boxes[1].y) / 2});
        objects.push_back(std::move(o));
    }
    return objects;
}

// The lists must be distinct, because byId points into previous while current is changed. An id
// not found in previous keeps just its new centre, so its trail starts afresh.
void ContinueTrails(const ObjectList& previous, ObjectList& current)
{
    std::unordered_map<uint32_t, const ObjectItem*> byId;
    for (const ObjectItem& o : previous) {
        // If an id occurs twice in previous, emplace keeps the first entry and its trail is the
        // one continued.
        byId.emplace(o.id, &o);
    }
    for (ObjectItem& o : current) {
        const auto it = byId.find(o.id);
        if (it == byId.end() || o.trail.empty()) {
            continue;
        }
        const Point32 centre = o.trail.back();
        const std::vector<Point32>& old = it->second->trail;
        const bool repeat = !old.empty() && old.back().x == centre.x && old.back().y == centre.y;
        // One place is reserved for the new centre unless it repeats the last. With 32 old points
        // and a moved object, room is 31, so copying starts at index 1 and the result is 32 again.
        // An object standing still neither grows its trail nor pushes old points out.
        const size_t room = repeat ? kMaxTrackPoints : kMaxTrackPoints - 1;
        std::vector<Point32> trail;
        trail.reserve(kMaxTrackPoints);
        for (size_t i = old.size() > room ? old.size() - room : 0; i < old.size(); ++i) {
            trail.push_back(old[i]);
        }
        if (!repeat) {
            trail.push_back(centre);
        }
        o.trail = std::move(trail);
    }
}

bool ReadTypedRecords(int32_t type, const void* block, size_t length, ShapeList& shapes)
{
    // Cleared before the type is checked, so the caller's list is emptied even when the result is
    // false.
    shapes.clear();
    const auto* bytes = static_cast<const unsigned char*>(block);
    if (!bytes) {
        // A null block counts as empty: the readers make no pass over it and a known type still
        // returns true.
        length = 0;
    }
    switch (type) {
    case TypedPolygons:
        ReadPolygons(bytes, length, shapes);
        return true;
    case TypedLines:
        ReadLines(bytes, length, shapes);
        return true;
    case TypedRects:
        ReadRects(bytes, length, shapes);
        return true;
    case TypedEllipses:
        ReadEllipses(bytes, length, shapes);
        return true;
    default:
        return false;
    }
}

TextList ReadTextItems(const TextItem* items, size_t count)
{
    TextList labels;
    if (!items) {
        return labels;
    }
    count = std::min(count, kMaxTextItems);
    for (size_t i = 0; i < count; ++i) {
        const TextItem& item = items[i];
        if (!item.text) {
            continue;
        }
        TextLabel l;
        // The bounded length search stops at the cap, so a longer text is cut there and its end is
        // not looked for.
        l.text.assign(item.text, strnlen(item.text, kMaxTextBytes));
        l.x = std::clamp(item.x, -kTextSpace, 2 * kTextSpace);
        l.y = std::clamp(item.y, -kTextSpace, 2 * kTextSpace);
        l.fontSize = std::clamp(item.fontSize, 1, kTextSpace);
        // Clamping comes before shifting so that no component spills into its neighbour: 300, 128
        // and -5 become 255, 128 and 0, giving 0xFF8000.
        l.rgb = (static_cast<uint32_t>(std::clamp(item.red, 0, 255)) << 16)
                | (static_cast<uint32_t>(std::clamp(item.green, 0, 255)) << 8)
                | static_cast<uint32_t>(std::clamp(item.blue, 0, 255));
        labels.push_back(std::move(l));
    }
    return labels;
}

}  // namespace detail
}  // namespace Brisel
