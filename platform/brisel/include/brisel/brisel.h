#pragma once
// Brisel: the overlay-drawing library. It keeps, for each of 512 ports (one per
// play object), the intelligent-video data a recording carries -- analysis
// rules, tracked objects, typed shapes and text labels -- and draws what is
// still current into an RGB32 picture when the renderer paints a frame.
//
// Calling order for a port: Init once per process; OpenPort, the kind options
// and switches, SetPortFlags, SetPortSetting; any data and Paint calls;
// ClosePort. Each entry point notes the ordinal the program imports it by.
//
// Coordinates: rules, tracked objects and typed shapes use the device's
// 0..8191 space in both directions; text items use 0..1024. Paint maps these
// spaces onto the whole picture.
//
// Holding: every item is stamped with the frame value it arrived with (text
// items, which come without one, with the latest frame value the port was
// painted with or given with a rule description). Tracked objects and typed
// records are stamped with the frame id they come with, so the frame ids and
// frame values of a recording must count alike. Paint
// draws an item while the distance between its stamp and the painted frame
// value is at most its kind's hold time in frames; a hold time of 0 keeps the
// item until it is replaced or cleared. New data of a kind replaces the
// kind's previous data.
//
// Threading: every entry point is thread-safe. Data calls come from decoder
// callback threads, open, close and flag calls from the play loop and Paint
// from the GUI thread, unserialised. Each port's state is guarded by its own
// mutex; the table of ports lives for the whole process. Paint copies what it
// draws under the port's mutex and draws after releasing it; no lock is held
// while parsing input or painting.
//
// Input: every pointer, length and count is checked; a port outside 0..511 or
// a port that is not open makes every call a no-op that returns false. Input
// the library cannot use is rejected or cut to the caps below, never read past.

#include <cstddef>
#include <cstdint>

class QImage;

namespace Brisel {

constexpr int32_t kPortCount = 512;

// Overlay kinds (EnableKind, SetKindOption, SetHoldTime, ClearPort).
enum Kind : int32_t {
    KindAll = 0,       // ClearPort only: every kind
    KindRule = 1,      // analysis rules from the rule description
    KindObject = 2,    // tracked-object boxes and their ids
    KindTrack = 3,     // trails of recent centre points of tracked objects
    KindTyped = 23,    // typed shapes
    KindText = 25,     // text labels
};
// Kinds outside 1..kMaxKind are ignored.
constexpr int32_t kMaxKind = 31;

// Port flags (SetPortFlags; the program passes its overlay flags and 7).
enum PortFlag : int32_t {
    FlagRuleNames = 0x1,   // rule names next to their shapes
    FlagObjectIds = 0x2,   // ids above tracked-object boxes
    FlagDirections = 0x4,  // direction arrows of rules
};
constexpr int32_t kDefaultPortFlags = FlagRuleNames | FlagObjectIds | FlagDirections;

// Port setting (SetPortSetting): 0 draws crisp, aliased lines; 1 smooths lines
// and text. Other values are stored as 1.
enum PortSetting : int32_t { SettingAliased = 0, SettingSmooth = 1 };

// Typed data types (InputTypedData).
enum TypedDataType : int32_t {
    TypedPolygons = 7,    // TypedPolygonRecord
    TypedLines = 19,      // TypedLineRecord
    TypedRects = 21,      // TypedRectRecord
    TypedEllipses = 22,   // TypedEllipseRecord
};

// A colour field: 0x00RRGGBB, or -1 for the kind's default colour.
constexpr int32_t kDefaultColour = -1;

// Caps on what one port keeps.
constexpr size_t kMaxRuleJsonBytes = 1 << 20;  // longer rule texts are rejected
constexpr size_t kMaxRuleShapes = 256;         // shapes of one rule description
constexpr size_t kMaxShapePoints = 64;         // points of one rule shape
constexpr size_t kMaxObjects = 256;            // tracked objects of one block
constexpr size_t kMaxTrackPoints = 32;         // centre points kept per object
constexpr size_t kMaxTypedRecords = 256;       // records of one typed block
constexpr size_t kMaxTextItems = 256;          // text items of one call
constexpr size_t kMaxTextBytes = 1024;         // bytes of one text, without the NUL
constexpr int32_t kMaxPaintSide = 16384;       // widest and tallest picture Paint draws

#pragma pack(push, 1)

struct Rect16 {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};
static_assert(sizeof(Rect16) == 8, "Rect16 layout");

struct Point32 {
    int32_t x;
    int32_t y;
};
static_assert(sizeof(Point32) == 8, "Point32 layout");

// One tracked object (232 bytes; a block holds length / 232 of them, trailing
// bytes of a partial record are ignored). The first counted rectangle is the
// object's box, labelled with its id and the source of its trail (its centre);
// further rectangles are parts of the object drawn with a thinner pen.
constexpr int32_t kTrackObjectRects = 10;
struct TrackObjectRecord {
    uint32_t objectId;          // 0
    int32_t objectClass;        // 4: carried, not drawn
    int32_t alarm;              // 8: non-zero draws the object in red
    Rect16 rects[kTrackObjectRects];  // 12
    int32_t rectCount;          // 92: above 10 is taken as 10, below 0 as 0
    int32_t colour;             // 96: box colour or kDefaultColour
    int32_t reserved[33];       // 100
};
static_assert(sizeof(TrackObjectRecord) == 232, "TrackObjectRecord layout");
static_assert(offsetof(TrackObjectRecord, rects) == 12, "rectangles at byte 12");
static_assert(offsetof(TrackObjectRecord, rectCount) == 92, "rectangle count at byte 92");

// Typed data 7: a polyline, or a polygon when closed is non-zero.
constexpr int32_t kTypedPolygonPoints = 16;
struct TypedPolygonRecord {
    int32_t closed;             // 0
    int32_t colour;             // 4
    int32_t pointCount;         // 8: above 16 is taken as 16, below 0 as 0
    Point32 points[kTypedPolygonPoints];  // 12
};
static_assert(sizeof(TypedPolygonRecord) == 140, "TypedPolygonRecord layout");

// Typed data 19: a line from (x1, y1) to (x2, y2), with an arrow head at its
// end when arrow is non-zero.
struct TypedLineRecord {
    int32_t x1, y1, x2, y2;
    int32_t colour;
    int32_t arrow;
};
static_assert(sizeof(TypedLineRecord) == 24, "TypedLineRecord layout");

// Typed data 21: a rectangle, filled translucently when filled is non-zero.
struct TypedRectRecord {
    int32_t left, top, right, bottom;
    int32_t colour;
    int32_t filled;
};
static_assert(sizeof(TypedRectRecord) == 24, "TypedRectRecord layout");

// Typed data 22: an ellipse around (cx, cy) with radii rx and ry.
struct TypedEllipseRecord {
    int32_t cx, cy, rx, ry;
    int32_t colour;
    int32_t reserved;
};
static_assert(sizeof(TypedEllipseRecord) == 24, "TypedEllipseRecord layout");

#pragma pack(pop)

// One text label (InputTextItems). The text is narrow (the locale's encoding,
// UTF-8), NUL-terminated and copied during the call; at most kMaxTextBytes of
// it are read. Position in the 0..1024 space, font size in pixels of that
// space, colour components 0..255.
struct TextItem {
    const char* text;
    int32_t x;
    int32_t y;
    int32_t fontSize;
    int32_t red;
    int32_t green;
    int32_t blue;
    int32_t reserved;
};
static_assert(offsetof(TextItem, x) == sizeof(void*), "TextItem layout");
static_assert(offsetof(TextItem, reserved) == sizeof(void*) + 24, "TextItem layout");

// Ordinal 13. Prepares the port table; safe to call more than once.
bool Init();

// Ordinal 1. Opens a port with empty data, every kind switched on, default
// options, hold times of 0, kDefaultPortFlags and SettingAliased. Opening an
// open port resets it.
bool OpenPort(int32_t port);

// Ordinal 11. Drawing option of a kind: its colour (0x00RRGGBB or
// kDefaultColour) and pen width in pixels (0 or less: 2). The last argument is
// reserved.
bool SetKindOption(int32_t port, int32_t kind, int32_t colour, int32_t penWidth, int32_t reserved);

// Ordinal 10. Switches a kind's drawing on (non-zero) or off; data keeps
// arriving while a kind is off.
bool EnableKind(int32_t port, int32_t kind, int32_t on);

// Ordinal 23. Port flags (PortFlag bits; other bits are ignored).
bool SetPortFlags(int32_t port, int32_t flags);

// Ordinal 31. Port setting (PortSetting).
bool SetPortSetting(int32_t port, int32_t setting);

// Ordinal 2. Closes a port and drops its data.
bool ClosePort(int32_t port);

// Ordinal 20. Drops the data of one kind, or of every kind for KindAll.
// KindObject and KindTrack both drop the tracked objects with their trails.
bool ClearPort(int32_t port, int32_t kind);

// Ordinal 9. Hold time of a kind in frames (0: until replaced; negative: 0).
// Trails are held with their objects, by KindObject's hold time.
bool SetHoldTime(int32_t port, int32_t kind, int32_t frames);

// Ordinal 4. The analysis-rule description as JSON text (read up to length
// bytes or its first NUL). Its lines, regions, direction arrows and event
// shapes replace the port's rules; a "VideoAnalyseRule" of null leaves no
// rules. False, keeping the previous rules, when the text does not parse or
// describes neither rules nor an event.
bool InputRuleJson(int32_t port, const char* text, int32_t length, uint32_t frameValue);

// Ordinal 6. A block of TrackObjectRecord (reserved: 0). The block's objects
// replace the port's objects; an object whose id was present before keeps its
// trail and adds its new centre.
bool InputTrackObjects(int32_t port, int32_t reserved, const void* block, int32_t length,
                       uint32_t frameId);

// Ordinal 29. A block of typed records (TypedDataType) replacing the port's
// records of that type. False for an unknown type.
bool InputTypedData(int32_t port, int32_t type, const void* block, int32_t length, uint32_t frame);

// Ordinal 27. Text items replacing the port's text labels (at most
// kMaxTextItems; items without text are skipped; positions are clamped to
// -1024..2048, font sizes to 1..1024, colour components to 0..255).
bool InputTextItems(int32_t port, const TextItem* items, int32_t count);

// Ordinal 8. Draws the port's current overlays for frameValue over a 32-bit
// RGB picture (QImage::Format_RGB32 layout: width pixels of 4 bytes per line,
// stride bytes between lines). Text is drawn only while a QGuiApplication
// exists. False for a bad buffer (null, sides below 1 or above kMaxPaintSide,
// stride below width * 4).
bool Paint(int32_t port, unsigned char* bits, int32_t width, int32_t height, int32_t stride,
           uint32_t frameValue);
// The same over an image of format RGB32 or ARGB32(_Premultiplied).
bool Paint(int32_t port, QImage& image, uint32_t frameValue);

}  // namespace Brisel
