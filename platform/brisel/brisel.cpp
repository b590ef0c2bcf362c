/*
 * Keeps overlay data for a fixed set of ports and paints it over 32-bit images. Input calls parse
 * their data before taking the port's lock, then swap the finished list in whole, stamped with a
 * frame value. Painting copies the settings and the pointers to the lists still current under the
 * lock, and draws after releasing it. A stored list is not modified again, so a paint under way
 * keeps its data while another thread replaces it. A port must be opened first; until then input,
 * settings and painting return false.
 */
#include "brisel/brisel.h"

#include "overlaypainter.h"
#include "recordreader.h"
#include "ruledescription.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <mutex>

namespace Brisel {

namespace {

using detail::KindLook;
using detail::ObjectList;
using detail::OverlayScene;
using detail::ShapeList;
using detail::TextList;

// A holdFrames of 0 means the data doesn't age and stays until replaced or cleared.
struct KindState {
    KindLook look;
    int32_t holdFrames = 0;
};

// Data of one kind: replaced as a whole, stamped with its frame value.
template <typename List>
struct Held {
    std::shared_ptr<const List> items;
    uint32_t stamp = 0;
};

// The position here is the index into Port::typed and the scene's typedLists, so a new type needs
// room in those as well.
constexpr std::array<int32_t, 4> kTypedTypes = {TypedPolygons, TypedLines, TypedRects, TypedEllipses};

int TypedSlot(int32_t type)
{
    for (size_t i = 0; i < kTypedTypes.size(); ++i) {
        if (kTypedTypes[i] == type) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// One port. Every field is guarded by lock.
struct Port {
    std::mutex lock;
    bool open = false;
    // One entry more than kMaxKind, so that kinds, which count from 1, index it directly.
    std::array<KindState, kMaxKind + 1> kinds{};
    int32_t flags = kDefaultPortFlags;
    bool smooth = false;
    uint32_t lastFrame = 0;  // latest frame value painted or given with rules
    Held<ShapeList> rules;
    Held<ObjectList> objects;
    std::array<Held<ShapeList>, 4> typed;
    Held<TextList> texts;

    // Leaves lock and open alone; the caller holds the lock and sets open itself.
    void Reset()
    {
        kinds = {};
        flags = kDefaultPortFlags;
        smooth = false;
        lastFrame = 0;
        rules = {};
        objects = {};
        typed = {};
        texts = {};
    }
};

// The process-wide table, built on first use and never destroyed, so calls
// arriving during shutdown still find it.
std::array<Port, kPortCount>& Ports()
{
    static auto* ports = new std::array<Port, kPortCount>();
    return *ports;
}

// Checks the range only, not whether the port is open. Input calls use it to turn away bad numbers
// before they parse anything.
Port* PortAt(int32_t port)
{
    if (port < 0 || port >= kPortCount) {
        return nullptr;
    }
    return &Ports()[static_cast<size_t>(port)];
}

bool ValidKind(int32_t kind)
{
    return kind >= 1 && kind <= kMaxKind;
}

// Runs f with the port's lock held when the port is open.
template <typename F>
bool WithOpenPort(int32_t port, F&& f)
{
    Port* p = PortAt(port);
    if (!p) {
        return false;
    }
    // The mutex is not recursive, so f must not call back into a function that locks the same
    // port.
    std::lock_guard<std::mutex> guard(p->lock);
    if (!p->open) {
        return false;
    }
    f(*p);
    return true;
}

// The distance counts both ways: with hold 5, data stamped 100 shows on frames 95 to 105. The
// subtraction is done in 64 bits because frame 98 less stamp 100 must give -2, not a huge unsigned
// value.
bool Current(uint32_t stamp, uint32_t frame, int32_t hold)
{
    if (hold <= 0) {
        return true;
    }
    const int64_t distance = static_cast<int64_t>(frame) - static_cast<int64_t>(stamp);
    return (distance < 0 ? -distance : distance) <= hold;
}

template <typename List>
std::shared_ptr<const List> IfCurrent(const Held<List>& held, uint32_t frame, int32_t hold)
{
    return (held.items && Current(held.stamp, frame, hold)) ? held.items : nullptr;
}

bool Painted(int32_t port, QImage& image, uint32_t frameValue)
{
    OverlayScene scene;
    const bool open = WithOpenPort(port, [&](Port& p) {
        // Kept even if nothing is drawn, since text items arrive without a frame value and take
        // this one as their stamp.
        p.lastFrame = frameValue;
        const auto& k = p.kinds;
        scene.flags = p.flags;
        scene.smooth = p.smooth;
        scene.rule = k[KindRule].look;
        scene.object = k[KindObject].look;
        // Tracks have a look of their own but are drawn from the object list, so the hold time of
        // KindObject governs both.
        scene.track = k[KindTrack].look;
        scene.typed = k[KindTyped].look;
        scene.text = k[KindText].look;
        scene.rules = IfCurrent(p.rules, frameValue, k[KindRule].holdFrames);
        scene.objects = IfCurrent(p.objects, frameValue, k[KindObject].holdFrames);
        for (size_t i = 0; i < p.typed.size(); ++i) {
            scene.typedLists[i] = IfCurrent(p.typed[i], frameValue, k[KindTyped].holdFrames);
        }
        scene.texts = IfCurrent(p.texts, frameValue, k[KindText].holdFrames);
    });
    if (!open) {
        return false;
    }
    // Drawn outside the lock, so a slow paint doesn't hold up input to the port.
    detail::DrawOverlays(image, scene);
    return true;
}

}  // namespace

bool Init()
{
    Ports();
    return true;
}

// Opening a port that is already open also resets it: data, looks, flags and hold times are lost.
bool OpenPort(int32_t port)
{
    Port* p = PortAt(port);
    if (!p) {
        return false;
    }
    std::lock_guard<std::mutex> guard(p->lock);
    p->Reset();
    p->open = true;
    return true;
}

bool ClosePort(int32_t port)
{
    // Dropped data is released after the lock, outside the port.
    Held<ShapeList> rules;
    Held<ObjectList> objects;
    Held<TextList> texts;
    return WithOpenPort(port, [&](Port& p) {
        rules = std::move(p.rules);
        objects = std::move(p.objects);
        texts = std::move(p.texts);
        p.Reset();
        p.open = false;
    });
}

bool SetKindOption(int32_t port, int32_t kind, int32_t colour, int32_t penWidth, int32_t /*reserved*/)
{
    if (!ValidKind(kind)) {
        return false;
    }
    return WithOpenPort(port, [&](Port& p) {
        KindLook& look = p.kinds[static_cast<size_t>(kind)].look;
        // The default marker is tested first so that the mask can't change it; other values keep
        // their low 24 bits. A pen width of 0 or less gives the default, and 200 becomes 64.
        look.colour = colour == kDefaultColour ? colour : (colour & 0xFFFFFF);
        look.penWidth = penWidth > 0 ? std::min(penWidth, 64) : detail::kDefaultPenWidth;
    });
}

bool EnableKind(int32_t port, int32_t kind, int32_t on)
{
    if (!ValidKind(kind)) {
        return false;
    }
    return WithOpenPort(port, [&](Port& p) { p.kinds[static_cast<size_t>(kind)].look.on = on != 0; });
}

bool SetPortFlags(int32_t port, int32_t flags)
{
    // Bits outside kDefaultPortFlags are dropped, so a caller can only switch off what is on by
    // default, or switch it back on.
    return WithOpenPort(port, [&](Port& p) { p.flags = flags & kDefaultPortFlags; });
}

bool SetPortSetting(int32_t port, int32_t setting)
{
    return WithOpenPort(port, [&](Port& p) { p.smooth = setting != SettingAliased; });
}

bool ClearPort(int32_t port, int32_t kind)
{
    if (kind != KindAll && !ValidKind(kind)) {
        return false;
    }
    return WithOpenPort(port, [&](Port& p) {
        if (kind == KindAll || kind == KindRule) {
            p.rules = {};
        }
        // Objects and tracks share one list, so clearing either kind removes both. Looks and hold
        // times stay as set.
        if (kind == KindAll || kind == KindObject || kind == KindTrack) {
            p.objects = {};
        }
        if (kind == KindAll || kind == KindTyped) {
            p.typed = {};
        }
        if (kind == KindAll || kind == KindText) {
            p.texts = {};
        }
    });
}

bool SetHoldTime(int32_t port, int32_t kind, int32_t frames)
{
    if (!ValidKind(kind)) {
        return false;
    }
    return WithOpenPort(port, [&](Port& p) {
        p.kinds[static_cast<size_t>(kind)].holdFrames = std::max(frames, 0);
    });
}

bool InputRuleJson(int32_t port, const char* text, int32_t length, uint32_t frameValue)
{
    if (!PortAt(port) || !text || length <= 0) {
        return false;
    }
    auto shapes = std::make_shared<ShapeList>();
    // Text that fails to parse returns here, before the port is touched, so the earlier rules stay
    // in place.
    if (!detail::ParseRuleDescription(text, static_cast<size_t>(length), *shapes)) {
        return false;
    }
    // Declared outside the locked call so that the replaced list, if this was its last owner, is
    // freed after the lock is released. The other input functions do the same.
    std::shared_ptr<const ShapeList> old;
    return WithOpenPort(port, [&](Port& p) {
        old = std::move(p.rules.items);
        p.rules = {std::move(shapes), frameValue};
        p.lastFrame = frameValue;
    });
}

bool InputTrackObjects(int32_t port, int32_t /*reserved*/, const void* block, int32_t length,
                       uint32_t frameId)
{
    if (!PortAt(port) || !block || length <= 0) {
        return false;
    }
    auto objects = std::make_shared<ObjectList>(detail::ReadTrackObjects(block, static_cast<size_t>(length)));
    std::shared_ptr<const ObjectList> previous;
    // The first lock only fetches the list to continue from. Trails are joined without the lock,
    // on the new list that no other thread can see yet, and a second lock stores it.
    if (!WithOpenPort(port, [&](Port& p) { previous = p.objects.items; })) {
        return false;
    }
    if (previous) {
        detail::ContinueTrails(*previous, *objects);
    }
    previous.reset();
    std::shared_ptr<const ObjectList> old;
    return WithOpenPort(port, [&](Port& p) {
        old = std::move(p.objects.items);
        p.objects = {std::move(objects), frameId};
    });
}

bool InputTypedData(int32_t port, int32_t type, const void* block, int32_t length, uint32_t frame)
{
    const int slot = TypedSlot(type);
    // A length of 0 is accepted, though block must not be null. Each type has its own slot, so
    // input of one leaves the other three as they were.
    if (!PortAt(port) || slot < 0 || !block || length < 0) {
        return false;
    }
    auto shapes = std::make_shared<ShapeList>();
    detail::ReadTypedRecords(type, block, static_cast<size_t>(length), *shapes);
    std::shared_ptr<const ShapeList> old;
    return WithOpenPort(port, [&](Port& p) {
        old = std::move(p.typed[static_cast<size_t>(slot)].items);
        p.typed[static_cast<size_t>(slot)] = {std::move(shapes), frame};
    });
}

bool InputTextItems(int32_t port, const TextItem* items, int32_t count)
{
    if (!PortAt(port) || !items || count < 0) {
        return false;
    }
    auto labels = std::make_shared<TextList>(detail::ReadTextItems(items, static_cast<size_t>(count)));
    std::shared_ptr<const TextList> old;
    return WithOpenPort(port, [&](Port& p) {
        old = std::move(p.texts.items);
        // The stamp is the frame last painted or given with rules; object and typed input don't
        // move it.
        p.texts = {std::move(labels), p.lastFrame};
    });
}

bool Paint(int32_t port, unsigned char* bits, int32_t width, int32_t height, int32_t stride,
           uint32_t frameValue)
{
    // Width is bounded before the stride test, so width * 4 is not computed for an oversized
    // value. Stride is in bytes: a width of 100 needs at least 400.
    if (!PortAt(port) || !bits || width < 1 || height < 1 || width > kMaxPaintSide
        || height > kMaxPaintSide || stride < width * 4) {
        return false;
    }
    // The image wraps the caller's buffer without copying, so drawing lands directly in bits.
    QImage image(bits, width, height, stride, QImage::Format_RGB32);
    return Painted(port, image, frameValue);
}

bool Paint(int32_t port, QImage& image, uint32_t frameValue)
{
    const QImage::Format f = image.format();
    // Other pixel formats are refused, not converted.
    if (!PortAt(port) || image.isNull() || image.width() > kMaxPaintSide || image.height() > kMaxPaintSide
        || (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32
            && f != QImage::Format_ARGB32_Premultiplied)) {
        return false;
    }
    return Painted(port, image, frameValue);
}

}  // namespace Brisel
