/*
 * Keeps one reusable heap block for 32-bit RGB pixels and converts planar I420 frames into it. The
 * block stays owned here, so a returned pointer holds only until a later call reallocates or frees
 * it.
 */
#include "video/rgbframebuffer.h"

#include "video/i420converters.h"

#include <QtGlobal>

#include <new>

CRgbFrameBuffer::CRgbFrameBuffer() = default;
CRgbFrameBuffer::~CRgbFrameBuffer() = default;

uint8_t* CRgbFrameBuffer::Alloc(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (width > kMaxSide || height > kMaxSide) {
        Free();
        return nullptr;
    }
    const int64_t n = int64_t(width) * height * 4;
    // A block up to twice the need is reused: 640x480 needs 1228800 bytes, so one of 2457600 still
    // serves.
    if (m_data && n <= m_size && m_size <= 2 * n)
        return m_data.get();
    Free();
    m_data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(n)]());
    if (!m_data) {
        qDebug("allocate RGB buffer failed");
        return nullptr;
    }
    m_size = n;
    return m_data.get();
}

void CRgbFrameBuffer::Free()
{
    m_data.reset();
    m_size = 0;
}

uint8_t* CRgbFrameBuffer::ConvertI420(const uint8_t* i420, int width, int height)
{
    if (!i420)
        return nullptr;
    uint8_t* out = Alloc(width, height);
    if (!out)
        return nullptr;
    const I420Layout l = I420LayoutOf(width, height);
    I420ToRgb32(out, width, i420, i420 + l.uOffset, i420 + l.vOffset, width, l.chromaWidth, width, height);
    return out;
}
