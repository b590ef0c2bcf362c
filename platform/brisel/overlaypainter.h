#pragma once
// Drawing of a port's current overlays onto a picture with QPainter, and the
// mapping of the device (0..8191) and text (0..1024) spaces onto it.
//
// Threading: DrawOverlays may run on any thread for a picture that thread
// owns; text is drawn only while a QGuiApplication exists. The scene is only
// read.

#include "overlayitems.h"

#include <QPointF>
#include <QSize>

#include <array>
#include <memory>

class QImage;

namespace Brisel {
namespace detail {

constexpr int32_t kDefaultPenWidth = 2;
constexpr uint32_t kRuleColour = 0x00FF00;
constexpr uint32_t kObjectColour = 0xFFFF00;
constexpr uint32_t kAlarmColour = 0xFF0000;
constexpr uint32_t kTrackColour = 0x00FFFF;
constexpr uint32_t kTypedColour = 0xFF8000;

struct KindLook {
    bool on = true;
    int32_t colour = kDefaultColour;
    int32_t penWidth = kDefaultPenWidth;
};

// What Paint draws: the port's options and the data still held for the frame
// (a null list draws nothing).
struct OverlayScene {
    int32_t flags = kDefaultPortFlags;
    bool smooth = false;
    KindLook rule, object, track, typed, text;
    std::shared_ptr<const ShapeList> rules;
    std::shared_ptr<const ObjectList> objects;
    std::array<std::shared_ptr<const ShapeList>, 4> typedLists;  // types 7, 19, 21, 22
    std::shared_ptr<const TextList> texts;
};

// A device-space point (0..8191, the whole space spanning 8192 units) on a
// picture of the given size.
QPointF MapDevicePoint(Point32 p, QSize picture);
// A text-space point (0..1024) on a picture of the given size.
QPointF MapTextPoint(int32_t x, int32_t y, QSize picture);

void DrawOverlays(QImage& image, const OverlayScene& scene);

}  // namespace detail
}  // namespace Brisel
