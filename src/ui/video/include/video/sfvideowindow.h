#pragma once
// Facade and sink of the video window: the grid of play windows in which
// recordings are shown. Screens create it with SFCreateVideoWindow
// (video/sfvideofactory.h) and hold only the facade; the facade's own bodies
// are harmless defaults that the Qt implementation overrides.
//
// Cells are addressed two ways: by index (position in the current layout,
// 0 .. count-1) and by ID (the fixed creation number). Frames, fisheye
// regions, record state and every per-recording operation use the ID.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfrect.h"
#include "ui/sfwintypes.h"
#include "video/defaultlayouts.h"
#include "video/fisheyeregions.h"
#include "video/i420converters.h"
#include "video/rendervideoinfo.h"

#include <cstdint>
#include <string>

using LPCSTR = const char*;
// An opaque window handle: here the play window's widget.
using HWND = void*;

enum VIDEOWINDOWMODE : int32_t {
    VIDEOWINDOW_NORMAL = 0,
    VIDEOWINDOW_LAYOUT_EDITOR = 1,
};

// Carried by RenderSubWin and not read: the Qt path always takes 32-bit RGB.
enum RENDER_DATA_TYPE : int32_t {
    RENDER_DATA_RGB32 = 1,
};

enum INNER_SPLIT_MODE : int32_t {
    INNER_SPLIT_NONE = 0,
    INNER_SPLIT_1P3 = 1,  // one picture, three views
    INNER_SPLIT_1P5 = 2,  // one picture, five views
};

// Style record of SetSkin: 23 wide strings and 2 integers. File names are
// joined to the skin folder, colours are "RRGGBB", sizes "width,height".
struct ImageVideoWindowStyle {
    std::wstring strNoVideo;          // 1
    std::wstring strCloseNormal;      // 2
    std::wstring strCloseHover;       // 3
    std::wstring strClosePressed;     // 4
    std::wstring strSnapNormal;       // 5
    std::wstring strSnapHover;        // 6
    std::wstring strSnapPressed;      // 7
    std::wstring strAmplifyNormal;    // 8
    std::wstring strAmplifyPressed;   // 9
    std::wstring strAmplifyHover;     // 10
    std::wstring strDragPressed;      // 11
    std::wstring strDragNormal;       // 12
    std::wstring strButtonSize;       // 13
    std::wstring strCellBackground;   // 14
    std::wstring strWindowBackground; // 15 also the visible bar in the editor
    std::wstring strSelectedBar;      // 16
    std::wstring strHiddenBar;        // 17
    std::wstring strSelectedHidden;   // 18
    std::wstring strFocusFrame;       // 19
    std::wstring strBarThickness;     // 20 decimal
    std::wstring strDashThickness;    // 21 decimal
    int32_t nValue1 = 0;              // 22 copied, not read
    int32_t nValue2 = 0;              // 23
    std::wstring strLoadingText;      // 24
    std::wstring strReplayText;       // 25
};

class ISFVideoWindowEvent
{
public:
    virtual ~ISFVideoWindowEvent() = default;
    virtual void OnLayoutChanged() {}
    virtual void OnBnClickedVideoClose(int /*index*/, int /*id*/) {}
    virtual void OnBnClickedVideoSnap(int /*index*/, int /*id*/) {}
    virtual void OnBnClickedVideoRecord(int /*index*/, int /*id*/, int /*state*/) {}
    virtual void OnBnClickedVideoProperty(int /*index*/, int /*id*/) {}
    virtual void OnFocusWndChanged(int /*newId*/, int /*oldId*/) {}
    virtual void OnSubWndExchanged(int /*draggedId*/, int /*otherId*/) {}
    virtual void OnSubWinZoom(int /*index*/, int /*id*/, int /*up*/) {}
    virtual void OnSubWinOccupyRoom(int /*index*/, int /*id*/, int /*occupied*/) {}
    virtual void VideoWidow_OnLButtonDown(int /*index*/, int /*id*/, POINT /*pt*/) {}
    virtual void VideoWidow_OnLButtonUp(int /*index*/, int /*id*/, POINT /*pt*/) {}
    virtual void VideoWidow_OnMouseWheel(int /*index*/, int /*id*/, int /*delta*/) {}
    virtual void VideoWidow_OnMouseMove(int /*index*/, int /*id*/, POINT /*screenPt*/) {}
    virtual void VideoWidow_OnFishEyeEptz(int /*reserved*/, int /*id*/, FISHEYE_EPTZ_INFO& /*info*/) {}
    // Non-zero when the normalised point (0..8191) lies in the region.
    virtual int VideoWidow_InPtInFishEyeRegion(int /*id*/, int /*region*/, int /*x*/, int /*y*/) { return 0; }
    virtual void VideoWidow_OnAnimationFinished(int /*id*/) {}
    // Five rectangles in frame pixels.
    virtual void VideoWidow_OnSplitRectChanged(int /*id*/, CSFRect* /*rects*/) {}
    virtual void OnShowFloatBtn() {}
    virtual void OnRightBtnClick(int /*index*/, int /*id*/, int /*screenX*/, int /*screenY*/) {}
    virtual void VideoWidow_OnAmplifyCancel() {}
};

class CSFVideoWindow
{
public:
    explicit CSFVideoWindow(ISFVideoWindowEvent* pSink = nullptr) : sink(pSink) {}
    CSFVideoWindow(const CSFVideoWindow&) = default;
    CSFVideoWindow& operator=(const CSFVideoWindow&) = default;
    virtual ~CSFVideoWindow();

    // The layout string of a default layout type; null for any other type.
    static const char* GetDefaultLayout(int type);

    virtual int Create(const wchar_t* /*title*/, const RECT& /*rect*/, void* /*parent*/, unsigned /*id*/) { return 0; }
    virtual int SetSkin(ImageVideoWindowStyle* /*style*/) { return 0; }
    virtual void ShowWindow(int /*show*/) {}
    virtual void MoveWindow(RECT* /*rect*/) {}
    virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
    virtual void* GetLayoutOverView(int, int, unsigned long, unsigned long) { return nullptr; }
    virtual int GetLayoutOverView(void*, int, int, unsigned long, unsigned long) { return 0; }
    virtual VIDEOWINDOWMODE GetVideoWindowMode() { return VIDEOWINDOW_NORMAL; }
    virtual int SetRows(int /*rows*/) { return 0; }
    virtual int SetColumns(int /*columns*/) { return 0; }
    virtual void SetSubWinProportion(int /*w*/, int /*h*/, int /*id*/) {}
    // The layout string with its terminating zero when size is at least its
    // length plus one (1); else 0 and the buffer is left alone.
    virtual int GetLayout(char* /*buffer*/, int /*size*/) { return 0; }
    virtual int SetDefaultLayout(LAYOUT_TYPE /*type*/, const char* /*text*/) { return 0; }
    virtual HWND GetSubWinHandle(int /*index*/) { return nullptr; }
    virtual int GetCurrentSubWinIndex() { return -1; }
    virtual int GetCurrentSubWinID() { return -1; }
    virtual int GetSubWinIDByIndex(int /*index*/) { return -1; }
    virtual int GetSubWinIndexByID(int /*id*/) { return -1; }
    virtual int GetCurrentSubWinCount() { return 0; }
    virtual void SetSubWinVideoByIndex(int /*index*/, int /*hasVideo*/) {}
    virtual void SetSubWinVideoByID(int /*id*/, int /*hasVideo*/) {}
    virtual void SetDragMode(int) {}
    virtual void SetFrameZoomMode(int) {}
    virtual int IsEnableFrameZoom() { return 0; }
    virtual void SetDrawOSDHandle(int, void*) {}
    virtual void GetFrameOSDRect(RECT& /*rect*/) {}
    virtual void SetDragSubWinCursor(unsigned, unsigned) {}
    virtual void SetSubWinCtrlsVisible(int) {}
    virtual void SetSubWinRecordState(int /*id*/, int /*state*/) {}
    // The text the cell shows in place of the loading text while its opening
    // waits (empty: the loading text again).
    virtual void SetSubWinWaitingText(int /*id*/, const std::wstring& /*text*/) {}
    virtual void EableSubWinExchange(int) {}
    virtual void ResetSubWinSizeToMin(int /*index*/) {}
    virtual void ResetSubWinSizeToMinByID(int /*id*/) {}
    virtual int SetFocusSubWin(int /*id*/) { return 0; }
    virtual void SetActiveCheckMode(int) {}
    // Qt path: a 32-bit RGB picture (and an optional second one).
    virtual int RenderSubWin(int /*id*/, RENDER_DATA_TYPE, unsigned char* /*rgb*/, int /*w*/, int /*h*/,
                             unsigned char* /*rgb2*/, int /*w2*/, int /*h2*/, int /*flag*/)
    {
        return 0;
    }
    // The renderer's path with a Qt fallback: one contiguous I420 picture.
    virtual int RenderOffScreenSurface(int /*id*/, unsigned char* /*i420*/, int /*w*/, int /*h*/, int /*port*/,
                                       int /*overlayFlag*/)
    {
        return 0;
    }
    virtual int RenderOffScreenSurfaceFE(int /*id*/, RENDER_VIDEOINFO* /*main*/, int /*port*/, int /*overlayFlag*/,
                                         RENDER_VIDEOINFO* /*second*/)
    {
        return 0;
    }
    // An off-screen YUV surface (a CSoftSurface, owned by the play window's
    // renderer) and its converter.
    virtual int GetOffScreenSurface(int /*id*/, void*& /*surface*/, I420Converter& /*fn*/, int /*w*/, int /*h*/)
    {
        return 0;
    }
    virtual int SHowSubWinAtLeast(int /*n*/) { return 0; }
    virtual int EnableSubWinAnimation(int) { return 0; }
    virtual int VerticalSyncEnable(int) { return 0; }
    virtual void SnapLastFrame(int) {}
    virtual void SetLockScreen(int) {}
    virtual int SetFeRegionLocal(int /*id*/, FISHEYE_VIDEO_REGION* /*set*/) { return 0; }
    virtual void RemoveFeRegionLocal(int /*id*/) {}
    virtual void SetSubWinFishEyeMode(int /*id*/, int /*mode*/) {}
    virtual void GetSubWinSize(int /*id*/, int& /*w*/, int& /*h*/) {}
    virtual void SetInnerSplitMode(INNER_SPLIT_MODE /*mode*/, unsigned /*id*/) {}
    virtual void GetInnerSplitRect(int /*id*/, CSFRect* /*rects*/) {}
    virtual void SetOriginalProportion(int) {}
    virtual int IsPlayVideo(int /*index*/) { return 0; }
    virtual int IsZooming() { return 0; }

protected:
    ISFVideoWindowEvent* sink;
};
