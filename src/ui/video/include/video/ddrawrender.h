#pragma once
// The renderer of one play window, over the software display: an I420
// picture is converted into an off-screen YUV surface (the first of YV12,
// UYVY, YUY2 that the display accepts), blitted (converted and scaled in one
// step) into a window-sized RGB32 back surface, the overlays are drawn on the
// back surface (the intelligent-video overlays of the frame's drawing port by
// the overlay library, Brisel::Paint, then the play window's callback with a
// QPainter), and the window is asked to repaint, showing the back surface.
// Overlays are drawn only while a callback is set, and not on the planes path.
// Lost surfaces and a changed screen are recovered; the frame in which that
// happens is dropped. Vertical-blank waits are no-ops.
//
// Threading: owned by its play window and called on the GUI thread only.
// m_lock guards m_back and m_callback: the play window's painting
// (PaintBackSurface) and a re-made back surface never meet. The renderer
// never calls out while holding m_lock, except to the overlay library's paint
// (which takes only its port's own lock) and the callback, which draw on the
// back surface and must not call back into the renderer.

#include "video/i420converters.h"
#include "video/rendervideoinfo.h"
#include "video/sfvideorendercallback.h"
#include "video/softdisplay.h"
#include "video/softrenderwindow.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>
#include <mutex>
#include <thread>

class QPainter;

class CDDrawRender
{
public:
    CDDrawRender();
    virtual ~CDDrawRender();

    CDDrawRender(const CDDrawRender&) = delete;
    CDDrawRender& operator=(const CDDrawRender&) = delete;

    // A picture given as three planes (U and V as given). 0 on success
    // (also when the window check drops the frame), -1 on failure.
    virtual int RenderPlanes(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height);
    // One contiguous I420 picture; source is the part to show (null: all);
    // port is the overlay library's drawing port and overlayFlag the frame
    // value its overlays are held by. 1 on success, 0 otherwise.
    virtual int Render(const uint8_t* i420, int width, int height, const QRect* source, int port, int overlayFlag);
    // The same with a second picture drawn into secondDestination of the back
    // surface (fisheye views); a null second or a second without data draws
    // none.
    virtual int RenderFE(const RENDER_VIDEOINFO* main, const QRect* source, int port, int overlayFlag,
                         const RENDER_VIDEOINFO* second, const QRect* secondDestination);
    // Shows the last picture again, from the decoded frame kept on the video
    // surface: the part and overlays of the last Render, blitted into a back
    // surface of the window's present size (a resized window gets a sharp
    // picture, not the old one stretched). 0 on success (also when the window
    // check drops it), -1 on failure or with no picture.
    virtual int Refresh();
    // Binds the window and the display (null: the process-wide display) and
    // makes the primary. 0 on success, -1 without a window.
    virtual int Init(ISoftRenderWindow* window, std::shared_ptr<CSoftDisplay> display = nullptr);
    virtual int SetRenderCallback(void* unused, ISFVideoRenderCallback* callback);
    // Stored only: there is no vertical blank to wait for.
    virtual int EnableVerticalSync(int on);
    // Forgets every surface, the window and the display. Returns 0.
    virtual int Reset();
    // Releases every surface and the display. Returns 0.
    virtual int ReleaseSurfaces();

    // An off-screen YUV surface of width x height in the first accepted
    // format, with its converter. 1 on success, 0 without a display or when
    // no format is accepted.
    int GetSurfaceConverter(std::shared_ptr<CSoftSurface>* surface, I420Converter* out, int width, int height);
    // Releases the video surface (the play window's video stopped); the next
    // picture makes a new one.
    void ReleaseVideoSurface();
    // Nothing keeps a saved picture; returns 1.
    int ClearSavedPicture();
    // Restores every lost surface. Returns 0.
    int RestoreSurfaces();

    // Draws the back surface scaled into target (the play window's paint).
    // False when there is no back surface.
    bool PaintBackSurface(QPainter& painter, const QRect& target) const;
    // A copy of the back surface (snapshots, tests); null without one.
    QImage BackSurfaceCopy() const;
    QSize BackSurfaceSize() const;

    bool HasDevice() const { return m_display != nullptr; }
    bool HasVideoSurface() const { return m_video != nullptr; }
    SoftSurfaceFormat VideoFormat() const;
    I420Converter Converter() const { return m_converter; }
    std::shared_ptr<CSoftDisplay> Display() const { return m_display; }

private:
    int RenderCommon(const uint8_t* i420, int width, int height, const QRect* source, int port, int overlayFlag,
                     const RENDER_VIDEOINFO* second, const QRect* secondDestination);
    bool MakePrimary();
    bool MakeVideoSurface(int width, int height);
    bool MakeBackSurfaceLocked(int pictureWidth, int pictureHeight);
    bool MakeSecondSurface(int width, int height);
    bool CheckWindow(int pictureWidth, int pictureHeight);
    void NoteWindowPlace();
    int32_t Present();
    void RecoverLost();
    // Presents when the drawing before it (last) succeeded; a lost surface is
    // recovered for the next frame. True when the picture was presented.
    bool PresentAfter(int32_t last);
    // The last shown part of the video surface onto the back surface, the
    // overlays over it, then PresentAfter.
    bool BlitLastPictureAndPresent();
    void CheckThread() const;  // debug builds: the thread that called Init
    bool LockAndConvert(const std::shared_ptr<CSoftSurface>& surface, const uint8_t* y, const uint8_t* u,
                        const uint8_t* v, I420Converter converter, int32_t* result);

    std::shared_ptr<CSoftDisplay> m_display;
    std::shared_ptr<CSoftSurface> m_primary;
    std::shared_ptr<CSoftSurface> m_video;
    std::shared_ptr<CSoftSurface> m_back;  // guarded by m_lock
    std::shared_ptr<CSoftSurface> m_second;
    int m_secondWidth = 0;
    int m_secondHeight = 0;
    I420Converter m_secondConverter = nullptr;
    ISoftRenderWindow* m_window = nullptr;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    ISFVideoRenderCallback* m_callback = nullptr;  // guarded by m_lock
    mutable std::mutex m_lock;
    QRect m_windowRect;
    bool m_windowChecked = false;
    I420Converter m_converter = nullptr;
    // What the last picture showed, for Refresh: the part of the frame (null
    // rectangle: all of it) and the overlay port and frame value.
    QRect m_lastSource;
    int m_lastPort = -1;
    int m_lastOverlayFlag = 0;
    int m_verticalSync = 0;
    QSize m_screenSize;
    std::thread::id m_owner;
};
