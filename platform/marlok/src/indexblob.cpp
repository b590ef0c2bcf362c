#include "marlok/indexblob.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>

namespace MARLOK {
namespace {

constexpr size_t kHead = 24;
constexpr size_t kEntry = 24;
// Version 5 numbers every frame as the recording does: the pictures of a
// group whose key frame is lost, the first group's too, and a lost record
// of any other picture keep their places, a record lost whole (header and
// all, or cut out) too, and so do the pictures of a recording whose first
// bytes are lost and those of a group whose key frame is lost whole with its
// stream description (not shown). An index of an earlier version may have
// shifted them or shown pictures that cannot be decoded, so it is refused
// and the recording indexed again. Version 6 marks where another run of
// records starts; an index without the marks would let a key-frame search
// run from one recording into another, so one of version 5 is refused too.
constexpr uint64_t kVersion = 6;

void Put(std::vector<uint8_t>* v, uint64_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v->push_back(static_cast<uint8_t>(x >> (8 * i)));
}
uint64_t Get(const uint8_t* p, int bytes) {
  uint64_t x = 0;
  for (int i = bytes - 1; i >= 0; --i) x = (x << 8) | p[i];
  return x;
}

}  // namespace

void NumberFrames(FrameIndex* index) {
  std::vector<uint32_t> order(index->entries.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return index->entries[a].timeMs < index->entries[b].timeMs;
  });
  for (uint32_t rank = 0; rank < order.size(); ++rank) index->entries[order[rank]].frameNumber = rank;
}

std::vector<uint8_t> SerializeIndex(const FrameIndex& index) {
  std::vector<uint8_t> v;
  v.reserve(kHead + index.entries.size() * kEntry + 4);
  for (char c : {'M', 'R', 'I', 'X'}) v.push_back(static_cast<uint8_t>(c));
  Put(&v, kVersion, 2);
  Put(&v, kEntry, 2);
  Put(&v, index.sourceSize, 8);
  Put(&v, index.containerKind, 4);
  Put(&v, index.entries.size(), 4);
  for (const IndexEntry& e : index.entries) {
    Put(&v, e.offset, 8);
    Put(&v, static_cast<uint64_t>(e.timeMs), 8);
    Put(&v, e.frameNumber, 4);
    Put(&v, e.flags, 4);
  }
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), v.data(), static_cast<uInt>(v.size()));
  Put(&v, static_cast<uint32_t>(crc), 4);
  return v;
}

bool ParseIndexBlob(const uint8_t* data, size_t size, FrameIndex* out) {
  if (data == nullptr || size < kHead + 4) return false;
  if (data[0] != 'M' || data[1] != 'R' || data[2] != 'I' || data[3] != 'X') return false;
  if (Get(data + 4, 2) != kVersion || Get(data + 6, 2) != kEntry) return false;
  const uint64_t count = Get(data + 20, 4);
  if (count == 0 || count > kIndexMaxEntries) return false;
  if ((size - kHead - 4) / kEntry != count || (size - kHead - 4) % kEntry != 0) return false;
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size - 4));
  if (static_cast<uint32_t>(crc) != Get(data + size - 4, 4)) return false;
  FrameIndex idx;
  idx.sourceSize = Get(data + 8, 8);
  idx.containerKind = static_cast<uint32_t>(Get(data + 16, 4));
  idx.entries.resize(count);
  std::vector<bool> seen(count, false);
  const uint8_t* p = data + kHead;
  for (uint64_t i = 0; i < count; ++i, p += kEntry) {
    IndexEntry& e = idx.entries[i];
    e.offset = Get(p, 8);
    e.timeMs = static_cast<int64_t>(Get(p + 8, 8));
    e.frameNumber = static_cast<uint32_t>(Get(p + 16, 4));
    e.flags = static_cast<uint32_t>(Get(p + 20, 4));
    if (e.offset >= idx.sourceSize || e.frameNumber >= count || seen[e.frameNumber] ||
        (e.flags & ~(kIndexKey | kIndexNoPicture | kIndexRunStart)) != 0 || (e.key() && e.noPicture()))
      return false;
    seen[e.frameNumber] = true;
  }
  // Frames before the first key frame are those of a group whose key frame
  // is lost: they have no picture.
  size_t firstKey = 0;
  while (firstKey < idx.entries.size() && !idx.entries[firstKey].key()) {
    if (!idx.entries[firstKey].noPicture()) return false;
    ++firstKey;
  }
  if (firstKey == idx.entries.size()) return false;
  *out = std::move(idx);
  return true;
}

}  // namespace MARLOK
