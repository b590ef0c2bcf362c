#include "video/yuvtorgb.h"

#include "yuvrowkernels.h"

#include <cstddef>
#include <cstdlib>

namespace {

constexpr std::array<int32_t, 256> MakeTable(int offset, int32_t factor)
{
    std::array<int32_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] = (i - offset) * factor;
    return t;
}

inline uint32_t Clamp8(int32_t v)
{
    v >>= 13;
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

namespace YuvTables {

constexpr std::array<int32_t, 256> luma = MakeTable(16, 9535);
constexpr std::array<int32_t, 256> blueU = MakeTable(128, 16531);
constexpr std::array<int32_t, 256> greenU = MakeTable(128, 3203);
constexpr std::array<int32_t, 256> greenV = MakeTable(128, 6660);
constexpr std::array<int32_t, 256> redV = MakeTable(128, 13074);

uint32_t Pixel(uint8_t y, uint8_t u, uint8_t v)
{
    const int32_t l = luma[y];
    const uint32_t b = Clamp8(l + blueU[u]);
    const uint32_t g = Clamp8(l - greenU[u] - greenV[v]);
    const uint32_t r = Clamp8(l + redV[v]);
    return b | (g << 8) | (r << 16) | 0xFF000000u;
}

}  // namespace YuvTables

void InitYUVTables() {}

namespace YuvConvert {

// Shared by YUV420ToRGB32 and I420ToRgb32.
void Convert420(uint32_t* out, int outStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                int cStride, int width, int height)
{
    if (!out || !y || !u || !v)
        return;
    const int rows = std::abs(height);
    const int pairs = rows / 2;
    const int columnPairs = width / 2;
    if (pairs < 1 || columnPairs < 1)
        return;
    for (int p = 0; p < pairs; ++p) {
        int sy0, sy1, sc;
        if (height >= 0) {
            sy0 = 2 * p;
            sy1 = 2 * p + 1;
            sc = p;
        } else {
            // Bottom-up: the first output pair comes from the last two rows
            // and the last chroma row.
            sy0 = rows - 1 - 2 * p;
            sy1 = rows - 2 - 2 * p;
            sc = pairs - 1 - p;
        }
        uint32_t* o0 = out + static_cast<std::ptrdiff_t>(2 * p) * outStride;
        YuvRows::Row420(y + static_cast<std::ptrdiff_t>(sy0) * yStride, y + static_cast<std::ptrdiff_t>(sy1) * yStride,
                        u + static_cast<std::ptrdiff_t>(sc) * cStride, v + static_cast<std::ptrdiff_t>(sc) * cStride, o0,
                        o0 + outStride, columnPairs);
    }
}

}  // namespace YuvConvert

void YUV420ToRGB32(uint32_t* out, int outStride, const uint8_t* y, const uint8_t* v, const uint8_t* u, int yStride,
                   int cStride, int width, int height)
{
    YuvConvert::Convert420(out, outStride, y, u, v, yStride, cStride, width, height);
}
