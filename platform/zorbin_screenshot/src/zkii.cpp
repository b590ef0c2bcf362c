/*
 * Reads and builds a picture index marked ZKII: a header of kHeaderSize bytes with a table of
 * offsets, lengths and times, followed by the picture bytes. Parse understands table types 3 and 4
 * and collects the entries that lie inside the container, while Build writes type 3. Both go
 * through byte-wise little-endian helpers, so the host's byte order does not matter.
 */
#include "zorbin_screenshot/zkii.h"

#include <cstring>

namespace zkii {

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Status Parse(const uint8_t* data, size_t size, uint64_t containerSize, std::vector<Picture>* out) {
  out->clear();
  if (!data || size < 24) return Status::TooShort;
  if (std::memcmp(data, "ZKII", 4) != 0) return Status::BadMagic;
  const uint32_t type = Le32(data + 12);
  if (type != 3 && type != 4) return Status::BadType;
  const size_t entry = type == 3 ? 12 : 22;
  // Widened to 64 bits, so two large 32-bit fields cannot wrap round to a small end.
  const uint64_t tableEnd = static_cast<uint64_t>(Le32(data + 16)) + Le32(data + 20);
  const size_t avail = size < kHeaderSize ? size : kHeaderSize;
  for (size_t pos = kTableOffset;; pos += entry) {
    if (pos + entry >= kHeaderSize || pos + entry > tableEnd || pos + entry > avail) break;
    const uint8_t* e = data + pos;
    Picture p;
    if (type == 3) {
      p.offset = Le32(e);
      p.length = Le32(e + 4);
      p.time = Le32(e + 8);
    } else {
      p.offset = Le16(e + 2);
      p.length = Le16(e + 4);
      p.time = Le32(e + 6);
    }
    // A zero offset ends the table, while an entry with a bad range is skipped and the ones after
    // it still count.
    if (p.offset == 0) break;
    if (p.length == 0 || p.offset < 24 || static_cast<uint64_t>(p.offset) + p.length > containerSize) continue;
    out->push_back(p);
  }
  return Status::Ok;
}

std::vector<uint8_t> Build(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& pictures) {
  const size_t tableLength = pictures.size() * 12;
  // Keeps room for one zeroed entry after the last picture, which is where Parse stops.
  if (kTableOffset + tableLength + 12 >= kHeaderSize) return {};
  std::vector<uint8_t> out(kHeaderSize, 0);
  std::memcpy(out.data(), "ZKII", 4);
  Put32(out.data() + 12, 3);
  Put32(out.data() + 16, static_cast<uint32_t>(kTableOffset));
  Put32(out.data() + 20, static_cast<uint32_t>(tableLength));
  size_t pos = kTableOffset;
  for (const auto& pic : pictures) {
    if (out.size() + pic.second.size() > 0xFFFFFFFFu || pic.second.empty()) return {};
    Put32(out.data() + pos, static_cast<uint32_t>(out.size()));
    Put32(out.data() + pos + 4, static_cast<uint32_t>(pic.second.size()));
    Put32(out.data() + pos + 8, pic.first);
    pos += 12;
    out.insert(out.end(), pic.second.begin(), pic.second.end());
  }
  return out;
}

}  // namespace zkii
