// Picture containers ("ZKII"): a 64 KiB header with an entry table, then the
// JPEG pictures. Header, little endian: bytes 0-3 "ZKII"; 12-15 entry type 3
// or 4; 16-19 table start; 20-23 table length in bytes; entries from byte 64
// (whatever the table start says). Type 3 entries are 12 bytes {u32 offset,
// u32 length, u32 packed time}; type 4 entries 22 bytes {u16 unread, u16
// offset, u16 length, u32 packed time, 12 bytes unread}. The listing stops at
// an entry whose offset is 0, at an entry reaching byte 65536 or passing the
// table end (table start + table length) or the bytes given.
//
// Threading: pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zkii {

constexpr size_t kHeaderSize = 65536;
constexpr size_t kTableOffset = 64;

struct Picture {
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t time = 0;  // packed recorder time
};

enum class Status { Ok, TooShort, BadMagic, BadType };

// Lists the pictures of a container from its first bytes (up to 64 KiB) and
// its whole size. Only pictures lying wholly inside the container, after the
// fixed header fields and with a non-zero length, are listed.
Status Parse(const uint8_t* data, size_t size, uint64_t containerSize, std::vector<Picture>* out);

// Builds a type-3 container from pictures (time, bytes); empty when they do
// not fit the table or 32-bit offsets. For the disk tool and the tests.
std::vector<uint8_t> Build(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& pictures);

}  // namespace zkii
