// IPlayWinTimeLine: what the play UI logic and its listener need of a
// timeline of the play-window screen. Both timelines take the same calls: the
// main timeline (one range per window) and the detail timeline (one row per
// window, CDetailTimeLinePanel over the play-progress panel).
//
// Threading: ML_MAIN only.
#pragma once

#include <string>

// A window's recording as a timeline row: passed by value.
struct ChannelTimeInfo {
    int window = -1;
    std::wstring name;   // row title
    int fileIndex = 0;   // the record's segmentKey
    unsigned start = 0;  // local time, seconds
    unsigned end = 0;
};

class IPlayWinTimeLine {
public:
    virtual ~IPlayWinTimeLine() = default;
    // The window plays the recording over [start, end] (replaces an older range).
    virtual void SetWindowTimeRange(ChannelTimeInfo info) = 0;
    // Play position of the window; window -1 is the synchronised group.
    virtual void SetWindowPlayTime(int window, unsigned time) = 0;
    // The window stopped playing.
    virtual void RemoveWindow(int window) = 0;
    // One common time cursor over all rows (synchronised play).
    virtual void ShowCommonCursor(bool on) { (void)on; }
};
