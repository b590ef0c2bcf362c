// CDetailTimeLineEventImp: the second form of the bottom panel under the
// play windows: one row per play window on a zoomable, scrollable time axis
// (the play-progress panel, its rows kept by CDetailTimeLinePanel). A click
// on a row seeks that window (every window in synchronised play) to the
// clicked time; on a recorder disk, a click outside the playing record opens
// the channel's record that covers the time, and that record starts at the
// clicked time once its range is known. "Change Timeline" brings the main
// timeline back (not on a recorder disk, where this panel stays). On a
// recorder disk whose records no window plays, the rows are the channels of
// the file list's records, on the day of its first record.
//
// Threading: ML_MAIN only. The view, panel and button are owned by their Qt
// parent; the host is held weakly and locked before every use.
#pragma once

#include "PlayWinManager/detailtimelinepanel.h"
#include "PlayWinManager/iplaywintimeline.h"
#include "PlayWinManager/iplaywintimelinehost.h"

#include "ui/sfradiobox.h"
#include "ui/sfview.h"
#include "video/sfplayprogresspanel.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class CSFButton;

class CDetailTimeLineEventImp : public ISFViewEvent,
                                public IPlayProgressEvent,
                                public ISFRadioBoxEvent,
                                public IPlayWinTimeLine {
    SF_DECLARE_MSGMAP()

public:
    static constexpr int kPanelId = 160;

    static std::shared_ptr<CDetailTimeLineEventImp> Create(std::weak_ptr<IPlayWinTimeLineHost> owner);
    explicit CDetailTimeLineEventImp(std::weak_ptr<IPlayWinTimeLineHost> owner) : m_owner(std::move(owner)) {}
    // Deletes the view (and its controls) while this sink still lives.
    ~CDetailTimeLineEventImp() override;
    CDetailTimeLineEventImp(const CDetailTimeLineEventImp&) = delete;
    CDetailTimeLineEventImp& operator=(const CDetailTimeLineEventImp&) = delete;

    int InitView();
    CSFView* GetView() const { return m_view; }
    CSFPlayProgressPanel* GetPanel() const { return m_panel; }

    // ISFViewEvent
    int OnCreate() override;
    void OnSize(UINT type, int width, int height) override;

    // The window's file reports its range: 1 when the row was written or
    // found unchanged, 0 when nothing was done.
    int UpdateChannel(ChannelTimeInfo info);
    void SetChannelTime(int window, int time);
    void RemoveChannel(int window);
    // The file list's recorder-disk records changed (a search, a filter, an
    // emptied list): shown as channel rows while no window plays.
    void ShowListedRecords();

    // IPlayWinTimeLine (the listener's calls)
    void SetWindowTimeRange(ChannelTimeInfo info) override { UpdateChannel(std::move(info)); }
    void SetWindowPlayTime(int window, unsigned time) override;
    void RemoveWindow(int window) override { RemoveChannel(window); }
    // Synchronised play: one cursor over all rows at the group's time
    // (SetWindowPlayTime with window -1) instead of one per row.
    void ShowCommonCursor(bool on) override;

    void HideChangeButton(bool hide);
    bool IsChangeButtonShown() const;
    void SetBackgroundColor(COLORREF colour);
    void ResetUIText();
    void SwitchToMainTimeLine();

    // IPlayProgressEvent
    void OnPositionChanged(unsigned panelId, int row, int recordId, int time, VIDEOCUT_TYPE cut) override;
    void OnSetHighlight(unsigned panelId, int row) override;
    void OnMouseMoveEvent(unsigned panelId) override;

    // The panel's skin for a view w wide at size scale s (1 or 2).
    static void BuildSkin(int s, int w, PlayProgressPanelLayout& layout, PlayProgressPanelImages& images);

private:
    struct PendingSeek {
        int recordIndex = 0;
        int time = 0;
    };
    void SeekPending(const ChannelTimeInfo& info);

    CSFView* m_view = nullptr;
    QPointer<QWidget> m_viewWidget;  // m_view as a widget: null once Qt deleted it
    std::weak_ptr<IPlayWinTimeLineHost> m_owner;
    CSFPlayProgressPanel* m_panel = nullptr;
    CSFButton* m_changeButton = nullptr;
    CDetailTimeLinePanel m_rows{nullptr};
    // Windows opening another recorder-disk record from a click: where to
    // start it once its range arrives.
    std::map<int, PendingSeek> m_pendingSeeks;
};
