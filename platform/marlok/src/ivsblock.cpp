/*
 * Checks analysis blocks and converts between a payload and its block. A payload is a four-byte
 * header, its first two bytes the type, followed by the block. SplitIvsPayload takes one apart
 * without copying and MakeIvsPayload builds one. CheckIvsBlock picks the check by type: rule text
 * goes through the JSON parser, arrays of records are measured against the record size, and counts
 * stored inside records are held to their array's bounds. No state is kept between calls.
 */
#include "marlok/ivsblock.h"

#include <json/json.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "brisel/brisel.h"
#include "byteorder.h"

namespace MARLOK {
namespace {

int32_t Get32s(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }

// A whole number of records, at least one: with records of 40 bytes, 80 bytes pass as two and 100
// fail on the remainder.
bool Records(size_t length, size_t recordSize) {
  return length >= recordSize && length % recordSize == 0 && length / recordSize <= kIvsMaxRecords;
}

// An empty array passes; [[1,2],[3]] fails at its second point.
bool PointList(const Json::Value& v) {
  if (!v.isArray() || v.size() > kIvsMaxShapePoints) return false;
  for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
    const Json::Value& p = v[i];
    if (!p.isArray() || p.size() != 2 || !p[0].isNumeric() || !p[1].isNumeric()) return false;
  }
  return true;
}

bool CheckAider(const uint8_t* b, size_t n) {
  if (n < 8) return false;
  const uint16_t frameType = Get16(b);
  if (frameType == 40) {
    if (n < 12) return false;
    const size_t count = Get16(b + 10);
    // The items need not fill the block: with n = 20, a count of 4 takes 8 bytes and passes, 5
    // takes 10 and fails.
    return count * 2 <= n - 12;
  }
  if (frameType == 81) {
    size_t at = 8;
    while (at < n) {
      if (n - at < 16) return false;
      const size_t len = Get16(b + at);
      // The length includes the item's own 16 bytes. Refusing less also keeps the loop moving
      // forward, so that it ends.
      if (len < 16 || len > n - at) return false;
      at += len;
    }
    return true;
  }
  return true;
}

}  // namespace

// *block points into payload and lives no longer than it. A payload of four bytes gives length 0,
// which CheckIvsBlock refuses.
bool SplitIvsPayload(const uint8_t* payload, size_t size, int* type, const uint8_t** block, size_t* length) {
  if (!payload || size < 4) return false;
  *type = Get16(payload);
  *block = payload + 4;
  *length = size - 4;
  return true;
}

bool CheckIvsRuleJson(const char* text, size_t length) {
  if (!text || length == 0) return false;
  // Only the text before the first NUL counts, so padding behind it is neither parsed nor held
  // against kIvsMaxJson.
  const void* nul = std::memchr(text, 0, length);
  if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
  if (length == 0 || length > kIvsMaxJson) return false;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    // The reader throws on nesting beyond the stack limit.
    if (!reader->parse(text, text + length, &root, &errors)) return false;
  } catch (const std::exception&) {
    return false;
  }
  if (!root.isObject()) return false;
  if (root.isMember("VideoAnalyseRule")) {
    const Json::Value& rules = root["VideoAnalyseRule"];
    if (!rules.isNull()) {
      if (!rules.isArray() || rules.size() > Brisel::kMaxRuleShapes) return false;
      for (Json::ArrayIndex i = 0; i < rules.size(); ++i) {
        const Json::Value& rule = rules[i];
        if (!rule.isObject()) return false;
        if (!rule.isMember("Config")) continue;
        const Json::Value& cfg = rule["Config"];
        if (!cfg.isObject()) return false;
        if (cfg.isMember("DetectLine") && !PointList(cfg["DetectLine"])) return false;
        if (cfg.isMember("DetectRegion") && !PointList(cfg["DetectRegion"])) return false;
      }
    }
  }
  if (root.isMember("Event") && !root["Event"].isArray()) return false;
  return true;
}

bool CheckIvsBlock(int type, const uint8_t* b, size_t n) {
  if (!b || n == 0) return false;
  switch (type) {
    case kIvsRuleJson:
      return CheckIvsRuleJson(reinterpret_cast<const char*>(b), n);
    case kIvsObjects: {
      if (!Records(n, sizeof(Brisel::TrackObjectRecord))) return false;
      for (size_t at = 0; at < n; at += sizeof(Brisel::TrackObjectRecord)) {
        // The count is signed in the record, so a negative one has to be refused as well as one
        // beyond the array.
        const int32_t c = Get32s(b + at + offsetof(Brisel::TrackObjectRecord, rectCount));
        if (c < 0 || c > Brisel::kTrackObjectRects) return false;
      }
      return true;
    }
    case kIvsPolygons: {
      if (!Records(n, sizeof(Brisel::TypedPolygonRecord))) return false;
      for (size_t at = 0; at < n; at += sizeof(Brisel::TypedPolygonRecord)) {
        const int32_t c = Get32s(b + at + offsetof(Brisel::TypedPolygonRecord, pointCount));
        if (c < 0 || c > Brisel::kTypedPolygonPoints) return false;
      }
      return true;
    }
    case kIvsLines: return Records(n, sizeof(Brisel::TypedLineRecord));
    case kIvsRects: return Records(n, sizeof(Brisel::TypedRectRecord));
    case kIvsEllipses: return Records(n, sizeof(Brisel::TypedEllipseRecord));
    case kIvsAider: return CheckAider(b, n);
    default: return false;
  }
}

// The type is stored low byte first and only its low 16 bits are kept. A null block gives the
// header alone.
std::vector<uint8_t> MakeIvsPayload(int type, const uint8_t* block, size_t length) {
  // Sized once and filled in place: a four-byte header, then the block.
  std::vector<uint8_t> v(4 + (block ? length : 0), 0);
  v[0] = static_cast<uint8_t>(type);
  v[1] = static_cast<uint8_t>(type >> 8);
  if (block && length) std::memcpy(v.data() + 4, block, length);
  return v;
}

}  // namespace MARLOK
