/*
 * Turns the JSON text of video analysis rules into a table of fixed-layout entries. ParseIvsRules
 * looks for the marker key, parses the text and walks the rule array; a fresh entry per rule is
 * filled by ParseRuleHeader and then ParseRuleConfig. If the first rule's class is CrowdDistriMap,
 * that rule alone is read and its regions become the entries instead. The readers in IvsJson test
 * a value's type before converting it and clamp numbers to the target range. The table belongs to
 * the caller and is reset once the text has been parsed.
 */
#include "PlayManager/ivsrules.h"

#include <json/reader.h>

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>

namespace IvsJson {

// The result points into v and is good as long as v is neither changed nor destroyed. The object
// test comes first because find reports an error on arrays, strings and numbers.
const Json::Value* Member(const Json::Value& v, const char* key)
{
    if (!v.isObject())
        return nullptr;
    return v.find(key, key + std::strlen(key));
}

// Booleans and null do not count as numbers. Reals are tested by type, since the integer tests
// accept a real only when it holds a whole value in range.
bool IsNumber(const Json::Value& v)
{
    return v.isInt() || v.isUInt() || v.isInt64() || v.isUInt64() || v.type() == Json::realValue;
}

// Clamps instead of wrapping: -5 gives 0, 4294967296 gives 4294967295, and 3.9 is cut to 3.
// Strings, null, arrays and objects give 0.
uint32_t ReadUInt(const Json::Value& v)
{
    switch (v.type()) {
    case Json::intValue: {
        const Json::Int64 n = v.asInt64();
        if (n < 0)
            return 0;
        return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(n);
    }
    case Json::uintValue: {
        const Json::UInt64 n = v.asUInt64();
        return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(n);
    }
    case Json::realValue: {
        const double d = v.asDouble();
        if (!(d > 0))  // negative, zero or NaN
            return 0;
        // Casting a double outside the target range is undefined in C++, so the bound is tested
        // before the cast.
        if (d >= 4294967295.0)
            return std::numeric_limits<uint32_t>::max();
        return static_cast<uint32_t>(d);
    }
    case Json::booleanValue:
        return v.asBool() ? 1u : 0u;
    default:
        return 0;
    }
}

// Clamps at both ends: 3000000000 gives 2147483647, and -2.7 is cut toward zero to -2. Unlike in
// ReadUInt a boolean gives 0 here, so ReadBool has to handle booleans before it calls this.
int32_t ReadInt(const Json::Value& v)
{
    switch (v.type()) {
    case Json::intValue: {
        const Json::Int64 n = v.asInt64();
        if (n < std::numeric_limits<int32_t>::min())
            return std::numeric_limits<int32_t>::min();
        if (n > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(n);
    }
    case Json::uintValue: {
        const Json::UInt64 n = v.asUInt64();
        return n > static_cast<Json::UInt64>(std::numeric_limits<int32_t>::max())
                   ? std::numeric_limits<int32_t>::max()
                   : static_cast<int32_t>(n);
    }
    case Json::realValue: {
        const double d = v.asDouble();
        // NaN fails both range comparisons below and would otherwise reach the cast, which is
        // undefined for it.
        if (std::isnan(d))
            return 0;
        if (d <= -2147483648.0)
            return std::numeric_limits<int32_t>::min();
        if (d >= 2147483647.0)
            return std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(d);
    }
    default:
        return 0;
    }
}

// Numbers go through ReadInt, so 0.5 is cut to 0 and reads as false, while -1 reads as true. A
// string reads as false whatever its text.
bool ReadBool(const Json::Value& v)
{
    if (v.isBool())
        return v.asBool();
    if (IsNumber(v))
        return ReadInt(v) != 0;
    return false;
}

}  // namespace IvsJson

using IvsJson::Member;

namespace {

// Serves twice: as a cheap substring test on the raw text before parsing, and as the key of the
// rule array in the root object.
const char kMarker[] = "VideoAnalyseRule";

// The empty braces value-initialise the entry, so members the JSON does not supply still hold
// defined values.
__IVS_WEB_RULE_INFO FreshEntry()
{
    __IVS_WEB_RULE_INFO entry{};
    entry.size = static_cast<uint32_t>(sizeof(__IVS_WEB_RULE_INFO));
    return entry;
}

// Reads a point list member into one of the two lists: point i goes to slot
// i (at most 32 are read); only arrays of at least two numbers count.
void ReadPoints(const Json::Value& config, const char* key, __IVS_WEB_RULE_POINT* list, int32_t* count)
{
    const Json::Value* points = Member(config, key);
    if (!points || !points->isArray())
        return;
    const Json::ArrayIndex n = points->size();
    for (Json::ArrayIndex i = 0; i < n && i < static_cast<Json::ArrayIndex>(kIvsRulePoints); ++i) {
        const Json::Value& p = (*points)[i];
        if (!p.isArray() || p.size() < 2 || !IvsJson::IsNumber(p[0]) || !IvsJson::IsNumber(p[1]))
            continue;
        list[i].x = IvsJson::ReadInt(p[0]);
        list[i].y = IvsJson::ReadInt(p[1]);
        // The count carries on from an earlier key read into the same list, so it needs its own
        // bound besides the loop's.
        if (*count < kIvsRulePoints)
            ++*count;
    }
}

// The match is exact and case-sensitive, and two wordings share the values 0 and 1. Unknown or
// empty text gives -1, the value ParseRuleConfig also stores when the member is absent.
int32_t DirectionFromText(const std::string& text)
{
    if (text == "LeftToRight" || text == "Enter")
        return 0;
    if (text == "RightToLeft" || text == "Leave")
        return 1;
    if (text == "Both")
        return 2;
    return -1;
}

// A missing or non-string name leaves entry->name as it was. So does a name that is too long,
// because IvsUtf8ToAnsi writes nothing when it refuses.
void ReadName(const Json::Value& owner, __IVS_WEB_RULE_INFO* entry)
{
    const Json::Value* name = Member(owner, "Name");
    if (name && name->isString()) {
        const std::string text = name->asString();
        IvsUtf8ToAnsi(text.c_str(), entry->name, kIvsRuleNameBytes);
    }
}

}  // namespace

// The length that counts is that of the converted local 8-bit text, not of the UTF-8 input. When
// the answer is false, dest has not been touched.
bool IvsUtf8ToAnsi(const char* utf8, char* dest, int destSize)
{
    if (!utf8 || !dest || destSize <= 0)
        return false;
    const QByteArray local = QString::fromUtf8(utf8).toLocal8Bit();
    // Two bytes beyond the text must fit: with a destSize of 64, a converted text of 62 bytes is
    // accepted and one of 63 is refused.
    if (static_cast<long long>(local.size()) + 2 > destSize)
        return false;
    std::memcpy(dest, local.constData(), static_cast<size_t>(local.size()));
    dest[local.size()] = '\0';
    return true;
}

// A field whose member is missing keeps the value the caller gave it, and the answer is true in
// either case.
bool ParseRuleHeader(const Json::Value& rule, __IVS_WEB_RULE_INFO* entry)
{
    ReadName(rule, entry);
    if (const Json::Value* enable = Member(rule, "Enable"))
        entry->enable = IvsJson::ReadBool(*enable) ? 1 : 0;
    (void)Member(rule, "Type");
    if (const Json::Value* id = Member(rule, "Id"))
        entry->id = IvsJson::ReadUInt(*id);
    return true;
}

// Serves the crowd regions, which take their enable flag from the enclosing rule while the name
// comes from the region.
bool ParseRuleEnableType(const Json::Value& rule, __IVS_WEB_RULE_INFO* entry)
{
    if (const Json::Value* enable = Member(rule, "Enable"))
        entry->enable = IvsJson::ReadBool(*enable) ? 1 : 0;
    (void)Member(rule, "Type");
    return true;
}

// Slots past the given size or the array's end are marked IVS_ACTION_EMPTY: two names fill slots 0
// and 1 and mark 2 and 3. A known name is stored as its index in kNames, so Inside becomes 2, and
// reordering that table would change the stored values.
bool ParseRuleAction(const Json::Value& actions, int size, __IVS_WEB_RULE_INFO* entry)
{
    static const char* const kNames[] = {"Appear", "Disappear", "Inside", "Cross"};
    for (int slot = 0; slot < 4; ++slot) {
        if (slot >= size || !actions.isArray() || static_cast<Json::ArrayIndex>(slot) >= actions.size()) {
            entry->actions[slot] = IVS_ACTION_EMPTY;
            continue;
        }
        const Json::Value& action = actions[static_cast<Json::ArrayIndex>(slot)];
        if (!action.isString())
            continue;
        const std::string text = action.asString();
        for (uint8_t k = 0; k < 4; ++k) {
            if (text == kNames[k]) {
                entry->actions[slot] = k;
                break;
            }
        }
    }
    return true;
}

// Reads a rule's Config or, for crowd maps, the region itself. DetectLine, UpstairsLine and Region
// feed points1; DownstairsLine and DetectRegion feed points2. A null config is accepted: no list
// is read and both direction fields become -1.
bool ParseRuleConfig(const Json::Value& config, __IVS_WEB_RULE_INFO* entry)
{
    ReadPoints(config, "DetectLine", entry->points1, &entry->pointCount1);
    ReadPoints(config, "UpstairsLine", entry->points1, &entry->pointCount1);
    ReadPoints(config, "DownstairsLine", entry->points2, &entry->pointCount2);
    ReadPoints(config, "DetectRegion", entry->points2, &entry->pointCount2);

    const Json::Value* action = Member(config, "Action");
    if (action && action->isArray()) {
        const int size = action->size() > 4 ? 4 : static_cast<int>(action->size());
        ParseRuleAction(*action, size, entry);
    }

    const Json::Value* direction = Member(config, "Direction");
    // A missing member differs from a present one in direction2, which is -1 here and 0 in the
    // other two branches. The array branch leaves direction as the caller set it.
    if (!direction) {
        entry->direction = -1;
        entry->direction2 = -1;
    } else if (direction->isArray()) {
        entry->direction2 = 0;
        for (Json::ArrayIndex i = 0; i < direction->size() && i < 2; ++i) {
            const Json::Value& p = (*direction)[i];
            if (!p.isArray() || p.size() < 2 || !IvsJson::IsNumber(p[0]) || !IvsJson::IsNumber(p[1]))
                continue;
            entry->directionPoints[i].x = IvsJson::ReadInt(p[0]);
            entry->directionPoints[i].y = IvsJson::ReadInt(p[1]);
        }
    } else {
        entry->direction = DirectionFromText(direction->isString() ? direction->asString() : std::string());
        entry->direction2 = 0;
    }

    ReadPoints(config, "Region", entry->points1, &entry->pointCount1);
    return true;
}

// Makes one entry per element of PeopleStatRegions. An empty list answers false, unlike an empty
// rule array in ParseIvsRules.
bool ParseCrowdDistriMap(const Json::Value& rule, __IVS_WEB_RULE_ARRAY* table)
{
    const Json::Value* config = Member(rule, "Config");
    if (!config)
        return false;
    const Json::Value* regions = Member(*config, "PeopleStatRegions");
    if (!regions || !(regions->isArray() || regions->isNull()))
        return false;
    const Json::ArrayIndex n = regions->isArray() ? regions->size() : 0;
    table->count = 0;
    table->entries.assign(n, __IVS_WEB_RULE_INFO{});
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        const Json::Value& region = (*regions)[i];
        __IVS_WEB_RULE_INFO entry = FreshEntry();
        entry.direction = -1;
        ParseRuleEnableType(rule, &entry);
        ReadName(region, &entry);
        ParseRuleConfig(region, &entry);
        ++table->count;
        table->entries[i] = entry;
    }
    return n > 0;
}

// Null arguments, a missing marker or unparsable text answer false with the table untouched. After
// the reset below, a false answer leaves the table empty. An empty or null rule array is a success
// with a count of 0.
bool ParseIvsRules(const char* json, __IVS_WEB_RULE_ARRAY* table)
{
    if (!json || !table || !std::strstr(json, kMarker))
        return false;
    Json::Value root;
    try {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        // newCharReader hands over ownership, so the unique_ptr frees the reader on the early
        // return and on an exception as well.
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        const char* end = json + std::strlen(json);
        if (!reader->parse(json, end, &root, &errors))
            return false;
    } catch (const std::exception&) {
        return false;  // nesting too deep and similar reader failures
    }
    table->size = static_cast<uint32_t>(sizeof(__IVS_WEB_RULE_ARRAY));
    table->count = 0;
    table->entries.clear();
    const Json::Value* rules = Member(root, kMarker);
    if (!rules || !(rules->isArray() || rules->isNull()))
        return false;
    const Json::ArrayIndex n = rules->isArray() ? rules->size() : 0;
    if (n > 0) {
        // The class of the first rule decides for the whole array; with CrowdDistriMap there,
        // further rules are not read.
        const Json::Value* cls = Member((*rules)[0], "Class");
        if (cls && cls->isString() && cls->asString() == "CrowdDistriMap")
            return ParseCrowdDistriMap((*rules)[0], table);
    }
    table->entries.assign(n, __IVS_WEB_RULE_INFO{});
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        const Json::Value& rule = (*rules)[i];
        __IVS_WEB_RULE_INFO entry = FreshEntry();
        ParseRuleHeader(rule, &entry);
        const Json::Value* config = Member(rule, "Config");
        // A rule without Config is parsed against a null value and keeps its place, so entry i
        // belongs to rule i.
        ParseRuleConfig(config ? *config : Json::Value(), &entry);
        ++table->count;
        table->entries[i] = entry;
    }
    return true;
}
