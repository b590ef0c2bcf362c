// CDetailTimeLinePanel: the detail timeline's rows over the play-progress
// panel: one row per playing window (the window is the row's channel id) and
// its play cursor. A window's row collects one segment per file it has played
// (local files), or, on a recorder disk, every record of the window's channel.
// On a recorder disk whose records no window plays yet, the panel shows one
// row per channel of the listed records instead, on the first record's day;
// the first window row replaces them. The panel is owned by its Qt parent,
// not by this.
//
// Threading: ML_MAIN only.
#pragma once

#include "PlayWinManager/iplaywintimeline.h"
#include "PlayWinManager/iplaywintimelinehost.h"

#include <set>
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

    // Recorder disk: one row per channel of the records (list order decides
    // the rows' order), each record a segment with its list index, the day
    // of the first record shown. Only while no window has a row; an empty
    // list takes the channel rows away.
    void ShowListedRecords(const std::vector<PlayWinDiskRecord>& records);
    // Row ids from here on are channel rows, not play windows.
    static constexpr int kListedRowBase = 1000;
    static bool IsListedRow(int row) { return row >= kListedRowBase; }
    bool HasWindowRows() const { return !m_windows.empty(); }

    CSFPlayProgressPanel* GetPanel() const { return m_panel; }

private:
    void RemoveListedRows();

    CSFPlayProgressPanel* m_panel;
    std::set<int> m_windows;  // windows with a row
    int m_listedRows = 0;     // channel rows kListedRowBase .. + m_listedRows - 1
};
