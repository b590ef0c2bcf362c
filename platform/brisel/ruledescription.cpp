/*
 * Turns rule and event JSON into drawable shapes with device coordinates. ParseRuleDescription
 * bounds the text and catches whatever the parse throws. ParseChecked builds the JSON tree and
 * hands each rule, then each event, to its reader. The readers pull out points and labels and pass
 * them to one shared ShapeSink, which enforces the shape limit and refuses shapes with too few
 * points. Malformed parts deeper in the tree are skipped without failing the parse, so success can
 * come with an empty list.
 */
#include "ruledescription.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Brisel {
namespace detail {

namespace {

// Deeper texts are refused by the reader instead of recursing further.
constexpr int kJsonDepthLimit = 64;
constexpr size_t kMaxLabelBytes = 255;

// jsoncpp throws when a member is looked up on a value that is not an object;
// every lookup goes through here.
const Json::Value* Member(const Json::Value& v, const char* key)
{
    if (!v.isObject()) {
        return nullptr;
    }
    // A member that is present but null counts as absent, so callers test one pointer;
    // ParseChecked needs isMember to tell the two apart.
    const Json::Value* m = v.find(key, key + std::strlen(key));
    return (m && !m->isNull()) ? m : nullptr;
}

bool ReadCoordinate(const Json::Value& v, int32_t& out)
{
    if (!v.isNumeric()) {
        return false;
    }
    const double d = v.asDouble();
    // NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
    if (!std::isfinite(d)) {
        return false;
    }
    // Clamping comes before the cast because an out-of-range double has no defined int32_t value.
    // Fractions are dropped: -5 gives 0, 100.9 gives 100, 9000 gives 8191.
    out = static_cast<int32_t>(std::clamp(d, 0.0, static_cast<double>(kDeviceMax)));
    return true;
}

// A point is an array of at least two numbers.
bool ReadPoint(const Json::Value& v, Point32& p)
{
    if (!v.isArray() || v.size() < 2) {
        return false;
    }
    return ReadCoordinate(v[0u], p.x) && ReadCoordinate(v[1u], p.y);
}

// Unreadable entries are skipped and their neighbours become adjacent: [[0,0],"x",[10,10]] yields
// two points. The limit counts accepted points, not entries. A null or non-array list yields no
// points, which lets callers pass a Member result straight in and leave the refusal to
// ShapeSink::Add.
std::vector<Point32> ReadPoints(const Json::Value* list)
{
    std::vector<Point32> points;
    if (!list || !list->isArray()) {
        return points;
    }
    for (Json::ArrayIndex i = 0; i < list->size() && points.size() < kMaxShapePoints; ++i) {
        Point32 p{};
        if (ReadPoint((*list)[i], p)) {
            points.push_back(p);
        }
    }
    return points;
}

std::string ReadLabel(const Json::Value& v)
{
    const Json::Value* name = Member(v, "Name");
    if (!name || !name->isString()) {
        return {};
    }
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!name->getString(&begin, &end) || !begin) {
        return {};
    }
    const size_t n = std::min(static_cast<size_t>(end - begin), kMaxLabelBytes);
    return std::string(begin, n);
}

// Holds only a reference, so the list must outlive the sink. Add checks the limit itself; the
// readers' own Full tests just end their loops early. They finish with the returned pointer before
// the next Add, so nothing relies on elements staying put while the list grows.
class ShapeSink {
public:
    explicit ShapeSink(ShapeList& shapes) : m_shapes(shapes) {}

    bool Full() const { return m_shapes.size() >= kMaxRuleShapes; }

    // Adds a shape when it has enough points for its form; returns it or null.
    Shape* Add(ShapeForm form, std::vector<Point32> points, size_t minPoints)
    {
        if (Full() || points.size() < minPoints) {
            return nullptr;
        }
        Shape s;
        s.form = form;
        s.points = std::move(points);
        m_shapes.push_back(std::move(s));
        return &m_shapes.back();
    }

private:
    ShapeList& m_shapes;
};

void ReadRule(const Json::Value& rule, ShapeSink& sink)
{
    if (!rule.isObject()) {
        return;
    }
    const Json::Value* enable = Member(rule, "Enable");
    // Only a boolean false switches a rule off; a missing, null or non-boolean value leaves it on.
    if (enable && enable->isBool() && !enable->asBool()) {
        return;
    }
    const Json::Value* config = Member(rule, "Config");
    if (!config || !config->isObject()) {
        return;
    }
    std::string label = ReadLabel(rule);
    // The rule's name goes to the first line or region that is actually added. With a one-point
    // DetectLine and a four-point DetectRegion, the line is refused, Add returns null and the
    // region gets the name.
    auto labelFirst = [&label](Shape* s) {
        if (s && !label.empty()) {
            s->label = std::move(label);
            label.clear();
        }
    };
    for (const char* key : {"DetectLine", "UpstairsLine", "DownstairsLine"}) {
        labelFirst(sink.Add(ShapeForm::Polyline, ReadPoints(Member(*config, key)), 2));
    }
    for (const char* key : {"DetectRegion", "Region"}) {
        labelFirst(sink.Add(ShapeForm::Polygon, ReadPoints(Member(*config, key)), 3));
    }
    if (const Json::Value* dir = Member(*config, "Direction"); dir && dir->isArray()) {
        std::vector<Point32> ends = ReadPoints(dir);
        // Only the first two points make the arrow. The min keeps resize from growing the list, so
        // a single point stays single and is refused instead of gaining a made-up end at 0,0.
        ends.resize(std::min<size_t>(ends.size(), 2));
        if (Shape* s = sink.Add(ShapeForm::Arrow, std::move(ends), 2)) {
            s->direction = true;
        }
    }
    if (const Json::Value* regions = Member(*config, "PeopleStatRegions");
        regions && regions->isArray()) {
        for (Json::ArrayIndex i = 0; i < regions->size() && !sink.Full(); ++i) {
            const Json::Value& region = (*regions)[i];
            // Each of these regions carries its own name, independent of the rule's. An entry that
            // is not an object yields no points and is dropped.
            Shape* s = sink.Add(ShapeForm::Polygon, ReadPoints(Member(region, "Region")), 3);
            if (s) {
                s->label = ReadLabel(region);
            }
        }
    }
}

void ReadEvent(const Json::Value& event, ShapeSink& sink)
{
    const Json::Value* data = Member(event, "Data");
    if (!data || !data->isObject()) {
        return;
    }
    sink.Add(ShapeForm::Polygon, ReadPoints(Member(*data, "DetectRegion")), 3);
    if (const Json::Value* objects = Member(*data, "Objects"); objects && objects->isArray()) {
        for (Json::ArrayIndex i = 0; i < objects->size() && !sink.Full(); ++i) {
            const Json::Value* box = Member((*objects)[i], "BoundingBox");
            if (!box || !box->isArray() || box->size() < 4) {
                continue;
            }
            int32_t c[4] = {};
            bool ok = true;
            for (Json::ArrayIndex k = 0; k < 4; ++k) {
                ok = ok && ReadCoordinate((*box)[k], c[k]);
            }
            if (ok) {
                // Opposite corners may come in either order: [500,300,100,200] becomes (100,200)
                // to (500,300).
                Shape* s = sink.Add(ShapeForm::Rect,
                                    {Point32{std::min(c[0], c[2]), std::min(c[1], c[3])},
                                     Point32{std::max(c[0], c[2]), std::max(c[1], c[3])}},
                                    2);
                if (s) {
                    s->thin = true;
                }
            }
        }
    }
    if (const Json::Value* tracks = Member(*data, "Tracks"); tracks && tracks->isArray()) {
        for (Json::ArrayIndex i = 0; i < tracks->size() && !sink.Full(); ++i) {
            // A track is itself the array of points, with no member to look up.
            if (Shape* s = sink.Add(ShapeForm::Polyline, ReadPoints(&(*tracks)[i]), 2)) {
                s->thin = true;
            }
        }
    }
}

bool ParseChecked(const char* text, size_t length, ShapeList& shapes)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Exceeding this depth makes the reader throw, which ParseRuleDescription turns into a
    // refusal.
    builder["stackLimit"] = kJsonDepthLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text, text + length, &root, &errors) || !root.isObject()) {
        return false;
    }
    const Json::Value* rules = Member(root, "VideoAnalyseRule");
    // Member hides a null value, yet a null rule list is valid and means no rules. A null "Event"
    // gets no such treatment and cannot stand alone.
    const bool hasRuleKey = root.isMember("VideoAnalyseRule");
    if (rules && !rules->isArray()) {
        return false;
    }
    const Json::Value* events = Member(root, "Event");
    if (!hasRuleKey && !events) {
        return false;
    }
    ShapeSink sink(shapes);
    if (rules) {
        for (Json::ArrayIndex i = 0; i < rules->size() && !sink.Full(); ++i) {
            ReadRule((*rules)[i], sink);
        }
    }
    if (events && events->isArray()) {
        for (Json::ArrayIndex i = 0; i < events->size() && !sink.Full(); ++i) {
            ReadEvent((*events)[i], sink);
        }
    }
    return true;
}

}  // namespace

bool ParseRuleDescription(const char* text, size_t length, ShapeList& shapes)
{
    shapes.clear();
    if (!text) {
        return false;
    }
    // The size limit applies to the text before the first NUL, so a large, mostly unused buffer is
    // accepted.
    length = strnlen(text, length);
    if (length == 0 || length > kMaxRuleJsonBytes) {
        return false;
    }
    try {
        if (ParseChecked(text, length, shapes)) {
            return true;
        }
    } catch (...) {
        // A reader limit or a value of an unexpected type: the text is refused.
    }
    // An exception can arrive after some shapes were added; clearing again keeps a partial result
    // from the caller.
    shapes.clear();
    return false;
}

}  // namespace detail
}  // namespace Brisel
