/*
 * Rewrites a planar I420 picture, its source rows stored without padding, into surface memory with
 * its own pitch: as planes with V before U, or as interleaved 4:2:2 rows. Both packed entry points
 * share one template that checks the arguments and picks each chroma row, then hands the row to a
 * writer whose byte order is fixed at compile time. The RGB conversion takes explicit strides and
 * passes straight to Convert420. No state is kept between calls, and a refused picture is not
 * reported to the caller.
 */
#include "video/i420converters.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace YuvConvert {
void Convert420(uint32_t* out, int outStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                int cStride, int width, int height);
}

namespace {

enum class Packing { Uyvy, Yuy2 };

// Writes one packed row of exactly 2*width bytes. cu/cv are null when the
// picture has no chroma row: the chroma is then neutral.
template <Packing P>
void PackRow(const uint8_t* yRow, const uint8_t* cu, const uint8_t* cv, uint8_t* out, int width)
{
    static const uint8_t kNeutral[1] = {128};
    // Whole pixel pairs. For width 35 this is 17, so the vector loop stops at 32, the pair loop
    // writes pixels 32 and 33, and the tail writes pixel 34.
    const int samples = width / 2;
    int x = 0;
#if defined(__SSE2__)
    if (cu) {
        // Sixteen pixels a step, only while a whole group fits in the row.
        for (; x + 16 <= 2 * samples; x += 16) {
            const __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yRow + x));
            // Loads just 8 bytes, the chroma of 16 pixels, so the read stays inside the chroma
            // row.
            const __m128i uv8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cu + x / 2));
            const __m128i vv8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cv + x / 2));
            const __m128i uv = _mm_unpacklo_epi8(uv8, vv8);  // U0 V0 U1 V1 ...
            __m128i lo, hi;
            if (P == Packing::Uyvy) {
                lo = _mm_unpacklo_epi8(uv, yv);
                hi = _mm_unpackhi_epi8(uv, yv);
            } else {
                lo = _mm_unpacklo_epi8(yv, uv);
                hi = _mm_unpackhi_epi8(yv, uv);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), hi);
        }
    }
#endif
    // The vector loop leaves x a multiple of 16, hence even, which keeps x / 2 on the right chroma
    // sample.
    for (; x + 1 < width; x += 2) {
        const uint8_t u = cu ? cu[x / 2] : kNeutral[0];
        const uint8_t v = cv ? cv[x / 2] : kNeutral[0];
        uint8_t* o = out + 2 * x;
        if (P == Packing::Uyvy) {
            o[0] = u;
            o[1] = yRow[x];
            o[2] = v;
            o[3] = yRow[x + 1];
        } else {
            o[0] = yRow[x];
            o[1] = u;
            o[2] = yRow[x + 1];
            o[3] = v;
        }
    }
    // Reached only for odd widths. With width 5, x is 4: chroma sample 2 is used and bytes 8 and 9
    // end the row at 2 * width.
    if (x < width) {
        // An odd last pixel: its two bytes, with its own chroma sample.
        const uint8_t u = cu ? cu[x / 2] : kNeutral[0];
        uint8_t* o = out + 2 * x;
        if (P == Packing::Uyvy) {
            o[0] = u;
            o[1] = yRow[x];
        } else {
            o[0] = yRow[x];
            o[1] = u;
        }
    }
}

template <Packing P>
void I420ToPacked(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width,
                  int height)
{
    if (!y || !dst || width < 1 || height < 1 || pitch < 2 * width)
        return;
    const int chromaWidth = (width + 1) / 2;
    const int chromaRows = (height + 1) / 2;
    // A missing chroma plane refuses the picture before any byte is written, unlike I420ToYv12,
    // which has copied the luma by then.
    if (chromaWidth > 0 && chromaRows > 0 && (!u || !v))
        return;
    for (int r = 0; r < height; ++r) {
        const uint8_t* cu = nullptr;
        const uint8_t* cv = nullptr;
        if (chromaRows > 0 && chromaWidth > 0) {
            // Two picture rows share a chroma row: height 5 gives 0, 0, 1, 1, 2.
            int c = r / 2;
            if (c >= chromaRows)
                c = chromaRows - 1;
            cu = u + static_cast<std::ptrdiff_t>(c) * chromaWidth;
            cv = v + static_cast<std::ptrdiff_t>(c) * chromaWidth;
        }
        PackRow<P>(y + static_cast<std::ptrdiff_t>(r) * width, cu, cv, dst + static_cast<std::ptrdiff_t>(r) * pitch, width);
    }
}

}  // namespace

void I420ToYv12(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height)
{
    if (!y || !dst || width < 1 || height < 1 || pitch < width)
        return;
    for (int r = 0; r < height; ++r)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(r) * pitch, y + static_cast<std::ptrdiff_t>(r) * width,
                    static_cast<size_t>(width));
    // From here on an early return leaves the luma written and the chroma bytes of dst as they
    // were.
    if (!u || !v)
        return;
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    const int cp = pitch / 2;
    // Width 5 with pitch 5 gives cp 2 against cw 3, so only luma is copied; pitch 6 is enough for
    // both.
    if (cp < cw)
        return;
    size_t vOffset, uOffset;
    // Pitch 8 and height 4 put V at 32 and U at 40.
    Yv12ChromaOffsets(pitch, height, &vOffset, &uOffset);
    uint8_t* dv = dst + vOffset;
    uint8_t* du = dst + uOffset;
    for (int r = 0; r < ch; ++r) {
        std::memcpy(dv + static_cast<std::ptrdiff_t>(r) * cp, v + static_cast<std::ptrdiff_t>(r) * cw, static_cast<size_t>(cw));
        std::memcpy(du + static_cast<std::ptrdiff_t>(r) * cp, u + static_cast<std::ptrdiff_t>(r) * cw, static_cast<size_t>(cw));
    }
}

// The signature must stay that of I420Converter so the function can be handed out as a pointer.
void I420ToUyvy(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height)
{
    I420ToPacked<Packing::Uyvy>(y, u, v, dst, pitch, width, height);
}

void I420ToYuy2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height)
{
    I420ToPacked<Packing::Yuy2>(y, u, v, dst, pitch, width, height);
}

void I420ToRgb32(uint8_t* dst, int dstWidth, const uint8_t* y, const uint8_t* c1, const uint8_t* c2, int yStride,
                 int cStride, int width, int height)
{
    // dst rows hold dstWidth 32-bit pixels; Qt's RGB32 rows are 4-byte aligned.
    YuvConvert::Convert420(reinterpret_cast<uint32_t*>(dst), dstWidth, y, c1, c2, yStride, cStride, width, height);
}
