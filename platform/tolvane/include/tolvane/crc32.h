#pragma once

#include <cstddef>
#include <cstdint>

namespace Velnor {
namespace Utils {

// The CRC-32 of IEEE 802.3 (zlib's), initial value 0. Thread-safe.
uint32_t crc32(const unsigned char* data, size_t length);

}  // namespace Utils
}  // namespace Velnor
