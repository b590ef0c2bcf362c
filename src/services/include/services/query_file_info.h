// _QUERY_FILE_INFO: the play request and a window's play record: one recording
// to be shown in one play window, with the state it is to start in. Held by
// shared pointer wherever it crosses a thread, stored by value in maps; every
// copy is a full copy. A new record is zero-filled (path empty).
//
// Threading: a plain value; each loop works on its own copy or on a shared
// pointer that only one loop changes at a time.
#pragma once

#include <cstdint>
#include <string>

struct _QUERY_FILE_INFO {
    std::wstring path;               // full path of the recording ("/" kept as it is)
    int32_t fileKey = 0;             // file model's key of the selection (group, file; 0 for disk records)
    int32_t channel = 0;             // channel within the group; -1 for one file outside any group
    int32_t window = 0;              // play window (cell) that is to show the recording
    int32_t segmentKey = 0;          // key of the file within its channel / in the disk's record list
    int32_t startTime = 0;           // start of a recorder-disk record (32-bit local seconds); -1 for a local file
    int32_t endTime = 0;             // end of a recorder-disk record; -1 for a local file
    int32_t speedIndex = 0;          // 0..12, speed 2^(index-6); 6 is normal speed
    int32_t recentPasswordIndex = 0; // recent password to try when none is stored for the path
    int32_t attempts = 0;            // password requests made for this request (raised before each)
    int32_t queryType = 0;           // QUERY_FILEPATH_TYPE: 0 one file, 1 and 2 groups, 3 disk records
    int32_t timeMode = 0;            // time mode handed to CPlayManager::CreatePlayObject
    int32_t timeModeKnown = 0;       // 1 once timeMode comes from the playback module's report
    int32_t ended = 0;               // the window reached the end of its file
    int32_t forward = 0;             // 1 forward, 0 backward
    int32_t paused = 0;              // 1: the window is (to be) paused
    int32_t stepForward = 0;         // direction of the last single-frame step; not carried by re-issued copies
    int32_t indexBuilt = 0;          // the playback module has built the file's index
    int32_t fisheyeStarted = 0;      // the module reported fisheye play for the window
    int32_t splitApplied = 0;        // the split mode was applied at the first fisheye frame
    int32_t shootingState = 0;       // 1 while continuous shooting runs in the window
    int32_t zoomState = 0;           // top tool bar's zoom state of the window
    int32_t dragState = 0;           // top tool bar's drag state of the window
    int32_t passwordNeeded = 0;      // 1: encrypted, to be opened with a password or key
    int32_t onRecorderDisk = 0;      // 1 for a record on a recorder disk; not carried by re-issued copies
};
