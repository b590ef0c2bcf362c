#pragma once
// Converters from a planar I420 picture (Y plane, then U and V planes of half
// width and half height) into the layouts of the YUV surfaces and into 32-bit
// RGB for Qt painting.
//
// Threading: reentrant free functions over caller-owned buffers.

#include <cstdint>

// A converter into a YUV surface: (Y, U, V, destination, destination pitch in
// bytes, width, height). This is also the converter type handed out with an
// off-screen surface.
using I420Converter = void (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch,
                               int width, int height);

// Y rows to dst with the pitch; when height >= 2, height/2 rows of width/2
// bytes of V to dst + pitch*height and of U to dst + pitch*height*5/4, both
// with pitch/2 (V before U).
void I420ToYv12(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height);

// Packed 4:2:2 rows of exactly 2*width bytes: U0 Y0 V0 Y1 ... (UYVY) and
// Y0 U0 Y1 V0 ... (YUY2). Output row r starts at dst + r*pitch and uses
// chroma row r/2 (the last chroma row for the odd last row of an odd height;
// neutral chroma when the picture has no chroma row). An odd last pixel gets
// the last chroma sample and its two bytes; nothing is written past the row.
void I420ToUyvy(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height);
void I420ToYuy2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height);

// 32-bit pixels (bytes blue, green, red, 255), rows of dstWidth pixels (dst
// 4-byte aligned, as QImage rows are); c1 is
// the plane that follows Y (U) and c2 the last plane (V). Same coefficients
// and traversal as YUV420ToRGB32; a negative height reads bottom-up.
void I420ToRgb32(uint8_t* dst, int dstWidth, const uint8_t* y, const uint8_t* c1, const uint8_t* c2, int yStride,
                 int cStride, int width, int height);
