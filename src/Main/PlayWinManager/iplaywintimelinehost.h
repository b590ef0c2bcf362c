// IPlayWinTimeLineHost: what the two timelines and the cut dialog need of the
// play-window screen and, through it, of the play UI logic, the play bar, the
// file list and the tool-box bar. The play-window screen implements it; tests
// use a fake that records.
//
// Threading: ML_MAIN only.
#pragma once

#include "services/query_file_info.h"

#include <map>
#include <string>
#include <vector>

// One recorder-disk record of the file list's record list, as the detail
// timeline reads it (times are 32-bit local seconds).
struct PlayWinDiskRecord {
    int channel = 0;  // numbered as the play records' channel field
    int start = 0;
    int end = 0;
};

class IPlayWinTimeLineHost {
public:
    virtual ~IPlayWinTimeLineHost() = default;

    // The Qt widget that parents the bottom panels (the screen's UI window).
    virtual void* GetTimeLineParent() = 0;

    // ---- play UI logic ----
    virtual std::map<int, _QUERY_FILE_INFO> GetWindowPlayRecords() = 0;
    // Clears the window's "ended" mark before a seek brings it back.
    virtual void ClearWindowEnded(int window) = 0;
    // Seeks the window's play object (handle null: the window's own, or the
    // synchronised group) to the local time.
    virtual void Seek(void* handle, unsigned time, int window) = 0;
    // pause 1 pauses, 0 resumes the window.
    virtual void Pause(int pause, int window) = 0;

    // ---- play bar ----
    virtual bool IsSynchroChecked() = 0;
    // Play/Pause (180) unchecked and a pause of the focused window (play
    // false), or checked and a resume (play true): the play bar's own click.
    virtual void ClickPlayPause(bool play) = 0;

    // ---- file list (recorder disks) ----
    virtual bool IsRecorderDiskMode() = 0;
    virtual std::vector<PlayWinDiskRecord> GetExternRecordList() = 0;
    // Resolves the records (indices into GetExternRecordList) and opens each
    // in its window (parallel lists).
    virtual void OpenDiskRecords(std::vector<int> indices, std::vector<int> windows) = 0;

    // ---- the screen ----
    virtual int SetFocusSubWin(int window) = 0;
    // Pointer movement over a bottom panel (keeps the bars shown in full screen).
    virtual void OnBottomPanelMouseMove() = 0;
    // Makes the detail timeline (detail) or the main timeline the bottom
    // panel: shows one view, hides the other, and lays the screen out for a
    // bottom panel of 160 (detail) or 78 pixels, in full screen or not.
    virtual void ShowBottomPanel(bool detail) = 0;

    // ---- tool-box bar, main timeline (for the cut dialog) ----
    virtual void UncheckVideoCut() = 0;
    // The main timeline's slider back to its normal mode and its cut markers hidden.
    virtual void EndTimeLineCut() = 0;
};
