// CMainTimeLineEventImp: the thin bar under the play windows: the play
// position of the focused window as a slider between its start and end times,
// a press or drag on the slider seeks that window, and "Change Timeline"
// swaps the bar for the detail timeline. It keeps the range and last play
// time of every window, so a focus change shows the new window at once.
//
// Times are 32-bit local seconds; a range whose end is 0 is unknown. A press
// seeks only within the current window's own latest range: with no known
// range it seeks nowhere.
//
// Threading: ML_MAIN only. The view and its controls are owned by their Qt
// parent; the host is held weakly and locked before every use.
#pragma once

#include "PlayWinManager/iplaywintimeline.h"
#include "PlayWinManager/iplaywintimelinehost.h"

#include "ui/sfbutton.h"
#include "ui/sfradiobox.h"
#include "ui/sfsliderctrl.h"
#include "ui/sfview.h"

#include <QString>

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class CSFStatic;

struct TimeLineRange {
    int window = 0;
    unsigned start = 0;
    unsigned end = 0;
    int valid = 0;
};

struct ImageSliderStyle;

// The play-time slider's skin at a size scale (1 or 2): the sprite
// "slider_play-time.png" cut into groove and handle pieces. The main
// timeline's slider and the play bar's volume slider share it.
ImageSliderStyle PlayTimeSliderStyle(int s);

class CMainTimeLineEventImp : public ISFViewEvent,
                              public ISFRadioBoxEvent,
                              public ISFSliderCtrlEvent,
                              public ISFButtonEvent,
                              public IPlayWinTimeLine {
    SF_DECLARE_MSGMAP()

public:
    static constexpr int kSliderId = 165;
    static constexpr int kSliderMax = 10000;

    static std::shared_ptr<CMainTimeLineEventImp> Create(std::weak_ptr<IPlayWinTimeLineHost> owner);
    explicit CMainTimeLineEventImp(std::weak_ptr<IPlayWinTimeLineHost> owner) : m_owner(std::move(owner)) {}
    // Deletes the view (and its controls) while this sink still lives.
    ~CMainTimeLineEventImp() override;
    CMainTimeLineEventImp(const CMainTimeLineEventImp&) = delete;
    CMainTimeLineEventImp& operator=(const CMainTimeLineEventImp&) = delete;

    int InitView();
    CSFView* GetView() const { return m_view; }
    CSFSliderCtrl* GetSlider() const { return m_slider; }

    // ISFViewEvent
    int OnCreate() override;
    void OnSize(UINT type, int width, int height) override;

    // IPlayWinTimeLine
    void SetWindowTimeRange(ChannelTimeInfo info) override;
    void SetWindowPlayTime(int window, unsigned time) override;
    void RemoveWindow(int window) override;

    // The focus moved from previous to window.
    void SwitchWindow(int window, int previous);
    TimeLineRange GetCurrentTimeRange() const;
    int GetCurrentWindow() const { return m_currentWindow; }
    void ResetUIText();
    void SetBackgroundColor(COLORREF colour);
    void ShowCutMarkers(bool show);
    void SwitchToDetailTimeLine();

    // ISFSliderCtrlEvent: a press or drag at fraction (0..1) of the slider.
    void OnPositionChanged(UINT id, int reserved, float fraction) override;

    // What the bar shows (tests, pictures).
    int GetSliderPos() const { return m_shownPos; }
    QString GetStartText() const { return m_startText; }
    QString GetEndText() const { return m_endText; }

    // "dd-MM-yyyy hh:mm:ss" of the local time; empty for time 0 (no time).
    static QString FormatTime(unsigned time);
    // The seek time of a press at fraction of [start, end]: rounded up when
    // the window plays forward, down when backward, within the range.
    static unsigned SeekTime(unsigned start, unsigned end, float fraction, bool forward);

private:
    void ShowPosition(unsigned time);
    void ResetDisplay();
    void SetTimeLabel(int which, unsigned time);

    CSFView* m_view = nullptr;
    QPointer<QWidget> m_viewWidget;  // m_view as a widget: null once Qt deleted it
    std::weak_ptr<IPlayWinTimeLineHost> m_owner;
    CSFSliderCtrl* m_slider = nullptr;
    CSFStatic* m_startLabel = nullptr;
    CSFStatic* m_endLabel = nullptr;
    CSFButton* m_startMarker = nullptr;
    CSFButton* m_endMarker = nullptr;
    CSFButton* m_changeButton = nullptr;
    std::map<int, unsigned> m_playTimes;
    int m_currentWindow = 0;
    unsigned m_rangeStart = 0;
    unsigned m_rangeEnd = 0;
    int m_sliderLeft = 0;
    int m_sliderRight = 0;
    int m_markerTop = 0;
    std::map<int, TimeLineRange> m_ranges;
    int m_shownPos = 0;
    QString m_startText;
    QString m_endText;
};
