#include "yuvrowkernels.h"

#include "video/yuvtorgb.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define YUV_ROWS_AVX2 1
#define AVX2_FN __attribute__((target("avx2")))
namespace {

// The same arithmetic as the SSE2 path, on two 128-bit lanes at once: lane 0
// holds pixels 0..15 of a 32-pixel step and lane 1 pixels 16..31; the stores
// put the lanes back in order.
struct Coefficients256 {
    __m256i blue, green, red, luma, offset16, offset128, alpha;
};

AVX2_FN inline Coefficients256 MakeCoefficients256()
{
    Coefficients256 c;
    c.blue = _mm256_set1_epi32(16531 & 0xffff);
    c.green = _mm256_set1_epi32(static_cast<int>((uint32_t(uint16_t(-6660)) << 16) | uint16_t(-3203)));
    c.red = _mm256_set1_epi32(static_cast<int>(uint32_t(13074) << 16));
    c.luma = _mm256_set1_epi16(9535);
    c.offset16 = _mm256_set1_epi16(16);
    c.offset128 = _mm256_set1_epi16(128);
    c.alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
    return c;
}

AVX2_FN inline __m256i Channel256(const __m256i l[4], const __m256i c[4])
{
    const __m256i a = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(l[0], c[0]), 13),
                                         _mm256_srai_epi32(_mm256_add_epi32(l[1], c[1]), 13));
    const __m256i b = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(l[2], c[2]), 13),
                                         _mm256_srai_epi32(_mm256_add_epi32(l[3], c[3]), 13));
    return _mm256_packus_epi16(a, b);
}

AVX2_FN inline void Row32(const uint8_t* y, const __m256i cb[4], const __m256i cg[4], const __m256i cr[4],
                          const Coefficients256& k, uint32_t* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i yv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    const __m256i yLo = _mm256_sub_epi16(_mm256_unpacklo_epi8(yv, zero), k.offset16);
    const __m256i yHi = _mm256_sub_epi16(_mm256_unpackhi_epi8(yv, zero), k.offset16);
    __m256i l[4];
    __m256i pl = _mm256_mullo_epi16(yLo, k.luma), ph = _mm256_mulhi_epi16(yLo, k.luma);
    l[0] = _mm256_unpacklo_epi16(pl, ph);
    l[1] = _mm256_unpackhi_epi16(pl, ph);
    pl = _mm256_mullo_epi16(yHi, k.luma);
    ph = _mm256_mulhi_epi16(yHi, k.luma);
    l[2] = _mm256_unpacklo_epi16(pl, ph);
    l[3] = _mm256_unpackhi_epi16(pl, ph);
    const __m256i b = Channel256(l, cb), g = Channel256(l, cg), r = Channel256(l, cr);
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
    const __m256i raLo = _mm256_unpacklo_epi8(r, k.alpha), raHi = _mm256_unpackhi_epi8(r, k.alpha);
    const __m256i p0 = _mm256_unpacklo_epi16(bgLo, raLo), p1 = _mm256_unpackhi_epi16(bgLo, raLo);
    const __m256i p2 = _mm256_unpacklo_epi16(bgHi, raHi), p3 = _mm256_unpackhi_epi16(bgHi, raHi);
    __m256i* o = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(o + 0, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
    _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
}

// Chroma terms of sixteen samples laid out eight per lane.
AVX2_FN inline void ChromaTerms16(__m256i u16, __m256i v16, const Coefficients256& k, __m256i cb[2], __m256i cg[2],
                                  __m256i cr[2])
{
    const __m256i uvLo = _mm256_unpacklo_epi16(u16, v16);
    const __m256i uvHi = _mm256_unpackhi_epi16(u16, v16);
    cb[0] = _mm256_madd_epi16(uvLo, k.blue);
    cb[1] = _mm256_madd_epi16(uvHi, k.blue);
    cg[0] = _mm256_madd_epi16(uvLo, k.green);
    cg[1] = _mm256_madd_epi16(uvHi, k.green);
    cr[0] = _mm256_madd_epi16(uvLo, k.red);
    cr[1] = _mm256_madd_epi16(uvHi, k.red);
}

// Two rows from one chroma row in 16-bit lanes, with the results of the
// 32-bit sums. With s = 8 * ((Y - 16) * 9535 + chroma term), a channel is
// floor(s / 65536), clamped. Split s = 65536 * (T + H) + (low + L), where
//   76280 * Y = 65536 * T + low exactly, low signed in -32768 .. 32767, so
//     T = Y + round(10744 * Y / 65536) and low = 10744 * Y mod 65536;
//   e = 8 * (term - 152560) - 32768, H = e >> 16, L = (e & 0xffff) + 32768,
//     so low + L lies in 0 .. 131070 and carries at most one.
// The carry is low > 65535 - L, a signed compare against
// K = (e & 0xffff) ^ 0x7fff, so a channel is T + H - (low > K ? -1 : 0):
// within -278 .. 534, and saturating it to a byte is the clamp.
//
// A 32-pixel step works on two halves of sixteen pixels in 16-bit lanes,
// half 0 holding pixels 0..3, 8..11 | 4..7, 12..15 and half 1 the same of
// 16..31: saturated and interleaved in-lane, a half comes out as pixels 0..7
// and 8..15. The chroma terms are laid out to match, two 16-bit copies a
// sample.
struct ChromaHalf {
    __m256i high[3];   // H of blue, green, red
    __m256i limit[3];  // K of blue, green, red
};

// The chroma terms of sixteen samples, in the sample order 0, 1, 4, 5, 8, 9,
// 12, 13 | 2, 3, 6, 7, 10, 11, 14, 15: the low words of each lane belong to
// half 0 and the high words to half 1, in the order of their pixel pairs.
// Blue and red each depend on one plane: with U' = 8 * U + 27008 the blue
// e is 16531 * U' - 7090 * 65536 (and with V' = 8 * V + 6720 the red e is
// 13074 * V' - 1564 * 65536): the offsets leave only a multiple of 65536
// beside the product, so H and K come from the high and low words of one
// 16-bit product. Green takes the madd of (U', V') pairs with its bias.
struct ChromaTerms {
    __m256i blueHigh, blueLimit, redHigh, redLimit;
    __m256i uv[2];  // (U', V') pairs of half 0 and half 1
};

AVX2_FN inline __m256i SamplesTimes8(const uint8_t* c, int16_t offset)
{
    // Both lanes get all sixteen samples; each picks and widens its own.
    const __m256i order = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 2, -1, 3, -1,
                                           6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
    const __m256i s = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c))), order);
    return _mm256_add_epi16(_mm256_slli_epi16(s, 3), _mm256_set1_epi16(offset));
}

AVX2_FN inline ChromaTerms MakeChromaTerms(const uint8_t* u, const uint8_t* v)
{
    const __m256i flip = _mm256_set1_epi16(0x7fff);
    const __m256i u8 = SamplesTimes8(u, 27008);
    const __m256i v8 = SamplesTimes8(v, 6720);
    ChromaTerms t;
    t.blueHigh = _mm256_add_epi16(_mm256_mulhi_epi16(u8, _mm256_set1_epi16(16531)), _mm256_set1_epi16(-7090));
    t.blueLimit = _mm256_xor_si256(_mm256_mullo_epi16(u8, _mm256_set1_epi16(16531)), flip);
    t.redHigh = _mm256_add_epi16(_mm256_mulhi_epi16(v8, _mm256_set1_epi16(13074)), _mm256_set1_epi16(-1564));
    t.redLimit = _mm256_xor_si256(_mm256_mullo_epi16(v8, _mm256_set1_epi16(13074)), flip);
    t.uv[0] = _mm256_unpacklo_epi16(u8, v8);
    t.uv[1] = _mm256_unpackhi_epi16(u8, v8);
    return t;
}

// Each sample's terms twice, for the two pixels of its pair.
AVX2_FN inline __m256i Twice(__m256i w, int half)
{
    return half ? _mm256_unpackhi_epi16(w, w) : _mm256_unpacklo_epi16(w, w);
}

AVX2_FN inline ChromaHalf ChromaTermsHalf(const ChromaTerms& t, int half)
{
    // Green: e = madd of (U', V') with (-3203, -6660) plus the bias
    // 8 * (128 * 9863 - 152560) - 32768 + 3203 * 27008 + 6660 * 6720.
    const __m256i coef = _mm256_set1_epi32(static_cast<int>((uint32_t(uint16_t(-6660)) << 16) | uint16_t(-3203)));
    const __m256i bias = _mm256_set1_epi32(8 * (128 * 9863 - 152560) - 32768 + 3203 * 27008 + 6660 * 6720);
    const __m256i lowTwice = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5,
                                              4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    const __m256i highTwice = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3,
                                               6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
    const __m256i e = _mm256_add_epi32(_mm256_madd_epi16(t.uv[half], coef), bias);
    ChromaHalf c;
    c.high[0] = Twice(t.blueHigh, half);
    c.limit[0] = Twice(t.blueLimit, half);
    c.high[1] = _mm256_shuffle_epi8(e, highTwice);
    c.limit[1] = _mm256_xor_si256(_mm256_shuffle_epi8(e, lowTwice), _mm256_set1_epi16(0x7fff));
    c.high[2] = Twice(t.redHigh, half);
    c.limit[2] = Twice(t.redLimit, half);
    return c;
}

// Luma of a half in 16-bit lanes: both lanes get its sixteen samples, and
// each picks and widens its own.
AVX2_FN inline __m256i LumaHalf(const uint8_t* y)
{
    const __m256i order = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 4, -1, 5, -1,
                                           6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y))),
                               order);
}

// Blue, green and red of the sixteen pixels of a half.
AVX2_FN inline void Channels16(__m256i ys, const ChromaHalf& c, __m256i v[3])
{
    const __m256i t = _mm256_add_epi16(ys, _mm256_mulhrs_epi16(ys, _mm256_set1_epi16(5372)));
    const __m256i low = _mm256_mullo_epi16(ys, _mm256_set1_epi16(10744));
    for (int k = 0; k < 3; ++k)
        v[k] = _mm256_sub_epi16(_mm256_add_epi16(t, c.high[k]), _mm256_cmpgt_epi16(low, c.limit[k]));
}

// The channels of a half of the first row (a) and of the second (b; a again
// for a single row) saturated together, so that each lane holds eight pixels
// of a and then eight of b; in-lane unpacks pair blue with green and red with
// 255 and then make the pixels.
template <bool TwoRows>
AVX2_FN inline void StoreHalves(const __m256i a[3], const __m256i b[3], uint32_t* outA, uint32_t* outB)
{
    const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i blue = _mm256_packus_epi16(a[0], b[0]);
    const __m256i green = _mm256_packus_epi16(a[1], b[1]);
    const __m256i red = _mm256_packus_epi16(a[2], b[2]);
    const __m256i bgA = _mm256_unpacklo_epi8(blue, green), raA = _mm256_unpacklo_epi8(red, alpha);
    __m256i* o = reinterpret_cast<__m256i*>(outA);
    _mm256_storeu_si256(o + 0, _mm256_unpacklo_epi16(bgA, raA));
    _mm256_storeu_si256(o + 1, _mm256_unpackhi_epi16(bgA, raA));
    if (TwoRows) {
        const __m256i bgB = _mm256_unpackhi_epi8(blue, green), raB = _mm256_unpackhi_epi8(red, alpha);
        o = reinterpret_cast<__m256i*>(outB);
        _mm256_storeu_si256(o + 0, _mm256_unpacklo_epi16(bgB, raB));
        _mm256_storeu_si256(o + 1, _mm256_unpackhi_epi16(bgB, raB));
    }
}

template <bool TwoRows>
AVX2_FN inline int Rows420Avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                               uint32_t* out0, uint32_t* out1, int pairs)
{
    int p = 0;
    // The chroma terms of sixteen samples serve 32 pixels of both rows.
    for (; p + 16 <= pairs; p += 16) {
        const ChromaTerms terms = MakeChromaTerms(u + p, v + p);
        for (int h = 0; h < 2; ++h) {
            const ChromaHalf c = ChromaTermsHalf(terms, h);
            __m256i a[3];
            Channels16(LumaHalf(y0 + 2 * p + 16 * h), c, a);
            if (TwoRows) {
                __m256i b[3];
                Channels16(LumaHalf(y1 + 2 * p + 16 * h), c, b);
                StoreHalves<true>(a, b, out0 + 2 * p + 16 * h, out1 + 2 * p + 16 * h);
            } else {
                StoreHalves<false>(a, a, out0 + 2 * p + 16 * h, nullptr);
            }
        }
    }
    return p;
}

// Returns the number of pixel pairs done, a multiple of sixteen.
AVX2_FN int Row420Avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* out0,
                       uint32_t* out1, int pairs)
{
    return y1 ? Rows420Avx2<true>(y0, y1, u, v, out0, out1, pairs)
              : Rows420Avx2<false>(y0, y1, u, v, out0, out1, pairs);
}

// The same two-row arithmetic on 512-bit vectors. One vector holds the 32
// pixels of a row that sixteen chroma samples serve, lane j holding pixels
// 4j..4j+3 and 16+4j..16+4j+3, so that the in-lane saturation and
// interleave of StoreHalves give pixels 0..15 and then 16..31 in order. The
// chroma terms are laid out to match, a copy for each pixel, and serve both
// rows as they are.
#define AVX512_FN __attribute__((target("avx2,avx512f,avx512bw")))

constexpr __mmask16 kAll16 = 0xFFFF;

struct ChromaTerms512 {
    __m512i high[3];   // H of blue, green, red
    __m512i limit[3];  // K of blue, green, red
};

// Sixteen samples times 8 plus the offset, in 16-bit lanes: lane j takes
// samples 2j, 2j+1, 8+2j and 9+2j, each twice.
AVX512_FN inline __m512i Samples512Times8(const uint8_t* c, int16_t offset)
{
    // Words 0xFF00 | n pick byte n and zero the high byte.
    alignas(64) static const uint16_t kOrder[32] = {
        0xFF00, 0xFF00, 0xFF01, 0xFF01, 0xFF08, 0xFF08, 0xFF09, 0xFF09,  //
        0xFF02, 0xFF02, 0xFF03, 0xFF03, 0xFF0A, 0xFF0A, 0xFF0B, 0xFF0B,  //
        0xFF04, 0xFF04, 0xFF05, 0xFF05, 0xFF0C, 0xFF0C, 0xFF0D, 0xFF0D,  //
        0xFF06, 0xFF06, 0xFF07, 0xFF07, 0xFF0E, 0xFF0E, 0xFF0F, 0xFF0F};
    // (The zero-masking forms here and below stand for the plain ones, whose
    // undefined pass-through GCC 12 reports as used uninitialised.)
    const __m512i s = _mm512_shuffle_epi8(
        _mm512_maskz_broadcast_i32x4(kAll16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c))),
        _mm512_load_si512(kOrder));
    return _mm512_add_epi16(_mm512_slli_epi16(s, 3), _mm512_set1_epi16(offset));
}

// The terms of ChromaTerms and ChromaTermsHalf, one per pixel.
AVX512_FN inline ChromaTerms512 MakeChromaTerms512(const uint8_t* u, const uint8_t* v)
{
    const __m512i flip = _mm512_set1_epi16(0x7fff);
    const __m512i u8 = Samples512Times8(u, 27008);
    const __m512i v8 = Samples512Times8(v, 6720);
    ChromaTerms512 t;
    t.high[0] = _mm512_add_epi16(_mm512_mulhi_epi16(u8, _mm512_set1_epi16(16531)), _mm512_set1_epi16(-7090));
    t.limit[0] = _mm512_xor_si512(_mm512_mullo_epi16(u8, _mm512_set1_epi16(16531)), flip);
    t.high[2] = _mm512_add_epi16(_mm512_mulhi_epi16(v8, _mm512_set1_epi16(13074)), _mm512_set1_epi16(-1564));
    t.limit[2] = _mm512_xor_si512(_mm512_mullo_epi16(v8, _mm512_set1_epi16(13074)), flip);
    // Green: e of each pixel's (U', V') pair as in ChromaTermsHalf; the
    // 32-bit sums of words 0..3 and 4..7 of each lane pack back in order.
    const __m512i coef = _mm512_set1_epi32(static_cast<int>((uint32_t(uint16_t(-6660)) << 16) | uint16_t(-3203)));
    const __m512i bias = _mm512_set1_epi32(8 * (128 * 9863 - 152560) - 32768 + 3203 * 27008 + 6660 * 6720);
    const __m512i lowWord = _mm512_set1_epi32(0xffff);
    const __m512i e0 = _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(u8, v8), coef), bias);
    const __m512i e1 = _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(u8, v8), coef), bias);
    t.high[1] = _mm512_packs_epi32(_mm512_maskz_srai_epi32(kAll16, e0, 16), _mm512_maskz_srai_epi32(kAll16, e1, 16));
    t.limit[1] = _mm512_xor_si512(
        _mm512_packus_epi32(_mm512_and_si512(e0, lowWord), _mm512_and_si512(e1, lowWord)), flip);
    return t;
}

// The 32 luma samples of a row in the order of the lanes, 16-bit.
AVX512_FN inline __m512i Luma512(const uint8_t* y)
{
    const __m256i quads = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)),
                                                      _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    return _mm512_cvtepu8_epi16(quads);
}

// As Channels16: T + H, plus one where the low words carry.
AVX512_FN inline void Channels32(__m512i ys, const ChromaTerms512& c, __m512i v[3])
{
    const __m512i t = _mm512_add_epi16(ys, _mm512_mulhrs_epi16(ys, _mm512_set1_epi16(5372)));
    const __m512i low = _mm512_mullo_epi16(ys, _mm512_set1_epi16(10744));
    const __m512i one = _mm512_set1_epi16(1);
    for (int k = 0; k < 3; ++k) {
        const __m512i sum = _mm512_add_epi16(t, c.high[k]);
        v[k] = _mm512_mask_add_epi16(sum, _mm512_cmpgt_epi16_mask(low, c.limit[k]), sum, one);
    }
}

// As StoreHalves, 32 pixels of each row.
template <bool TwoRows>
AVX512_FN inline void Store512(const __m512i a[3], const __m512i b[3], uint32_t* outA, uint32_t* outB)
{
    const __m512i alpha = _mm512_set1_epi8(static_cast<char>(0xFF));
    const __m512i blue = _mm512_packus_epi16(a[0], b[0]);
    const __m512i green = _mm512_packus_epi16(a[1], b[1]);
    const __m512i red = _mm512_packus_epi16(a[2], b[2]);
    const __m512i bgA = _mm512_unpacklo_epi8(blue, green), raA = _mm512_unpacklo_epi8(red, alpha);
    _mm512_storeu_si512(outA, _mm512_unpacklo_epi16(bgA, raA));
    _mm512_storeu_si512(outA + 16, _mm512_unpackhi_epi16(bgA, raA));
    if (TwoRows) {
        const __m512i bgB = _mm512_unpackhi_epi8(blue, green), raB = _mm512_unpackhi_epi8(red, alpha);
        _mm512_storeu_si512(outB, _mm512_unpacklo_epi16(bgB, raB));
        _mm512_storeu_si512(outB + 16, _mm512_unpackhi_epi16(bgB, raB));
    }
}

template <bool TwoRows>
AVX512_FN inline int Rows420Avx512(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                   uint32_t* out0, uint32_t* out1, int pairs)
{
    int p = 0;
    for (; p + 16 <= pairs; p += 16) {
        const ChromaTerms512 c = MakeChromaTerms512(u + p, v + p);
        __m512i a[3];
        Channels32(Luma512(y0 + 2 * p), c, a);
        if (TwoRows) {
            __m512i b[3];
            Channels32(Luma512(y1 + 2 * p), c, b);
            Store512<true>(a, b, out0 + 2 * p, out1 + 2 * p);
        } else {
            Store512<false>(a, a, out0 + 2 * p, nullptr);
        }
    }
    return p;
}

// Returns the number of pixel pairs done, a multiple of sixteen.
AVX512_FN int Row420Avx512(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                           uint32_t* out0, uint32_t* out1, int pairs)
{
    return y1 ? Rows420Avx512<true>(y0, y1, u, v, out0, out1, pairs)
              : Rows420Avx512<false>(y0, y1, u, v, out0, out1, pairs);
}

// Asks for the line at p ahead of its use.
inline void Prefetch(const void* p)
{
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
}

// The two rows one after the other, each a single sequential stream: the
// first row keeps the chroma terms of its steps, up to a row of 2048 pixels
// at a time, and the second reads them back instead of working them out
// again. With that work gone the steps outrun the processor's own
// prefetching from memory, so each step asks for the samples and the output
// lines kPrefetchPixels ahead (past the end of a row: the start of the
// next, where rows follow one another). Returns the number of pixel pairs
// done, a multiple of sixteen.
AVX512_FN int Row420Avx512OneByOne(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                   uint32_t* out0, uint32_t* out1, int pairs)
{
    constexpr int kKeptSteps = 64;
    constexpr int kPrefetchPixels = 1024;
    ChromaTerms512 kept[kKeptSteps];
    int p = 0;
    while (p + 16 <= pairs) {
        const int steps = std::min(kKeptSteps, (pairs - p) / 16);
        for (int s = 0; s < steps; ++s) {
            const int q = p + 16 * s;
            Prefetch(y0 + 2 * q + kPrefetchPixels);
            Prefetch(u + q + kPrefetchPixels / 2);
            Prefetch(v + q + kPrefetchPixels / 2);
            Prefetch(out0 + 2 * q + kPrefetchPixels);
            Prefetch(out0 + 2 * q + kPrefetchPixels + 16);
            kept[s] = MakeChromaTerms512(u + q, v + q);
            __m512i a[3];
            Channels32(Luma512(y0 + 2 * q), kept[s], a);
            Store512<false>(a, a, out0 + 2 * q, nullptr);
        }
        for (int s = 0; s < steps; ++s) {
            const int q = p + 16 * s;
            Prefetch(y1 + 2 * q + kPrefetchPixels);
            Prefetch(out1 + 2 * q + kPrefetchPixels);
            Prefetch(out1 + 2 * q + kPrefetchPixels + 16);
            __m512i b[3];
            Channels32(Luma512(y1 + 2 * q), kept[s], b);
            Store512<false>(b, b, out1 + 2 * q, nullptr);
        }
        p += 16 * steps;
    }
    return p;
}

AVX2_FN int Row444Avx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t* out, int width)
{
    const Coefficients256 k = MakeCoefficients256();
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // In-lane unpacks give lane 0 samples 0..7 / 8..15 and lane 1 16..23 / 24..31,
        // which is the order Row32 expects.
        const __m256i uv8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x));
        const __m256i vv8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x));
        __m256i cb[4], cg[4], cr[4];
        ChromaTerms16(_mm256_sub_epi16(_mm256_unpacklo_epi8(uv8, zero), k.offset128),
                      _mm256_sub_epi16(_mm256_unpacklo_epi8(vv8, zero), k.offset128), k, cb, cg, cr);
        ChromaTerms16(_mm256_sub_epi16(_mm256_unpackhi_epi8(uv8, zero), k.offset128),
                      _mm256_sub_epi16(_mm256_unpackhi_epi8(vv8, zero), k.offset128), k, cb + 2, cg + 2, cr + 2);
        Row32(y + x, cb, cg, cr, k, out + x);
    }
    return x;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The 512-bit kernel needs AVX-512BW. The first processors with it slow
// their clock markedly for 512-bit multiplies, which costs the rest of the
// program more than the kernel saves; VBMI came with the generations that do
// not, so it stands for them.
bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

}  // namespace
#endif

namespace YuvRows {

#if defined(__SSE2__)
namespace {

// The fixed-point sums of the tables, computed exactly in 32-bit lanes:
// (Y - 16) * 9535 + chroma term, then >> 13 and saturated to 0..255.
struct Coefficients {
    __m128i blue, green, red;  // madd coefficients for (U - 128, V - 128) pairs
    __m128i luma;
    __m128i offset16, offset128;
    __m128i alpha;
};

inline Coefficients MakeCoefficients()
{
    Coefficients c;
    c.blue = _mm_set1_epi32(16531 & 0xffff);                                   // (16531, 0)
    c.green = _mm_set1_epi32(static_cast<int>((uint32_t(uint16_t(-6660)) << 16) | uint16_t(-3203)));  // (-3203, -6660)
    c.red = _mm_set1_epi32(static_cast<int>(uint32_t(13074) << 16));           // (0, 13074)
    c.luma = _mm_set1_epi16(9535);
    c.offset16 = _mm_set1_epi16(16);
    c.offset128 = _mm_set1_epi16(128);
    c.alpha = _mm_set1_epi8(static_cast<char>(0xFF));
    return c;
}

// Eight luma samples (16-bit, offset removed) to two vectors of 32-bit products.
inline void LumaProducts(__m128i y16, __m128i k, __m128i& lo, __m128i& hi)
{
    const __m128i pl = _mm_mullo_epi16(y16, k);
    const __m128i ph = _mm_mulhi_epi16(y16, k);
    lo = _mm_unpacklo_epi16(pl, ph);
    hi = _mm_unpackhi_epi16(pl, ph);
}

inline __m128i Channel(const __m128i l[4], const __m128i c[4])
{
    const __m128i a = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(l[0], c[0]), 13),
                                      _mm_srai_epi32(_mm_add_epi32(l[1], c[1]), 13));
    const __m128i b = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(l[2], c[2]), 13),
                                      _mm_srai_epi32(_mm_add_epi32(l[3], c[3]), 13));
    return _mm_packus_epi16(a, b);
}

inline __m128i Green(const __m128i l[4], const __m128i c[4])
{
    // The green chroma term is already negated in the coefficients.
    return Channel(l, c);
}

inline void Store16(uint32_t* out, __m128i b, __m128i g, __m128i r, __m128i a)
{
    const __m128i bgLo = _mm_unpacklo_epi8(b, g);
    const __m128i bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i raLo = _mm_unpacklo_epi8(r, a);
    const __m128i raHi = _mm_unpackhi_epi8(r, a);
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(bgLo, raLo));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, raLo));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, raHi));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, raHi));
}

inline void Row16(const uint8_t* y, const __m128i cb[4], const __m128i cg[4], const __m128i cr[4],
                  const Coefficients& k, uint32_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i yLo = _mm_sub_epi16(_mm_unpacklo_epi8(yv, zero), k.offset16);
    const __m128i yHi = _mm_sub_epi16(_mm_unpackhi_epi8(yv, zero), k.offset16);
    __m128i l[4];
    LumaProducts(yLo, k.luma, l[0], l[1]);
    LumaProducts(yHi, k.luma, l[2], l[3]);
    Store16(out, Channel(l, cb), Green(l, cg), Channel(l, cr), k.alpha);
}

// Chroma terms of eight (U, V) samples (16-bit, offset removed) as two vectors
// of four 32-bit values per channel.
inline void ChromaTerms8(__m128i u16, __m128i v16, const Coefficients& k, __m128i cb[2], __m128i cg[2],
                         __m128i cr[2])
{
    const __m128i uvLo = _mm_unpacklo_epi16(u16, v16);
    const __m128i uvHi = _mm_unpackhi_epi16(u16, v16);
    cb[0] = _mm_madd_epi16(uvLo, k.blue);
    cb[1] = _mm_madd_epi16(uvHi, k.blue);
    cg[0] = _mm_madd_epi16(uvLo, k.green);
    cg[1] = _mm_madd_epi16(uvHi, k.green);
    cr[0] = _mm_madd_epi16(uvLo, k.red);
    cr[1] = _mm_madd_epi16(uvHi, k.red);
}

inline void Duplicate(const __m128i c[2], __m128i d[4])
{
    d[0] = _mm_unpacklo_epi32(c[0], c[0]);
    d[1] = _mm_unpackhi_epi32(c[0], c[0]);
    d[2] = _mm_unpacklo_epi32(c[1], c[1]);
    d[3] = _mm_unpackhi_epi32(c[1], c[1]);
}

}  // namespace
#endif

Kernel420 Widest420Kernel()
{
#if defined(YUV_ROWS_AVX2)
    if (HasAvx512())
        return Kernel420::Avx512;
    if (HasAvx2())
        return Kernel420::Avx2;
#endif
#if defined(__SSE2__)
    return Kernel420::Sse2;
#else
    return Kernel420::Scalar;
#endif
}

void Row420(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* out0,
            uint32_t* out1, int pairs, Kernel420 kernel, RowOrder order)
{
    kernel = std::min(kernel, Widest420Kernel());
    const bool oneByOne = y1 && order == RowOrder::OneByOne;
    if (oneByOne && kernel != Kernel420::Avx512) {
        Row420(y0, nullptr, u, v, out0, nullptr, pairs, kernel);
        Row420(y1, nullptr, u, v, out1, nullptr, pairs, kernel);
        return;
    }
    int p = 0;
#if defined(YUV_ROWS_AVX2)
    if (kernel == Kernel420::Avx512)
        p = oneByOne ? Row420Avx512OneByOne(y0, y1, u, v, out0, out1, pairs)
                     : Row420Avx512(y0, y1, u, v, out0, out1, pairs);
    else if (kernel == Kernel420::Avx2)
        p = Row420Avx2(y0, y1, u, v, out0, out1, pairs);
#endif
#if defined(__SSE2__)
    const Coefficients k = MakeCoefficients();
    const __m128i zero = _mm_setzero_si128();
    for (; kernel != Kernel420::Scalar && p + 8 <= pairs; p += 8) {
        const __m128i u16 = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + p)), zero), k.offset128);
        const __m128i v16 = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + p)), zero), k.offset128);
        __m128i cb[2], cg[2], cr[2];
        ChromaTerms8(u16, v16, k, cb, cg, cr);
        __m128i db[4], dg[4], dr[4];
        Duplicate(cb, db);
        Duplicate(cg, dg);
        Duplicate(cr, dr);
        Row16(y0 + 2 * p, db, dg, dr, k, out0 + 2 * p);
        if (y1)
            Row16(y1 + 2 * p, db, dg, dr, k, out1 + 2 * p);
    }
#endif
    for (; p < pairs; ++p) {
        const uint8_t cu = u[p];
        const uint8_t cv = v[p];
        out0[2 * p] = YuvTables::Pixel(y0[2 * p], cu, cv);
        out0[2 * p + 1] = YuvTables::Pixel(y0[2 * p + 1], cu, cv);
        if (y1) {
            out1[2 * p] = YuvTables::Pixel(y1[2 * p], cu, cv);
            out1[2 * p + 1] = YuvTables::Pixel(y1[2 * p + 1], cu, cv);
        }
    }
}

void Row444(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t* out, int width)
{
    int x = 0;
#if defined(YUV_ROWS_AVX2)
    if (HasAvx2())
        x = Row444Avx2(y, u, v, out, width);
#endif
#if defined(__SSE2__)
    const Coefficients k = MakeCoefficients();
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
        const __m128i uv8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
        const __m128i vv8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
        __m128i cb[4], cg[4], cr[4];
        ChromaTerms8(_mm_sub_epi16(_mm_unpacklo_epi8(uv8, zero), k.offset128),
                     _mm_sub_epi16(_mm_unpacklo_epi8(vv8, zero), k.offset128), k, cb, cg, cr);
        ChromaTerms8(_mm_sub_epi16(_mm_unpackhi_epi8(uv8, zero), k.offset128),
                     _mm_sub_epi16(_mm_unpackhi_epi8(vv8, zero), k.offset128), k, cb + 2, cg + 2, cr + 2);
        Row16(y + x, cb, cg, cr, k, out + x);
    }
#endif
    for (; x < width; ++x)
        out[x] = YuvTables::Pixel(y[x], u[x], v[x]);
}

}  // namespace YuvRows
