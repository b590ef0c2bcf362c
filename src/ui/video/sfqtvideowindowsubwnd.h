#pragma once
// One cell of the video window: a QWidget that frames one play window, paints
// the focus frame and the background around it, runs its own geometry
// animation when the window moves or enlarges it, keeps the RGB buffers of
// the Qt painting path, and passes its mouse and focus events to the video
// window's hooks and to the screen's sink. The play window sees the mouse
// first; what it leaves reaches the cell, and what the cell leaves reaches
// the video window.
//
// Threading: GUI thread only; the re-queued requests are queued connections
// on the same thread.

#include "video/rgbframebuffer.h"

#include <QColor>
#include <QEasingCurve>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <QWidget>

#include <cstdint>

class CSFQTVideoWindow;
class CSFQTVideoWindowPlayWnd;

class CSFQTVideoWindowSubWnd : public QWidget
{
    Q_OBJECT

public:
    CSFQTVideoWindowSubWnd();
    ~CSFQTVideoWindowSubWnd() override;

    // rect is shrunk by 1 pixel on every side; the play window covers the
    // whole cell and keeps the proportion given. Returns 1.
    int Init(const QString& title, const QRect& rect, CSFQTVideoWindow* parent, int id, int proportionWidth,
             int proportionHeight);

    int Id() const { return m_id; }
    CSFQTVideoWindowPlayWnd* PlayWnd() const { return m_playWnd; }
    CSFQTVideoWindow* VideoWindow() const { return m_window; }

    void SetBackgroundColour(const QColor& colour);
    QColor BackgroundColour() const { return m_background; }
    void SetVideo(int hasVideo);
    int HasVideo() const { return m_hasVideo; }
    void SetRecordState(int state);
    void SetProportion(int w, int h);
    // Ignored outside 0 .. 1.
    void SetOpacity(double opacity);
    int Occupying() const { return m_occupying; }
    void SetOccupying(int on) { m_occupying = on; }
    int Pressed() const { return m_pressed; }

    // RGB32 buffers of the Qt path: kept while later pictures fit them (see
    // CRgbFrameBuffer). Null when the buffer cannot be had.
    uint8_t* AllocRgbBuffer(int width, int height);
    uint8_t* AllocRgbBuffer2(int width, int height);
    void FreeRgbBuffer() { m_rgb.Free(); }
    void FreeRgbBuffer2() { m_rgb2.Free(); }
    const CRgbFrameBuffer& RgbBuffer() const { return m_rgb; }
    const CRgbFrameBuffer& RgbBuffer2() const { return m_rgb2; }

    bool IsAnimating() const;
    bool IsZoomed() const;

    // Animates (or, with animations off, moves) the cell to `to`.
    void AnimateTo(const QRect& to, const QEasingCurve& curve = QEasingCurve::OutQuint);
    // Brings a running geometry animation to its end.
    void FinishAnimation();

signals:
    void sigSubWinFocus();
    void sigSubWinGeometryChange(QRect to, QRect from, int duration, const QEasingCurve curve, bool start);

public slots:
    void LaunchSubWinFocusAni();
    void LaunchSubWinGeometryChangeAni(QRect to, QRect from, int duration, const QEasingCurve curve, bool start);
    void OnAnimationSubWinFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The cell's index in the window's map when it is visible; -1 otherwise.
    int OwnIndex() const;
    bool OnFloatingButton(const QPoint& globalPos) const;

    int m_id = -1;
    CSFQTVideoWindowPlayWnd* m_playWnd = nullptr;  // a Qt child
    CSFQTVideoWindow* m_window = nullptr;
    QColor m_background = QColor(92, 101, 118);
    int m_hasVideo = 0;
    int m_occupying = 0;
    double m_opacity = 1.0;
    int m_pressed = 0;
    int m_pressOffsetX = 0;
    int m_pressOffsetY = 0;
    CRgbFrameBuffer m_rgb;
    CRgbFrameBuffer m_rgb2;
    QPointer<QPropertyAnimation> m_animation;
};
