#pragma once
// A surface of the software display: a YUV picture in one of the off-screen
// formats, a 32-bit RGB back surface held as a QImage, or the primary (the
// window on the screen, which has no memory of its own). Surfaces are locked
// to be written, can be lost (a display-mode change, a locked screen) and are
// then restored before use. A blit converts and scales in one step.
//
// Threading: not thread-safe; a surface belongs to the renderer that made it
// (GUI thread), except the lost flag, which the display may set from any
// thread. The renderer's mutex guards its back surface.

#include <QImage>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <vector>

enum SoftSurfaceFormat : uint32_t {
    SSF_YV12 = 1,
    SSF_UYVY = 2,
    SSF_YUY2 = 4,
    SSF_RGB32 = 8,
    SSF_PRIMARY = 16,
};

// Results. SS_ERR_SURFACELOST keeps the value callers know for a lost surface.
constexpr int32_t SS_OK = 0;
constexpr int32_t SS_ERR_GENERIC = static_cast<int32_t>(0x80004005u);
constexpr int32_t SS_ERR_SURFACELOST = static_cast<int32_t>(0x887601C2u);
constexpr int32_t SS_ERR_SURFACEBUSY = static_cast<int32_t>(0x887601AEu);
constexpr int32_t SS_ERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u);

// How a blit scales: bilinear filtering, or the nearest sample (kept as the
// benchmarks' comparison figure).
enum class SoftScaling { Bilinear, Nearest };

struct SoftSurfaceDesc {
    uint8_t* surface = nullptr;  // first byte of the picture
    int pitch = 0;               // bytes per row (the Y rows for YV12)
    int width = 0;
    int height = 0;
    SoftSurfaceFormat format = SSF_YV12;
};

class CSoftSurface
{
public:
    // Sizes are clamped to 1 .. kMaxSide. The memory is zero-filled (black
    // RGB, or Y = 0 for YUV).
    static constexpr int kMaxSide = 8192;
    CSoftSurface(SoftSurfaceFormat format, int width, int height);
    ~CSoftSurface();

    CSoftSurface(const CSoftSurface&) = delete;
    CSoftSurface& operator=(const CSoftSurface&) = delete;

    SoftSurfaceFormat Format() const { return m_format; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Pitch() const { return m_pitch; }

    // SS_OK and the description; SS_ERR_SURFACELOST when lost;
    // SS_ERR_SURFACEBUSY when already locked. The primary cannot be locked.
    int32_t Lock(SoftSurfaceDesc* desc);
    int32_t Unlock();

    bool IsLost() const { return m_lost.load(std::memory_order_acquire); }
    void MarkLost() { m_lost.store(true, std::memory_order_release); }
    // Gives a lost surface its memory back; the content is kept.
    int32_t Restore();

    // Converts and scales srcRect of a YUV surface into dstRect of this RGB32
    // surface (null rectangles: the whole surface; rectangles are clipped to
    // the surfaces). Bilinear filtering unless SetScaling chose the nearest
    // sample (centre-aligned). SS_ERR_SURFACELOST when either surface is lost,
    // SS_ERR_SURFACEBUSY when either is locked, SS_ERR_INVALIDPARAMS for
    // another pair of formats or an empty rectangle. Scratch space is kept in
    // this surface and only grows (libyuv's bilinear scaler takes one small
    // row buffer of its own per call).
    int32_t BltFrom(const CSoftSurface& src, const QRect* srcRect, const QRect* dstRect);
    void SetScaling(SoftScaling scaling) { m_scaling = scaling; }

    // The RGB32 picture of a back surface (null image for other formats).
    QImage& Image() { return m_image; }
    const QImage& Image() const { return m_image; }
    // Raw memory of a YUV surface (null for other formats).
    const uint8_t* Bits() const { return m_memory.empty() ? nullptr : m_memory.data(); }

private:
    struct Plane {
        const uint8_t* data = nullptr;
        int stride = 0;
        int width = 0;
        int height = 0;
    };
    int32_t BltBilinear(const CSoftSurface& src, const QRect& s, const QRect& d);
    int32_t BltNearest(const CSoftSurface& src, const QRect& s, const QRect& d);
    bool SourcePlanes(const CSoftSurface& src, const QRect& s, Plane* y, Plane* u, Plane* v);

    SoftSurfaceFormat m_format;
    int m_width = 0;
    int m_height = 0;
    int m_pitch = 0;
    std::vector<uint8_t> m_memory;
    QImage m_image;
    std::atomic<bool> m_lost{false};
    bool m_locked = false;

    SoftScaling m_scaling = SoftScaling::Bilinear;
    // Blit scratch (destination side). Bilinear: the scaled Y, U and V planes
    // and a packed source unpacked to planes. Nearest: source column per
    // destination column and one gathered row of Y, U and V.
    std::vector<uint8_t> m_scaled, m_unpacked;
    std::vector<int32_t> m_columnMap;
    std::vector<uint8_t> m_rowY, m_rowU, m_rowV;
    QRect m_mapSrc, m_mapDst;
};
