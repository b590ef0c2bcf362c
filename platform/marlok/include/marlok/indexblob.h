// Frame index of a recording and its serialised form (the "index blob" handed
// out by CMarlok::GetRefValue and back in through SetRefValue).
//
// Blob layout, little endian:
//   off size field
//     0    4  magic "MRIX"
//     4    2  version (6; an index of an earlier version is refused)
//     6    2  entry size (24)
//     8    8  size in bytes of the recording the index describes
//    16    4  container kind (the module file type, see marlok.h)
//    20    4  entry count N (at most kIndexMaxEntries)
//    24  24N  entries in decode order: u64 byte offset, s64 time in ms,
//             u32 frame number (presentation order), u32 flags (bit 0 key
//             frame, bit 1 no picture, not both; bit 2 run start)
//  24+24N  4  CRC-32 (zlib) of all bytes before it
// Times are absolute (ms since 1970 UTC) for the layer's own recordings and
// relative to the container start for other containers. A frame without
// picture keeps its place in the numbering but is never shown: its record,
// or the key-frame record its group needs, is lost (own format). A run start
// marks the first frame of another run of records of the own format (a reused
// file's older recording, the footage after the clock was set back, a second
// recording after zeros: CRecordRuns): key-frame searches keep to one run.
//
// Threading: plain value type and pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace MARLOK {

constexpr uint32_t kIndexMaxEntries = 20u * 1000u * 1000u;

constexpr uint32_t kIndexKey = 1u;
constexpr uint32_t kIndexNoPicture = 2u;
constexpr uint32_t kIndexRunStart = 4u;

struct IndexEntry {
  uint64_t offset = 0;      // where a reader starts to reach this frame
  int64_t timeMs = 0;       // presentation time
  uint32_t frameNumber = 0; // rank in presentation order, from 0
  uint32_t flags = 0;       // kIndexKey, kIndexNoPicture, kIndexRunStart
  bool key() const { return (flags & kIndexKey) != 0; }
  bool noPicture() const { return (flags & kIndexNoPicture) != 0; }
  bool runStart() const { return (flags & kIndexRunStart) != 0; }
};

struct FrameIndex {
  uint64_t sourceSize = 0;
  uint32_t containerKind = 0;
  std::vector<IndexEntry> entries;  // decode order
};

std::vector<uint8_t> SerializeIndex(const FrameIndex& index);

// Structural check and decode of a blob: magic, version, sizes, CRC, entry
// ranges (offsets below the source size, frame numbers a permutation of
// 0..N-1, known flags, a key frame with only frames without picture before
// it). False leaves *out untouched.
bool ParseIndexBlob(const uint8_t* data, size_t size, FrameIndex* out);

// Assigns frame numbers (presentation order) from the entries' times.
void NumberFrames(FrameIndex* index);

}  // namespace MARLOK
