// IPlayWinFileList: what the play UI logic and its listener need of the file
// list: highlighting what plays, the thumbnail view's items, the next segment
// or record at the end of a file, and the recorder-disk mode; and what the
// tool box asks of its recorder-disk side (disk type, format, download,
// transcode).
//
// Threading: ML_MAIN only.
#pragma once

#include "PlayWinManager/iplaywintimelinehost.h"
#include "ToolBox/Transcode/itranscodejobowner.h"
#include "services/query_file_info.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct tagListRecordInfo;

// One item of the thumbnail view ("Single File List"), as a copy.
struct PlayWinThumbItem {
    int id = 0;             // item id
    std::wstring path;      // the recording
    int probeMark = 0;      // 0: not probed yet
    int state = 0;          // 1: its probe was closed
    int pictureSet = 0;
    int timeSet = 0;
    int fromPlayback = 0;   // the picture was taken from a play window
    std::wstring time;      // the length it shows ("hh:mm:ss"), once timeSet
};

class IPlayWinFileList {
public:
    virtual ~IPlayWinFileList() = default;

    // The program-wide recorder-disk mode.
    virtual bool IsRecorderDiskMode() = 0;
    // Highlights (on) or clears the tree and list entries of the recording.
    virtual void SetRecordingHilight(const _QUERY_FILE_INFO& record, bool on) = 0;
    // Recorder-disk mode: marks the record's row by its segmentKey.
    virtual void MarkRecordPlaying(int segmentKey) = 0;
    virtual void UnmarkRecordPlaying(int segmentKey) = 0;
    virtual bool IsDiskFailureCheckOn() = 0;
    virtual void SetDiskFailureCheck(bool on) = 0;
    virtual void DelFileList() = 0;
    // The recorder disk went away: its record lists and disk list empty.
    virtual void ClearExternDiskList() {}
    // Recorder-disk mode: the records the list shows, in list order, with
    // their channels and local start and end times (empty in local mode).
    virtual std::vector<PlayWinDiskRecord> GetDiskRecords() { return {}; }
    // Opens records (indices into GetDiskRecords) each in its window
    // (parallel lists); an index the list no longer has is dropped.
    virtual void OpenDiskRecords(const std::vector<int>& indices, const std::vector<int>& windows)
    {
        (void)indices;
        (void)windows;
    }

    // Thumbnail view. Both look-ups cost the same at any length of the list:
    // the thumbnail chain asks them for every probe.
    // The item of the recording; false when none is listed.
    virtual bool FindThumbItem(const std::wstring& path, PlayWinThumbItem& out) = 0;
    // The first item, in list order, whose probe was not asked for; false
    // when there is none.
    virtual bool NextThumbItemToProbe(PlayWinThumbItem& out) = 0;
    virtual void SetThumbnailSize(int id, const std::wstring& text) = 0;
    virtual void SetThumbnailTime(int id, const std::wstring& text) = 0;
    virtual void SetThumbnailPicture(int id, const std::wstring& picture, int fromPlayback) = 0;
    virtual void SetThumbnailHandle(int id, int value) = 0;
    virtual void SetThumbnailState(int id, int state) = 0;

    // End of a file. A tree item is an opaque value; 0 is none.
    virtual intptr_t FindTreeItemForFile(_QUERY_FILE_INFO record) = 0;
    virtual bool IsLastSegment(intptr_t item) = 0;
    // Has the next (next = 1) or previous time segment played in the window.
    virtual bool GetNextTreeItem(intptr_t item, int next, int synchronised, int window, int speedIndex) = 0;
    virtual bool IsSingleFileListMode() = 0;
    virtual bool GetNextListItem(const _QUERY_FILE_INFO& record, int next, int window) = 0;
    virtual bool AutoPlayNextRecord(int next, int synchronised, int window) = 0;

    // ---- synchronised play (bodies: a list without the part) ----
    // Play-mode menu: 149 "Order", 150 "Repeat One".
    virtual void SetPlayModeMenuCheck(int id, int check) { (void)id, (void)check; }
    // The playing records can be played as one group.
    virtual bool CanSyncPlayRecords() { return true; }
    // The channel-selection popup goes (a click on the play area).
    virtual void CloseChannelSelectPopup() {}

    // ---- the transcode window's job ----
    // Row i converts sources[i] to targets[i] (format code of the window's
    // table); progress of the rows goes to progress. A list without a job
    // ends every row as failed at once, so the window returns to idle.
    virtual void StartTranscodeJob(const std::vector<std::wstring>& sources, const std::vector<std::wstring>& targets,
                                   int code, const std::weak_ptr<ITranscodeProgress>& progress)
    {
        (void)targets;
        (void)code;
        if (std::shared_ptr<ITranscodeProgress> sink = progress.lock()) {
            for (size_t i = 0; i < sources.size(); ++i) sink->OnTranscodePercent(static_cast<int>(i), -2);
        }
    }
    // Stops a running transcode job, never a record download or a cut.
    virtual void StopTranscodeJob() {}

    // ---- the tool box's recorder-disk jobs (bodies: a list without disks) ----
    // The type of a recorder disk (-1: the disk selected in the list); -1
    // when there is no such disk.
    virtual int GetExternDiskType(int disk)
    {
        (void)disk;
        return -1;
    }
    // The tool box's Formatting: the list tells when no disk can be
    // formatted, else has the tool box show its format dialog.
    virtual void ShowFormatDlg() {}
    // The tool box's Screenshots: the list tells when the disk has no
    // pictures, else shows its screenshot dialog.
    virtual void ShowScreenshotDownload() {}
    // The format dialog's OK: formats the disk. 0 when the format runs (the
    // list reports its end), else the refusal, which the dialog tells.
    virtual int FormatDisk(int disk)
    {
        (void)disk;
        return 0;
    }
    // The record download dialog's ticked records: the list's download job.
    virtual void DownloadRecords(const std::vector<tagListRecordInfo>& records) { (void)records; }
};
