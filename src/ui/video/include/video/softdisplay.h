#pragma once
// The software display that stands in for the graphics device: it makes
// surfaces in the formats it accepts, knows the screen size, and offers test
// hooks that lose every live surface or change the screen the way a
// display-mode change or a locked screen does.
//
// Threading: thread-safe; m_lock guards the surface list, the format mask,
// the screen size and the counters.

#include "video/softsurface.h"

#include <QSize>

#include <memory>
#include <mutex>
#include <vector>

class CSoftDisplay
{
public:
    explicit CSoftDisplay(QSize screenSize = QSize(1920, 1080));
    ~CSoftDisplay();

    CSoftDisplay(const CSoftDisplay&) = delete;
    CSoftDisplay& operator=(const CSoftDisplay&) = delete;

    // The process-wide display used by renderers that are given none.
    static std::shared_ptr<CSoftDisplay> Default();

    // A new surface, or null when the format is not accepted or a size is
    // below 1 or above CSoftSurface::kMaxSide.
    std::shared_ptr<CSoftSurface> CreateSurface(SoftSurfaceFormat format, int width, int height);

    QSize ScreenSize() const;

    // Test hooks.
    // The YUV formats the display accepts (SSF_YV12 | SSF_UYVY | SSF_YUY2 by
    // default); RGB32 and the primary are always accepted.
    void SetAcceptedFormats(uint32_t yuvMask);
    uint32_t AcceptedFormats() const;
    // Marks every live surface lost.
    void LoseSurfaces();
    // A new screen size; every live surface is lost.
    void ChangeScreen(QSize screenSize);
    // Surfaces made so far, by format bit (0 for all formats).
    int SurfacesCreated(uint32_t formatMask = 0) const;
    // How the surfaces made from now on scale in a blit (bilinear by default;
    // the nearest sample for comparison).
    void SetScaling(SoftScaling scaling);

private:
    mutable std::mutex m_lock;
    QSize m_screen;
    uint32_t m_accepted = SSF_YV12 | SSF_UYVY | SSF_YUY2;
    SoftScaling m_scaling = SoftScaling::Bilinear;
    std::vector<std::weak_ptr<CSoftSurface>> m_surfaces;
    std::vector<std::pair<uint32_t, int>> m_created;
};
