/*
 * Runs one cell's painting, focus, dragging and geometry animation, and reports events to the
 * owning window and its sink. The setters here forward to the play window only once Init has made
 * one. Mouse and wheel handlers start from OwnIndex and drop the event when it gives -1. Requests
 * that arrive during a running animation are emitted again as queued signals and so retried from
 * the event loop; when the animation ends, its finish handler clears it and tells the sink.
 */
#include "sfqtvideowindowsubwnd.h"

#include "sfqtvideowindow.h"
#include "sfqtvideowindowplaywnd.h"
#include "video/playwindowgeometry.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

CSFQTVideoWindowSubWnd::CSFQTVideoWindowSubWnd()
{
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    // Queued delivery matters because both slots can emit their own signal again while an
    // animation runs: a direct connection would recurse without end, whereas the queue lets the
    // animation advance between tries.
    connect(this, &CSFQTVideoWindowSubWnd::sigSubWinFocus, this, &CSFQTVideoWindowSubWnd::LaunchSubWinFocusAni,
            Qt::QueuedConnection);
    connect(this, &CSFQTVideoWindowSubWnd::sigSubWinGeometryChange, this,
            &CSFQTVideoWindowSubWnd::LaunchSubWinGeometryChangeAni, Qt::QueuedConnection);
}

CSFQTVideoWindowSubWnd::~CSFQTVideoWindowSubWnd()
{
    if (m_animation)
        m_animation->stop();
}

int CSFQTVideoWindowSubWnd::Init(const QString& title, const QRect& rect, CSFQTVideoWindow* parent, int id,
                                 int proportionWidth, int proportionHeight)
{
    // A 100x80 rect at (0, 0) becomes 98x78 at (1, 1), so two adjoining cells end up 2 pixels
    // apart.
    const QRect shrunk = rect.adjusted(1, 1, -1, -1);
    m_window = parent;
    setParent(parent);
    setWindowTitle(title);
    setGeometry(shrunk);
    m_id = id;
    m_playWnd = new CSFQTVideoWindowPlayWnd(QRect(QPoint(0, 0), shrunk.size()),
                                           QSize(proportionWidth, proportionHeight));
    m_playWnd->Init(QStringLiteral("VideoWindow_PlayWnd"), this, 200);
    // Applies a colour that may have been set before Init, when there was no play window to take
    // it.
    m_playWnd->SetBkColor(m_background);
    m_playWnd->show();
    return 1;
}

void CSFQTVideoWindowSubWnd::SetBackgroundColour(const QColor& colour)
{
    m_background = colour;
    if (m_playWnd)
        m_playWnd->SetBkColor(colour);
}

void CSFQTVideoWindowSubWnd::SetVideo(int hasVideo)
{
    m_hasVideo = hasVideo;
    if (m_playWnd)
        m_playWnd->SetVideo(hasVideo);
    if (!hasVideo) {
        m_rgb.Free();
        m_rgb2.Free();
    }
    update();
}

void CSFQTVideoWindowSubWnd::SetRecordState(int state)
{
    if (m_playWnd)
        m_playWnd->SetRecordState(state);
    update();
}

void CSFQTVideoWindowSubWnd::SetProportion(int w, int h)
{
    if (m_playWnd)
        m_playWnd->SetProportion(w, h);
}

void CSFQTVideoWindowSubWnd::SetOpacity(double opacity)
{
    if (opacity < 0.0 || opacity > 1.0)
        return;
    m_opacity = opacity;
    if (m_playWnd)
        m_playWnd->SetOpacity(opacity);
    update();
}

uint8_t* CSFQTVideoWindowSubWnd::AllocRgbBuffer(int width, int height)
{
    uint8_t* buffer = m_rgb.Alloc(width, height);
    if (!buffer)
        qDebug("allocate RGB buffer failed\n");
    return buffer;
}

uint8_t* CSFQTVideoWindowSubWnd::AllocRgbBuffer2(int width, int height)
{
    // An empty size returns before Alloc is reached, so the buffer already held stays as it is and
    // nothing is logged.
    if (width <= 0 || height <= 0)
        return nullptr;
    uint8_t* buffer = m_rgb2.Alloc(width, height);
    if (!buffer)
        qDebug("allocate RGB buffer failed\n");
    return buffer;
}

bool CSFQTVideoWindowSubWnd::IsAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

bool CSFQTVideoWindowSubWnd::IsZoomed() const
{
    return m_playWnd && m_playWnd->IsZoomed();
}

void CSFQTVideoWindowSubWnd::AnimateTo(const QRect& to, const QEasingCurve& curve)
{
    // The invalid QRect() means that no start is given, so the animation begins at the current
    // geometry.
    LaunchSubWinGeometryChangeAni(to, QRect(), 200, curve, true);
}

void CSFQTVideoWindowSubWnd::FinishAnimation()
{
    // Jumping to the end makes Qt stop the animation and emit finished() at once, so
    // OnAnimationSubWinFinished has run, and the sink has been told, before this returns.
    if (IsAnimating())
        m_animation->setCurrentTime(m_animation->totalDuration());
}

void CSFQTVideoWindowSubWnd::LaunchSubWinFocusAni()
{
    if (IsAnimating()) {
        emit sigSubWinFocus();
        return;
    }
    raise();
    setFocus(Qt::OtherFocusReason);
}

void CSFQTVideoWindowSubWnd::LaunchSubWinGeometryChangeAni(QRect to, QRect from, int duration,
                                                           const QEasingCurve curve, bool start)
{
    // This path completes at once whatever start says. No finished() follows, so the sink gets no
    // VideoWidow_OnAnimationFinished for it.
    if (!m_window || !m_window->AnimationEnabled()) {
        setGeometry(to);
        return;
    }
    if (IsAnimating()) {
        // A request to start now goes back through the queue, while one with start false ends the
        // running animation and only prepares the next.
        if (start) {
            emit sigSubWinGeometryChange(to, from, duration, curve, start);
            return;
        }
        FinishAnimation();
    }
    raise();
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    connect(animation, &QPropertyAnimation::finished, this, &CSFQTVideoWindowSubWnd::OnAnimationSubWinFinished);
    animation->setDuration(10);
    animation->setStartValue(from.isValid() ? from : geometry());
    animation->setEndValue(to);
    animation->setEasingCurve(curve);
    m_animation = animation;
    if (start)
        animation->start();
}

void CSFQTVideoWindowSubWnd::OnAnimationSubWinFinished()
{
    // The slot runs inside the animation's own signal, so the object is deleted later, not here.
    // The pointer is cleared before the sink is called, so an animation the sink launches in
    // response is not wiped out.
    if (m_animation) {
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    if (m_window && m_window->Sink())
        m_window->Sink()->VideoWidow_OnAnimationFinished(m_id);
}

void CSFQTVideoWindowSubWnd::focusInEvent(QFocusEvent* event)
{
    if (m_window && m_window->Focused() != this) {
        CSFQTVideoWindowSubWnd* old = m_window->Focused();
        if (m_window->Sink() && old)
            m_window->Sink()->OnFocusWndChanged(m_id, old->Id());
        // update() only schedules a repaint, so the old cell is painted after SetFocused below has
        // run and then loses its frame.
        if (old)
            old->update();
        LaunchSubWinFocusAni();
        m_window->SetFocused(this);
        update();
    }
    QWidget::focusInEvent(event);
}

void CSFQTVideoWindowSubWnd::focusOutEvent(QFocusEvent* event)
{
    // Losing focus ends the press, so a later move cannot go on dragging the cell even if no
    // release arrived.
    m_pressed = 0;
    update();
    QWidget::focusOutEvent(event);
}

void CSFQTVideoWindowSubWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    QRect r = rect();
    // The window's focused cell keeps its frame even when keyboard focus has gone to another
    // widget.
    if (m_window && m_window->Mode() == VIDEOWINDOW_NORMAL && (hasFocus() || m_window->Focused() == this)) {
        painter.setPen(QPen(m_window->ColourOf(CSFQTVideoWindow::FocusFrame), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(1, 1, -1, -1));
        r.adjust(2, 2, -2, -2);
    }
    painter.fillRect(r, m_hasVideo ? QColor(Qt::black) : m_background);
}

void CSFQTVideoWindowSubWnd::resizeEvent(QResizeEvent* event)
{
    if (m_playWnd) {
        // QRect's right and bottom are left + width - 1 and top + height - 1: a 100x80 cell gives
        // the edges 3, 3, 97 and 77, clear of the 2-pixel focus frame.
        const QRect target = QRect(QPoint(0, 0), event->size()).adjusted(3, 3, -2, -2);
        m_playWnd->SetTargetRect(target.left(), target.top(), target.right(), target.bottom());
    }
    QWidget::resizeEvent(event);
}

int CSFQTVideoWindowSubWnd::OwnIndex() const
{
    // Checking m_window here lets the mouse and wheel handlers use it without a test of their own
    // once the index is not negative.
    if (!m_window || !isVisible())
        return -1;
    return m_window->IndexOf(this);
}

bool CSFQTVideoWindowSubWnd::OnFloatingButton(const QPoint& globalPos) const
{
    return m_playWnd && m_playWnd->ButtonAt(globalPos) != 0;
}

void CSFQTVideoWindowSubWnd::mousePressEvent(QMouseEvent* event)
{
    const int index = OwnIndex();
    if (index < 0)
        return;
    if (event->button() == Qt::LeftButton) {
        // A press on a floating button does not arm dragging, but the window's hook below still
        // hears of it.
        if (!OnFloatingButton(event->globalPos())) {
            m_pressed = 1;
            const QPoint offset = event->globalPos() - mapToGlobal(QPoint(0, 0));
            m_pressOffsetX = offset.x();
            m_pressOffsetY = offset.y();
        }
        m_window->OnSubWinPressed(index, this, event);
    }
    QWidget::mousePressEvent(event);
}

void CSFQTVideoWindowSubWnd::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = OwnIndex();
    if (index < 0)
        return;
    if (event->button() == Qt::LeftButton) {
        m_pressed = 0;
        m_window->OnSubWinReleased(index, this, event);
    }
    QWidget::mouseReleaseEvent(event);
}

void CSFQTVideoWindowSubWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = OwnIndex();
    if (index < 0)
        return;
    if (!OnFloatingButton(event->globalPos()))
        m_window->SubWinDblClickZoom(index, this);
    QWidget::mouseDoubleClickEvent(event);
}

void CSFQTVideoWindowSubWnd::mouseMoveEvent(QMouseEvent* event)
{
    const int index = OwnIndex();
    if (index < 0)
        return;
    // A running animation would keep setting the geometry and undo the move below, so it is ended
    // first.
    FinishAnimation();
    // A held cell follows the pointer while cells may be exchanged.
    if (m_pressed && (event->buttons() & Qt::LeftButton) && m_window->ExchangeEnabled() && !m_window->DragMode() &&
        !m_window->FrameZoom() && !m_occupying) {
        // Keeps the grabbed point under the pointer. With the cell's corner at (300, 200) on
        // screen and a press at (340, 230), the offset is (40, 30); a pointer at (350, 260) puts
        // the corner at (310, 230), which is then mapped into the window's coordinates.
        move(m_window->mapFromGlobal(event->globalPos() - QPoint(m_pressOffsetX, m_pressOffsetY)));
        SetOpacity(0.8);
    }
    if (m_window->Sink()) {
        const QPoint g = event->globalPos();
        m_window->Sink()->VideoWidow_OnMouseMove(index, m_id, POINT{g.x(), g.y()});
    }
    QWidget::mouseMoveEvent(event);
}

void CSFQTVideoWindowSubWnd::wheelEvent(QWheelEvent* event)
{
    const int index = OwnIndex();
    if (index < 0)
        return;
    if (m_window->Sink())
        m_window->Sink()->VideoWidow_OnMouseWheel(index, m_id, event->angleDelta().y());
    QWidget::wheelEvent(event);
}
