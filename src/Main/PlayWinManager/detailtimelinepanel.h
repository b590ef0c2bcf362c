// CDetailTimeLinePanel: the detail timeline's rows over the play-progress
// panel: one row per playing window (the window is the row's channel id) and
// its play cursor. A window's row collects one segment per file it has played
// (local files), or, on a recorder disk, every record of the window's channel.
// The panel is owned by its Qt parent, not by this.
//
// Threading: ML_MAIN only.
#pragma once

#include "PlayWinManager/iplaywintimeline.h"
#include "PlayWinManager/iplaywintimelinehost.h"

#include <vector>

class CSFPlayProgressPanel;

class CDetailTimeLinePanel : public IPlayWinTimeLine {
public:
    explicit CDetailTimeLinePanel(CSFPlayProgressPanel* panel) : m_panel(panel) {}

    // Local files: the window's segment of info's file takes info's range;
    // segments of the other files it played stay.
    void SetWindowTimeRange(ChannelTimeInfo info) override;
    // A time of 0 is dropped.
    void SetWindowPlayTime(int window, unsigned time) override;
    void RemoveWindow(int window) override;

    // Recorder disk: the row holds every record of the channel in list order
    // and marks the one with info's file index (its list index) as current.
    // An unchanged row is left as it is. Returns 1.
    int UpdateDiskRow(const ChannelTimeInfo& info, int channel, const std::vector<PlayWinDiskRecord>& records);

    CSFPlayProgressPanel* GetPanel() const { return m_panel; }

private:
    CSFPlayProgressPanel* m_panel;
};
