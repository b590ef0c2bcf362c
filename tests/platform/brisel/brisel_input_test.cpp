// Malformed and oversized input: rule texts, tracked-object and typed blocks,
// text items. Nothing may throw, crash or read past what it was given.
#include "briseltestutil.h"
#include "recordreader.h"
#include "ruledescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Brisel;
using namespace Brisel::detail;
using BriselTest::ObjectRecord;

namespace {

// accepted is the expected return value, shapes the number of shapes left in the list; a text can
// be accepted and still give none.
struct JsonCase {
    const char* name;
    std::string text;
    bool accepted;
    size_t shapes;
};

// The brackets are balanced, so the depth alone can be the reason to refuse the text. Nested(2)
// puts [[]] inside the rule array.
std::string Nested(size_t depth)
{
    return R"({"VideoAnalyseRule":[)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
}

// One rule whose line runs through (0,1), (1,1), (2,1) and so on; 200 points stay well inside the
// coordinate range, so only their number is unusual.
std::string LongLine(size_t points)
{
    std::string s = R"({"VideoAnalyseRule":[{"Config":{"DetectLine":[)";
    for (size_t i = 0; i < points; ++i) {
        s += (i ? ",[" : "[") + std::to_string(i) + ",1]";
    }
    return s + "]}}]}";
}

// Each rule adds one line of two points, so without a limit there would be as many shapes as
// rules.
std::string ManyRules(size_t rules)
{
    std::string s = R"({"VideoAnalyseRule":[)";
    for (size_t i = 0; i < rules; ++i) {
        s += (i ? "," : "") + std::string(R"({"Config":{"DetectLine":[[0,0],[1,1]]}})");
    }
    return s + "]}";
}

TEST(BriselRuleText, MalformedAndWrongTypedTexts)
{
    // Broken JSON, a wrong root or a number or object in place of the rule array refuses the whole
    // text, while a wrong type further in costs just that part. In the regions row the line, the
    // arrow and region r1 make 3 shapes; the 7 and the region given as a string add none. In the
    // event row the 3 are the detection region, the one box of four numbers and the track of two
    // points.
    const std::vector<JsonCase> cases = {
        {"empty", "", false, 0},
        {"not json", "VideoAnalyseRule", false, 0},
        {"truncated", R"({"VideoAnalyseRule":[{"Config":{"DetectLine":[[1,2],)", false, 0},
        {"array root", R"([{"VideoAnalyseRule":[]}])", false, 0},
        {"rules a number", R"({"VideoAnalyseRule":5})", false, 0},
        {"rules an object", R"({"VideoAnalyseRule":{"Config":{}}})", false, 0},
        {"neither rules nor event", R"({"Other":[]})", false, 0},
        {"too deep", Nested(5000), false, 0},
        {"null rules", R"({"VideoAnalyseRule":null})", true, 0},
        {"wrong rule types", R"({"VideoAnalyseRule":[5,"x",null,[1],{"Config":3},{"Config":[]}]})", true, 0},
        {"wrong list types",
         R"({"VideoAnalyseRule":[{"Config":{"DetectLine":"ab","DetectRegion":{"a":1},"Direction":7,)"
         R"("PeopleStatRegions":{"Region":[]}}}]})",
         true, 0},
        {"bad points skipped",
         R"({"VideoAnalyseRule":[{"Name":7,"Enable":"yes","Config":{"DetectLine":[[1],[true,false],)"
         R"(["a","b"],null,{"x":1},[18446744073709551616,2],[10,20],[-5,90000.5]]}}]})",
         true, 1},
        {"number out of range", R"({"VideoAnalyseRule":[{"Config":{"DetectLine":[[1e999,2],[1,2]]}}]})", false, 0},
        {"disabled rule", R"({"VideoAnalyseRule":[{"Enable":false,"Config":{"DetectLine":[[0,0],[1,1]]}}]})",
         true, 0},
        {"regions, arrow, line",
         R"({"VideoAnalyseRule":[{"Name":"A","Config":{"DetectLine":[[0,0],[9,9]],"Direction":[[1,1],[2,2],[3,3]],)"
         R"("PeopleStatRegions":[{"Name":"r1","Region":[[0,0],[5,0],[5,5]]},7,{"Region":"x"}]}}]})",
         true, 3},
        {"event shapes",
         R"({"Event":[{"Data":{"DetectRegion":[[0,0],[5,0],[5,5]],"Objects":[{"BoundingBox":[9,9,1,1]},)"
         R"({"BoundingBox":[1,2,3]},{"BoundingBox":"x"},5],"Tracks":[[[1,1],[2,2]],7,[[1,1]]]}},3,"x"]})",
         true, 3},
        {"event of wrong type", R"({"VideoAnalyseRule":[],"Event":{"Data":1}})", true, 0},
        {"long line capped", LongLine(200), true, 1},
        {"many rules capped", ManyRules(1000), true, kMaxRuleShapes},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeList shapes;
        EXPECT_EQ(ParseRuleDescription(c.text.data(), c.text.size(), shapes), c.accepted);
        // Checked for refused texts too, which must leave the list empty.
        EXPECT_EQ(shapes.size(), c.shapes);
        for (const Shape& s : shapes) {
            EXPECT_LE(s.points.size(), kMaxShapePoints);
            for (const Point32& p : s.points) {
                // Coordinates lie on a grid of 0 to 8191, so a point such as -5, 90000.5 from the
                // table must not get through unchanged.
                EXPECT_TRUE(p.x >= 0 && p.x <= 8191 && p.y >= 0 && p.y <= 8191) << p.x << "," << p.y;
            }
        }
    }
}

TEST(BriselRuleText, LengthAndTerminatorBoundTheText)
{
    const std::string full = R"({"VideoAnalyseRule":[{"Config":{"DetectLine":[[0,0],[1,1]]}}]})";
    ShapeList shapes;
    // The text is read up to its length only: no terminator is needed.
    std::unique_ptr<char[]> exact(new char[full.size()]);
    // The block holds exactly the text, so a memory checker can report a read of even one byte
    // beyond it.
    std::memcpy(exact.get(), full.data(), full.size());
    EXPECT_TRUE(ParseRuleDescription(exact.get(), full.size(), shapes));
    EXPECT_EQ(shapes.size(), 1u);
    // A length short of the text cuts it; a NUL before the length ends it.
    EXPECT_FALSE(ParseRuleDescription(full.data(), full.size() - 1, shapes));
    // The first 20 bytes end right after the colon that follows the VideoAnalyseRule key, so a
    // text that stops at the NUL has no value there and is refused.
    const std::string withNul = full.substr(0, 20) + '\0' + full.substr(20);
    EXPECT_FALSE(ParseRuleDescription(withNul.data(), withNul.size(), shapes));
    EXPECT_FALSE(ParseRuleDescription(nullptr, 10, shapes));
    // Too long a text is refused before parsing.
    const std::string huge = full + std::string(kMaxRuleJsonBytes, ' ');
    // Trailing spaces are legal in JSON, so the size limit alone refuses this text.
    EXPECT_FALSE(ParseRuleDescription(huge.data(), huge.size(), shapes));

    // Through the port: a refused text keeps the previous rules.
    ASSERT_TRUE(OpenPort(18));
    // One good text, then a negative length and a lone brace. Pixels lit on the black image
    // afterwards show that the first rules are still drawn.
    EXPECT_TRUE(InputRuleJson(18, full.c_str(), static_cast<int32_t>(full.size()), 1));
    EXPECT_FALSE(InputRuleJson(18, full.c_str(), -1, 1));
    EXPECT_FALSE(InputRuleJson(18, "{", 1, 1));
    QImage image = BriselTest::BlackImage(64, 64);
    ASSERT_TRUE(Paint(18, image, 1));
    EXPECT_GT(BriselTest::LitPixels(image), 0);
    ClosePort(18);
}

TEST(BriselBlocks, TrackedObjectBlocks)
{
    TrackObjectRecord many = ObjectRecord(1, 100, 100, 200, 200);
    many.rectCount = 1000;
    TrackObjectRecord none = ObjectRecord(2, 100, 100, 200, 200);
    none.rectCount = -5;
    // The corners (300,400) and (100,-200) are in reverse order. Reading has to sort them and pull
    // -200 up to 0, giving (100,0) and (300,400).
    TrackObjectRecord flipped = ObjectRecord(3, 300, 400, 100, -200);

    struct Case {
        const char* name;
        std::vector<TrackObjectRecord> records;
        size_t cut;  // bytes taken off the end of the block
        size_t objects;
    };
    // Only whole records count: two records less one byte give 1 object, a single one less 32
    // bytes gives 0. A rectangle count above the limit is cut and the object stays; a negative
    // count leaves no box and drops the object.
    const std::vector<Case> cases = {
        {"one", {ObjectRecord(1, 0, 0, 10, 10)}, 0, 1},
        {"partial record ignored", {ObjectRecord(1, 0, 0, 10, 10), ObjectRecord(2, 0, 0, 10, 10)}, 1, 1},
        {"shorter than a record", {ObjectRecord(1, 0, 0, 10, 10)}, 32, 0},
        {"rect count above ten", {many}, 0, 1},
        {"negative rect count", {none}, 0, 0},
        {"too many objects", std::vector<TrackObjectRecord>(kMaxObjects + 50, ObjectRecord(1, 0, 0, 9, 9)), 0,
         kMaxObjects},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t length = c.records.size() * sizeof(TrackObjectRecord) - c.cut;
        // Copy into a block of exactly that length, unaligned, so reading past it is caught.
        std::vector<unsigned char> block(length + 1);
        std::memcpy(block.data() + 1, c.records.data(), length);
        const ObjectList objects = ReadTrackObjects(block.data() + 1, length);
        EXPECT_EQ(objects.size(), c.objects);
        for (const ObjectItem& o : objects) {
            // boxes holds two corner points for each rectangle, hence twice the rectangle limit.
            EXPECT_LE(o.boxes.size(), 2u * kTrackObjectRects);
        }
    }

    const ObjectList normalised = ReadTrackObjects(&flipped, sizeof flipped);
    ASSERT_EQ(normalised.size(), 1u);
    EXPECT_EQ(normalised[0].boxes[0].x, 100);
    EXPECT_EQ(normalised[0].boxes[0].y, 0);
    EXPECT_EQ(normalised[0].boxes[1].x, 300);
    EXPECT_EQ(normalised[0].boxes[1].y, 400);

    EXPECT_TRUE(ReadTrackObjects(nullptr, 232).empty());
    ASSERT_TRUE(OpenPort(19));
    EXPECT_FALSE(InputTrackObjects(19, 0, nullptr, 232, 1));
    EXPECT_FALSE(InputTrackObjects(19, 0, &flipped, -232, 1));
    EXPECT_TRUE(InputTrackObjects(19, 0, &flipped, 200, 1));
    ClosePort(19);
}

TEST(BriselBlocks, TrailsAreCappedAndFollowTheirId)
{
    ObjectList previous;
    for (int16_t i = 0; i < 40; ++i) {
        // The box moves 10 to the right each step under the same id 5, so its centre runs from 5
        // and 15 up to 395.
        TrackObjectRecord r = ObjectRecord(5, static_cast<int16_t>(i * 10), 0, static_cast<int16_t>(i * 10 + 10), 10);
        ObjectList current = ReadTrackObjects(&r, sizeof r);
        ContinueTrails(previous, current);
        previous = current;
    }
    ASSERT_EQ(previous.size(), 1u);
    EXPECT_EQ(previous[0].trail.size(), kMaxTrackPoints);
    EXPECT_EQ(previous[0].trail.back().x, 395);
    // The oldest points go first: the newest, 395, stays last and the front lies 10 further back
    // for each other point kept.
    EXPECT_EQ(previous[0].trail.front().x, 395 - 10 * static_cast<int>(kMaxTrackPoints - 1));

    // A repeated centre is not added again; another id starts afresh.
    TrackObjectRecord same = ObjectRecord(5, 390, 0, 400, 10);
    ObjectList again = ReadTrackObjects(&same, sizeof same);
    ContinueTrails(previous, again);
    EXPECT_EQ(again[0].trail.size(), kMaxTrackPoints);
    TrackObjectRecord other = ObjectRecord(6, 390, 0, 400, 10);
    ObjectList fresh = ReadTrackObjects(&other, sizeof other);
    ContinueTrails(previous, fresh);
    // Id 6 is not in previous, so its trail holds just its own centre.
    EXPECT_EQ(fresh[0].trail.size(), 1u);
}

TEST(BriselBlocks, TypedBlocks)
{
    // The braces zero the record, so its points are all (0,0); the count of 1000 is cut to the
    // slots a record has, which still makes one shape.
    TypedPolygonRecord overfull{};
    overfull.closed = 1;
    overfull.pointCount = 1000;
    TypedPolygonRecord negative{};
    negative.pointCount = -3;
    // Tries several limits at once: -100 must become 0, 99999 must become 8191, and the top byte
    // 7F of the colour must be dropped, leaving 123456.
    TypedLineRecord line{-100, 99999, 5, 5, 0x7F123456, 1};
    TypedEllipseRecord flat{10, 10, 0, 5, 0, 0};

    struct Case {
        const char* name;
        int32_t type;
        std::vector<unsigned char> block;
        bool accepted;
        size_t shapes;
    };
    // The unknown type is the only row refused. Records that cannot be drawn or are cut short are
    // skipped, and the block still counts as accepted.
    const std::vector<Case> cases = {
        {"unknown type", 8, BriselTest::Bytes(&line, sizeof line), false, 0},
        {"point count above its slots", TypedPolygons, BriselTest::Bytes(&overfull, sizeof overfull), true, 1},
        {"negative point count", TypedPolygons, BriselTest::Bytes(&negative, sizeof negative), true, 0},
        {"partial record", TypedLines, BriselTest::Bytes(&line, sizeof line - 1), true, 0},
        {"line and a half", TypedLines,
         [&] {
             auto b = BriselTest::Bytes(&line, sizeof line);
             b.insert(b.end(), b.begin(), b.begin() + 12);
             return b;
         }(),
         true, 1},
        {"flat ellipse skipped", TypedEllipses, BriselTest::Bytes(&flat, sizeof flat), true, 0},
        {"empty block", TypedRects, {}, true, 0},
        {"too many records", TypedRects, std::vector<unsigned char>(sizeof(TypedRectRecord) * (kMaxTypedRecords + 9)),
         true, kMaxTypedRecords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeList shapes;
        // For the empty block data() may be null with a length of 0; that must be accepted, unlike
        // null with a length of 24 at the port below.
        EXPECT_EQ(ReadTypedRecords(c.type, c.block.data(), c.block.size(), shapes), c.accepted);
        EXPECT_EQ(shapes.size(), c.shapes);
        for (const Shape& s : shapes) {
            EXPECT_LE(s.points.size(), static_cast<size_t>(kTypedPolygonPoints));
            for (const Point32& p : s.points) {
                EXPECT_TRUE(p.x >= 0 && p.x <= 8191 && p.y >= 0 && p.y <= 8191);
            }
        }
    }

    ShapeList shapes;
    ASSERT_TRUE(ReadTypedRecords(TypedLines, &line, sizeof line, shapes));
    EXPECT_EQ(shapes[0].colour, 0x123456);
    EXPECT_EQ(shapes[0].points[0].x, 0);
    EXPECT_EQ(shapes[0].points[0].y, 8191);

    ASSERT_TRUE(OpenPort(20));
    EXPECT_FALSE(InputTypedData(20, 8, &line, sizeof line, 1));
    EXPECT_FALSE(InputTypedData(20, TypedLines, nullptr, 24, 1));
    EXPECT_FALSE(InputTypedData(20, TypedLines, &line, -1, 1));
    ClosePort(20);
}

TEST(BriselBlocks, TextItems)
{
    const std::string longText(5000, 'a');
    const std::string ok = "Crowd Sum:12";
    // The second item has no text and is dropped, so labels[1] below is the third. Its size -3 is
    // raised to 1, and its colour parts -7, 300 and 128 are held within 0 to 255, giving 00, FF
    // and 80.
    std::vector<TextItem> items = {
        {ok.c_str(), 0, 0, 40, 0, 0, 255, 0},
        {nullptr, 10, 10, 30, 0, 0, 255, 0},
        {longText.c_str(), -5000, 90000, -3, -7, 300, 128, 0},
    };
    const TextList labels = ReadTextItems(items.data(), items.size());
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, ok);
    EXPECT_EQ(labels[0].rgb, 0x0000FFu);
    EXPECT_EQ(labels[1].text.size(), kMaxTextBytes);
    EXPECT_EQ(labels[1].fontSize, 1);
    EXPECT_EQ(labels[1].rgb, 0x00FF80u);

    const std::vector<TextItem> many(kMaxTextItems + 10, TextItem{ok.c_str(), 0, 0, 10, 0, 0, 0, 0});
    EXPECT_EQ(ReadTextItems(many.data(), many.size()).size(), kMaxTextItems);

    ASSERT_TRUE(OpenPort(21));
    EXPECT_FALSE(InputTextItems(21, nullptr, 3));
    EXPECT_FALSE(InputTextItems(21, items.data(), -1));
    // A count of 0 is valid input, while null with a count of 3 or a negative count is refused.
    EXPECT_TRUE(InputTextItems(21, items.data(), 0));
    ClosePort(21);
}

}  // namespace
