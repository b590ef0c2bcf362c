// Drawing, holding and port handling of the overlay library, checked on the
// pixels of a 512x512 picture (16 device units per pixel).
#include "briseltestutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace Brisel;
using BriselTest::BlackImage;
using BriselTest::ColourNear;
using BriselTest::LitPixels;
using BriselTest::ObjectRecord;

namespace {

// Colours the tests expect with default options: green for rules, yellow for object boxes, cyan
// for trails. Tests that set another colour look for these to be gone.
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kCyan = 0x00FFFF;

// A square region from (1024, 1024) to (3072, 3072): pixels 64..192.
const std::string kSquareRule =
    R"({"VideoAnalyseRule":[{"Name":"Gate","Enable":true,"Type":"CrossRegionDetection",)"
    R"("Config":{"DetectRegion":[[1024,1024],[3072,1024],[3072,3072],[1024,3072]]}}]})";

// Passes the text's length without its terminating zero. The callers assert the returned bool, so
// a refused description stops the test there instead of showing up later as a missing pixel.
bool SendRule(int32_t port, const std::string& json, uint32_t frame)
{
    return InputRuleJson(port, json.c_str(), static_cast<int32_t>(json.size()), frame);
}

// The length handed over is in bytes, not records: two records go in as 2 *
// sizeof(TrackObjectRecord).
bool SendObjects(int32_t port, const std::vector<TrackObjectRecord>& records, uint32_t frame)
{
    return InputTrackObjects(port, 0, records.data(),
                             static_cast<int32_t>(records.size() * sizeof(TrackObjectRecord)), frame);
}

// Probes the middle of the square's top edge and of its left edge, both away from the corners, so
// one edge alone does not count as the rule being drawn.
bool RuleDrawn(const QImage& image)
{
    return ColourNear(image, 128, 64, kGreen) && ColourNear(image, 64, 128, kGreen);
}

// Opens the same port before each test and closes it afterwards. Since closing drops a port's data
// and options, no test sees what an earlier one sent or switched.
class BriselPort : public ::testing::Test {
protected:
    static constexpr int32_t kPort = 17;

    static void SetUpTestSuite() { BriselTest::EnsureGuiApp(); }

    void SetUp() override
    {
        // Runs again before each test of the fixture, so Init has to succeed when repeated. If
        // either assertion fails, the test body is skipped.
        ASSERT_TRUE(Init());
        ASSERT_TRUE(OpenPort(kPort));
    }
    void TearDown() override { ClosePort(kPort); }

    // Starts from a new black picture each time, so a lit pixel can only come from this paint and
    // not from one before it. EXPECT is used because ASSERT cannot return from a function that has
    // a result.
    QImage Painted(uint32_t frame)
    {
        QImage image = BlackImage();
        EXPECT_TRUE(Paint(kPort, image, frame));
        return image;
    }
};

TEST_F(BriselPort, DrawsRuleRegionAndObjectBoxAtTheirPlaces)
{
    ASSERT_TRUE(SendRule(kPort, kSquareRule, 1));
    // At 16 units per pixel, 4096 becomes pixel 256 and 6144 becomes 384, well clear of the rule's
    // square, which ends at pixel 192.
    ASSERT_TRUE(SendObjects(kPort, {ObjectRecord(42, 4096, 4096, 6144, 6144)}, 1));

    const QImage image = Painted(1);
    // Region edges, its inside left empty.
    EXPECT_TRUE(ColourNear(image, 128, 64, kGreen));
    EXPECT_TRUE(ColourNear(image, 192, 128, kGreen));
    EXPECT_TRUE(ColourNear(image, 128, 192, kGreen));
    EXPECT_TRUE(ColourNear(image, 64, 128, kGreen));
    // The mask drops the alpha byte, which an RGB32 picture holds as 0xFF, so black compares equal
    // to 0.
    EXPECT_EQ(image.pixel(128, 128) & 0xFFFFFFu, 0u);
    // Object box from pixel 256 to 384.
    EXPECT_TRUE(ColourNear(image, 320, 256, kYellow));
    EXPECT_TRUE(ColourNear(image, 384, 320, kYellow));
    EXPECT_EQ(image.pixel(320, 320) & 0xFFFFFFu, 0u);
    // Nothing where no overlay lies.
    EXPECT_EQ(image.pixel(480, 100) & 0xFFFFFFu, 0u);
    EXPECT_EQ(image.pixel(100, 480) & 0xFFFFFFu, 0u);
}

TEST_F(BriselPort, KindOptionsAndSwitchesChangeTheDrawing)
{
    ASSERT_TRUE(SendRule(kPort, kSquareRule, 1));
    ASSERT_TRUE(SendObjects(kPort, {ObjectRecord(1, 4096, 4096, 6144, 6144)}, 1));
    ASSERT_TRUE(SetKindOption(kPort, KindRule, 0xFF00FF, 4, 0));
    // The objects were sent before their kind is switched off, so the later switch back on, with
    // no data sent again, shows that switching hides items and does not drop them.
    ASSERT_TRUE(EnableKind(kPort, KindObject, 0));

    const QImage image = Painted(1);
    EXPECT_TRUE(ColourNear(image, 128, 64, 0xFF00FF));
    // Checks for absence use a radius of 4 instead of the default 2, so that a leftover line a
    // little off its place is found too.
    EXPECT_FALSE(ColourNear(image, 128, 64, kGreen, 4));
    EXPECT_FALSE(ColourNear(image, 320, 256, kYellow, 4));

    ASSERT_TRUE(EnableKind(kPort, KindRule, 0));
    ASSERT_TRUE(EnableKind(kPort, KindObject, 1));
    const QImage second = Painted(1);
    EXPECT_FALSE(ColourNear(second, 128, 64, 0xFF00FF, 4));
    EXPECT_TRUE(ColourNear(second, 320, 256, kYellow));
}

TEST_F(BriselPort, PortFlagsSwitchNamesIdsAndDirectionArrows)
{
    // A named rule whose only shape is its direction arrow, far from an object box.
    ASSERT_TRUE(SendRule(kPort,
                         R"({"VideoAnalyseRule":[{"Name":"Way","Config":{"DetectLine":[[1024,1024],[1024,3072]],)"
                         R"("Direction":[[2048,2048],[3072,2048]]}}]})",
                         1));
    ASSERT_TRUE(SendObjects(kPort, {ObjectRecord(77, 4096, 4096, 6144, 6144)}, 1));
    // Counts lit pixels inside one area only, as the rule's line and the object's box are drawn
    // whatever the flags and would light a count over the whole picture.
    auto litIn = [](const QImage& image, const QRect& area) {
        return BriselTest::LitPixels(image.copy(area));
    };
    // The three areas keep clear of the shapes: the line runs down x = 64 from y = 64, below the
    // name's last row 59 and left of the arrow's area, and the box's top edge at 256 lies below
    // the id's last row 253.
    const QRect arrow(120, 110, 80, 30);    // around pixels (128..192, 128)
    const QRect ruleName(64, 40, 80, 20);   // above the line's first point
    const QRect objectId(256, 230, 60, 24); // above the box

    // With no flags all three areas must be dark. Only then do the lit pixels after the second
    // call prove that the flags brought them.
    ASSERT_TRUE(SetPortFlags(kPort, 0));
    QImage image = Painted(1);
    EXPECT_EQ(litIn(image, arrow), 0);
    EXPECT_EQ(litIn(image, ruleName), 0);
    EXPECT_EQ(litIn(image, objectId), 0);

    ASSERT_TRUE(SetPortFlags(kPort, FlagRuleNames | FlagObjectIds | FlagDirections));
    image = Painted(1);
    EXPECT_GT(litIn(image, arrow), 0);
    EXPECT_GT(litIn(image, ruleName), 0);
    EXPECT_GT(litIn(image, objectId), 0);
}

TEST_F(BriselPort, ObjectKeepsItsTrailAcrossBlocks)
{
    // Centres at pixels (320, 320), then (352, 320), then (384, 320).
    for (int16_t step = 0; step < 3; ++step) {
        const auto left = static_cast<int16_t>(4096 + step * 512);
        ASSERT_TRUE(SendObjects(kPort, {ObjectRecord(9, left, 4096, static_cast<int16_t>(left + 2048), 6144)},
                                static_cast<uint32_t>(step)));
    }
    const QImage image = Painted(2);
    // The probes lie halfway between neighbouring centres, 320 to 352 and 352 to 384. The last box
    // has its left edge at pixel 320 and its top at 256, so its outline cannot be taken for the
    // trail.
    EXPECT_TRUE(ColourNear(image, 336, 320, kCyan));
    EXPECT_TRUE(ColourNear(image, 368, 320, kCyan));

    // Another id starts a new trail: no line left of its centre.
    ASSERT_TRUE(SendObjects(kPort, {ObjectRecord(10, 5120, 4096, 7168, 6144)}, 3));
    const QImage other = Painted(3);
    EXPECT_FALSE(ColourNear(other, 336, 320, kCyan, 4));
}

TEST_F(BriselPort, TypedShapesAndTextLabels)
{
    // Each shape gets its own colour and its own part of the picture, so a probe cannot hit the
    // wrong one. This rectangle ends at pixel 128, and its probe (64, 128) is the middle of the
    // bottom edge.
    TypedRectRecord rect{0, 0, 2048, 2048, 0x0000FF, 0};
    TypedLineRecord line{0, 7168, 8191, 7168, 0xFF0000, 0};
    // Centre and radii, not corners: the centre is pixel (384, 64) and 512 units are 32 pixels,
    // which puts the rightmost point at the probe (416, 64).
    TypedEllipseRecord ellipse{6144, 1024, 512, 512, 0xFFFFFF, 0};
    TypedPolygonRecord poly{};
    poly.closed = 1;
    // Leaves the colour to the library, which the probe on the edge between the first two points,
    // x = 256 and y from 64 to 192, expects to be 0xFF8000.
    poly.colour = kDefaultColour;
    poly.pointCount = 3;
    poly.points[0] = {4096, 1024};
    poly.points[1] = {4096, 3072};
    poly.points[2] = {5120, 3072};
    ASSERT_TRUE(InputTypedData(kPort, TypedRects, &rect, sizeof rect, 1));
    ASSERT_TRUE(InputTypedData(kPort, TypedLines, &line, sizeof line, 1));
    ASSERT_TRUE(InputTypedData(kPort, TypedEllipses, &ellipse, sizeof ellipse, 1));
    ASSERT_TRUE(InputTypedData(kPort, TypedPolygons, &poly, sizeof poly, 1));

    const std::string label = "MMMM";
    // Text is placed on a coarser grid than shapes, two units per pixel here: 512 becomes pixel
    // 256, 768 becomes 384, and the height of 100 becomes 50 pixels.
    const TextItem item{label.c_str(), 512, 768, 100, 255, 0, 255, 0};
    ASSERT_TRUE(InputTextItems(kPort, &item, 1));

    const QImage image = Painted(1);
    EXPECT_TRUE(ColourNear(image, 64, 128, 0x0000FF));
    EXPECT_TRUE(ColourNear(image, 256, 448, 0xFF0000));
    EXPECT_TRUE(ColourNear(image, 416, 64, 0xFFFFFF));
    EXPECT_TRUE(ColourNear(image, 256, 128, 0xFF8000));
    // The label starts at pixel (256, 384) and is 50 pixels tall.
    int magenta = 0;
    for (int y = 384; y < 440; ++y) {
        for (int x = 256; x < 512; ++x) {
            const QRgb c = image.pixel(x, y);
            // The thresholds let in glyph edges blended with the black ground, where red and blue
            // are below 255 while green stays low.
            magenta += (qRed(c) > 128 && qBlue(c) > 128 && qGreen(c) < 64) ? 1 : 0;
        }
    }
    EXPECT_GT(magenta, 100);
    // Looks just above and left of the label's start, where text placed by another corner or by
    // its centre would show.
    EXPECT_FALSE(ColourNear(image, 240, 370, 0xFF00FF, 8));
}

TEST_F(BriselPort, NewDataReplacesAndClearingDropsByKind)
{
    ASSERT_TRUE(SendRule(kPort, kSquareRule, 1));
    ASSERT_TRUE(SendObjects(kPort, {ObjectRecord(1, 4096, 4096, 6144, 6144)}, 1));
    // A second description replaces the first.
    ASSERT_TRUE(SendRule(kPort, R"({"VideoAnalyseRule":[{"Config":{"DetectLine":[[0,7168],[8191,7168]]}}]})", 2));
    QImage image = Painted(2);
    EXPECT_FALSE(RuleDrawn(image));
    EXPECT_TRUE(ColourNear(image, 256, 448, kGreen));

    // Clearing one kind must leave the others alone: the line at pixel row 448 goes while the
    // object box stays.
    ASSERT_TRUE(ClearPort(kPort, KindRule));
    image = Painted(2);
    EXPECT_FALSE(ColourNear(image, 256, 448, kGreen, 4));
    EXPECT_TRUE(ColourNear(image, 320, 256, kYellow));

    ASSERT_TRUE(SendRule(kPort, kSquareRule, 3));
    ASSERT_TRUE(ClearPort(kPort, KindAll));
    EXPECT_EQ(LitPixels(Painted(3)), 0);

    // A null rule list leaves no rules.
    ASSERT_TRUE(SendRule(kPort, kSquareRule, 4));
    // Sent with the same frame number as the rule before it, so the empty picture comes from the
    // null list and not from an expired hold time.
    ASSERT_TRUE(SendRule(kPort, R"({"VideoAnalyseRule" : null})", 4));
    EXPECT_EQ(LitPixels(Painted(4)), 0);
}

TEST_F(BriselPort, ItemsAreHeldForTheirKindsHoldTime)
{
    ASSERT_TRUE(SetHoldTime(kPort, KindRule, 10));
    ASSERT_TRUE(SetHoldTime(kPort, KindObject, 5));
    ASSERT_TRUE(SendRule(kPort, kSquareRule, 100));
    ASSERT_TRUE(SendObjects(kPort, {ObjectRecord(1, 4096, 4096, 6144, 6144)}, 100));

    struct Case {
        uint32_t frame;
        bool rule;
        bool object;
    };
    // The hold counts in both directions from the frame of the data and includes its last frame.
    // With data at 100, a hold of 10 draws the rule from 90 to 110, and a hold of 5 draws the
    // object from 95 to 105, so 106 and 90 show the rule alone.
    for (const Case& c : {Case{100, true, true}, Case{105, true, true}, Case{106, true, false},
                          Case{110, true, false}, Case{111, false, false}, Case{90, true, false},
                          Case{89, false, false}}) {
        SCOPED_TRACE(c.frame);
        const QImage image = Painted(c.frame);
        EXPECT_EQ(RuleDrawn(image), c.rule);
        EXPECT_EQ(ColourNear(image, 320, 256, kYellow), c.object);
    }

    // Expired items come back when the frame does (a seek back), and a hold
    // time of 0 keeps them whatever the frame.
    EXPECT_TRUE(RuleDrawn(Painted(100)));
    ASSERT_TRUE(SetHoldTime(kPort, KindRule, 0));
    // The frame is above INT32_MAX, so it also covers frame numbers that would turn negative as
    // signed values.
    EXPECT_TRUE(RuleDrawn(Painted(4000000000u)));
}

TEST_F(BriselPort, TextIsHeldFromTheLatestFrame)
{
    ASSERT_TRUE(SetHoldTime(kPort, KindText, 3));
    // Text items carry no frame number. This paint makes 200 the latest frame, from which a hold
    // of 3 reaches 203 and ends before 204.
    Painted(200);
    const std::string label = "MMMM";
    const TextItem item{label.c_str(), 0, 0, 200, 255, 255, 255, 0};
    ASSERT_TRUE(InputTextItems(kPort, &item, 1));
    EXPECT_GT(LitPixels(Painted(203)), 0);
    EXPECT_EQ(LitPixels(Painted(204)), 0);
}

TEST_F(BriselPort, RawBufferWithPaddedLines)
{
    constexpr int kWidth = 256;
    constexpr int kHeight = 256;
    constexpr int kStride = kWidth * 4 + 32;
    std::vector<unsigned char> buffer(static_cast<size_t>(kStride) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        // Marks the 32 bytes behind each line's pixels, so that a write past the picture's width
        // shows up in the check below.
        std::memset(buffer.data() + y * kStride + kWidth * 4, 0xAB, kStride - kWidth * 4);
    }
    ASSERT_TRUE(SendRule(kPort, kSquareRule, 1));
    ASSERT_TRUE(Paint(kPort, buffer.data(), kWidth, kHeight, kStride, 1));

    // Wraps the buffer without copying it, so the probe reads what Paint wrote. At half the usual
    // size a pixel covers 32 units, which puts the top edge's middle, (2048, 1024), at (64, 32).
    const QImage view(buffer.data(), kWidth, kHeight, kStride, QImage::Format_RGB32);
    EXPECT_TRUE(ColourNear(view, 64, 32, kGreen));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = kWidth * 4; x < kStride; ++x) {
            ASSERT_EQ(buffer[static_cast<size_t>(y * kStride + x)], 0xAB) << y << "," << x;
        }
    }

    // Buffers Paint refuses.
    struct Bad {
        unsigned char* bits;
        int32_t width, height, stride;
    };
    unsigned char* bits = buffer.data();
    // Each entry breaks one rule while the rest holds: 63 is one byte short of 16 pixels of 4
    // bytes, and the two oversized pictures have a stride that is wide enough. Their sizes go
    // beyond the real buffer, so Paint must refuse them before it touches a pixel.
    for (const Bad& b : {Bad{nullptr, 16, 16, 64}, Bad{bits, 0, 16, 64}, Bad{bits, 16, -1, 64},
                         Bad{bits, 16, 16, 63}, Bad{bits, kMaxPaintSide + 1, 1, INT32_MAX},
                         Bad{bits, 1, kMaxPaintSide + 1, 4}}) {
        EXPECT_FALSE(Paint(kPort, b.bits, b.width, b.height, b.stride, 1));
    }
    QImage indexed(16, 16, QImage::Format_Indexed8);
    EXPECT_FALSE(Paint(kPort, indexed, 1));
}

// Every entry point on a port number outside the table, or on a port that is
// not open, does nothing and reports false.
TEST(BriselPorts, OutOfRangeAndClosedPortsAreNoOps)
{
    // These tests do not use the fixture, so the application and the library have to be set up
    // here.
    BriselTest::EnsureGuiApp();
    ASSERT_TRUE(Init());
    constexpr int32_t kClosed = 300;
    // The result is ignored on purpose: the port only has to be closed from here on, whether or
    // not it was open before.
    ClosePort(kClosed);
    const TrackObjectRecord record = ObjectRecord(1, 0, 0, 100, 100);
    const std::string label = "x";
    const TextItem item{label.c_str(), 0, 0, 10, 0, 0, 0, 0};
    // Covers the numbers next to the table's two ends, far ones, the extremes of the type, and one
    // valid number whose port is closed.
    for (int32_t port : {-1, kPortCount, 100000, INT32_MIN, INT32_MAX, kClosed}) {
        SCOPED_TRACE(port);
        // The closed port is left out because opening it would succeed, and the calls below would
        // then reach an open port.
        if (port != kClosed) {
            EXPECT_FALSE(OpenPort(port));
            EXPECT_FALSE(ClosePort(port));
        }
        EXPECT_FALSE(SetKindOption(port, KindRule, 0, 1, 0));
        EXPECT_FALSE(EnableKind(port, KindRule, 1));
        EXPECT_FALSE(SetPortFlags(port, 7));
        EXPECT_FALSE(SetPortSetting(port, 0));
        EXPECT_FALSE(ClearPort(port, KindAll));
        EXPECT_FALSE(SetHoldTime(port, KindRule, 5));
        EXPECT_FALSE(SendRule(port, kSquareRule, 1));
        EXPECT_FALSE(InputTrackObjects(port, 0, &record, sizeof record, 1));
        EXPECT_FALSE(InputTypedData(port, TypedRects, &record, 24, 1));
        EXPECT_FALSE(InputTextItems(port, &item, 1));
        QImage image = BlackImage(32, 32);
        EXPECT_FALSE(Paint(port, image, 1));
        EXPECT_EQ(LitPixels(image), 0);
    }

    // Closing drops the data: a reopened port starts empty, with default options.
    ASSERT_TRUE(OpenPort(kClosed));
    ASSERT_TRUE(SendRule(kClosed, kSquareRule, 1));
    // Switched off before closing, so that the object box drawn after the reopening proves the
    // switch went back to its default.
    ASSERT_TRUE(EnableKind(kClosed, KindObject, 0));
    ASSERT_TRUE(ClosePort(kClosed));
    EXPECT_FALSE(ClosePort(kClosed));
    QImage image = BlackImage();
    EXPECT_FALSE(Paint(kClosed, image, 1));
    ASSERT_TRUE(OpenPort(kClosed));
    // The same picture is used again: it is still black because the refused paint before drew
    // nothing, and an empty port adds nothing.
    EXPECT_TRUE(Paint(kClosed, image, 1));
    EXPECT_EQ(LitPixels(image), 0);
    ASSERT_TRUE(SendObjects(kClosed, {ObjectRecord(1, 4096, 4096, 6144, 6144)}, 1));
    EXPECT_TRUE(Paint(kClosed, image, 1));
    EXPECT_TRUE(ColourNear(image, 320, 256, kYellow));
    ClosePort(kClosed);
}

}  // namespace
