#pragma once
// The play window inside a cell: shows the cell's current frame, from the
// renderer's back surface (I420 frames) or from its own RGB32 picture (the Qt
// path). It owns the electronic zoom of the picture (a source rectangle in
// frame pixels), keeps a display proportion inside the cell, shows the
// fisheye inset, hit-tests and draws the floating buttons, and draws the
// fisheye regions and the inner-split frames. Geometry comes from
// PlayWindowGeometry, CFisheyeRegions and CInnerSplitLayout; this widget only
// paints and routes what they compute.
//
// Threading: GUI thread only. The renderer calls the callbacks below on the
// GUI thread while it holds its back-surface mutex; they only draw.

#include "video/ddrawrender.h"
#include "video/fisheyeregions.h"
#include "video/innersplitlayout.h"
#include "video/rendervideoinfo.h"
#include "video/sfvideorendercallback.h"
#include "video/softrenderwindow.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <array>
#include <memory>

class CSFQTVideoWindow;
class CSFQTVideoWindowSubWnd;
class QPainter;

class CSFQTVideoWindowPlayWnd : public QWidget, public ISFVideoRenderCallback, public ISoftRenderWindow
{
    Q_OBJECT

public:
    // Render modes: no picture yet, the Qt picture, the renderer's surface.
    enum RenderMode { RenderNone = 0, RenderQt = 1, RenderSurface = 2 };

    CSFQTVideoWindowPlayWnd(const QRect& target, const QSize& proportion);
    ~CSFQTVideoWindowPlayWnd() override;

    // Takes the parent cell, applies the fitted geometry and binds the
    // renderer (display: the process-wide one unless given). Returns 1.
    int Init(const QString& title, CSFQTVideoWindowSubWnd* cell, int value,
             std::shared_ptr<CSoftDisplay> display = nullptr);

    void SetTargetRect(int left, int top, int right, int bottom);
    QRect TargetRect() const { return m_target; }
    // Reduced by the greatest common divisor (unchanged with a zero side).
    void SetProportion(int width, int height);
    QSize GetProportion() const { return m_proportion; }
    void SetOriginalProportion(int on);
    void SetVideo(int hasVideo);
    // Shown instead of the window's loading text while not empty.
    void SetWaitingText(const QString& text);
    // The text shown while there is no picture.
    QString ShownText() const;
    int HasVideo() const { return m_hasVideo; }
    void SetOpacity(double opacity);
    void SetBkColor(const QColor& colour) { m_background = colour; }
    void SetRecordState(int state) { m_recordState = state; }
    void SetFishEyeMode(int mode) { m_fisheyeMode = mode; }
    int GetFishEyeMode() const { return m_fisheyeMode; }
    void SetInnerSplitMode(int mode);
    bool IsInnerSplit() const { return m_splitMode == 1 || m_splitMode == 2; }
    void ResetZoom();
    void ResetGeometry();
    int IsZoomed() const { return m_zoomed; }

    // Qt path: RGB32 rows of width pixels. 0 for null data, else 1.
    int SetRgbFrame(const uint8_t* data, int type, int width, int height);
    int SetRgbFrames(const uint8_t* data, int type, int width, int height, const uint8_t* data2, int width2,
                     int height2, int insetPosition);
    // Renderer path: the renderer's result (1 drawn, 0 not).
    int RenderDDraw(const uint8_t* i420, int width, int height, int port, int overlayFlag);
    int RenderDDrawFE(const RENDER_VIDEOINFO* main, int port, int overlayFlag, const RENDER_VIDEOINFO* second);
    int GetOffScreenSurface(void*& surface, I420Converter& converter, int width, int height);
    void EnableVerticalSync(int on) { m_render.EnableVerticalSync(on); }

    // The floating button (1..4) under a global point, 0 for none (the mouse
    // outside, the controls off or no video). The play window draws none of
    // the buttons itself.
    int ButtonAt(const QPoint& globalPoint) const;

    // Fisheye regions and inner split.
    int SetFeRegion(const FISHEYE_VIDEO_REGION& set);
    void ClearFeRegions();
    std::array<SplitRect, 5> GetSplitRects() const;

    // State read by the cell, the window and tests.
    QRect FittedGeometry() const { return m_fitted; }
    QRect SourceRect() const { return m_source; }
    QSize FrameSize() const { return QSize(m_frameWidth, m_frameHeight); }
    int Mode() const { return m_renderMode; }
    const QImage& Picture() const { return m_picture; }
    const QImage& InsetPicture() const { return m_inset; }
    QRect InsetRect() const { return m_insetRect; }
    QRect Selection() const { return m_selection; }
    const CFisheyeRegions& Regions() const { return m_regions; }
    const CInnerSplitLayout& Split() const { return m_split; }
    CDDrawRender& Renderer() { return m_render; }

    // ISoftRenderWindow
    QRect WindowRect() const override;
    QSize ClientSize() const override { return size(); }
    void Present() override { update(); }

    // ISFVideoRenderCallback: overlays on the back surface.
    void OnRenderCallback(const QRect* rect, QPainter* painter) override;
    void DrawOverlays(const QRect* insetRect, QPainter* painter) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The regions over the inset picture.
    virtual void DrawRegions(const QRect& insetRect, QPainter& painter);

private:
    CSFQTVideoWindow* Window() const;
    CSFQTVideoWindowSubWnd* Cell() const;
    int CellId() const;
    void ApplyTarget();
    void NewFrameSize(int width, int height);
    bool CopyPicture(QImage& into, const uint8_t* data, int width, int height);
    // An RGB32 frame for the picture, drawn in the given mode; false (and no
    // change) for a frame without pixels or size.
    bool TakeRgbFrame(const uint8_t* pixels, int type, int width, int height);
    bool ButtonsShown() const;
    QRect ButtonRect(int button) const;
    QRect ButtonStrip() const;
    void UpdateButtonUnder(const QPoint& pos);
    void HighlightPair(int* outline, int* rectRegion) const;
    void DrawRegionOutlines(QPainter& painter);
    void DrawSplitOverlay(QPainter& painter);
    void ReportSplitRects();
    // A paused window gets no new frame: on the renderer's path its last
    // frame is drawn again for the window's present size and place.
    void RedrawLastFrame();
    int RegionAtPoint(const QPoint& point) const;

    QRect m_target;
    QSize m_proportion;
    QColor m_background = QColor(92, 101, 118);
    int m_hasVideo = 0;
    QString m_waitingText;
    int m_zoomed = 0;
    int m_leftDown = 0;
    QPoint m_pressPos;
    QRect m_fitted;
    int m_mouseInside = 0;
    int m_buttonUnder = 0;
    int m_recordState = 0;
    double m_opacity = 1.0;
    QRect m_selection;
    int m_frameKnown = 0;
    QRect m_source;
    QPoint m_pressFrame;
    CDDrawRender m_render;
    int m_renderMode = RenderNone;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    QImage m_picture;  // kept between frames of one size: no per-frame allocation
    QImage m_inset;
    bool m_hasInset = false;
    CFisheyeRegions m_regions;
    QRect m_insetRect;
    QPoint m_mouse = QPoint(-1, -1);
    int m_fisheyeMode = 0;
    int m_pressOutline = -2;
    int m_pressRectRegion = -2;
    int m_splitMode = 0;
    CInnerSplitLayout m_split;
    int m_originalProportion = 0;
    std::shared_ptr<CSoftSurface> m_offscreen;  // handed out by GetOffScreenSurface
};
