#pragma once
// Facade and sink of the play-progress panel: the detail timeline of the
// play-window screen (one row per playing channel over a day, a play cursor
// per row, a day picker, zoom and scroll). Screens create it with
// SFCreatePlayProgressPanel (video/sfvideofactory.h) and use it only through
// the facade. The facade's own bodies are harmless defaults.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"
#include "video/playprogressstate.h"

#include <string>

enum VIDEOCUT_TYPE : int32_t {
    VIDEOCUT_LEFT = 0,   // cut marker 0 moved
    VIDEOCUT_RIGHT = 1,  // cut marker 1 moved, and every ordinary position change
};

// Rectangles "x,y,width,height". 0 timeline area, 1 names column, 2 day
// picker (these three in the drawn timeline's coordinates), 3 geometry of the
// drawn timeline in the panel, 4 the panel's second picture, 5-11 the zoom
// slider's style, 12 zoom slider, 13-24 not read, 25 scroll-up button,
// 26 scroll-down button, 27 zoom-out button, 28 zoom-in button.
struct PlayProgressPanelLayout {
    std::wstring items[29];
};

// Image file names, joined to the skin folder. Scroll-up button 24, 25, 26,
// 28 (normal, hover, pressed, disabled); scroll-down 29, 30, 31, 33;
// zoom-out 35, 36, 37, 35; zoom-in 39, 40, 41, 39; the drawn timeline's two
// pictures 44 and 43; the panel's second picture 49. Others are not read.
struct PlayProgressPanelImages {
    std::wstring items[50];
};

class IPlayProgressEvent
{
public:
    virtual ~IPlayProgressEvent() = default;
    virtual void OnPositionChanged(unsigned /*panelId*/, int /*channel*/, int /*recordId*/, int /*position*/,
                                   VIDEOCUT_TYPE /*cut*/)
    {
    }
    virtual void OnSetHighlight(unsigned /*panelId*/, int /*channel*/) {}
    virtual void OnMouseOverChannel(unsigned /*panelId*/, int /*channel*/, POINT /*globalPoint*/, int /*time*/) {}
    virtual void PPP_OnMouseLeave(unsigned /*panelId*/) {}
    virtual void OnMouseMoveEvent(unsigned) {}
};

class CSFPlayProgressPanel
{
public:
    explicit CSFPlayProgressPanel(IPlayProgressEvent* pSink = nullptr) : sink(pSink) {}
    CSFPlayProgressPanel(const CSFPlayProgressPanel&) = default;
    CSFPlayProgressPanel& operator=(const CSFPlayProgressPanel&) = default;
    virtual ~CSFPlayProgressPanel();

    // 0 English, 1 Portuguese for the day picker; other values change nothing.
    virtual void SetLanguage(int) {}
    virtual void AddChannel(PlayProgressChannel* /*row*/, int /*current*/) {}
    virtual void RemoveChannel(int /*channel*/) {}
    virtual const PlayProgressChannel* FindChannel(int /*channel*/) { return nullptr; }
    virtual void SetBackgroundImage(const wchar_t* /*name*/) {}
    // Slots without a use: they do nothing and return 0.
    virtual int Unused6(int, int, int, int, int) { return 0; }
    virtual int Unused7(int, int, int, int, int) { return 0; }
    virtual int Unused8() { return 0; }
    virtual void SetZoom(int) {}
    virtual int Unused10(int, int) { return 0; }
    virtual void Unused11(int) {}
    virtual int Create(int, const wchar_t* /*title*/, unsigned /*style*/, RECT* /*rect*/, void* /*parent*/,
                       int /*id*/)
    {
        return 0;
    }
    virtual void ShowWindow(int) {}
    virtual void MoveWindowByRect(RECT*) {}
    virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
    virtual void SetChannelTime(int /*channel*/, int /*time*/) {}
    virtual int GetChannelTime(int /*channel*/) { return 0; }
    virtual void OffsetChannelTime(int /*channel*/, int /*offset*/) {}
    virtual void SetHighlightChannel(int /*channel*/) {}
    virtual void SetRecordView(int /*channel*/, int /*mode*/) {}
    virtual void ScrollDown() {}
    virtual void ScrollUp() {}
    virtual void SetSkin(PlayProgressPanelLayout*, int) {}
    virtual void SetButtonSkin(PlayProgressPanelImages*) {}
    virtual void ShowCutRange(int) {}
    virtual void SetCutMode(int) {}
    virtual void ScrollToTime(int /*time*/) {}
    virtual void SetCutPos(unsigned /*index*/, double /*value*/) {}
    virtual int Unused29(int) { return 0; }
    virtual void SetPanelFlag(float) {}
    virtual void SetBkColor(int /*r*/, int /*g*/, int /*b*/, int /*a*/) {}
    // 0xAABBGGRR; alpha = 255 - AA.
    virtual void SetBkColorRef(unsigned) {}

protected:
    IPlayProgressEvent* sink;
};
