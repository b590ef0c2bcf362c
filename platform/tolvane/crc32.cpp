/*
 * Computes zlib's CRC-32 over a buffer, in pieces because zlib takes its length as a uInt, which
 * may be narrower than size_t.
 */
#include "tolvane/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace Velnor {
namespace Utils {

uint32_t crc32(const unsigned char* data, size_t length)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // Null data yields the start value 0, whatever the length.
    if (!data)
        return static_cast<uint32_t>(crc);
    while (length > 0) {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
        crc = ::crc32(crc, data, chunk);
        data += chunk;
        length -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace Utils
}  // namespace Velnor
