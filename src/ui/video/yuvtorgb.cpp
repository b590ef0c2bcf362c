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
    if (rows < 1 || width < 1)
        return;
    const int pairs = rows / 2;
    const int columnPairs = width / 2;
    // Output row of source row s: the same, or counted from the bottom.
    auto outRow = [&](int s) {
        return out + static_cast<std::ptrdiff_t>(height >= 0 ? s : rows - 1 - s) * outStride;
    };
    // The pictures converted here are decoded frames, which come from memory
    // rather than from the caches whatever their size (a CIF picture too, in
    // a grid of many): their rows go one by one.
    const YuvRows::RowOrder order = YuvRows::RowOrder::OneByOne;
    // Source rows 2k and 2k+1 share chroma row k; an odd last row has one of its own.
    for (int k = 0; k < (rows + 1) / 2; ++k) {
        const uint8_t* y0 = y + static_cast<std::ptrdiff_t>(2 * k) * yStride;
        const uint8_t* y1 = k < pairs ? y0 + yStride : nullptr;
        const uint8_t* cu = u + static_cast<std::ptrdiff_t>(k) * cStride;
        const uint8_t* cv = v + static_cast<std::ptrdiff_t>(k) * cStride;
        uint32_t* o0 = outRow(2 * k);
        uint32_t* o1 = y1 ? outRow(2 * k + 1) : nullptr;
        if (columnPairs > 0)
            YuvRows::Row420(y0, y1, cu, cv, o0, o1, columnPairs, YuvRows::Widest420Kernel(), order);
        if (width & 1) {
            const int x = width - 1;
            o0[x] = YuvTables::Pixel(y0[x], cu[x / 2], cv[x / 2]);
            if (y1)
                o1[x] = YuvTables::Pixel(y1[x], cu[x / 2], cv[x / 2]);
        }
    }
}

}  // namespace YuvConvert

void YUV420ToRGB32(uint32_t* out, int outStride, const uint8_t* y, const uint8_t* v, const uint8_t* u, int yStride,
                   int cStride, int width, int height)
{
    YuvConvert::Convert420(out, outStride, y, u, v, yStride, cStride, width, height);
}
