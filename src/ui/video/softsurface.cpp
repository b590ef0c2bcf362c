#include "video/softsurface.h"

#include "video/i420converters.h"
#include "yuvrowkernels.h"

#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cstring>

CSoftSurface::CSoftSurface(SoftSurfaceFormat format, int width, int height)
    : m_format(format), m_width(std::clamp(width, 1, kMaxSide)), m_height(std::clamp(height, 1, kMaxSide))
{
    switch (m_format) {
    case SSF_YV12:
        // Rows of Y, then V and U planes of (height+1)/2 rows at pitch/2.
        m_pitch = (m_width + 15) & ~15;
        m_memory.assign(static_cast<size_t>(m_pitch) * m_height * 3 / 2 + m_pitch, 0);
        break;
    case SSF_UYVY:
    case SSF_YUY2:
        m_pitch = (2 * m_width + 15) & ~15;
        m_memory.assign(static_cast<size_t>(m_pitch) * m_height, 0);
        break;
    case SSF_RGB32:
        m_image = QImage(m_width, m_height, QImage::Format_RGB32);
        if (!m_image.isNull()) {
            m_image.fill(0xFF000000u);
            m_pitch = static_cast<int>(m_image.bytesPerLine());
        }
        break;
    case SSF_PRIMARY:
        break;
    }
}

CSoftSurface::~CSoftSurface() = default;

int32_t CSoftSurface::Lock(SoftSurfaceDesc* desc)
{
    if (!desc || m_format == SSF_PRIMARY)
        return SS_ERR_INVALIDPARAMS;
    if (IsLost())
        return SS_ERR_SURFACELOST;
    if (m_locked)
        return SS_ERR_SURFACEBUSY;
    m_locked = true;
    desc->surface = m_format == SSF_RGB32 ? m_image.bits() : m_memory.data();
    desc->pitch = m_pitch;
    desc->width = m_width;
    desc->height = m_height;
    desc->format = m_format;
    return SS_OK;
}

int32_t CSoftSurface::Unlock()
{
    m_locked = false;
    return SS_OK;
}

int32_t CSoftSurface::Restore()
{
    m_lost.store(false, std::memory_order_release);
    return SS_OK;
}

int32_t CSoftSurface::BltFrom(const CSoftSurface& src, const QRect* srcRect, const QRect* dstRect)
{
    if (m_format != SSF_RGB32 || m_image.isNull() ||
        !(src.m_format == SSF_YV12 || src.m_format == SSF_UYVY || src.m_format == SSF_YUY2))
        return SS_ERR_INVALIDPARAMS;
    if (IsLost() || src.IsLost())
        return SS_ERR_SURFACELOST;
    if (m_locked || src.m_locked)
        return SS_ERR_SURFACEBUSY;

    const QRect srcBounds(0, 0, src.m_width, src.m_height);
    const QRect dstBounds(0, 0, m_width, m_height);
    const QRect s = srcRect ? srcRect->intersected(srcBounds) : srcBounds;
    const QRect d = dstRect ? dstRect->intersected(dstBounds) : dstBounds;
    if (s.isEmpty() || d.isEmpty())
        return SS_ERR_INVALIDPARAMS;
    return m_scaling == SoftScaling::Nearest ? BltNearest(src, s, d) : BltBilinear(src, s, d);
}

namespace {

void Grow(std::vector<uint8_t>& v, size_t bytes)
{
    if (v.size() < bytes)
        v.resize(bytes);
}

}  // namespace

// The source rectangle's planes: Y at full resolution, U and V as the format
// holds them (YV12: half width and height; UYVY and YUY2, first unpacked into
// scratch planes: half width, full height). False when the picture has no
// chroma samples (a side of 1): U and V are then neutral.
bool CSoftSurface::SourcePlanes(const CSoftSurface& src, const QRect& s, Plane* y, Plane* u, Plane* v)
{
    const uint8_t* base = src.m_memory.data();
    const int chromaWidth = src.m_width / 2;
    if (src.m_format == SSF_YV12) {
        // YV12 chroma planes are (w+1)/2 x (h+1)/2, V first (Yv12ChromaOffsets).
        const int pitch = src.m_pitch;
        *y = {base + static_cast<size_t>(s.top()) * pitch + s.left(), pitch, s.width(), s.height()};
        const int planarWidth = (src.m_width + 1) / 2;
        const int planarHeight = (src.m_height + 1) / 2;
        const int cp = pitch / 2;
        const int x0 = std::min(s.left() / 2, planarWidth - 1), x1 = std::min(s.right() / 2, planarWidth - 1);
        const int y0 = std::min(s.top() / 2, planarHeight - 1), y1 = std::min(s.bottom() / 2, planarHeight - 1);
        const size_t offset = static_cast<size_t>(y0) * cp + x0;
        size_t vOffset = 0, uOffset = 0;
        Yv12ChromaOffsets(pitch, src.m_height, &vOffset, &uOffset);
        const uint8_t* vPlane = base + vOffset;
        const uint8_t* uPlane = base + uOffset;
        *u = {uPlane + offset, cp, x1 - x0 + 1, y1 - y0 + 1};
        *v = {vPlane + offset, cp, x1 - x0 + 1, y1 - y0 + 1};
        return true;
    }
    // Packed: unpack the rectangle from its first whole pair of columns and
    // of rows. The converters give both rows of a pair the same chroma, so
    // every other unpacked chroma row is the picture's 4:2:0 chroma: the
    // result matches YV12's.
    const int x0 = s.left() & ~1, y0 = s.top() & ~1;
    const int width = s.right() - x0 + 1, height = s.bottom() - y0 + 1;
    const int chroma = (width + 1) / 2;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaBytes = static_cast<size_t>(chroma) * height;
    Grow(m_unpacked, lumaBytes + 2 * chromaBytes);
    uint8_t* py = m_unpacked.data();
    uint8_t* pu = py + lumaBytes;
    uint8_t* pv = pu + chromaBytes;
    const uint8_t* row = base + static_cast<size_t>(y0) * src.m_pitch + static_cast<size_t>(x0) * 2;
    if (src.m_format == SSF_UYVY)
        libyuv::UYVYToI422(row, src.m_pitch, py, width, pu, chroma, pv, chroma, width, height);
    else
        libyuv::YUY2ToI422(row, src.m_pitch, py, width, pu, chroma, pv, chroma, width, height);
    *y = {py + static_cast<size_t>(s.top() - y0) * width + (s.left() - x0), width, s.width(), s.height()};
    int samples = std::min(chroma, chromaWidth - x0 / 2);
    if (samples == chroma - 1 && samples >= 1) {
        // The last pixel of an odd-width row has no chroma pair of its own:
        // it takes its neighbour's, as the other blits do.
        for (int r = 0; r < height; ++r) {
            uint8_t* ru = pu + static_cast<size_t>(r) * chroma;
            uint8_t* rv = pv + static_cast<size_t>(r) * chroma;
            ru[chroma - 1] = ru[chroma - 2];
            rv[chroma - 1] = rv[chroma - 2];
        }
        samples = chroma;
    }
    *u = {pu, 2 * chroma, samples, (height + 1) / 2};
    *v = {pv, 2 * chroma, samples, (height + 1) / 2};
    return chromaWidth >= 1;
}

// Bilinear: the planes of the source rectangle are scaled to the destination
// (Y to its size, U and V to half of it, rounded up), then converted two rows
// at a time with the same colour tables as every other path.
int32_t CSoftSurface::BltBilinear(const CSoftSurface& src, const QRect& s, const QRect& d)
{
    const int dw = d.width(), dh = d.height();
    const int cw = (dw + 1) / 2, ch = (dh + 1) / 2;
    const size_t lumaBytes = static_cast<size_t>(dw) * dh;
    const size_t chromaBytes = static_cast<size_t>(cw) * ch;
    Grow(m_scaled, lumaBytes + 2 * chromaBytes);
    uint8_t* sy = m_scaled.data();
    uint8_t* su = sy + lumaBytes;
    uint8_t* sv = su + chromaBytes;

    Plane y, u, v;
    const bool chroma = SourcePlanes(src, s, &y, &u, &v);
    libyuv::ScalePlane(y.data, y.stride, y.width, y.height, sy, dw, dw, dh, libyuv::kFilterBilinear);
    if (chroma) {
        libyuv::ScalePlane(u.data, u.stride, u.width, u.height, su, cw, cw, ch, libyuv::kFilterBilinear);
        libyuv::ScalePlane(v.data, v.stride, v.width, v.height, sv, cw, cw, ch, libyuv::kFilterBilinear);
    } else {
        std::memset(su, 128, 2 * chromaBytes);
    }

    uchar* bits = m_image.bits();
    const qsizetype bpl = m_image.bytesPerLine();
    const int pairs = dw / 2;
    for (int row = 0; row < dh; row += 2) {
        const bool two = row + 1 < dh;
        const uint8_t* y0 = sy + static_cast<size_t>(row) * dw;
        const uint8_t* y1 = two ? y0 + dw : nullptr;
        const uint8_t* cu = su + static_cast<size_t>(row / 2) * cw;
        const uint8_t* cv = sv + static_cast<size_t>(row / 2) * cw;
        uint32_t* out0 = reinterpret_cast<uint32_t*>(bits + static_cast<qsizetype>(d.top() + row) * bpl) + d.left();
        uint32_t* out1 = two ? reinterpret_cast<uint32_t*>(reinterpret_cast<uchar*>(out0) + bpl) : nullptr;
        YuvRows::Row420(y0, y1, cu, cv, out0, out1, pairs);
        if (dw & 1) {  // the last column of an odd width
            YuvRows::Row444(y0 + dw - 1, cu + cw - 1, cv + cw - 1, out0 + dw - 1, 1);
            if (two)
                YuvRows::Row444(y1 + dw - 1, cu + cw - 1, cv + cw - 1, out1 + dw - 1, 1);
        }
    }
    return SS_OK;
}

// Nearest sample, centre-aligned (the comparison figure of the benchmarks).
int32_t CSoftSurface::BltNearest(const CSoftSurface& src, const QRect& s, const QRect& d)
{
    const int dw = d.width();
    if (s != m_mapSrc || d != m_mapDst) {
        m_columnMap.resize(static_cast<size_t>(dw));
        for (int x = 0; x < dw; ++x)
            m_columnMap[static_cast<size_t>(x)] =
                s.left() + static_cast<int32_t>((static_cast<int64_t>(2 * x + 1) * s.width()) / (2 * dw));
        if (m_rowY.size() < static_cast<size_t>(dw)) {
            m_rowY.resize(static_cast<size_t>(dw));
            m_rowU.resize(static_cast<size_t>(dw));
            m_rowV.resize(static_cast<size_t>(dw));
        }
        m_mapSrc = s;
        m_mapDst = d;
    }

    // YV12 chroma planes are (w+1)/2 x (h+1)/2; a packed row has a chroma
    // pair for every two pixels (an odd last pixel borrows the pair before).
    const bool planar = src.m_format == SSF_YV12;
    const int chromaRows = planar ? (src.m_height + 1) / 2 : src.m_height / 2;
    const int chromaSamples = planar ? (src.m_width + 1) / 2 : src.m_width / 2;
    const uint8_t* base = src.m_memory.data();
    const int32_t* map = m_columnMap.data();
    uint8_t* ry = m_rowY.data();
    uint8_t* ru = m_rowU.data();
    uint8_t* rv = m_rowV.data();
    uchar* bits = m_image.bits();
    const qsizetype bpl = m_image.bytesPerLine();

    int lastSy = -1;
    uint32_t* lastRow = nullptr;
    for (int dy = 0; dy < d.height(); ++dy) {
        const int sy = s.top() + static_cast<int>((static_cast<int64_t>(2 * dy + 1) * s.height()) / (2 * d.height()));
        uint32_t* out = reinterpret_cast<uint32_t*>(bits + static_cast<qsizetype>(d.top() + dy) * bpl) + d.left();
        if (sy == lastSy && lastRow) {
            std::memcpy(out, lastRow, static_cast<size_t>(dw) * 4);
            continue;
        }
        int cy = sy / 2;
        if (cy >= chromaRows)
            cy = chromaRows - 1;
        const bool neutral = cy < 0 || chromaSamples < 1;
        switch (src.m_format) {
        case SSF_YV12: {
            const uint8_t* yRow = base + static_cast<size_t>(sy) * src.m_pitch;
            const int cp = src.m_pitch / 2;
            size_t vOffset, uOffset;
            Yv12ChromaOffsets(src.m_pitch, src.m_height, &vOffset, &uOffset);
            const uint8_t* vPlane = base + vOffset;
            const uint8_t* uPlane = base + uOffset;
            const uint8_t* vRow = neutral ? nullptr : vPlane + static_cast<size_t>(cy) * cp;
            const uint8_t* uRow = neutral ? nullptr : uPlane + static_cast<size_t>(cy) * cp;
            for (int x = 0; x < dw; ++x) {
                const int sx = map[x];
                ry[x] = yRow[sx];
                const int c = std::min(sx / 2, chromaSamples - 1);
                ru[x] = neutral ? 128 : uRow[c];
                rv[x] = neutral ? 128 : vRow[c];
            }
            break;
        }
        case SSF_UYVY:
        case SSF_YUY2: {
            const uint8_t* row = base + static_cast<size_t>(sy) * src.m_pitch;
            const bool uyvy = src.m_format == SSF_UYVY;
            const int yOff = uyvy ? 1 : 0;
            const int uOff = uyvy ? 0 : 1;
            const int vOff = uyvy ? 2 : 3;
            for (int x = 0; x < dw; ++x) {
                const int sx = map[x];
                ry[x] = row[2 * sx + yOff];
                if (chromaSamples < 1) {
                    ru[x] = rv[x] = 128;
                } else {
                    const int c = std::min(sx / 2, chromaSamples - 1);
                    ru[x] = row[4 * c + uOff];
                    rv[x] = row[4 * c + vOff];
                }
            }
            break;
        }
        default:
            return SS_ERR_INVALIDPARAMS;
        }
        YuvRows::Row444(ry, ru, rv, out, dw);
        lastSy = sy;
        lastRow = out;
    }
    return SS_OK;
}
