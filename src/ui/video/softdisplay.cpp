/*
 * Creates surfaces and remembers them by weak reference, so that a screen change can mark the
 * living ones as lost. Callers own the surfaces through the returned shared_ptr. The settings, the
 * surface list and the creation counts are guarded by m_lock.
 */
#include "video/softdisplay.h"

#include <algorithm>

CSoftDisplay::CSoftDisplay(QSize screenSize) : m_screen(screenSize) {}

CSoftDisplay::~CSoftDisplay() = default;

std::shared_ptr<CSoftDisplay> CSoftDisplay::Default()
{
    static const std::shared_ptr<CSoftDisplay> display = std::make_shared<CSoftDisplay>();
    return display;
}

std::shared_ptr<CSoftSurface> CSoftDisplay::CreateSurface(SoftSurfaceFormat format, int width, int height)
{
    if (width < 1 || height < 1 || width > CSoftSurface::kMaxSide || height > CSoftSurface::kMaxSide)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    const bool yuv = format == SSF_YV12 || format == SSF_UYVY || format == SSF_YUY2;
    // Only the YUV formats depend on the accepted mask; other formats pass this test.
    if (yuv && !(m_accepted & format))
        return nullptr;
    auto surface = std::make_shared<CSoftSurface>(format, width, height);
    // The scaling is handed over at creation, so a later SetScaling affects only surfaces made
    // after it.
    surface->SetScaling(m_scaling);
    // A null image means its memory could not be had. Returning here keeps the failed surface out
    // of both the list and the counts.
    if (format == SSF_RGB32 && surface->Image().isNull())
        return nullptr;
    // Forget surfaces that are gone before remembering the new one.
    m_surfaces.erase(std::remove_if(m_surfaces.begin(), m_surfaces.end(),
                                    [](const std::weak_ptr<CSoftSurface>& w) { return w.expired(); }),
                     m_surfaces.end());
    m_surfaces.push_back(surface);
    auto it = std::find_if(m_created.begin(), m_created.end(),
                           [format](const std::pair<uint32_t, int>& p) { return p.first == format; });
    if (it == m_created.end())
        m_created.emplace_back(format, 1);
    else
        ++it->second;
    return surface;
}

QSize CSoftDisplay::ScreenSize() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_screen;
}

void CSoftDisplay::SetAcceptedFormats(uint32_t yuvMask)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_accepted = yuvMask & (SSF_YV12 | SSF_UYVY | SSF_YUY2);
}

uint32_t CSoftDisplay::AcceptedFormats() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_accepted;
}

void CSoftDisplay::LoseSurfaces()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // lock() holds each surface alive while it is marked and yields null for those already gone.
    for (const auto& weak : m_surfaces)
        if (auto s = weak.lock())
            s->MarkLost();
}

void CSoftDisplay::ChangeScreen(QSize screenSize)
{
    {
        // The inner scope releases m_lock before LoseSurfaces takes it again; std::mutex is not
        // recursive, so holding it across the call would deadlock.
        std::lock_guard<std::mutex> guard(m_lock);
        m_screen = screenSize;
    }
    LoseSurfaces();
}

int CSoftDisplay::SurfacesCreated(uint32_t formatMask) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    // Counts creations, not living surfaces. After two YV12 and three UYVY surfaces, SSF_YV12
    // gives 2 and a mask of 0 gives 5.
    for (const auto& p : m_created)
        if (formatMask == 0 || (p.first & formatMask))
            n += p.second;
    return n;
}

void CSoftDisplay::SetScaling(SoftScaling scaling)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_scaling = scaling;
}
