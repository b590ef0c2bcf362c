/*
 * Feeds two picture paths into one widget: RGB32 frames are copied into an image that paintEvent
 * scales, while I420 frames go to the renderer, whose back surface paintEvent shows. Both paths
 * share the source rectangle, the frame size and the render mode, so a new frame size resets the
 * zoom on either. Init has to run before frames arrive, since it sets the parent through which the
 * cell, the window and its sink are found. Mouse handlers store the press state, the move handler
 * works from it, and the release handler acts on it and then clears it. Overlays are drawn by the
 * same helpers from paintEvent or from the renderer's callback, depending on the path.
 */
#include "sfqtvideowindowplaywnd.h"

#include "sfqtvideowindow.h"
#include "sfqtvideowindowsubwnd.h"
#include "ui/sfskin.h"
#include "video/playwindowgeometry.h"

#include <QCommonStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstring>

namespace G = PlayWindowGeometry;

namespace {

QColor RegionColour(const FISHEYE_REGION& region)
{
    return SFColorRefToQColor(region.colour);
}

// A region counts as having no outline when either coordinate of its first point is -1, so one -1
// is enough.
bool HasOutline(const FISHEYE_REGION& region)
{
    return region.points[0].x != -1 && region.points[0].y != -1;
}

void DrawPieces(QPainter& painter, const QVector<QPolygon>& pieces)
{
    for (const QPolygon& piece : pieces)
        if (piece.size() > 1)
            painter.drawPolyline(piece);
}

// Rectangles are drawn one pixel inside their edges, with no fill.
void DrawFrame(QPainter& painter, const QRect& rect, const QColor& colour, int width)
{
    // QRect is invalid when its width or height is below 1, so an unset or empty rectangle draws
    // nothing.
    if (!rect.isValid())
        return;
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    // A 100 x 50 rectangle at (0, 0) is passed on as 98 x 48 at (1, 1), which keeps a thick pen
    // from being cut off at the widget's edge.
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
}

// Goes through the width and height because QRect's right() is one less than left plus width;
// passing the right and bottom edges as points would make the result one pixel larger each way.
QRect ToQRect(const SplitRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

CSFQTVideoWindowPlayWnd::CSFQTVideoWindowPlayWnd(const QRect& target, const QSize& proportion)
    : m_target(target), m_proportion(G::ReduceProportion(proportion.width(), proportion.height()))
{
    setMouseTracking(true);
    // The widget owns its style; style() may return the application's style
    // sheet wrapper instead, so the parent is set on the object itself.
    auto* own = new QCommonStyle;
    own->setParent(this);
    setStyle(own);
    // Until the first frame gives real frame pixels, the source rectangle has the size of the
    // target.
    m_source = QRect(QPoint(0, 0), target.size());
    m_split.InitSplitLayout(target.width(), target.height());
}

CSFQTVideoWindowPlayWnd::~CSFQTVideoWindowPlayWnd()
{
    // The callback goes first so the renderer cannot call back into a widget that is being
    // destroyed. This widget's hold on the off-screen surface is then dropped before the renderer
    // releases its own surfaces.
    m_render.SetRenderCallback(nullptr, nullptr);
    m_offscreen.reset();
    m_render.ReleaseSurfaces();
}

int CSFQTVideoWindowPlayWnd::Init(const QString& title, CSFQTVideoWindowSubWnd* cell, int /*value*/,
                                  std::shared_ptr<CSoftDisplay> display)
{
    // The parent comes first: Cell(), Window() and CellId() are all derived from it, and the
    // geometry set by ApplyTarget is relative to it.
    setParent(cell);
    setWindowTitle(title);
    ApplyTarget();
    m_render.Init(this, std::move(display));
    m_render.SetRenderCallback(nullptr, this);
    return 1;
}

CSFQTVideoWindowSubWnd* CSFQTVideoWindowPlayWnd::Cell() const
{
    // Gives null when there is no parent or the parent is not a cell, and callers test for that.
    return qobject_cast<CSFQTVideoWindowSubWnd*>(parentWidget());
}

CSFQTVideoWindow* CSFQTVideoWindowPlayWnd::Window() const
{
    CSFQTVideoWindowSubWnd* cell = Cell();
    return cell ? cell->VideoWindow() : nullptr;
}

int CSFQTVideoWindowPlayWnd::CellId() const
{
    CSFQTVideoWindowSubWnd* cell = Cell();
    return cell ? cell->Id() : -1;
}

QRect CSFQTVideoWindowPlayWnd::WindowRect() const
{
    // A hidden window reports a rectangle far off the desktop, so its position does not coincide
    // with a place on the screen.
    if (!isVisible())
        return QRect(QPoint(-32000, -32000), QPoint(-31000, -31000));
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

void CSFQTVideoWindowPlayWnd::ApplyTarget()
{
    // Fisheye mode 1 keeps the aspect of the source rectangle itself, so callers must update
    // m_source before coming here. Otherwise the configured proportion decides.
    if (m_fisheyeMode == 1 && m_hasVideo)
        m_fitted = G::FitToAspect(m_target, m_source.width(), m_source.height());
    else
        m_fitted = G::FitToProportion(m_target, m_proportion);
    // A changed size leads to resizeEvent, which rescales the fisheye regions and the split
    // layout. m_fitted is kept so that ResetGeometry can return to it.
    setGeometry(m_fitted);
}

void CSFQTVideoWindowPlayWnd::SetTargetRect(int left, int top, int right, int bottom)
{
    // Right and bottom are inclusive, as the QRect is built from two points: 0, 0, 99, 99 gives a
    // target 100 pixels wide and high.
    m_target = QRect(QPoint(left, top), QPoint(right, bottom));
    ApplyTarget();
}

void CSFQTVideoWindowPlayWnd::SetProportion(int width, int height)
{
    m_proportion = G::ReduceProportion(width, height);
    ApplyTarget();
}

void CSFQTVideoWindowPlayWnd::SetOriginalProportion(int on)
{
    // The flag is stored even without video; RenderDDrawFE reads it when a frame of a new size
    // arrives. Turning it off leaves the current proportion in place.
    m_originalProportion = on;
    if (on == 1 && m_hasVideo)
        SetProportion(m_frameWidth, m_frameHeight);
}

void CSFQTVideoWindowPlayWnd::SetWaitingText(const QString& text)
{
    if (text == m_waitingText)
        return;
    m_waitingText = text;
    update();
}

QString CSFQTVideoWindowPlayWnd::ShownText() const
{
    if (!m_waitingText.isEmpty())
        return m_waitingText;
    const CSFQTVideoWindow* vw = Window();
    return vw ? vw->LoadingText() : QString();
}

void CSFQTVideoWindowPlayWnd::SetVideo(int hasVideo)
{
    ClearFeRegions();
    // Cleared before ApplyTarget, so the window is fitted by its proportion and not by the aspect
    // of a fisheye picture.
    m_fisheyeMode = 0;
    ApplyTarget();
    m_hasVideo = hasVideo;
    if (hasVideo == 1) {
        // Starts on the Qt path, which shows the waiting or loading text while there is no
        // picture. The first I420 frame switches the mode to the renderer's surface.
        m_renderMode = RenderQt;
    } else if (hasVideo == 0) {
        m_source = rect();
        m_picture = QImage();
        m_inset = QImage();
        m_hasInset = false;
        m_renderMode = RenderNone;
        // The handed-out surface is let go before the renderer releases its video surface, so this
        // widget no longer holds on to it.
        m_offscreen.reset();
        m_render.ReleaseVideoSurface();
        m_render.ClearSavedPicture();
    }
    // Makes the next frame count as new even when its size equals the last one; otherwise a zoom
    // from the previous stream would carry over to the new one.
    m_frameKnown = 0;
    update();
}

void CSFQTVideoWindowPlayWnd::SetOpacity(double opacity)
{
    // Values outside 0 to 1 are ignored, not clamped, so the previous opacity stays.
    if (opacity < 0.0 || opacity > 1.0)
        return;
    m_opacity = opacity;
    update();
}

void CSFQTVideoWindowPlayWnd::SetInnerSplitMode(int mode)
{
    m_splitMode = mode;
    update();
}

void CSFQTVideoWindowPlayWnd::ResetZoom()
{
    m_source = QRect(0, 0, m_frameWidth, m_frameHeight);
    m_zoomed = 0;
    update();
}

void CSFQTVideoWindowPlayWnd::ResetGeometry()
{
    m_zoomed = 0;
    setGeometry(m_fitted);
}

// A frame of a new size shows the whole frame; the zoomed flag stays.
void CSFQTVideoWindowPlayWnd::NewFrameSize(int width, int height)
{
    // Frames of an unchanged size leave at once, which is what keeps the user's zoom while a
    // stream runs.
    if (m_frameKnown && width == m_frameWidth && height == m_frameHeight)
        return;
    // Set before ApplyTarget, which reads the source size in fisheye mode 1.
    m_source = QRect(0, 0, width, height);
    m_frameKnown = 1;
    m_frameWidth = width;
    m_frameHeight = height;
    ApplyTarget();
}

// Copies RGB32 rows into a picture that is kept while the size stays, so a
// steady stream of frames allocates nothing here.
bool CSFQTVideoWindowPlayWnd::CopyPicture(QImage& into, const uint8_t* pixels, int width, int height)
{
    if (width < 1 || height < 1)
        return false;
    if (into.width() != width || into.height() != height || into.format() != QImage::Format_RGB32) {
        into = QImage(width, height, QImage::Format_RGB32);
        // A QImage that could not be allocated is null, and copying into it would write through a
        // null pointer.
        if (into.isNull())
            return false;
    }
    // RGB32 takes four bytes a pixel, so a row of 1920 pixels is 7680 bytes. The input rows are
    // taken to follow each other without padding. The sizes are size_t so that large pictures do
    // not overflow an int.
    const size_t row = static_cast<size_t>(width) * 4;
    // bits() detaches the image first, so a copy of the QImage held elsewhere keeps its old frame
    // and is not overwritten.
    uchar* bits = into.bits();
    const size_t stride = static_cast<size_t>(into.bytesPerLine());
    // Rows without padding in the image allow a single copy; otherwise each row goes to its own
    // stride offset.
    if (stride == row) {
        std::memcpy(bits, pixels, row * static_cast<size_t>(height));
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(bits + stride * y, pixels + row * y, row);
    }
    return true;
}

bool CSFQTVideoWindowPlayWnd::TakeRgbFrame(const uint8_t* pixels, int type, int width, int height)
{
    if (!pixels || width < 1 || height < 1)
        return false;
    NewFrameSize(width, height);
    m_renderMode = type;
    // A failed copy leaves a null picture instead of the previous frame, so in the Qt mode
    // paintEvent falls back to the text. The frame still counts as taken.
    if (!CopyPicture(m_picture, pixels, width, height))
        m_picture = QImage();
    return true;
}

int CSFQTVideoWindowPlayWnd::SetRgbFrame(const uint8_t* pixels, int type, int width, int height)
{
    if (!TakeRgbFrame(pixels, type, width, height))
        return 0;
    update();
    return 1;
}

int CSFQTVideoWindowPlayWnd::SetRgbFrames(const uint8_t* pixels, int type, int width, int height, const uint8_t* data2,
                                          int width2, int height2, int insetPosition)
{
    if (!TakeRgbFrame(pixels, type, width, height))
        return 0;
    // Computed after TakeRgbFrame, because a new frame size can resize the widget and the inset is
    // placed within its present size.
    m_insetRect = G::InsetRect(size(), insetPosition);
    // The second picture is copied only when it will be looked at: with the pointer over the inset
    // or the left button down. The button test keeps the inset visible when a drag leaves it.
    const bool wanted = data2 && (m_insetRect.contains(m_mouse) || m_leftDown);
    m_hasInset = wanted && CopyPicture(m_inset, data2, width2, height2);
    update();
    return 1;
}

int CSFQTVideoWindowPlayWnd::RenderDDraw(const uint8_t* i420, int width, int height, int port, int overlayFlag)
{
    if (!i420 || width < 1 || height < 1)
        return 0;
    // A first frame or a changed size shows the whole frame; with the size unchanged the zoomed
    // source rectangle is passed on as it is.
    if (!m_frameKnown || width != m_frameWidth || height != m_frameHeight) {
        m_source = QRect(0, 0, width, height);
        m_frameKnown = 1;
    }
    m_frameWidth = width;
    m_frameHeight = height;
    // One repaint is requested at the switch so the widget stops showing the Qt content;
    // afterwards the renderer can ask for repaints through Present().
    if (m_renderMode != RenderSurface) {
        m_renderMode = RenderSurface;
        update();
    }
    return m_render.Render(i420, width, height, &m_source, port, overlayFlag);
}

int CSFQTVideoWindowPlayWnd::RenderDDrawFE(const RENDER_VIDEOINFO* main, int port, int overlayFlag,
                                           const RENDER_VIDEOINFO* second)
{
    if (!main || !main->pData || main->nWidth < 1 || main->nHeight < 1)
        return 0;
    if (!m_frameKnown || main->nWidth != m_frameWidth || main->nHeight != m_frameHeight) {
        // The source and frame size are stored before the calls below, which read them for fitting
        // the window and for the split rectangles.
        m_source = QRect(0, 0, main->nWidth, main->nHeight);
        m_frameKnown = 1;
        m_frameWidth = main->nWidth;
        m_frameHeight = main->nHeight;
        if (m_originalProportion == 1)
            SetProportion(m_frameWidth, m_frameHeight);
        ApplyTarget();
        // The split rectangles are derived from the frame size, so the window has to be told about
        // them again when it changes.
        if (IsInnerSplit())
            ReportSplitRects();
    }
    if (m_renderMode != RenderSurface) {
        m_renderMode = RenderSurface;
        update();
    }
    // Taken after any refit above, so the inset matches the final widget size.
    m_insetRect = G::InsetRect(size(), main->nInsetPos);
    const bool wanted = m_insetRect.contains(m_mouse) || m_leftDown;
    const QRect inset = m_insetRect;
    // A null second picture tells the renderer that the inset is not wanted for this frame, under
    // the same pointer and drag rule as SetRgbFrames.
    return m_render.RenderFE(main, &m_source, port, overlayFlag, wanted ? second : nullptr, &inset);
}

int CSFQTVideoWindowPlayWnd::GetOffScreenSurface(void*& surface, I420Converter& converter, int width, int height)
{
    std::shared_ptr<CSoftSurface> made;
    I420Converter fn = nullptr;
    // On failure the caller's surface and converter are left untouched.
    if (!m_render.GetSurfaceConverter(&made, &fn, width, height) || !made)
        return 0;
    // The caller gets a raw pointer, so the shared reference is kept here to hold the surface
    // alive. That hold ends with the next successful call, with SetVideo(0) or with this widget.
    m_offscreen = std::move(made);
    surface = m_offscreen.get();
    converter = fn;
    return 1;
}

// ---- floating buttons ------------------------------------------------------

bool CSFQTVideoWindowPlayWnd::ButtonsShown() const
{
    const CSFQTVideoWindow* vw = Window();
    return vw && m_mouseInside && vw->ControlsVisible() == 1 && m_hasVideo;
}

QRect CSFQTVideoWindowPlayWnd::ButtonRect(int button) const
{
    const CSFQTVideoWindow* vw = Window();
    if (!vw || button < 1 || button > 4)
        return QRect();
    const QSize b = vw->ButtonSize();
    // Button 1 is the rightmost and the numbers rise to the left with a one-pixel gap. In a widget
    // 400 wide with buttons 20 wide, right() is 399, so button 1 starts at 379, button 2 at 358
    // and button 4 at 316.
    return QRect(rect().right() - b.width() - (button - 1) * (b.width() + 1), 1, b.width(), b.height());
}

QRect CSFQTVideoWindowPlayWnd::ButtonStrip() const
{
    // The outermost two buttons span the ones between them. Without a window both are empty, and
    // updating an empty rectangle repaints nothing.
    return ButtonRect(1).united(ButtonRect(4));
}

int CSFQTVideoWindowPlayWnd::ButtonAt(const QPoint& globalPoint) const
{
    const CSFQTVideoWindow* vw = Window();
    if (!vw)
        return 0;
    return G::ButtonAt(mapFromGlobal(globalPoint), rect(), vw->ButtonSize(), ButtonsShown());
}

void CSFQTVideoWindowPlayWnd::UpdateButtonUnder(const QPoint& pos)
{
    // Goes through global coordinates because ButtonAt takes a global point and maps it back. It
    // gives 0 while the buttons are not shown, so m_buttonUnder cannot name a hidden button after
    // this call.
    const int under = ButtonAt(mapToGlobal(pos));
    if (under != m_buttonUnder || under != 0) {
        m_buttonUnder = under;
        update(ButtonStrip());
    }
}

// ---- fisheye regions and inner split ----------------------------------------

int CSFQTVideoWindowPlayWnd::SetFeRegion(const FISHEYE_VIDEO_REGION& set)
{
    // Scaled for the present widget size; resizeEvent passes each later size to the regions.
    return m_regions.SetFeRegion(set, size(), m_fisheyeMode);
}

void CSFQTVideoWindowPlayWnd::ClearFeRegions()
{
    m_regions.ClearFeRegions();
}

std::array<SplitRect, 5> CSFQTVideoWindowPlayWnd::GetSplitRects() const
{
    return m_split.GetSplitRects(m_splitMode, FrameSize());
}

void CSFQTVideoWindowPlayWnd::ReportSplitRects()
{
    const std::array<SplitRect, 5> rects = GetSplitRects();
    // An empty first rectangle means there is no usable split to report, so the window is not
    // called.
    if (rects[0].IsEmpty())
        return;
    CSFRect out[5];
    for (int i = 0; i < 5; ++i)
        out[i] = CSFRect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    if (CSFQTVideoWindow* vw = Window())
        vw->ReportSplitRects(CellId(), out);
}

int CSFQTVideoWindowPlayWnd::RegionAtPoint(const QPoint& point) const
{
    CSFQTVideoWindow* vw = Window();
    // With a sink attached, the region test can ask it through the window for a decision; without
    // one the regions decide on their own.
    if (!vw || !vw->Sink())
        return m_regions.RegionAt(point);
    const int id = CellId();
    return m_regions.RegionAt(point, [vw, id](int region, int nx, int ny) {
        return vw->AskInFisheyeRegion(id, region, nx, ny);
    });
}

void CSFQTVideoWindowPlayWnd::HighlightPair(int* outline, int* rectRegion) const
{
    // During a fisheye drag the pair found at the press is used, so the highlight stays on the
    // grabbed region even when the pointer moves over another one.
    if (m_leftDown && m_fisheyeMode != 0) {
        *outline = m_pressOutline;
        *rectRegion = m_pressRectRegion;
    } else {
        *outline = RegionAtPoint(m_mouse);
        *rectRegion = m_regions.RegionRectAt(m_mouse);
    }
}

void CSFQTVideoWindowPlayWnd::DrawRegionOutlines(QPainter& painter)
{
    const FISHEYE_VIDEO_REGION* scaled = m_regions.Scaled();
    if (!scaled)
        return;
    int outline = -1, rectRegion = -2;
    HighlightPair(&outline, &rectRegion);
    // Turns the outline and rectangle hits into one region index; the range check covers the case
    // of nothing being hit.
    const int element = m_regions.Element(outline, rectRegion);
    if (element < 0 || element >= static_cast<int>(scaled->regions.size()))
        return;
    const FISHEYE_REGION& e = scaled->regions[static_cast<size_t>(element)];
    const QRect reference = m_regions.RegionRect(element);
    painter.setBrush(Qt::NoBrush);
    if (!HasOutline(e)) {
        for (int i = 0; i < static_cast<int>(scaled->regions.size()); ++i) {
            const FISHEYE_REGION& r = scaled->regions[static_cast<size_t>(i)];
            const int width = i == outline ? 3 : 2;
            if (i != element) {
                painter.setPen(QPen(RegionColour(r), width));
                DrawPieces(painter, m_regions.OutlinePieces(i, reference));
            }
            if (i == outline)
                DrawFrame(painter, m_regions.RegionRect(i), RegionColour(r), width);
        }
    } else if (scaled->insetMode == 0) {
        painter.setPen(QPen(RegionColour(e), 3));
        DrawPieces(painter, m_regions.OutlinePieces(element, reference));
    }
    // Drawn last so that the frame lies on top of the outlines.
    DrawFrame(painter, reference, RegionColour(e), e.points[0].x == -1 ? 2 : 3);
}

void CSFQTVideoWindowPlayWnd::DrawRegions(const QRect& insetRect, QPainter& painter)
{
    // The red border is drawn even when there are no regions, so it comes before the early return.
    DrawFrame(painter, insetRect, QColor(255, 0, 0), 2);
    const FISHEYE_VIDEO_REGION* scaled = m_regions.Scaled();
    if (!scaled || scaled->insetMode == 0 || scaled->regions.empty())
        return;
    int outline = -1, rectRegion = -2;
    HighlightPair(&outline, &rectRegion);
    const int n = static_cast<int>(scaled->regions.size());
    painter.setBrush(Qt::NoBrush);
    // A rectangle hit of -1 outlines every region that has an outline, while an index from 0
    // outlines just that region. With -2 only the red border remains.
    if (rectRegion == -1) {
        for (int i = 0; i < n; ++i) {
            const FISHEYE_REGION& r = scaled->regions[static_cast<size_t>(i)];
            if (!HasOutline(r))
                continue;
            painter.setPen(QPen(RegionColour(r), i == outline ? 3 : 2));
            DrawPieces(painter, m_regions.OutlinePieces(i, m_regions.RegionRect(i)));
        }
    } else if (rectRegion >= 0 && rectRegion < n) {
        const FISHEYE_REGION& r = scaled->regions[static_cast<size_t>(rectRegion)];
        if (HasOutline(r)) {
            painter.setPen(QPen(RegionColour(r), 3));
            DrawPieces(painter, m_regions.OutlinePieces(rectRegion, m_regions.RegionRect(0)));
        }
    }
}

void CSFQTVideoWindowPlayWnd::DrawSplitOverlay(QPainter& painter)
{
    if (!IsInnerSplit())
        return;
    const CInnerSplitLayout::Group& g = m_split.GroupFor(m_splitMode);
    const int views = CInnerSplitLayout::Views(m_splitMode);
    const QPoint cursor = m_mouse;
    const int dragged = m_split.Selected();
    painter.setBrush(Qt::NoBrush);
    // Over big[0], the small frames are shown, and a hit one is thickened together with its
    // partner: small[i] belongs to big[i + 1], so small[2] lights up big[3] in the same colour.
    if (g.big[0].Contains(cursor)) {
        bool any = false;
        for (int i = 0; i < views; ++i) {
            const QColor colour = CInnerSplitLayout::Colour(i + 1);
            if (g.small[static_cast<size_t>(i)].Contains(cursor)) {
                any = true;
                DrawFrame(painter, ToQRect(g.big[static_cast<size_t>(i + 1)]), colour, 3);
                DrawFrame(painter, ToQRect(g.small[static_cast<size_t>(i)]), colour, 3);
            } else {
                DrawFrame(painter, ToQRect(g.small[static_cast<size_t>(i)]), colour, 2);
            }
        }
        // big[0] gets its own frame only when the pointer is on none of the small ones.
        if (!any)
            DrawFrame(painter, ToQRect(g.big[0]), CInnerSplitLayout::Colour(0), 2);
        return;
    }
    int hit = -1;
    // Outside big[0], a drag in progress decides which pair is lit, not the pointer. The selection
    // counts from 0 and hit from 1, so a dragged index of 2 gives hit 3, meaning big[3] and
    // small[2].
    if (dragged < 0) {
        for (int i = 1; i <= views; ++i)
            if (g.big[static_cast<size_t>(i)].Contains(cursor)) {
                hit = i;
                break;
            }
    } else {
        hit = dragged + 1;
    }
    if (hit >= 1 && hit <= views) {
        const QColor colour = CInnerSplitLayout::Colour(hit);
        DrawFrame(painter, ToQRect(g.big[static_cast<size_t>(hit)]), colour, 3);
        DrawFrame(painter, ToQRect(g.small[static_cast<size_t>(hit - 1)]), colour, 3);
    }
}

void CSFQTVideoWindowPlayWnd::OnRenderCallback(const QRect* /*rect*/, QPainter* painter)
{
    // The selection rectangle further down is limited to plain video: frame zoom on, with neither
    // fisheye nor inner split active.
    if (!painter)
        return;
    DrawRegionOutlines(*painter);
    DrawSplitOverlay(*painter);
    const CSFQTVideoWindow* vw = Window();
    if (m_selection.isValid() && vw && vw->FrameZoom() == 1 && m_fisheyeMode == 0 && !IsInnerSplit()) {
        painter->setPen(QPen(QColor(255, 0, 0), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(m_selection.adjusted(0, 0, 1, 1));
    }
}

void CSFQTVideoWindowPlayWnd::DrawOverlays(const QRect* insetRect, QPainter* painter)
{
    if (insetRect && painter)
        DrawRegions(*insetRect, *painter);
}

// ---- painting ---------------------------------------------------------------

void CSFQTVideoWindowPlayWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Set before anything is drawn, so the background, the picture and the overlays share the same
    // opacity.
    painter.setOpacity(m_opacity);
    const CSFQTVideoWindow* vw = Window();
    const QRect whole = rect();
    if (!m_hasVideo || m_renderMode == RenderNone) {
        painter.fillRect(whole, m_background);
        const QPixmap* noVideo = vw ? vw->NoVideoPicture() : nullptr;
        // Centred without scaling: a picture 100 wide in a widget 400 wide starts at 150. One 500
        // wide starts at -50 and is cut equally on both sides.
        if (noVideo && !noVideo->isNull())
            painter.drawPixmap((width() - noVideo->width()) / 2, (height() - noVideo->height()) / 2, *noVideo);
        return;
    }
    if (m_renderMode == RenderQt && m_picture.isNull()) {
        painter.fillRect(whole, Qt::black);
        painter.setPen(QColor(110, 110, 110));
        painter.drawText(whole, Qt::AlignCenter | Qt::TextSingleLine, ShownText());
    } else if (m_renderMode == RenderQt && m_fisheyeMode == 1) {
        // The fisheye picture is stretched over the whole widget and ignores the zoom rectangle.
        // The overlays are drawn directly here, as this path does not go through the renderer's
        // callback.
        painter.drawImage(whole, m_picture);
        DrawRegionOutlines(painter);
        if (m_hasInset && !m_inset.isNull()) {
            painter.drawImage(m_insetRect, m_inset);
            DrawRegions(m_insetRect, painter);
        }
    } else if (m_renderMode == RenderQt) {
        // The zoom rectangle is in frame pixels, so it is mapped to the picture's own size before
        // that part is drawn.
        const QRect part = G::MapSourceToPicture(m_source, FrameSize(), m_picture.size());
        painter.drawImage(whole, m_picture, part);
    } else if (m_render.HasVideoSurface()) {
        // The renderer put the shown part of the frame on its back surface.
        m_render.PaintBackSurface(painter, whole);
    }
    if (m_selection.isValid() && vw && vw->FrameZoom() == 1 && m_fisheyeMode == 0) {
        painter.setBrush(Qt::NoBrush);
        // A pen width of 0 is a cosmetic pen in Qt, drawn one pixel wide under any transform.
        painter.setPen(QPen(QColor(255, 0, 0), 0));
        painter.drawRect(m_selection);
    }
}

// ---- mouse ------------------------------------------------------------------

void CSFQTVideoWindowPlayWnd::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    if (event->button() == Qt::LeftButton) {
        m_leftDown = 1;
        m_pressPos = pos;
        // Remembers which frame point was grabbed. DragSource needs it on later moves, when
        // m_source has already shifted and the point could not be worked out from the press
        // position.
        m_pressFrame = G::FramePointAt(m_source, size(), pos);
        // Both hits are fixed at the press so that the move and release handlers keep reporting
        // the region where the drag began.
        m_pressOutline = RegionAtPoint(pos);
        m_pressRectRegion = m_regions.RegionRectAt(pos);
        if (IsInnerSplit())
            m_split.SelectAt(m_splitMode, pos);
    } else if (event->button() == Qt::RightButton) {
        ResetZoom();
    }
    // Must precede the test below, which relies on the button under this very position.
    UpdateButtonUnder(pos);
    // Pressing the record button flips the state, and the release passes the new value to the
    // sink: 0 becomes 1 on the press, and the sink then receives 1.
    if (event->button() == Qt::LeftButton && m_buttonUnder == 3)
        m_recordState = m_recordState == 1 ? 0 : 1;
    // The base handler ignores the event, so Qt passes it on to the parent cell as well.
    QWidget::mousePressEvent(event);
}

void CSFQTVideoWindowPlayWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    m_mouse = pos;
    const CSFQTVideoWindow* vw = Window();
    if (m_leftDown && vw) {
        if (vw->FrameZoom() == 1) {
            // Normalising allows a drag in any direction, and the intersection keeps it inside the
            // widget. The last column and row are left out because drawRect draws its far edge one
            // pixel further: at width 400 the selection ends at 398 and its line falls on 399.
            m_selection = QRect(m_pressPos, pos).normalized() & rect().adjusted(0, 0, -1, -1);
            update();
        } else if (vw->DragMode() == 1) {
            // Panning is reached only when the selection zoom is off, so one drag never does both.
            m_source = G::DragSource(m_source, m_pressFrame, pos, size(), FrameSize());
            update();
        }
    }
    if (m_leftDown && m_hasVideo && m_regions.Scaled()) {
        // Below -1 the press hit no region, so there is nothing to report. The return also leaves
        // out the split drag and the button update for this move.
        if (m_pressRectRegion < -1) {
            QWidget::mouseMoveEvent(event);
            return;
        }
        FISHEYE_EPTZ_INFO info = m_regions.DragInfo(m_pressRectRegion, m_pressOutline, m_pressPos, pos);
        if (CSFQTVideoWindow* w = Window())
            w->ReportEptz(CellId(), info);
    }
    // The report and the repaint follow only when DragTo says that it handled the move.
    if (m_leftDown && m_hasVideo && IsInnerSplit() && m_split.DragTo(m_splitMode, pos)) {
        ReportSplitRects();
        update();
    }
    UpdateButtonUnder(pos);
    QWidget::mouseMoveEvent(event);
}

void CSFQTVideoWindowPlayWnd::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    UpdateButtonUnder(pos);
    update(ButtonStrip());
    m_split.ClearSelection();
    const CSFQTVideoWindow* vw = Window();
    if (event->button() == Qt::LeftButton) {
        if (vw && vw->FrameZoom() == 1 && m_fisheyeMode == 0 && !IsInnerSplit() && m_hasVideo) {
            // Reads the selection before it is cleared below. Without a result the current zoom is
            // kept.
            const std::optional<QRect> zoomed =
                G::ZoomToSelection(m_selection, m_source, size(), FrameSize(), m_proportion);
            if (zoomed) {
                m_source = *zoomed;
                m_zoomed = 1;
            }
        }
        if (m_hasVideo && m_regions.Scaled() && m_pressRectRegion >= -1) {
            // The same point is passed as start and end, so the drag closes with a report of no
            // movement.
            FISHEYE_EPTZ_INFO info = m_regions.DragInfo(m_pressRectRegion, m_pressOutline, pos, pos);
            if (CSFQTVideoWindow* w = Window())
                w->ReportEptz(CellId(), info);
        }
        // The press state is dropped only now, after the zoom and the region report have used it.
        // The value -2 stands for no region pressed, and the highlight follows the pointer again.
        m_leftDown = 0;
        m_pressPos = QPoint(0, 0);
        m_selection = QRect();
        m_pressOutline = -2;
        m_pressRectRegion = -2;
        update();
    }
    // The button strip answers although the play window draws no button
    // (screens that show none switch the controls off).
    const int button = m_buttonUnder;
    // The button under the release position decides, not the one that was pressed: pressing on 1
    // and releasing on 2 reports a snap.
    CSFQTVideoWindow* w = Window();
    if (button != 0 && w && w->Sink() && ButtonsShown()) {
        const int index = w->IndexOf(Cell());
        const int id = CellId();
        switch (button) {
        case 1:
            w->Sink()->OnBnClickedVideoClose(index, id);
            break;
        case 2:
            w->Sink()->OnBnClickedVideoSnap(index, id);
            break;
        case 3:
            w->Sink()->OnBnClickedVideoRecord(index, id, m_recordState);
            break;
        case 4:
            w->Sink()->OnBnClickedVideoProperty(index, id);
            break;
        default:
            break;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void CSFQTVideoWindowPlayWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's base handler calls mousePressEvent, so the second click of a double click sets up the
    // press state like any other.
    QWidget::mouseDoubleClickEvent(event);
}

void CSFQTVideoWindowPlayWnd::wheelEvent(QWheelEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int delta = event->angleDelta().y();
    const CSFQTVideoWindow* vw = Window();
    // The wheel zooms only in the focused cell, so scrolling over another cell does not change its
    // picture.
    if (vw && vw->Focused() == Cell() && m_hasVideo && vw->FrameZoom() == 1 && m_fisheyeMode == 0 &&
        !IsInnerSplit()) {
        // Works around the pointer position; without a result the source rectangle and the zoomed
        // flag stay as they are.
        const auto result = G::WheelZoom(m_source, size(), FrameSize(), m_proportion, pos, delta);
        if (result) {
            m_source = result->source;
            m_zoomed = result->zoomed ? 1 : 0;
            update();
        }
    }
    if (m_hasVideo && m_regions.Scaled()) {
        const int outline = RegionAtPoint(pos);
        // An outline hit takes precedence over the region's rectangle. When neither gives an index
        // from 0, nothing is reported.
        const int region = outline >= 0 ? outline : m_regions.RegionRectAt(pos);
        if (region >= 0) {
            FISHEYE_EPTZ_INFO info = CFisheyeRegions::WheelInfo(region, outline, delta);
            if (CSFQTVideoWindow* w = Window())
                w->ReportEptz(CellId(), info);
        }
    }
    // Wheel gives a negative value when no selection was affected, which saves a needless report
    // and repaint.
    if (m_hasVideo && IsInnerSplit() && m_split.Wheel(m_splitMode, pos, delta > 0) >= 0) {
        ReportSplitRects();
        update();
    }
    QWidget::wheelEvent(event);
}

void CSFQTVideoWindowPlayWnd::enterEvent(QEvent* event)
{
    m_mouseInside = 1;
    QWidget::enterEvent(event);
}

void CSFQTVideoWindowPlayWnd::leaveEvent(QEvent* event)
{
    m_mouseInside = 0;
    // A point outside the widget keeps the last hover position from leaving a region, split or
    // inset highlighted after the pointer has gone.
    m_mouse = QPoint(-1, -1);
    update(ButtonStrip());
    QWidget::leaveEvent(event);
}

void CSFQTVideoWindowPlayWnd::resizeEvent(QResizeEvent* event)
{
    // In a resize event size() is already the new size, so the regions are rescaled before
    // anything is redrawn.
    m_regions.AddFeRegion(size(), m_fisheyeMode);
    // A play window made too small for a split layout gets one laid out
    // afresh once it has room: also one that had no size before (the cells
    // of later windows are made at 1 x 1 and sized 0 x 0 until shown), whose
    // selections would otherwise keep covering the whole picture.
    const QSize old = event->oldSize();
    if (old.width() <= 0 || old.height() <= 0 || !m_split.RecalSplitRects(old, event->size()))
        m_split.InitSplitLayout(width(), height());
    QWidget::resizeEvent(event);
    // Comes after the regions and the split layout are updated, so that overlays drawn over the
    // refreshed frame use the new positions.
    RedrawLastFrame();
}

void CSFQTVideoWindowPlayWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Covers a paused window that is shown again, where no new frame would come to fill it.
    RedrawLastFrame();
}

void CSFQTVideoWindowPlayWnd::RedrawLastFrame()
{
    // Limited to the renderer's path; on the Qt path paintEvent scales the kept picture to the new
    // size by itself.
    if (m_hasVideo && m_renderMode == RenderSurface && m_render.HasVideoSurface())
        m_render.Refresh();
}
