/*
 * Converts I420 pictures into an off-screen YUV surface, blits that to an RGB back surface, lets
 * the callback draw over it and asks the window to present the result. Render() and RenderFE()
 * share RenderCommon(), while RenderPlanes() and Refresh() end in BlitLastPictureAndPresent().
 * Init() has to come first, and the rendering calls belong to the thread that made it. m_lock
 * guards the back surface and the callback, so another thread can paint or copy the last picture
 * while frames arrive; the video, second and primary surfaces are used outside that lock.
 */
#include "video/ddrawrender.h"

#include "brisel/brisel.h"

#include <QPainter>

#include <cassert>

namespace {

// Pairs a surface format with the routine that writes it, so that the surface chosen and the
// converter used on it cannot drift apart.
struct FormatChoice {
    SoftSurfaceFormat format;
    I420Converter converter;
};

// The order in which off-screen YUV formats are tried.
const FormatChoice kFormats[] = {
    {SSF_YV12, &I420ToYv12},
    {SSF_UYVY, &I420ToUyvy},
    {SSF_YUY2, &I420ToYuy2},
};

// Takes the first format the display can create, so a failed YV12 request falls through to UYVY
// and then YUY2. The converter is written only on success; on failure the caller's old value is
// still there.
std::shared_ptr<CSoftSurface> MakeYuvSurface(CSoftDisplay& display, int width, int height, I420Converter* converter)
{
    for (const FormatChoice& f : kFormats) {
        if (auto s = display.CreateSurface(f.format, width, height)) {
            *converter = f.converter;
            return s;
        }
    }
    return nullptr;
}

bool AllNegative(const QRect& r)
{
    // All four edges must be negative. A window pushed partly off the left, with left -50 and
    // right 600, still counts as visible, and so does the null QRect used when there is no window,
    // because its left and top are 0.
    return r.left() < 0 && r.top() < 0 && r.right() < 0 && r.bottom() < 0;
}

}  // namespace

CDDrawRender::CDDrawRender() = default;

CDDrawRender::~CDDrawRender()
{
    ReleaseSurfaces();
}

// A null display selects the default one. Returns 0 on success and -1 without a window or primary
// surface.
int CDDrawRender::Init(ISoftRenderWindow* window, std::shared_ptr<CSoftDisplay> display)
{
    if (!window)
        return -1;
    m_display = display ? std::move(display) : CSoftDisplay::Default();
    m_window = window;
    m_owner = std::this_thread::get_id();
    if (!MakePrimary())
        return -1;
    return 0;
}

void CDDrawRender::CheckThread() const
{
    // An empty owner id, as before Init() or after Reset(), lets any thread through. The check is
    // an assert, so it vanishes when NDEBUG is defined.
    assert(m_owner == std::thread::id() || m_owner == std::this_thread::get_id());
}

bool CDDrawRender::MakePrimary()
{
    if (!m_display)
        return false;
    const QSize screen = m_display->ScreenSize();
    // A screen that reports no size still gets a 1 by 1 surface. m_screenSize keeps the reported
    // value, not the raised one, because RecoverLost() compares it with a fresh ScreenSize().
    m_primary = m_display->CreateSurface(SSF_PRIMARY, std::max(screen.width(), 1), std::max(screen.height(), 1));
    m_screenSize = screen;
    return m_primary != nullptr;
}

bool CDDrawRender::MakeVideoSurface(int width, int height)
{
    m_video = MakeYuvSurface(*m_display, width, height, &m_converter);
    // MakeYuvSurface() leaves the converter alone when it fails, so the one for the previous
    // surface is cleared here.
    if (!m_video)
        m_converter = nullptr;
    return m_video != nullptr;
}

bool CDDrawRender::MakeSecondSurface(int width, int height)
{
    m_second = MakeYuvSurface(*m_display, width, height, &m_secondConverter);
    // Zero sizes after a failure make the next frame with a second picture try again.
    m_secondWidth = m_second ? width : 0;
    m_secondHeight = m_second ? height : 0;
    return m_second != nullptr;
}

// Caller holds m_lock.
bool CDDrawRender::MakeBackSurfaceLocked(int pictureWidth, int pictureHeight)
{
    // The back surface follows the client area, so callback drawings are in window pixels. The
    // picture's size stands in while the window has no area.
    QSize size = m_window ? m_window->ClientSize() : QSize();
    if (size.width() <= 0 || size.height() <= 0)
        size = QSize(pictureWidth, pictureHeight);
    m_back = m_display->CreateSurface(SSF_RGB32, size.width(), size.height());
    return m_back != nullptr;
}

// The window's place at the last check. A moved or resized window gets a new
// back surface; a hidden or minimised one drops the frame the first time it
// is seen.
bool CDDrawRender::CheckWindow(int pictureWidth, int pictureHeight)
{
    const QRect r = m_window ? m_window->WindowRect() : QRect();
    if (m_windowChecked && r == m_windowRect)
        return true;
    // The place is stored before the hidden test, so a later frame with the same rectangle takes
    // the early return above.
    m_windowRect = r;
    m_windowChecked = true;
    if (AllNegative(r) || !m_primary)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_back.reset();
    return MakeBackSurfaceLocked(pictureWidth, pictureHeight);
}

// The back surface was just made for the window where it is now, so the
// next window check need not make it again. A hidden window is left for the
// check to see.
void CDDrawRender::NoteWindowPlace()
{
    const QRect r = m_window ? m_window->WindowRect() : QRect();
    if (AllNegative(r))
        return;
    m_windowRect = r;
    m_windowChecked = true;
}

// Fills one surface from three planes and reports the lock status through result. The caller must
// not hold m_lock, because RestoreSurfaces() takes it and the mutex is not recursive.
bool CDDrawRender::LockAndConvert(const std::shared_ptr<CSoftSurface>& surface, const uint8_t* y, const uint8_t* u,
                                  const uint8_t* v, I420Converter converter, int32_t* result)
{
    SoftSurfaceDesc desc;
    int32_t hr = surface->Lock(&desc);
    // A lost surface gets one restore and one more lock; a second failure is returned to the
    // caller.
    if (hr == SS_ERR_SURFACELOST) {
        RestoreSurfaces();
        hr = surface->Lock(&desc);
    }
    *result = hr;
    if (hr != SS_OK) {
        surface->Unlock();
        return false;
    }
    if (!desc.surface || !converter) {
        surface->Unlock();
        *result = SS_ERR_GENERIC;
        return false;
    }
    // Size and pitch come from the locked surface, as its rows may be longer than the picture is
    // wide.
    converter(y, u, v, desc.surface, desc.pitch, desc.width, desc.height);
    surface->Unlock();
    return true;
}

int32_t CDDrawRender::Present()
{
    {
        // The lock ends with this block, before the window is asked to present. PaintBackSurface()
        // takes the same mutex, so a window that painted from inside its Present() would otherwise
        // deadlock.
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_back)
            return SS_ERR_GENERIC;
        if (m_back->IsLost())
            return SS_ERR_SURFACELOST;
    }
    if (!m_primary)
        return SS_ERR_GENERIC;
    if (m_primary->IsLost())
        return SS_ERR_SURFACELOST;
    if (m_window)
        m_window->Present();
    return SS_OK;
}

// After a lost surface: the primary is restored, or made again when the
// screen changed size; then every surface is restored. The back surface is
// restored whether or not a callback is set, so the next frame draws again.
void CDDrawRender::RecoverLost()
{
    if (!m_display)
        return;
    if (m_display->ScreenSize() == m_screenSize && m_primary)
        m_primary->Restore();
    else
        MakePrimary();
    RestoreSurfaces();
}

int CDDrawRender::RestoreSurfaces()
{
    if (m_primary)
        m_primary->Restore();
    if (m_video)
        m_video->Restore();
    if (m_second)
        m_second->Restore();
    // Only the back surface needs the lock. Callers must have released it before coming here.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_back)
        m_back->Restore();
    return 0;
}

int CDDrawRender::Render(const uint8_t* i420, int width, int height, const QRect* source, int port, int overlayFlag)
{
    return RenderCommon(i420, width, height, source, port, overlayFlag, nullptr, nullptr);
}

int CDDrawRender::RenderFE(const RENDER_VIDEOINFO* main, const QRect* source, int port, int overlayFlag,
                           const RENDER_VIDEOINFO* second, const QRect* secondDestination)
{
    if (!main)
        return 0;
    return RenderCommon(main->pData, main->nWidth, main->nHeight, source, port, overlayFlag, second,
                        secondDestination);
}

// Returns 1 when the frame was presented and 0 when it was dropped, whatever the cause.
// RenderPlanes() and Refresh() use 0 for success and -1 for failure instead.
int CDDrawRender::RenderCommon(const uint8_t* i420, int width, int height, const QRect* source, int port,
                               int overlayFlag, const RENDER_VIDEOINFO* second, const QRect* secondDestination)
{
    CheckThread();
    if (!m_display || !i420 || width < 1 || height < 1)
        return 0;
    // The primary can be missing here if RecoverLost() failed to make it again, so each frame
    // gives it another chance.
    if (!m_primary && !MakePrimary())
        return 0;
    if (width != m_videoWidth || height != m_videoHeight) {
        m_video.reset();
        if (!MakeVideoSurface(width, height))
            return 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_back.reset();
            if (!MakeBackSurfaceLocked(width, height))
                return 0;
        }
        // The size is recorded only once both surfaces exist. After a failure the old size stays,
        // so the next frame of the new size comes back through this branch.
        m_videoWidth = width;
        m_videoHeight = height;
        NoteWindowPlace();
    } else if (!m_video && !MakeVideoSurface(width, height)) {
        return 0;
    }
    if (!CheckWindow(width, height))
        return 0;

    const I420Layout layout = I420LayoutOf(width, height);
    int32_t hr = SS_OK;
    if (!LockAndConvert(m_video, i420, i420 + layout.uOffset, i420 + layout.vOffset, m_converter, &hr)) {
        // Make the surfaces again for the next frame.
        MakeVideoSurface(width, height);
        std::lock_guard<std::mutex> guard(m_lock);
        m_back.reset();
        MakeBackSurfaceLocked(width, height);
        return 0;
    }

    // Kept so that Refresh() can draw the same picture again with the same crop and overlays. A
    // missing source is stored as a null rectangle.
    m_lastSource = source ? *source : QRect();
    m_lastPort = port;
    m_lastOverlayFlag = overlayFlag;

    // A second picture without data or with an empty size is ignored, and the main picture is
    // still drawn.
    const bool withSecond = second && second->pData && second->nWidth > 0 && second->nHeight > 0;
    if (withSecond) {
        if ((second->nWidth != m_secondWidth || second->nHeight != m_secondHeight || !m_second) &&
            !MakeSecondSurface(second->nWidth, second->nHeight))
            return 0;
        const I420Layout secondLayout = I420LayoutOf(second->nWidth, second->nHeight);
        int32_t shr = SS_OK;
        if (!LockAndConvert(m_second, second->pData, second->pData + secondLayout.uOffset,
                            second->pData + secondLayout.vOffset, m_secondConverter, &shr)) {
            MakeSecondSurface(second->nWidth, second->nHeight);
            return 0;
        }
    }

    int32_t last = SS_OK;
    {
        // Held over the blits and the callbacks, so a concurrent PaintBackSurface() or
        // BackSurfaceCopy() cannot catch a half-drawn frame. A callback must therefore not call
        // methods that take m_lock, such as SetRenderCallback(). If there is no back surface, last
        // stays SS_OK and Present() reports the failure.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_back) {
            last = m_back->BltFrom(*m_video, source, nullptr);
            if (last == SS_OK && m_callback) {
                // The port's intelligent-video overlays for this frame, then
                // the play window's own drawings over them. A port that is
                // not open draws nothing.
                Brisel::Paint(port, m_back->Image(), static_cast<uint32_t>(overlayFlag));
                // This painter ends with its block, before the second picture is blitted into the
                // same image.
                QPainter painter(&m_back->Image());
                m_callback->OnRenderCallback(nullptr, &painter);
            }
            // Drawn after the main picture and its overlays, so it covers them inside
            // secondDestination; its own overlays then go on top.
            if (last == SS_OK && withSecond) {
                last = m_back->BltFrom(*m_second, nullptr, secondDestination);
                if (last == SS_OK && m_callback) {
                    QPainter painter(&m_back->Image());
                    m_callback->DrawOverlays(secondDestination, &painter);
                }
            }
        }
    }

    // A vertical-blank wait would go here; there is none to wait for.
    return PresentAfter(last) ? 1 : 0;
}

// Draws from the video surface as last converted, without needing the picture data again. The
// second picture is not repeated. The caller makes sure that m_video exists.
bool CDDrawRender::BlitLastPictureAndPresent()
{
    int32_t last = SS_OK;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_back)
            return false;
        last = m_back->BltFrom(*m_video, m_lastSource.isNull() ? nullptr : &m_lastSource, nullptr);
        if (last == SS_OK && m_callback) {
            // RenderPlanes() and ReleaseVideoSurface() set the port to -1, which leaves out the
            // port's overlays but not the callback's drawings.
            if (m_lastPort >= 0)
                Brisel::Paint(m_lastPort, m_back->Image(), static_cast<uint32_t>(m_lastOverlayFlag));
            QPainter painter(&m_back->Image());
            m_callback->OnRenderCallback(nullptr, &painter);
        }
    }
    return PresentAfter(last);
}

// Presents only if the blit succeeded, so a blit error and a present error share one path. A lost
// surface is recovered here but the frame still counts as not shown. Call it without m_lock, which
// Present() and RecoverLost() both take.
bool CDDrawRender::PresentAfter(int32_t last)
{
    const int32_t presented = (last == SS_OK) ? Present() : last;
    if (presented == SS_ERR_SURFACELOST) {
        RecoverLost();
        return false;
    }
    return presented == SS_OK;
}

int CDDrawRender::RenderPlanes(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height)
{
    CheckThread();
    if (!m_display)
        return -1;
    if (!y || !u || !v || width < 1 || height < 1)
        return -1;
    if (!m_primary && !MakePrimary())
        return -1;
    if (width != m_videoWidth || height != m_videoHeight || !m_video) {
        m_video.reset();
        if (!MakeVideoSurface(width, height))
            return -1;
        std::lock_guard<std::mutex> guard(m_lock);
        m_back.reset();
        if (!MakeBackSurfaceLocked(width, height))
            return -1;
        m_videoWidth = width;
        m_videoHeight = height;
        NoteWindowPlace();
    }
    // A frame dropped because the window is hidden is not an error, so the result is 0.
    if (!CheckWindow(width, height))
        return 0;
    int32_t hr = SS_OK;
    if (!LockAndConvert(m_video, y, u, v, m_converter, &hr))
        return -1;
    // Planes come without a crop or port, so those of an earlier Render() must not carry over into
    // this picture.
    m_lastSource = QRect();
    m_lastPort = -1;
    return BlitLastPictureAndPresent() ? 0 : -1;
}

int CDDrawRender::Refresh()
{
    CheckThread();
    if (!m_primary || !m_video)
        return -1;
    if (!CheckWindow(m_videoWidth, m_videoHeight))
        return 0;
    return BlitLastPictureAndPresent() ? 0 : -1;
}

int CDDrawRender::SetRenderCallback(void*, ISFVideoRenderCallback* callback)
{
    // Callbacks run under this lock, so once the call returns no drawing through the previous
    // callback is still in progress.
    std::lock_guard<std::mutex> guard(m_lock);
    m_callback = callback;
    return 1;
}

int CDDrawRender::EnableVerticalSync(int on)
{
    m_verticalSync = on;
    return 1;
}

// Goes further than ReleaseSurfaces(): the window, callback and owner thread are forgotten too, so
// a later Init() may come from a different thread.
int CDDrawRender::Reset()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_back.reset();
        m_callback = nullptr;
    }
    m_second.reset();
    m_video.reset();
    m_primary.reset();
    m_display.reset();
    m_window = nullptr;
    m_secondWidth = m_secondHeight = 0;
    m_videoWidth = m_videoHeight = 0;
    m_secondConverter = m_converter = nullptr;
    m_windowRect = QRect();
    m_windowChecked = false;
    m_verticalSync = 0;
    m_screenSize = QSize();
    m_owner = std::thread::id();
    return 0;
}

// Drops the display along with the surfaces, so rendering fails until Init() is called again. The
// window and callback pointers stay set.
int CDDrawRender::ReleaseSurfaces()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_back.reset();
    }
    m_second.reset();
    m_video.reset();
    m_primary.reset();
    m_display.reset();
    m_videoWidth = m_videoHeight = 0;
    m_secondWidth = m_secondHeight = 0;
    return 0;
}

// The back surface stays, so PaintBackSurface() can still show the last picture, while Refresh()
// returns -1. With the size at 0, the next frame makes the video and back surfaces anew.
void CDDrawRender::ReleaseVideoSurface()
{
    m_video.reset();
    m_videoWidth = m_videoHeight = 0;
    m_lastSource = QRect();
    m_lastPort = -1;
}

// Hands the caller a separate surface that this object does not keep. Both outputs are written
// only when 1 is returned.
int CDDrawRender::GetSurfaceConverter(std::shared_ptr<CSoftSurface>* surface, I420Converter* out, int width,
                                      int height)
{
    if (!m_display || !surface || !out)
        return 0;
    I420Converter converter = nullptr;
    auto s = MakeYuvSurface(*m_display, width, height, &converter);
    if (!s)
        return 0;
    *surface = std::move(s);
    *out = converter;
    return 1;
}

int CDDrawRender::ClearSavedPicture()
{
    return 1;
}

// Scales the whole back surface into target. False means nothing was painted, and the caller has
// to fill the area itself.
bool CDDrawRender::PaintBackSurface(QPainter& painter, const QRect& target) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_back || m_back->Image().isNull())
        return false;
    painter.drawImage(target, m_back->Image());
    return true;
}

QImage CDDrawRender::BackSurfaceCopy() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_back)
        return QImage();
    // A deep copy made under the lock, so later frames do not alter the image the caller holds.
    return m_back->Image().copy();
}

QSize CDDrawRender::BackSurfaceSize() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_back ? QSize(m_back->Width(), m_back->Height()) : QSize();
}

SoftSurfaceFormat CDDrawRender::VideoFormat() const
{
    // SSF_PRIMARY stands for no video surface; it is not among the formats in kFormats, so it
    // cannot be mistaken for a real choice.
    return m_video ? m_video->Format() : SSF_PRIMARY;
}
