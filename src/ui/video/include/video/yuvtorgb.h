#pragma once
// Planar YUV 4:2:0 to 32-bit pixels with the BT.601 coefficients, in fixed
// point with 8192 = 1.0. Pixels are the bytes blue, green, red, 255 in memory
// order: Qt's QImage::Format_RGB32 on little-endian machines.
//
// Threading: the tables are constant data made at compile time; the
// converter is reentrant and may run on any thread at once.

#include <array>
#include <cstdint>

namespace YuvTables {
// luma[i] = (i - 16) * 9535, blueU[i] = (i - 128) * 16531,
// greenU[i] = (i - 128) * 3203, greenV[i] = (i - 128) * 6660,
// redV[i] = (i - 128) * 13074.
extern const std::array<int32_t, 256> luma;
extern const std::array<int32_t, 256> blueU;
extern const std::array<int32_t, 256> greenU;
extern const std::array<int32_t, 256> greenV;
extern const std::array<int32_t, 256> redV;

// One pixel from the tables: B | G << 8 | R << 16 | 0xFF << 24.
uint32_t Pixel(uint8_t y, uint8_t u, uint8_t v);
}  // namespace YuvTables

// Kept for callers that initialise the converter at start-up: the tables are
// constant, so this does nothing.
void InitYUVTables();

// Converts one picture. out holds rows of outStride pixels. The chroma planes
// are (width+1)/2 x (|height|+1)/2: source pixel (x, y) uses chroma sample
// (x/2, y/2), so an odd last row or column is converted too. A negative
// height reads the picture from its last row upwards. Null planes or an
// empty size do nothing.
void YUV420ToRGB32(uint32_t* out, int outStride, const uint8_t* y, const uint8_t* v, const uint8_t* u,
                   int yStride, int cStride, int width, int height);
