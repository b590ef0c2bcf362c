// CDetailTimeLinePanel: the detail timeline's rows as the play UI logic
// drives them, over the play-progress panel: one row per playing window
// (the window is the row's channel id), its recording as the row's segment,
// and the play cursor. The panel is owned by its Qt parent, not by this.
//
// Threading: ML_MAIN only.
#pragma once

#include "PlayWinManager/iplaywintimeline.h"

class CSFPlayProgressPanel;

class CDetailTimeLinePanel : public IPlayWinTimeLine {
public:
    explicit CDetailTimeLinePanel(CSFPlayProgressPanel* panel) : m_panel(panel) {}

    void SetWindowTimeRange(ChannelTimeInfo info) override;
    void SetWindowPlayTime(int window, unsigned time) override;
    void RemoveWindow(int window) override;

private:
    CSFPlayProgressPanel* m_panel;
};
