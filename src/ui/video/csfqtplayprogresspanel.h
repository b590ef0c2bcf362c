#pragma once
// The play-progress panel: the container that carries the facade, the four
// buttons (scroll rows up and down, zoom out and in), the horizontal scroll
// bar, the zoom slider, the timeline state and the drawn timeline, and
// forwards the drawn timeline's signals to the sink with the panel's ID.
// The zoom slider and the scroll bar follow the view (OnPropertyChanged);
// moving the slider zooms the view (OnZoomerValueChanged).
//
// Threading: GUI thread only.

#include "video/playprogressstate.h"
#include "video/sfplayprogresspanel.h"
#include "ui/sfbutton.h"

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QWidget>

class CSFSliderCtrl;
class QAbstractSlider;
class QScrollBar;
class SFQtPlayProgressPanel;

class CSFQTPlayProgressPanel : public QWidget, public CSFPlayProgressPanel
{
    Q_OBJECT

public:
    enum ButtonId { ScrollDownId = 1, ScrollUpId = 2, ZoomOutId = 3, ZoomInId = 4, ZoomSliderId = 5 };

    explicit CSFQTPlayProgressPanel(IPlayProgressEvent* sink);
    ~CSFQTPlayProgressPanel() override;

    void SetLanguage(int language) override;
    void AddChannel(PlayProgressChannel* row, int current) override;
    void RemoveChannel(int channel) override;
    const PlayProgressChannel* FindChannel(int channel) override;
    void SetBackgroundImage(const wchar_t* name) override;
    void SetZoom(int n) override;
    int Create(int, const wchar_t* title, unsigned style, RECT* rect, void* parent, int id) override;
    void ShowWindow(int show) override;
    void MoveWindowByRect(RECT* rect) override;
    void MoveWindow(int x, int y, int w, int h) override;
    void SetChannelTime(int channel, int time) override;
    int GetChannelTime(int channel) override;
    void OffsetChannelTime(int channel, int offset) override;
    void SetHighlightChannel(int channel) override;
    void SetRecordView(int channel, int mode) override;
    void ScrollDown() override { OnSBDown(); }
    void ScrollUp() override { OnSBUp(); }
    void SetSkin(PlayProgressPanelLayout* layout, int) override;
    void SetButtonSkin(PlayProgressPanelImages* images) override;
    void ShowCutRange(int on) override;
    void SetCutMode(int on) override;
    void ScrollToTime(int time) override;
    void SetCutPos(unsigned index, double value) override;
    void SetPanelFlag(float scale) override;
    void SetBkColor(int r, int g, int b, int a) override;
    void SetBkColorRef(unsigned colour) override;

    // Read by tests and the drawn timeline.
    const PlayProgressState& State() const { return m_state; }
    SFQtPlayProgressPanel* Timeline() const { return m_timeline; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    CSFSliderCtrl* ZoomSlider() const { return m_zoomSlider; }
    QColor BackgroundColour() const { return m_background; }
    int ZoomValue() const { return m_zoom; }
    bool Dragging() const { return m_drag != 0; }

public slots:
    void OnPropertyChanged();
    void OnHighlightChannelChanged(int channel);
    void OnMouseOver(int channel, QPoint globalPoint, int time);
    void OnPositionChanged(int channel, int recordId, int position, bool cutLeft);
    void OnMousePress(int channel);
    void OnMouseRelease(int channel);
    void OnSBZoomDown();
    void OnSBZoomUp();
    void OnSBDown();
    void OnSBUp();
    void OnHorizontalBarValueChanged(int value);
    void OnZoomerValueChanged(int value);
    void OnTimer() {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The buttons report their clicks here.
    class ButtonSink : public ISFButtonEvent
    {
    public:
        explicit ButtonSink(CSFQTPlayProgressPanel* panel) : m_panel(panel) {}
        void BTN_OnClicked(UINT id) override;

    private:
        CSFQTPlayProgressPanel* m_panel;
    };

    void Refresh();

    ButtonSink m_buttonSink;
    CSFButton* m_scrollDown = nullptr;  // Qt children of the panel
    CSFButton* m_scrollUp = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    CSFSliderCtrl* m_zoomSlider = nullptr;       // Qt child of the panel
    QAbstractSlider* m_zoomSliderWidget = nullptr;  // the same object, for its signal
    CSFButton* m_zoomOut = nullptr;
    CSFButton* m_zoomIn = nullptr;
    QColor m_background = QColor(29, 29, 29, 1);
    QPixmap m_backgroundPicture;
    QPixmap m_secondPicture;
    QRect m_secondRect;
    QRect m_buttonRects[4];  // scroll up, scroll down, zoom out, zoom in
    int m_panelId = -1;
    QTimer m_idle;
    int m_zoom = 1;
    int m_drag = 0;
    int m_draggedChannel = -1;
    float m_sizeScale = 1.0f;
    PlayProgressState m_state;
    SFQtPlayProgressPanel* m_timeline = nullptr;
};
