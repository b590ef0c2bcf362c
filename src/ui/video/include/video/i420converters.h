#pragma once
// Converters from a planar I420 picture (Y plane, then U and V planes of half
// width and half height) into the layouts of the YUV surfaces and into 32-bit
// RGB for Qt painting.
//
// Threading: reentrant free functions over caller-owned buffers.

#include <cstddef>
#include <cstdint>

// Planes of a contiguous I420 picture as the playback layer delivers it: Y
// w*h, then U and V of ((w+1)/2) x ((h+1)/2) each, so odd sizes keep their
// last row and column.
struct I420Layout {
    int chromaWidth;
    int chromaHeight;
    size_t uOffset;
    size_t vOffset;
    size_t size;  // bytes of the whole picture
};
inline I420Layout I420LayoutOf(int width, int height)
{
    I420Layout l;
    l.chromaWidth = (width + 1) / 2;
    l.chromaHeight = (height + 1) / 2;
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t chroma = static_cast<size_t>(l.chromaWidth) * static_cast<size_t>(l.chromaHeight);
    l.uOffset = area;
    l.vOffset = area + chroma;
    l.size = area + 2 * chroma;
    return l;
}

// A converter into a YUV surface: (Y, U, V, destination, destination pitch in
// bytes, width, height). This is also the converter type handed out with an
// off-screen surface.
using I420Converter = void (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch,
                               int width, int height);

// Y rows to dst with the pitch; then (height+1)/2 rows of (width+1)/2 bytes
// of V to dst + pitch*height and of U right after the V plane, both with
// pitch/2 (V before U; see Yv12ChromaOffsets).
void I420ToYv12(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height);
// Offsets of the V and U planes in a YV12 surface of this pitch and height.
inline void Yv12ChromaOffsets(int pitch, int height, size_t* vOffset, size_t* uOffset)
{
    *vOffset = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    *uOffset = *vOffset + static_cast<size_t>(pitch / 2) * static_cast<size_t>((height + 1) / 2);
}

// Packed 4:2:2 rows of exactly 2*width bytes: U0 Y0 V0 Y1 ... (UYVY) and
// Y0 U0 Y1 V0 ... (YUY2), from chroma planes of (width+1)/2 x (height+1)/2.
// Output row r starts at dst + r*pitch and uses chroma row r/2. An odd last
// pixel gets its own chroma sample (U) and its two bytes; nothing is written
// past the row.
void I420ToUyvy(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height);
void I420ToYuy2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pitch, int width, int height);

// 32-bit pixels (bytes blue, green, red, 255), rows of dstWidth pixels (dst
// 4-byte aligned, as QImage rows are); c1 is
// the plane that follows Y (U) and c2 the last plane (V). Same coefficients
// and traversal as YUV420ToRGB32; a negative height reads bottom-up.
void I420ToRgb32(uint8_t* dst, int dstWidth, const uint8_t* y, const uint8_t* c1, const uint8_t* c2, int yStride,
                 int cStride, int width, int height);
