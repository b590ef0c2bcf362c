// IRecordDownloadManager: the record download manager of recorder disks as
// the file-list panel calls it; in the program CRecordDownloadManagerLink
// serves it with the real manager.
//
// Answers come back as calls on the panel (CFileListEventImp): the disk count
// (SetExternDiskNumEx), a search (SetExternDiskVideoList, then
// SetExternDiskScreenshotList), progress (SetDownloadPercent,
// ResetDownloadState) and the end of a format (OnFormatDone).
//
// Threading: GetExternDiskNum, SearchDiskRecord, StartQueuedEntry and
// StartFormat hand their work to ML_PLAY and return at once; the rest runs on
// ML_MAIN.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "files/recordinfo.h"

class IRecordDownloadManager {
public:
    virtual ~IRecordDownloadManager() = default;
    // Counts the recorder disks; answers with CFileListEventImp::SetExternDiskNumEx.
    virtual void GetExternDiskNum() = 0;
    virtual void SearchDiskRecord(int disk) = 0;
    virtual std::wstring GetRecordTypeName(int code) = 0;
    virtual int GetRecordTypeByName(const std::wstring& name) = 0;
    virtual int GetDiskType(int disk) = 0;
    // The folder the disk was found in; empty when there is no such disk.
    virtual std::wstring GetDiskFolder(int disk) = 0;
    // Refusals of StartFormat (the manager's own codes).
    static constexpr int kFormatStarted = 0;
    static constexpr int kFormatNoSelection = -1;
    static constexpr int kFormatBusy = -3;
    // Formats disk on ML_PLAY and returns kFormatStarted; the result (1
    // formatted) comes back on ML_MAIN as CFileListEventImp::OnFormatDone.
    // A format that cannot run is refused at once with a negative code,
    // before any window is closed; one that runs first closes the windows
    // that read the disk (IDownloadManagerReply::CloseDiskWindows).
    virtual int StartFormat(int disk) = 0;
    // The vehicle's plate as the disk names it ("" when unknown). Untrusted.
    virtual std::wstring GetPlate() = 0;
    virtual void SetDownloadMode(int mode) = 0;
    virtual void DownloadRecord(const std::wstring& folder, const std::vector<tagListRecordInfo>& records,
                                const std::list<std::vector<std::wstring>>& sources, int format) = 0;
    // Replaces the queue (a cut: mode 3); every entry is cut to start..end,
    // or, where records[i] holds byte ranges, entry i takes those of its one
    // source (the records a play window's cut takes).
    virtual void SetDownloadList(const std::list<std::vector<std::wstring>>& sources,
                                 const std::vector<std::wstring>& targets, int mode, unsigned start, unsigned end,
                                 const std::vector<std::vector<std::pair<int64_t, int64_t>>>& records) = 0;
    // Starts entry 0 of the queue set by SetDownloadList (a cut of start..end,
    // seconds since 1970 UTC, or of its records).
    virtual void StartQueuedEntry(const std::wstring& target, const std::vector<std::wstring>& sources,
                                  unsigned start, unsigned end, int flag,
                                  const std::vector<std::pair<int64_t, int64_t>>& records) = 0;
    virtual void StopDownload() = 0;
};
