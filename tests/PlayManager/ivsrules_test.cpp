// Rule texts, aider frames and statistic labels from a recording.
#include "PlayManager/ivsaiderhelper.h"
#include "PlayManager/ivsrules.h"
#include "PlayManager/playobject.h"

#include <gtest/gtest.h>

#include <json/reader.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns outside text and bytes into fixed tables and checks every bound on the way. JSON rule text
// is parsed into rule entries, binary frames are length checked, and one helper joins the two into
// text labels with positions; region labels need both the rules and a frame. The scale tests send
// JSON and a block of records through a play object whose split mode sets the factor. Small
// builders make the inputs, so that the expected numbers can be worked out from the tests alone.
__IVS_WEB_RULE_ARRAY Parse(const std::string& text, bool* ok)
{
    __IVS_WEB_RULE_ARRAY table;
    *ok = ParseIvsRules(text.c_str(), &table);
    return table;
}

// Point i is [base + i, base + 2 * i], so x alone tells which source point a slot holds: Points(3,
// 1) gives [[1,1],[2,3],[3,5]].
std::string Points(int n, int base)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::string("[") + std::to_string(base + i) + "," + std::to_string(base + 2 * i) + "]";
    return s + "]";
}

// Five rules share one text: a full rule, an action list that is too long, an unknown direction
// word, a direction given as points and an empty Config. Entries keep the order of the text.
TEST(IvsRules, WellFormedRulesFillTheirEntries)
{
    const std::string text = R"({"VideoAnalyseRule":[
        {"Name":"Gate","Enable":true,"Id":7,"Type":"CrossLine",
         "Config":{"DetectLine":[[100,200],[300,400]],"Direction":"Enter","Action":["Cross",5]}},
        {"Name":"Yard","Enable":false,
         "Config":{"DetectRegion":[[1,2],[3,4],[5,6]],"Direction":"Leave","Action":["Appear","Disappear","Inside","Cross","Appear","Inside"]}},
        {"Name":"Lane","Config":{"Direction":"Up"}},
        {"Name":"Road","Config":{"Direction":[[10,20],[30,40]]}},
        {"Name":"Plain","Config":{}}]})";
    bool ok = false;
    const __IVS_WEB_RULE_ARRAY t = Parse(text, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(t.count, 5u);
    const __IVS_WEB_RULE_INFO& gate = t.entries[0];
    EXPECT_STREQ(gate.name, "Gate");
    EXPECT_EQ(gate.enable, 1);
    EXPECT_EQ(gate.id, 7u);
    EXPECT_EQ(gate.size, sizeof(__IVS_WEB_RULE_INFO));
    EXPECT_EQ(gate.pointCount1, 2);
    EXPECT_EQ(gate.points1[1].x, 300);
    EXPECT_EQ(gate.points1[1].y, 400);
    // "Enter" reads 0 and "Leave" reads 1, so 0 is a real answer; -1 marks a direction that is
    // missing or not known.
    EXPECT_EQ(gate.direction, 0);
    EXPECT_EQ(gate.direction2, 0);
    // ["Cross", 5]: the unknown second word leaves its slot, the rest are empty.
    EXPECT_EQ(gate.actions[0], IVS_ACTION_CROSS);
    EXPECT_EQ(gate.actions[1], 0);
    EXPECT_EQ(gate.actions[2], IVS_ACTION_EMPTY);
    EXPECT_EQ(gate.actions[3], IVS_ACTION_EMPTY);
    const __IVS_WEB_RULE_INFO& yard = t.entries[1];
    EXPECT_EQ(yard.enable, 0);
    EXPECT_EQ(yard.pointCount2, 3);
    EXPECT_EQ(yard.direction, 1);
    // The codes are Appear 0, Disappear 1, Inside 2 and Cross 3. The fifth and sixth words must
    // neither replace the first four nor run past the slots.
    const uint8_t four[4] = {0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(yard.actions, four, 4), 0);  // six words keep four
    EXPECT_EQ(t.entries[2].direction, -1);             // "Up"
    EXPECT_EQ(t.entries[3].directionPoints[1].x, 30);
    EXPECT_EQ(t.entries[4].direction, -1);  // no "Direction": both values -1
    EXPECT_EQ(t.entries[4].direction2, -1);
}

// One rule of this class spreads over one entry per region: the name comes from the region, Enable
// from the rule above it. Region "C" has no points and still takes its entry.
TEST(IvsRules, CrowdMapTakesOneEntryPerRegion)
{
    const std::string text = R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap","Enable":true,"Config":{
        "PeopleStatRegions":[{"Name":"A","Region":[[10,10],[20,20]]},{"Name":"B","Region":[[30,30]]},{"Name":"C"}]}}]})";
    bool ok = false;
    const __IVS_WEB_RULE_ARRAY t = Parse(text, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(t.count, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.entries[i].enable, 1);
        EXPECT_EQ(t.entries[i].direction, -1);
    }
    EXPECT_STREQ(t.entries[1].name, "B");
    // A crowd region fills the first point list, although a plain rule's DetectRegion fills the
    // second.
    EXPECT_EQ(t.entries[0].pointCount1, 2);
    EXPECT_EQ(t.entries[1].points1[0].x, 30);
}

// Outside text of every shape: the parser answers, never throws, and keeps
// every count inside its 32 slots.
TEST(IvsRules, MalformedAndOutOfRangeInputTable)
{
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        uint32_t count;
    };
    // A wrong container refuses the whole text, while a bad rule or member still yields an entry:
    // [5, "x", null] counts three. Null and [] are valid empty lists, but a crowd rule without
    // usable regions is refused. The 5000 nested brackets go past the depth at which jsoncpp's
    // reader throws by default, and have to come back as a plain false.
    const std::vector<Case> cases = {
        {"no marker", R"({"Rules":[]})", false, 0},
        {"not JSON", "VideoAnalyseRule {{{", false, 0},
        {"rules null", R"({"VideoAnalyseRule":null})", true, 0},
        {"rules empty", R"({"VideoAnalyseRule":[]})", true, 0},
        {"rules an object", R"({"VideoAnalyseRule":{"a":1}})", false, 0},
        {"rules a text", R"({"VideoAnalyseRule":"x"})", false, 0},
        {"root an array", R"(["VideoAnalyseRule"])", false, 0},
        {"rule a number", R"({"VideoAnalyseRule":[5, "x", null]})", true, 3},
        {"wrong member types",
         R"({"VideoAnalyseRule":[{"Name":5,"Enable":"yes","Id":"7","Class":3,
            "Config":{"DetectLine":"x","Action":"Cross","Direction":7,"Region":{"a":1}}}]})",
         true, 1},
        {"crowd without regions", R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap","Config":{}}]})", false, 0},
        {"crowd regions a text",
         R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap","Config":{"PeopleStatRegions":"x"}}]})", false, 0},
        {"crowd regions empty",
         R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap","Config":{"PeopleStatRegions":[]}}]})", false, 0},
        {"deep nesting", "{\"VideoAnalyseRule\":" + std::string(5000, '[') + std::string(5000, ']') + "}", false, 0},
    };
    for (const Case& c : cases) {
        // Starts as true, so that a throw, which leaves it untouched, also fails the comparison in
        // the cases that expect false.
        bool ok = true;
        __IVS_WEB_RULE_ARRAY t;
        EXPECT_NO_THROW(ok = ParseIvsRules(c.text.c_str(), &t)) << c.what;
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok) {
            EXPECT_EQ(t.count, c.count) << c.what;
        }
    }
    EXPECT_FALSE(ParseIvsRules(nullptr, nullptr));

    bool ok = false;
    // Members of a wrong type or range fall back on their own defaults one by one and do not
    // refuse the rule.
    const __IVS_WEB_RULE_ARRAY wrong = Parse(
        R"({"VideoAnalyseRule":[{"Name":5,"Enable":"yes","Id":-4,"Config":{"DetectLine":"x","Direction":7}}]})", &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(wrong.entries[0].name, "");
    EXPECT_EQ(wrong.entries[0].enable, 0);
    EXPECT_EQ(wrong.entries[0].id, 0u);  // negative gives 0
    EXPECT_EQ(wrong.entries[0].direction, -1);

    // 40 points keep 32; a point [x] alone is skipped and leaves its slot zero;
    // two members feeding one list never count past its 32 slots.
    std::string forty = Points(40, 1);
    // The third of the forty points is [3,5]; without its y it becomes the one unusable point
    // among the first 32.
    forty.replace(forty.find("[3,5]"), 5, "[3]");
    // DetectLine alone counts 31 here and Region offers 32 more. Their sum would be 63, so the
    // expected 32 shows that the cap holds for both members together.
    const __IVS_WEB_RULE_ARRAY many = Parse(std::string(R"({"VideoAnalyseRule":[{"Config":{"DetectLine":)") + forty +
                                                R"(,"Region":)" + Points(32, 100) + "}}]}",
                                            &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(many.entries[0].pointCount1, 32);
    const __IVS_WEB_RULE_ARRAY skipped =
        Parse(std::string(R"({"VideoAnalyseRule":[{"Config":{"DetectLine":)") + forty + "}}]}", &ok);
    ASSERT_TRUE(ok);
    // Count and slot index part here: 31 usable points are counted, yet each stays at its source
    // index, the last in slot 31 with x = 1 + 31. The count is therefore not the index after the
    // last filled slot.
    EXPECT_EQ(skipped.entries[0].pointCount1, 31);
    EXPECT_EQ(skipped.entries[0].points1[2].x, 0);
    EXPECT_EQ(skipped.entries[0].points1[2].y, 0);
    EXPECT_EQ(skipped.entries[0].points1[31].x, 32);

    char name[8] = "keep";
    EXPECT_FALSE(IvsUtf8ToAnsi("123456", name, 7));  // six bytes, terminator and a spare do not fit
    EXPECT_STREQ(name, "keep");
    // Five bytes, the terminator and the spare make exactly 7.
    EXPECT_TRUE(IvsUtf8ToAnsi("12345", name, 7));
    EXPECT_STREQ(name, "12345");
}

// Builds a crowd frame: 40 at byte 0, the sum at 8, the number of regions at 10, then two bytes
// for each region from 12. Only low bytes are written, so the values must stay below 256. The cut
// is made after the number of regions is set, so that a frame can declare more than it carries; it
// must not exceed the frame's length.
std::vector<unsigned char> CrowdFrame(uint16_t sum, std::vector<uint16_t> counts, size_t cut = 0)
{
    std::vector<unsigned char> f(12 + 2 * counts.size(), 0);
    f[0] = 40;
    f[8] = static_cast<unsigned char>(sum);
    f[10] = static_cast<unsigned char>(counts.size());
    for (size_t i = 0; i < counts.size(); ++i)
        f[12 + 2 * i] = static_cast<unsigned char>(counts[i]);
    f.resize(f.size() - cut);
    return f;
}

// The expected label positions are worked out from each region's first point, so moving one means
// working them out again.
const char kTwoRegions[] = R"({"VideoAnalyseRule":[{"Class":"CrowdDistriMap","Enable":true,"Config":{
    "PeopleStatRegions":[{"Name":"A","Region":[[8000,4000],[8100,100]]},{"Name":"B","Region":[[1000,100]]}]}}]})";

// Takes one helper through its states in turn: nothing, a frame only, frame and rules, more
// regions than rules, a reset, a bad text. Each step builds on the one before.
TEST(IvsAider, CrowdFrameGivesSumAndRegionLabels)
{
    CIvsAiderHelper helper;
    EXPECT_TRUE(helper.MakeStatisticLabels(0).empty());
    const auto frame = CrowdFrame(12, {5, 7});
    ASSERT_TRUE(helper.ParseAiderFrame(frame.data(), static_cast<int>(frame.size())));
    EXPECT_TRUE(helper.MakeStatisticLabels(0).empty());  // no rule description yet
    helper.SetRulesFromJson(kTwoRegions);
    const auto labels = helper.MakeStatisticLabels(0);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, "Crowd Sum:12");
    EXPECT_EQ(labels[0].fontSize, 40);
    EXPECT_EQ(labels[1].text, "Crowd Region1:5");
    EXPECT_EQ(labels[2].text, "Crowd Region2:7");
    // (8000, 4000): box at left 7100, top 4000; (1000, 100): left 1150, top -50.
    EXPECT_EQ(labels[1].x, 7100 * 1024 / 8191);
    EXPECT_EQ(labels[1].y, 4000 * 1024 / 8191);
    EXPECT_EQ(labels[2].x, 1150 * 1024 / 8191);
    // -50 * 1024 / 8191 is about -6.25, and integer division drops the fraction toward zero: -6,
    // not -7.
    EXPECT_EQ(labels[2].y, -6);
    // With 1 the same labels come at the same places, their text a single space and not empty.
    const auto blanks = helper.MakeStatisticLabels(1);
    ASSERT_EQ(blanks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(blanks[i].text, " ");
        EXPECT_EQ(blanks[i].x, labels[i].x);
    }
    // Three regions against a table of two: two region labels.
    const auto three = CrowdFrame(1, {1, 2, 3});
    ASSERT_TRUE(helper.ParseAiderFrame(three.data(), static_cast<int>(three.size())));
    EXPECT_EQ(helper.MakeStatisticLabels(0).size(), 3u);
    // After a reset the table is empty: the sum label only.
    helper.Reset();
    // A helper that never had rules gave no label at all for a frame; one that was reset still
    // gives the sum.
    ASSERT_TRUE(helper.ParseAiderFrame(three.data(), static_cast<int>(three.size())));
    EXPECT_EQ(helper.MakeStatisticLabels(0).size(), 1u);
    // A bad rule text keeps the previous table.
    helper.SetRulesFromJson(kTwoRegions);
    // The text has the marker word, so it fails as JSON and not for lacking the marker.
    helper.SetRulesFromJson("VideoAnalyseRule ][");
    EXPECT_EQ(helper.GetRules()->count, 2u);
}

TEST(IvsAider, FramesAreLengthChecked)
{
    CIvsAiderHelper helper;
    helper.SetRulesFromJson(kTwoRegions);
    // Twelve bytes are enough for a crowd header, so only the 41 in the first byte can be the
    // reason for the refusal.
    const unsigned char other[12] = {41};
    EXPECT_FALSE(helper.ParseAiderFrame(nullptr, 12));
    EXPECT_FALSE(helper.ParseAiderFrame(other, 12));
    const auto shortHeader = CrowdFrame(3, {}, 2);  // ten bytes: no room for sum and count
    EXPECT_FALSE(helper.ParseAiderFrame(shortHeader.data(), static_cast<int>(shortHeader.size())));
    // A negative length would become a huge one if it were converted to an unsigned size.
    EXPECT_FALSE(helper.ParseAiderFrame(shortHeader.data(), -5));
    // Declares two regions, carries one: only the count present is read.
    const auto cut = CrowdFrame(9, {4, 8}, 2);
    // The frame is 12 + 4 - 2 = 14 bytes long, with room for one region count: the sum and one
    // region make two labels.
    ASSERT_TRUE(helper.ParseAiderFrame(cut.data(), static_cast<int>(cut.size())));
    const auto labels = helper.MakeStatisticLabels(0);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].text, "Crowd Region1:4");

    // Vehicles: a second record declaring 10 bytes stops the walk; records
    // running past the frame's end are not read.
    std::vector<unsigned char> cars(8 + 16 + 16, 0);
    // A vehicle frame has 81 at byte 0 and its records from byte 8. A record begins with its own
    // length and holds its count 8 bytes further on, so the two records here cover bytes 8 to 23
    // and 24 to 39.
    cars[0] = 81;
    cars[8] = 16;
    cars[16] = 3;  // first record's count
    cars[24] = 10;
    ASSERT_TRUE(helper.ParseAiderFrame(cars.data(), static_cast<int>(cars.size())));
    auto carLabels = helper.MakeStatisticLabels(0);
    ASSERT_EQ(carLabels.size(), 1u);
    EXPECT_EQ(carLabels[0].text, "Car Number:3Number Unit");
    // The second record now ends exactly at 40 bytes. Given 39, only the first record yields a
    // label; given all 40, the second does too, although its count is 0.
    cars[24] = 16;
    ASSERT_TRUE(helper.ParseAiderFrame(cars.data(), static_cast<int>(cars.size()) - 1));
    EXPECT_EQ(helper.MakeStatisticLabels(0).size(), 1u);
    ASSERT_TRUE(helper.ParseAiderFrame(cars.data(), static_cast<int>(cars.size())));
    EXPECT_EQ(helper.MakeStatisticLabels(0).size(), 2u);
}

// The reader's answer and its errors are dropped, so a text that does not parse shows only in the
// checks on the returned root.
Json::Value ParseJson(const std::string& text)
{
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    return root;
}

// Scaling works in place and would add up on a tree used twice. Parsing anew on each call lets one
// text be tried under several split modes.
std::string Styled(CPlayObject& object, const std::string& text)
{
    Json::Value root = ParseJson(text);
    object.ScaleIvsJson(root);
    return root.toStyledString();
}

// Mode 0 keeps a coordinate, mode 1 halves it and mode 2 takes two thirds: 300 gives 300, 150 and
// 200.
TEST(IvsScale, RuleAndEventCoordinatesFollowTheSplitMode)
{
    CPlayObject object({}, 1);
    const std::string text = R"({"VideoAnalyseRule":[{"Config":{"DetectLine":[[300,600]],
        "SizeFilter":{"MaxSize":[90,"x"]}}}],"Event":[{"Data":{"Objects":[{"BoundingBox":[30,60,90,-3],
        "Center":[true,null]}],"Tracks":[[[6,12]]]}}]})";
    Json::Value root;
    root = ParseJson(Styled(object, text));
    EXPECT_EQ(root["VideoAnalyseRule"][0]["Config"]["DetectLine"][0][0].asInt(), 300);  // mode 0: unchanged
    object.SetSplitMode(2);
    root = ParseJson(Styled(object, text));
    const Json::Value& line = root["VideoAnalyseRule"][0]["Config"]["DetectLine"][0];
    EXPECT_TRUE(line[0].isDouble());
    EXPECT_DOUBLE_EQ(line[0].asDouble(), 200.0);
    EXPECT_DOUBLE_EQ(line[1].asDouble(), 400.0);
    EXPECT_DOUBLE_EQ(root["VideoAnalyseRule"][0]["Config"]["SizeFilter"]["MaxSize"][1].asDouble(), 0.0);
    const Json::Value& box = root["Event"][0]["Data"]["Objects"][0]["BoundingBox"];
    EXPECT_DOUBLE_EQ(box[3].asDouble(), 0.0);  // negative reads 0
    // True reads as 1, unlike the text "x", which reads as 0. Two thirds has no finite decimal
    // form, hence the tolerance after the way through text.
    EXPECT_NEAR(root["Event"][0]["Data"]["Objects"][0]["Center"][0].asDouble(), 2.0 / 3.0, 1e-6);
    EXPECT_DOUBLE_EQ(root["Event"][0]["Data"]["Tracks"][0][0][1].asDouble(), 8.0);
    object.SetSplitMode(1);
    // This replaces the tree that line and box refer to, so neither may be used from here on.
    root = ParseJson(Styled(object, text));
    EXPECT_DOUBLE_EQ(root["VideoAnalyseRule"][0]["Config"]["DetectLine"][0][0].asDouble(), 150.0);
    // Paths of the wrong type scale nothing and do not throw.
    EXPECT_NO_THROW(Styled(object, R"({"VideoAnalyseRule":5,"Event":{"Data":1}})"));
    EXPECT_NO_THROW(Styled(object, R"([1,2])"));
}

// A record is 232 bytes: ten rectangles of four 16-bit values from byte 12, then the count at 12 +
// 10 * 8 = 92. The first record declares eleven to show that ten is the limit; an eleventh
// rectangle would lie on the count itself.
TEST(IvsScale, TrackedObjectRectanglesScaleUpToTenEach)
{
    CPlayObject object({}, 1);
    // The 36 spare bytes make no third record: 500 / 232 gives 2.
    std::vector<unsigned char> block(2 * 232 + 36, 0);
    auto put16 = [&](size_t at, int16_t v) { std::memcpy(&block[at], &v, 2); };
    auto get16 = [&](size_t at) {
        int16_t v;
        std::memcpy(&v, &block[at], 2);
        return v;
    };
    const int32_t eleven = 11, one = 1;
    std::memcpy(&block[92], &eleven, 4);
    std::memcpy(&block[232 + 92], &one, 4);
    put16(12, 99);
    // The last value of the tenth rectangle, at byte 90, directly before the count.
    put16(12 + 9 * 8 + 6, -31);
    put16(232 + 12, 50);
    put16(232 + 12 + 8, 50);  // not counted in the second record
    object.SetSplitMode(2);
    object.ScaleOverlayItems(block.data(), static_cast<int>(block.size() / 232));
    EXPECT_EQ(get16(12), 66);
    EXPECT_EQ(get16(12 + 9 * 8 + 6), -20);  // truncated toward zero
    EXPECT_EQ(get16(232 + 12), 33);
    EXPECT_EQ(get16(232 + 12 + 8), 50);
}

}  // namespace
