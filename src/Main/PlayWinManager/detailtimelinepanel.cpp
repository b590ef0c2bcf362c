#include "PlayWinManager/detailtimelinepanel.h"

#include "video/sfplayprogresspanel.h"

#include <climits>

namespace {
int Seconds(unsigned t) { return t > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(t); }
}  // namespace

void CDetailTimeLinePanel::SetWindowTimeRange(ChannelTimeInfo info)
{
    if (!m_panel || info.window < 0)
        return;
    PlayProgressChannel row;
    row.channelId = info.window;
    row.name = info.name;
    PlayProgressSegment segment;
    segment.recordId = info.fileIndex;
    segment.start = Seconds(info.start);
    segment.end = Seconds(info.end);
    row.segments.push_back(segment);
    m_panel->AddChannel(&row, 0);
}

void CDetailTimeLinePanel::SetWindowPlayTime(int window, unsigned time)
{
    if (m_panel)
        m_panel->SetChannelTime(window, Seconds(time));
}

void CDetailTimeLinePanel::RemoveWindow(int window)
{
    if (m_panel)
        m_panel->RemoveChannel(window);
}
