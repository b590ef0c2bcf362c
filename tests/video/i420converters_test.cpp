#include "video/i420converters.h"
#include "video/yuvtorgb.h"
#include "yuvrowkernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kGuard = 0xA5A5A5A5u;

std::array<uint8_t, 4> Bytes(uint32_t pixel)
{
    return {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16), uint8_t(pixel >> 24)};
}

// A 2 x 2 picture of one colour through both converters.
void ExpectColour(uint8_t y, uint8_t u, uint8_t v, std::array<uint8_t, 4> expected)
{
    const uint8_t yPlane[4] = {y, y, y, y};
    uint32_t a[4], b[4];
    I420ToRgb32(reinterpret_cast<uint8_t*>(a), 2, yPlane, &u, &v, 2, 1, 2, 2);
    YUV420ToRGB32(b, 2, yPlane, &v, &u, 2, 1, 2, 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Bytes(a[i]), expected) << int(y) << "," << int(u) << "," << int(v);
        EXPECT_EQ(Bytes(b[i]), expected) << int(y) << "," << int(u) << "," << int(v);
    }
}

}  // namespace

TEST(YuvConverters, KnownColours)
{
    ExpectColour(16, 128, 128, {0, 0, 0, 255});
    ExpectColour(235, 128, 128, {254, 254, 254, 255});
    ExpectColour(128, 128, 128, {130, 130, 130, 255});
    ExpectColour(255, 128, 128, {255, 255, 255, 255});
    ExpectColour(128, 255, 128, {255, 80, 130, 255});  // strong blue-difference
    ExpectColour(128, 128, 255, {130, 27, 255, 255});  // strong red-difference
    ExpectColour(81, 90, 240, {0, 0, 254, 255});
}

TEST(YuvConverters, TablesHoldTheFixedPointCoefficients)
{
    EXPECT_EQ(YuvTables::luma[16], 0);
    EXPECT_EQ(YuvTables::luma[255], 239 * 9535);
    EXPECT_EQ(YuvTables::blueU[0], -128 * 16531);
    EXPECT_EQ(YuvTables::greenU[255], 127 * 3203);
    EXPECT_EQ(YuvTables::greenV[1], -127 * 6660);
    EXPECT_EQ(YuvTables::redV[200], 72 * 13074);
}

// Both converters against a per-pixel model of the tables, over random sizes
// (odd widths and heights, padded strides, bottom-up pictures). Chroma planes
// are (w+1)/2 x (h+1)/2, so every pixel is converted, the odd last row and
// column included; stride padding keeps its guard.
TEST(YuvConverters, RandomPicturesMatchTheTableModel)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        const int width = 1 + int(rng() % 75);
        const int rows = 1 + int(rng() % 37);
        const int height = (rng() & 1) ? -rows : rows;
        const int yStride = width + int(rng() % 5);
        const int cStride = (width + 1) / 2 + int(rng() % 3);
        const int outStride = width + int(rng() % 4);
        std::vector<uint8_t> y(size_t(yStride) * rows), u(size_t(cStride) * ((rows + 1) / 2)), v(u.size());
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p)
                b = uint8_t(rng());
        std::vector<uint32_t> a(size_t(outStride) * rows, kGuard), b(a.size(), kGuard);
        I420ToRgb32(reinterpret_cast<uint8_t*>(a.data()), outStride, y.data(), u.data(), v.data(), yStride, cStride,
                    width, height);
        YUV420ToRGB32(b.data(), outStride, y.data(), v.data(), u.data(), yStride, cStride, width, height);
        ASSERT_EQ(a, b) << "round " << round;
        for (int r = 0; r < rows; ++r) {
            for (int x = 0; x < outStride; ++x) {
                uint32_t expected = kGuard;
                if (x < width) {
                    const int sy = height >= 0 ? r : rows - 1 - r;
                    const int cy = sy / 2;
                    expected = YuvTables::Pixel(y[size_t(sy) * yStride + x], u[size_t(cy) * cStride + x / 2],
                                                v[size_t(cy) * cStride + x / 2]);
                }
                ASSERT_EQ(a[size_t(r) * outStride + x], expected)
                    << "round " << round << " size " << width << "x" << height << " at " << x << "," << r;
            }
        }
    }
}

// The vector row kernels against the per-pixel model: every (Y, U, V)
// through the full-resolution rows, in rows long enough for the widest
// vectors and with a short tail; and whole pictures of the sizes recorders
// write, even and odd, with random samples, where each chroma sample serves
// two pixels of two rows.
TEST(YuvConverters, VectorRowsMatchTheTableModelForEverySample)
{
    constexpr int kWidth = 256 + 7;
    std::vector<uint8_t> y(kWidth), u(kWidth), v(kWidth);
    std::vector<uint32_t> out(kWidth);
    for (int cu = 0; cu < 256; ++cu) {
        for (int cv = 0; cv < 256; ++cv) {
            for (int x = 0; x < kWidth; ++x) {
                y[size_t(x)] = uint8_t(x);
                u[size_t(x)] = uint8_t(cu + x / 64);
                v[size_t(x)] = uint8_t(cv - x / 32);
            }
            YuvRows::Row444(y.data(), u.data(), v.data(), out.data(), kWidth);
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(out[size_t(x)], YuvTables::Pixel(y[size_t(x)], u[size_t(x)], v[size_t(x)]))
                    << "u " << int(u[size_t(x)]) << " v " << int(v[size_t(x)]) << " y " << int(y[size_t(x)]);
        }
    }
    std::mt19937 rng(7);
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{704, 576}, {1920, 1080}, {1281, 721}, {63, 5}, {33, 2}}) {
        const int cw = (width + 1) / 2;
        std::vector<uint8_t> py(size_t(width) * height), pu(size_t(cw) * ((height + 1) / 2)), pv(pu.size());
        for (auto* plane : {&py, &pu, &pv})
            for (auto& b : *plane)
                b = uint8_t(rng());
        std::vector<uint32_t> pic(size_t(width) * height);
        YUV420ToRGB32(pic.data(), width, py.data(), pv.data(), pu.data(), width, cw, width, height);
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x) {
                const size_t c = size_t(r / 2) * cw + x / 2;
                ASSERT_EQ(pic[size_t(r) * width + x], YuvTables::Pixel(py[size_t(r) * width + x], pu[c], pv[c]))
                    << width << "x" << height << " at " << x << "," << r;
            }
    }
}

// The two-row kernel against the per-pixel model for every (Y, U, V), at
// each vector width this processor runs: each call gives every chroma sample
// another U and V, and the four pixels it serves in the two rows four luma
// values; over the calls every triple comes up. A long row keeps the widest
// vectors busy, with a tail of seven. Both row orders: together, and one by
// one through the single-row kernels.
TEST(YuvConverters, TwoRowKernelMatchesTheTableModelForEveryTriple)
{
    constexpr int kPairs = 256 + 7;
    std::vector<uint8_t> y0(2 * kPairs), y1(2 * kPairs), u(kPairs), v(kPairs);
    std::vector<uint32_t> out0(2 * kPairs), out1(2 * kPairs);
    for (const auto kernel : {YuvRows::Kernel420::Sse2, YuvRows::Kernel420::Avx2, YuvRows::Kernel420::Avx512}) {
        if (kernel > YuvRows::Widest420Kernel())
            continue;
        for (const auto order : {YuvRows::RowOrder::Together, YuvRows::RowOrder::OneByOne}) {
            SCOPED_TRACE("kernel " + std::to_string(int(kernel)) + " order " + std::to_string(int(order)));
            for (int base = 0; base < 256; ++base) {
                for (int k = 0; k < 64; ++k) {
                    for (int p = 0; p < kPairs; ++p) {
                        u[size_t(p)] = uint8_t(base + 37 * p);
                        v[size_t(p)] = uint8_t(p);
                        y0[size_t(2 * p)] = uint8_t(4 * (k + p));
                        y0[size_t(2 * p + 1)] = uint8_t(4 * (k + p) + 1);
                        y1[size_t(2 * p)] = uint8_t(4 * (k + p) + 2);
                        y1[size_t(2 * p + 1)] = uint8_t(4 * (k + p) + 3);
                    }
                    YuvRows::Row420(y0.data(), y1.data(), u.data(), v.data(), out0.data(), out1.data(), kPairs,
                                    kernel, order);
                    for (int x = 0; x < 2 * kPairs; ++x) {
                        const uint8_t cu = u[size_t(x / 2)], cv = v[size_t(x / 2)];
                        ASSERT_EQ(out0[size_t(x)], YuvTables::Pixel(y0[size_t(x)], cu, cv))
                            << "y " << int(y0[size_t(x)]) << " u " << int(cu) << " v " << int(cv);
                        ASSERT_EQ(out1[size_t(x)], YuvTables::Pixel(y1[size_t(x)], cu, cv))
                            << "y " << int(y1[size_t(x)]) << " u " << int(cu) << " v " << int(cv);
                    }
                }
            }
        }
    }
}

// Whole pictures through I420ToRgb32 against the per-pixel model, at widths
// around the vector steps (16 and 32 pixels), odd and even sizes, both
// directions, with planes and rows that start at odd addresses (odd strides,
// planes one byte into their buffer) and output rows not on a vector
// boundary. Padding after each output row keeps its guard. The last three
// pictures are large enough to be converted one row at a time, the widest
// wider than the 2048 pixels whose chroma a row keeps for the next.
TEST(YuvConverters, PicturesAtOddSizesAndStridesMatchTheTableModel)
{
    std::mt19937 rng(42);
    const std::vector<std::pair<int, int>> sizes = {{31, 3},  {32, 2},   {33, 5},   {47, 4},    {63, 1},
                                                    {64, 7},  {65, 6},   {96, 3},   {127, 9},   {129, 2},
                                                    {704, 5}, {1281, 3}, {1920, 2}, {1919, 1},
                                                    {704, 577}, {1919, 139}, {4099, 65}};
    for (const auto& [width, rows] : sizes) {
        for (int down = 0; down < 2; ++down) {
            const int height = down ? -rows : rows;
            const int cw = (width + 1) / 2, ch = (rows + 1) / 2;
            const int yStride = width + 1 + 2 * int(rng() % 3);  // odd padding keeps rows unaligned
            const int cStride = cw + 1 + 2 * int(rng() % 3);
            const int outStride = width + 1 + int(rng() % 3);
            std::vector<uint8_t> y(1 + size_t(yStride) * rows), u(1 + size_t(cStride) * ch), v(u.size());
            for (auto* plane : {&y, &u, &v})
                for (auto& b : *plane)
                    b = uint8_t(rng());
            std::vector<uint32_t> out(1 + size_t(outStride) * rows, kGuard);
            I420ToRgb32(reinterpret_cast<uint8_t*>(out.data() + 1), outStride, y.data() + 1, u.data() + 1,
                        v.data() + 1, yStride, cStride, width, height);
            ASSERT_EQ(out[0], kGuard);
            for (int r = 0; r < rows; ++r) {
                const int sy = down ? rows - 1 - r : r;
                for (int x = 0; x < outStride; ++x) {
                    uint32_t expected = kGuard;
                    if (x < width) {
                        const size_t c = 1 + size_t(sy / 2) * cStride + size_t(x / 2);
                        expected = YuvTables::Pixel(y[1 + size_t(sy) * yStride + size_t(x)], u[c], v[c]);
                    }
                    ASSERT_EQ(out[1 + size_t(r) * outStride + size_t(x)], expected)
                        << width << "x" << height << " at " << x << "," << r;
                }
            }
        }
    }
}

TEST(YuvConverters, NegativeHeightSwapsTheRows)
{
    const uint8_t y[8] = {16, 60, 100, 140, 180, 200, 220, 235};
    const uint8_t u[2] = {90, 200};
    const uint8_t v[2] = {240, 30};
    uint32_t up[8], down[8];
    YUV420ToRGB32(up, 4, y, v, u, 4, 2, 4, 2);
    YUV420ToRGB32(down, 4, y, v, u, 4, 2, 4, -2);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(up[x], down[4 + x]);
        EXPECT_EQ(up[4 + x], down[x]);
    }
}

namespace {

struct Planes {
    std::vector<uint8_t> y, u, v;  // exact sizes: reading past them is caught by ASan
};

Planes RandomPlanes(std::mt19937& rng, int width, int height)
{
    Planes p;
    p.y.resize(size_t(width) * height);
    p.u.resize(size_t((width + 1) / 2) * ((height + 1) / 2));
    p.v.resize(p.u.size());
    for (auto* plane : {&p.y, &p.u, &p.v})
        for (auto& b : *plane)
            b = uint8_t(rng());
    return p;
}

// Chroma sample used for pixel x of output row r by the packed layouts.
uint8_t ChromaAt(const std::vector<uint8_t>& plane, int width, int height, int r, int x)
{
    const int cw = (width + 1) / 2;
    (void)height;
    return plane[size_t(r / 2) * cw + x / 2];
}

}  // namespace

// Packed rows are exactly 2*width bytes whatever the width; the bytes past
// the row (up to the pitch) and past the last row keep their guard.
TEST(YuvConverters, PackedConvertersStayInsideRowsAndPlanes)
{
    std::mt19937 rng(7);
    for (bool uyvy : {true, false}) {
        for (int width = 1; width <= 41; ++width) {
            for (int height = 1; height <= 5; ++height) {
                const Planes p = RandomPlanes(rng, width, height);
                const int pitch = 2 * width + 3;
                std::vector<uint8_t> dst(size_t(pitch) * height + 16, 0xEE);
                (uyvy ? I420ToUyvy : I420ToYuy2)(p.y.data(), p.u.data(), p.v.data(), dst.data(), pitch, width, height);
                for (int r = 0; r < height; ++r) {
                    const uint8_t* row = dst.data() + size_t(r) * pitch;
                    for (int x = 0; x < width; ++x) {
                        const uint8_t yv = p.y[size_t(r) * width + x];
                        const uint8_t c = (x % 2 == 0) ? ChromaAt(p.u, width, height, r, x)
                                                       : ChromaAt(p.v, width, height, r, x);
                        const uint8_t first = row[2 * x], second = row[2 * x + 1];
                        ASSERT_EQ(uyvy ? second : first, yv) << width << "x" << height << " " << x << "," << r;
                        ASSERT_EQ(uyvy ? first : second, c) << width << "x" << height << " " << x << "," << r;
                    }
                    for (int k = 2 * width; k < pitch; ++k)
                        ASSERT_EQ(row[k], 0xEE) << width << "x" << height << " row " << r;
                }
                for (size_t k = size_t(pitch) * height; k < dst.size(); ++k)
                    ASSERT_EQ(dst[k], 0xEE);
            }
        }
    }
}

TEST(YuvConverters, Yv12PutsVBeforeU)
{
    std::mt19937 rng(3);
    const int width = 6, height = 4, pitch = 8;
    const Planes p = RandomPlanes(rng, width, height);
    std::vector<uint8_t> dst(size_t(pitch) * height * 3 / 2, 0xEE);
    I420ToYv12(p.y.data(), p.u.data(), p.v.data(), dst.data(), pitch, width, height);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x)
            EXPECT_EQ(dst[size_t(r) * pitch + x], p.y[size_t(r) * width + x]);
    for (int r = 0; r < height / 2; ++r) {
        for (int x = 0; x < width / 2; ++x) {
            EXPECT_EQ(dst[size_t(pitch) * height + r * (pitch / 2) + x], p.v[size_t(r) * 3 + x]);
            EXPECT_EQ(dst[size_t(pitch) * height * 5 / 4 + r * (pitch / 2) + x], p.u[size_t(r) * 3 + x]);
        }
    }

    // Odd sizes: chroma (w+1)/2 x (h+1)/2, U right after the V plane; the
    // bytes between and after the planes keep their guard.
    for (const auto& [w, h] : {std::pair<int, int>{5, 3}, {7, 1}, {1, 1}}) {
        const Planes odd = RandomPlanes(rng, w, h);
        const int oddPitch = 16, cw = (w + 1) / 2, ch = (h + 1) / 2;
        std::vector<uint8_t> out(size_t(oddPitch) * h + 2 * size_t(oddPitch / 2) * ch + 8, 0xEE);
        I420ToYv12(odd.y.data(), odd.u.data(), odd.v.data(), out.data(), oddPitch, w, h);
        size_t vOffset, uOffset;
        Yv12ChromaOffsets(oddPitch, h, &vOffset, &uOffset);
        EXPECT_EQ(uOffset, vOffset + size_t(oddPitch / 2) * ch);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < oddPitch; ++x)
                EXPECT_EQ(out[size_t(r) * oddPitch + x], x < w ? odd.y[size_t(r) * w + x] : 0xEE);
        for (int r = 0; r < ch; ++r) {
            for (int x = 0; x < oddPitch / 2; ++x) {
                EXPECT_EQ(out[vOffset + size_t(r) * (oddPitch / 2) + x], x < cw ? odd.v[size_t(r) * cw + x] : 0xEE)
                    << w << "x" << h;
                EXPECT_EQ(out[uOffset + size_t(r) * (oddPitch / 2) + x], x < cw ? odd.u[size_t(r) * cw + x] : 0xEE)
                    << w << "x" << h;
            }
        }
        for (size_t k = uOffset + size_t(oddPitch / 2) * ch; k < out.size(); ++k)
            EXPECT_EQ(out[k], 0xEE);
    }
}

TEST(YuvConverters, LayoutOfOddSizedPictures)
{
    const I420Layout l = I420LayoutOf(353, 289);
    EXPECT_EQ(l.chromaWidth, 177);
    EXPECT_EQ(l.chromaHeight, 145);
    EXPECT_EQ(l.uOffset, 353u * 289u);
    EXPECT_EQ(l.vOffset, 353u * 289u + 177u * 145u);
    EXPECT_EQ(l.size, 353u * 289u + 2u * 177u * 145u);
    const I420Layout e = I420LayoutOf(352, 288);
    EXPECT_EQ(e.vOffset, 352u * 288u * 5 / 4);
    EXPECT_EQ(e.size, 352u * 288u * 3 / 2);
}
