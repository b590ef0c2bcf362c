#pragma once
// The intelligent-video rule table of a recording and its parser. The rule
// description arrives from the playback layer as JSON text (UTF-8); the table
// serves the statistic labels (CIvsAiderHelper), which place a label next to
// each rule's region.
//
// Input is outside data: every value's type is checked before it is read
// (wrong types read as absent, "negative or text gives 0" for numbers), point
// lists hold at most 32 points and their counts never exceed 32, and the
// parser never throws.
//
// Threading: free functions over caller-owned records; reentrant.

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <vector>

struct __IVS_WEB_RULE_POINT {
    int32_t x;
    int32_t y;
};

constexpr int kIvsRulePoints = 32;
constexpr int kIvsRuleNameBytes = 128;

// Actions of a rule (one byte per slot).
enum IvsRuleAction : uint8_t {
    IVS_ACTION_APPEAR = 0,
    IVS_ACTION_DISAPPEAR = 1,
    IVS_ACTION_INSIDE = 2,
    IVS_ACTION_CROSS = 3,
    IVS_ACTION_EMPTY = 255,
};

// One rule (or one region of a crowd-distribution rule). Coordinates are the
// device's 0..8191 space.
struct __IVS_WEB_RULE_INFO {
    uint32_t size;
    uint8_t enable;
    int32_t direction;        // 0 left-to-right/enter, 1 right-to-left/leave, 2 both, -1 other or none
    int32_t direction2;       // -1 without "Direction", else 0
    int32_t pointCount1;      // 0..32
    int32_t pointCount2;      // 0..32
    uint8_t actions[4];
    char name[kIvsRuleNameBytes];  // locale encoding, NUL-terminated
    __IVS_WEB_RULE_POINT points1[kIvsRulePoints];
    __IVS_WEB_RULE_POINT points2[kIvsRulePoints];
    uint32_t id;
    __IVS_WEB_RULE_POINT directionPoints[2];
};

// The rule table: count entries filled (at their rule's or region's index).
struct __IVS_WEB_RULE_ARRAY {
    uint32_t size = 0;
    uint32_t count = 0;
    std::vector<__IVS_WEB_RULE_INFO> entries;
};

// Builds the table from the rule text; true when a table was built (an empty
// one for a null or empty rule list). On false the table's contents are
// unspecified and the caller keeps its previous table.
bool ParseIvsRules(const char* json, __IVS_WEB_RULE_ARRAY* table);
bool ParseCrowdDistriMap(const Json::Value& rule, __IVS_WEB_RULE_ARRAY* table);
bool ParseRuleHeader(const Json::Value& rule, __IVS_WEB_RULE_INFO* entry);
bool ParseRuleEnableType(const Json::Value& rule, __IVS_WEB_RULE_INFO* entry);
bool ParseRuleConfig(const Json::Value& config, __IVS_WEB_RULE_INFO* entry);
bool ParseRuleAction(const Json::Value& actions, int size, __IVS_WEB_RULE_INFO* entry);
// UTF-8 to the locale's encoding; false (destination untouched) when the text
// with its terminator and one spare byte does not fit.
bool IvsUtf8ToAnsi(const char* utf8, char* dest, int destSize);

// Checked readers of outside JSON values (never throw).
namespace IvsJson {
// The member `key` of `v` when `v` is an object that has it, else null.
const Json::Value* Member(const Json::Value& v, const char* key);
// Unsigned reading: negative numbers, texts, null, arrays and objects give 0,
// booleans 0 or 1, reals are truncated (and capped at the 32-bit range).
uint32_t ReadUInt(const Json::Value& v);
// Signed reading of a coordinate: non-numbers give 0; reals truncated and
// clamped to the 32-bit range.
int32_t ReadInt(const Json::Value& v);
bool ReadBool(const Json::Value& v);
// Whether v is a number (not a boolean).
bool IsNumber(const Json::Value& v);
}  // namespace IvsJson
