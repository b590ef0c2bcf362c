// Intelligent-video and GPS records of the own format, and the checks every
// block passes before the layer hands it to the listener.
//
// GPS record (type 32) payload: exactly 128 bytes, 32 little-endian int32;
// [1] longitude and [2] latitude in 1/3 600 000 degree (a longitude above
// 180 degrees means west, a latitude above 90 degrees south); the rest is
// carried as is. Other lengths are dropped.
//
// Intelligent-video record (type 33) payload: u16 data type, u16 reserved (0),
// then the block. Data types and the checks made:
//   5  rule description: JSON text (NUL optional, at most 1 MiB) whose root is
//      an object; "VideoAnalyseRule", when present, is null or an array of
//      objects whose "Config" is an object and whose "DetectLine" and
//      "DetectRegion" are arrays (at most 64) of two-number arrays; "Event",
//      when present, is an array.
//   6  tracked objects: 1..256 whole 232-byte records, rectangle counts 0..10
//   7  polygons: 1..256 whole 140-byte records, point counts 0..16
//   19, 21, 22  lines, rectangles, ellipses: 1..256 whole 24-byte records
//   16 aider frame: u16 frame type @0, body from byte 8; crowd frames (40):
//      u16 count n @10 and n u16 counts from byte 12, all inside the block;
//      vehicle frames (81): records from byte 8 of u16 length >= 16 each,
//      every record inside the block
// Anything else is dropped.
//
// Threading: pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace MARLOK {

constexpr size_t kGpsRecordSize = 128;
constexpr size_t kIvsMaxJson = 1u << 20;
constexpr size_t kIvsMaxRecords = 256;
constexpr size_t kIvsMaxShapePoints = 64;

enum IvsDataType : int {
  kIvsRuleJson = 5,
  kIvsObjects = 6,
  kIvsPolygons = 7,
  kIvsAider = 16,
  kIvsLines = 19,
  kIvsRects = 21,
  kIvsEllipses = 22,
};

// Splits an intelligent-video payload; false when it is too short.
bool SplitIvsPayload(const uint8_t* payload, size_t size, int* type, const uint8_t** block, size_t* length);
// True when the block of that type may be handed on.
bool CheckIvsBlock(int type, const uint8_t* block, size_t length);
// The rule-description check alone (type 5).
bool CheckIvsRuleJson(const char* text, size_t length);
// Builds a payload (writer tool, tests).
std::vector<uint8_t> MakeIvsPayload(int type, const uint8_t* block, size_t length);

}  // namespace MARLOK
