/*
 * Turns time ranges and record lists into rows of the play-progress panel. Window rows and channel
 * rows exclude each other: both writers of window rows first call RemoveListedRows and enter the
 * window in m_windows, and ShowListedRecords does nothing while that set has an entry. A row is
 * not edited in place but rebuilt, the old one removed and the new one added under the same id.
 */
#include "PlayWinManager/detailtimelinepanel.h"

#include "PlayWinManager/mainplaylistener.h"

#include "video/sfplayprogresspanel.h"

#include <algorithm>
#include <climits>

namespace {
// Clamped because a value above INT_MAX would not fit the panel's signed times: 3000000000 becomes
// 2147483647.
int Seconds(unsigned t) { return t > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(t); }

PlayProgressSegment Segment(int recordId, int start, int end)
{
    PlayProgressSegment segment;
    segment.recordId = recordId;
    segment.start = start;
    segment.end = end;
    segment.flag = 1;
    return segment;
}
}  // namespace

void CDetailTimeLinePanel::SetWindowTimeRange(ChannelTimeInfo info)
{
    if (!m_panel || info.window < 0)
        return;
    RemoveListedRows();
    m_windows.insert(info.window);
    PlayProgressChannel row;
    row.channelId = info.window;
    row.name = info.name;
    bool found = false;
    if (const PlayProgressChannel* old = m_panel->FindChannel(info.window)) {
        // Copied before RemoveChannel below, since old points at the row the panel is about to
        // drop.
        row.segments = old->segments;
        for (PlayProgressSegment& segment : row.segments) {
            if (segment.recordId == info.fileIndex) {
                segment.start = Seconds(info.start);
                segment.end = Seconds(info.end);
                found = true;
            }
        }
        m_panel->RemoveChannel(info.window);
    }
    // A file without a segment yet gets one at the end: after files 0 and 2 the row has two
    // segments, and file 0 again only rewrites its range.
    if (!found)
        row.segments.push_back(Segment(info.fileIndex, Seconds(info.start), Seconds(info.end)));
    m_panel->AddChannel(&row, 0);
}

int CDetailTimeLinePanel::UpdateDiskRow(const ChannelTimeInfo& info, int channel,
                                        const std::vector<PlayWinDiskRecord>& records)
{
    if (!m_panel || info.window < 0)
        return 0;
    RemoveListedRows();
    m_windows.insert(info.window);
    PlayProgressChannel row;
    row.channelId = info.window;
    row.name = info.name;
    int current = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].channel != channel)
            continue;
        // current is a position in the row, not in the list: with record channels 1, 2, 1, channel
        // 1 and file index 2 it becomes 1. It stays 0 when the file index is not among the
        // channel's records.
        if (static_cast<int>(i) == info.fileIndex)
            current = static_cast<int>(row.segments.size());
        row.segments.push_back(Segment(static_cast<int>(i), records[i].start, records[i].end));
    }
    if (const PlayProgressChannel* old = m_panel->FindChannel(info.window)) {
        // The sizes are compared first, so the loop cannot index past the end of the old row.
        bool same = old->name == row.name && old->segments.size() == row.segments.size();
        for (size_t i = 0; same && i < row.segments.size(); ++i)
            same = old->segments[i].start == row.segments[i].start && old->segments[i].end == row.segments[i].end;
        if (same)
            return 1;
        m_panel->RemoveChannel(info.window);
    }
    m_panel->AddChannel(&row, current);
    return 1;
}

void CDetailTimeLinePanel::SetWindowPlayTime(int window, unsigned time)
{
    if (m_panel && time != 0)
        m_panel->SetChannelTime(window, Seconds(time));
}

void CDetailTimeLinePanel::RemoveWindow(int window)
{
    // Erased even without a panel; once the set is empty, ShowListedRecords may draw again.
    m_windows.erase(window);
    if (m_panel)
        m_panel->RemoveChannel(window);
}

void CDetailTimeLinePanel::RemoveListedRows()
{
    // Row ids run without gaps from kListedRowBase, so the count alone finds them: three rows are
    // 1000 to 1002.
    for (int i = 0; m_panel && i < m_listedRows; ++i)
        m_panel->RemoveChannel(kListedRowBase + i);
    m_listedRows = 0;
}

void CDetailTimeLinePanel::ShowListedRecords(const std::vector<PlayWinDiskRecord>& records)
{
    if (!m_panel || !m_windows.empty())
        return;
    // Done before the list is looked at, so an empty list leaves no channel rows and numbering
    // restarts at 1000.
    RemoveListedRows();
    std::vector<int> channels;  // in the order of their first record
    for (const PlayWinDiskRecord& record : records) {
        if (std::find(channels.begin(), channels.end(), record.channel) == channels.end())
            channels.push_back(record.channel);
    }
    // The first row added is selected by the panel: its first segment, the
    // list's first record, gives the day shown.
    for (int channel : channels) {
        PlayProgressChannel row;
        row.channelId = kListedRowBase + m_listedRows;
        row.name = CMainPlayListener::RowName(3, channel, std::wstring());
        // Walks the whole list for each channel so that i stays the list index: channels 5, 7, 5
        // give row 1000 the record ids 0 and 2, and row 1001 the id 1.
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].channel == channel)
                row.segments.push_back(Segment(static_cast<int>(i), records[i].start, records[i].end));
        }
        m_panel->AddChannel(&row, 0);
        ++m_listedRows;
    }
}
