#pragma once
// What a port keeps between data calls and Paint: shapes in the device's
// 0..8191 space, tracked objects with their trails and text labels in the
// 0..1024 space. Plain values; built on a data thread, published through a
// shared pointer to const and then only read.

#include "brisel/brisel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Brisel {
namespace detail {

constexpr int32_t kDeviceMax = 8191;
constexpr int32_t kTextSpace = 1024;

enum class ShapeForm {
    Polyline,  // points in order
    Polygon,   // points in order, closed
    Rect,      // points[0] top-left, points[1] bottom-right
    Ellipse,   // points[0] centre, points[1] radii (x, y)
    Arrow,     // points[0] tail, points[1] head
};

struct Shape {
    ShapeForm form = ShapeForm::Polyline;
    std::vector<Point32> points;
    int32_t colour = kDefaultColour;  // 0x00RRGGBB or the kind's colour
    bool filled = false;              // translucent fill (Rect)
    bool thin = false;                // half the kind's pen width
    bool direction = false;           // a rule's direction arrow
    std::string label;                // UTF-8, drawn at the first point
};

struct ObjectItem {
    uint32_t id = 0;
    bool alarm = false;
    int32_t colour = kDefaultColour;
    std::vector<Point32> boxes;   // pairs: top-left, bottom-right; the first pair is the object
    std::vector<Point32> trail;   // recent centres, oldest first, the current one last
};

struct TextLabel {
    std::string text;  // UTF-8
    int32_t x = 0;
    int32_t y = 0;
    int32_t fontSize = 0;
    uint32_t rgb = 0;  // 0x00RRGGBB
};

using ShapeList = std::vector<Shape>;
using ObjectList = std::vector<ObjectItem>;
using TextList = std::vector<TextLabel>;

}  // namespace detail
}  // namespace Brisel
