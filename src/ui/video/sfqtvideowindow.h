#pragma once
// The video window: a QWidget holding a fixed set of pre-created cells, each
// with one play window, placed by the current layout. In layout-editor mode
// it has no cells and draws the layout's bars for editing.
//
// Threading: GUI thread only; frames reach it as tasks on the GUI loop. The
// cells and play windows read the state below through the accessors and
// report to the screen through the sink accessors.

#include "video/qtvideowindowlayout.h"
#include "video/sfvideowindow.h"
#include "video/videowindowcellmap.h"

#include <QColor>
#include <QParallelAnimationGroup>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <memory>

class CSFQTVideoWindowSubWnd;
class QMouseEvent;

class CSFQTVideoWindow : public QWidget, public CSFVideoWindow
{
    Q_OBJECT

public:
    // Button pictures of the skin, in the order of the style record.
    enum ButtonPicture {
        CloseNormal,
        CloseHover,
        ClosePressed,
        SnapNormal,
        SnapHover,
        SnapPressed,
        AmplifyNormal,
        AmplifyHover,
        AmplifyPressed,
        DragPressed,
        DragNormal,
        ButtonPictureCount
    };
    // The six colours of the skin.
    enum Colour { CellBackground, WindowBackground, SelectedBar, HiddenBar, SelectedHiddenBar, FocusFrame };

    CSFQTVideoWindow(VIDEOWINDOWMODE mode, ISFVideoWindowEvent* sink, int maxRows, int maxColumns);
    ~CSFQTVideoWindow() override;

    int Create(const wchar_t* title, const RECT& rect, void* parent, unsigned id) override;
    int SetSkin(ImageVideoWindowStyle* style) override;
    void ShowWindow(int show) override;
    void MoveWindow(RECT* rect) override;
    void MoveWindow(int x, int y, int w, int h) override;
    void* GetLayoutOverView(int, int, unsigned long, unsigned long) override { return nullptr; }
    int GetLayoutOverView(void*, int, int, unsigned long, unsigned long) override { return 0; }
    VIDEOWINDOWMODE GetVideoWindowMode() override { return m_mode; }
    int SetRows(int rows) override;
    int SetColumns(int columns) override;
    void SetSubWinProportion(int w, int h, int id) override;
    int GetLayout(char* buffer, int size) override;
    int SetDefaultLayout(LAYOUT_TYPE type, const char* text) override;
    HWND GetSubWinHandle(int index) override;
    int GetCurrentSubWinIndex() override;
    int GetCurrentSubWinID() override;
    int GetSubWinIDByIndex(int index) override;
    int GetSubWinIndexByID(int id) override;
    int GetCurrentSubWinCount() override;
    void SetSubWinVideoByIndex(int index, int hasVideo) override;
    void SetSubWinVideoByID(int id, int hasVideo) override;
    void SetDragMode(int on) override { m_dragMode = on; }
    void SetFrameZoomMode(int on) override { m_frameZoom = on; }
    int IsEnableFrameZoom() override { return m_frameZoom; }
    void SetDrawOSDHandle(int, void*) override {}
    void GetFrameOSDRect(RECT& rect) override;
    void SetDragSubWinCursor(unsigned, unsigned) override {}
    void SetSubWinCtrlsVisible(int on) override { m_controlsVisible = on; }
    void SetSubWinRecordState(int id, int state) override;
    void SetSubWinWaitingText(int id, const std::wstring& text) override;
    void EableSubWinExchange(int on) override { m_exchangeEnabled = on; }
    void ResetSubWinSizeToMin(int index) override;
    void ResetSubWinSizeToMinByID(int id) override;
    int SetFocusSubWin(int id) override;
    void SetActiveCheckMode(int on) override;
    int RenderSubWin(int id, RENDER_DATA_TYPE, unsigned char* rgb, int w, int h, unsigned char* rgb2, int w2, int h2,
                     int flag) override;
    int RenderOffScreenSurface(int id, unsigned char* i420, int w, int h, int port, int overlayFlag) override;
    int RenderOffScreenSurfaceFE(int id, RENDER_VIDEOINFO* main, int port, int overlayFlag,
                                 RENDER_VIDEOINFO* second) override;
    int GetOffScreenSurface(int id, void*& surface, I420Converter& fn, int w, int h) override;
    int SHowSubWinAtLeast(int n) override;
    int EnableSubWinAnimation(int on) override;
    int VerticalSyncEnable(int on) override;
    void SetLockScreen(int on) override;
    int SetFeRegionLocal(int id, FISHEYE_VIDEO_REGION* set) override;
    void RemoveFeRegionLocal(int id) override;
    void SetSubWinFishEyeMode(int id, int mode) override;
    void GetSubWinSize(int id, int& w, int& h) override;
    void SetInnerSplitMode(INNER_SPLIT_MODE mode, unsigned id) override;
    void GetInnerSplitRect(int id, CSFRect* rects) override;
    void SetOriginalProportion(int on) override;
    int IsPlayVideo(int index) override;
    int IsZooming() override;

    // What the cells and play windows read.
    VIDEOWINDOWMODE Mode() const { return m_mode; }
    ISFVideoWindowEvent* Sink() const { return sink; }
    CSFQTVideoWindowSubWnd* Focused() const { return m_focused; }
    void SetFocused(CSFQTVideoWindowSubWnd* cell) { m_focused = cell; }
    // The cell at an index (null beyond the map), and the first index whose
    // cell is the given one (-1 for none).
    CSFQTVideoWindowSubWnd* CellAt(int index) const;
    int IndexOf(const CSFQTVideoWindowSubWnd* cell) const;
    // The cell with an ID among all cells, null when none.
    CSFQTVideoWindowSubWnd* CellById(int id) const;
    int CellCount() const { return m_cellsById.size(); }
    const CQTVideoWindowLayout& Layout() const { return m_layout; }
    const QPixmap* NoVideoPicture() const { return m_noVideo.get(); }
    QColor ColourOf(Colour c) const { return m_colours[c]; }
    const QPixmap& Button(ButtonPicture b) const { return m_buttons[b]; }
    QSize ButtonSize() const { return m_buttonSize; }
    QString LoadingText() const { return m_loadingText; }
    int DragMode() const { return m_dragMode; }
    int FrameZoom() const { return m_frameZoom; }
    int ControlsVisible() const { return m_controlsVisible; }
    int AnimationEnabled() const { return m_animationEnabled; }
    int ExchangeEnabled() const { return m_exchangeEnabled; }
    int Occupied() const { return m_occupied; }
    int PressedIndex() const { return m_pressedIndex; }

    // Hooks of the cells.
    void OnSubWinPressed(int index, CSFQTVideoWindowSubWnd* cell, QMouseEvent* event);
    void OnSubWinReleased(int index, CSFQTVideoWindowSubWnd* cell, QMouseEvent* event);
    // The play windows' reports, with the ID of their cell; nothing without
    // a sink (the region question answers 0).
    void ReportEptz(int id, FISHEYE_EPTZ_INFO& info);
    int AskInFisheyeRegion(int id, int region, int x, int y);
    void ReportSplitRects(int id, CSFRect* rects);

signals:
    void LayoutChanged();
    void sigSetLayout(LAYOUT_TYPE type, LPCSTR text);

public slots:
    // Applies a layout string allocated with new[] by the caller; the slot
    // releases it.
    void SetLayout(LAYOUT_TYPE type, LPCSTR text);
    void CastLayoutChangedEvent();
    void OnTimeOutExchangeSubwin();
    void OnAnimationFinishLayoutChanged();
    void OnAnimationFinishSubWinSwitch();
    void SubWinDblClickZoom(int index, CSFQTVideoWindowSubWnd* cell);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceCells();
    void FinishLayoutGroup();
    int FirstShownIndexAt(const QPoint& point) const;
    void SetCursorShape(Qt::CursorShape shape);

    VIDEOWINDOWMODE m_mode;
    QVector<CSFQTVideoWindowSubWnd*> m_cellsById;  // owned through Qt parenthood
    CVideoWindowCellMap m_map;
    CQTVideoWindowLayout m_layout;
    int m_layoutType = 0;
    int m_maxRows;
    int m_maxColumns;
    int m_pressedIndex = -1;
    CSFQTVideoWindowSubWnd* m_focused = nullptr;
    int m_barThickness = 2;
    int m_dashThickness = 4;
    int m_styleValue1 = 0;
    int m_styleValue2 = 0;
    int m_controlId = -1;
    std::unique_ptr<QPixmap> m_noVideo;
    QColor m_colours[6];
    QPixmap m_buttons[ButtonPictureCount];
    QString m_loadingText;
    QString m_replayText;
    int m_dragMode = 0;
    int m_pressed = 0;
    int m_exchangeEnabled = 0;
    int m_occupied = 0;
    int m_frameZoom = 0;
    int m_activeCheck = 0;
    int m_controlsVisible = 1;
    QRegion m_selectedBarRegion;
    QSize m_buttonSize;
    QPoint m_pressPoint;
    QRect m_osdRect;
    QParallelAnimationGroup m_switchGroup;
    QParallelAnimationGroup m_layoutGroup;
    QTimer m_exchangeTimer;
    int m_animationEnabled = 1;
    int m_innerSplitMode = 0;
};
