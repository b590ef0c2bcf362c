// CDownloadManager: the engine behind the recorder disks: counts the disks,
// searches one disk's records (video records and picture containers), runs a
// queue of downloads or cuts through the playback layer with per-file
// progress, stops it, formats a disk and reads the vehicle's plate.
//
// Ownership: made by Create and held by shared pointer (the file list, the
// download dialog); replies go to a weak IDownloadManagerReply. Tasks bind the
// manager weakly, so a task that outlives it does nothing. The destructor
// stops and joins the layer's jobs.
//
// Threading: the public operations and the *_Ret tasks run on ML_MAIN; the
// Task_* work (disk count, search, download start, stop, format) and
// DownloadTimePlate run on ML_PLAY. OnDownloadPercent and FileRefDone come on
// the layer's job threads and only post. Queue fields (m_sources, m_targets,
// m_ranges, m_index, m_stopRequested, m_lastResult) belong to ML_MAIN; m_jobs
// to ML_PLAY (and the destructor); m_busy, m_mode and m_jobType are atomic;
// the plate texts are guarded by m_plateLock.
#pragma once

#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ToolBox/Download/idiskuser.h"
#include "ToolBox/Download/idownloadmanagerreply.h"
#include "ToolBox/Download/listrecordinfo.h"
#include "marlok/fileinfo.h"
#include "marlok/filesystemmodule.h"
#include "marlok/recorddownload.h"

class CScreenshotLibrary;

class CDownloadManager : public MARLOK::IFileSystemModuleListener,
                         public std::enable_shared_from_this<CDownloadManager> {
public:
    // One queue entry's cut range (seconds since 1970 UTC; 0, 0 = whole records).
    using CutRange = std::pair<unsigned, unsigned>;
    // The byte ranges of an entry's one source that its cut takes (the
    // records a play window's cut takes); empty: the records of its range.
    using CutRecords = std::vector<std::pair<int64_t, int64_t>>;

    // Download progress codes (besides 0..100).
    static constexpr int kDeviceFailed = -1;
    static constexpr int kFailed = -2;
    static constexpr int kSkipped = -3;
    static constexpr int kRefused = -4;

    // Refusals of StartFormat.
    static constexpr int kFormatStarted = 0;
    static constexpr int kFormatNoSelection = -1;
    static constexpr int kFormatWrongType = -2;
    static constexpr int kFormatBusy = -3;
    static constexpr int kFormatDiskInUse = -4;

    // Records a search page holds; the most a search lists in one pass.
    static constexpr unsigned kPageRecords = 50000;

    static std::shared_ptr<CDownloadManager> Create(std::weak_ptr<IDownloadManagerReply> owner);
    ~CDownloadManager() override;
    CDownloadManager(const CDownloadManager&) = delete;
    CDownloadManager& operator=(const CDownloadManager&) = delete;

    // ---- ML_MAIN ----
    // One target per record in folder/yyyy-MM-dd/ and starts the queue.
    // format 1 AVI, 2 MP4, else DAV. Records and sources correspond.
    void DownloadRecord(const std::wstring& folder, std::vector<tagListRecordInfo>& records,
                        std::vector<std::vector<std::wstring>>& sources, int format);
    // Replaces the queue (a cut: mode 3); ranges, when given, hold each
    // entry's cut range, and records, when given, each entry's records
    // (Task_DownloadRecord). Marks the manager busy; the caller posts
    // Task_DownloadRecord for entry 0 (with ranges[0] and records[0]).
    void SetDownloadList(std::vector<std::vector<std::wstring>> sources, std::vector<std::wstring> targets, int mode,
                         std::vector<CutRange> ranges = {}, std::vector<CutRecords> records = {});
    void SetDownloadMode(int mode);
    void StopDownload();
    bool IsBusy() const { return m_busy.load() != 0; }
    std::vector<std::wstring> GetTargets() const { return m_targets; }

    std::wstring GetRecordTypeName(int code) const;
    int GetRecordTypeByName(const std::wstring& name) const;
    // The type and the format of the layer, synchronously (any loop).
    int GetDiskType(unsigned disk);
    unsigned FormatDisk(unsigned disk);
    // The folder the disk was found in; empty when there is no such disk.
    std::wstring GetDiskFolder(unsigned disk);
    QString GetPlate() const;

    // A reader of recorder disks outside the queue; while one is at work no
    // disk is formatted.
    void AddDiskUser(std::weak_ptr<IDiskUser> user);
    // Checks and starts the format of disk number disk on ML_PLAY: refused
    // (a negative kFormat* code) with no selection, a disk type other than 0,
    // a running download or cut, or a disk user at work; a format that starts
    // first has the windows that play from the disk closed
    // (IDownloadManagerReply::CloseDiskWindows). The result arrives through
    // IDownloadManagerReply::OnFormatDone.
    int StartFormat(int disk);

    // ---- ML_PLAY ----
    void Task_GetExternDiskNum(int unused);
    int GetExternDiskNum();
    // -1 when refused (a download or cut runs), else 0.
    int Task_SearchDiskRecord(int disk);
    void DownloadTimePlate(std::vector<tagListRecordInfo> records, std::shared_ptr<CScreenshotLibrary> library);
    // records: the byte ranges of the one source to take instead of the
    // records of cutStart..cutEnd (CRecordDownload::CutTimeRecordDownload).
    void Task_DownloadRecord(std::wstring target, std::vector<std::wstring> sources, unsigned cutStart,
                             unsigned cutEnd, int jobType, int index, CutRecords records = {});
    void Task_StopDownload();
    void Task_DoDownload();
    void Task_FormatDisk(int disk);
    // Ends this manager's layer jobs without a reply and releases them.
    void Task_AbortJobs();

    // ---- ML_MAIN replies ----
    void Task_GetExternDiskNum_Ret(int count, int ok);
    void Task_SearchDiskRecord_Ret(std::shared_ptr<std::vector<_FILE_INFO>> video,
                                   std::shared_ptr<std::vector<_FILE_INFO>> pictures);
    void Task_DownloadPercent_Ret(int job, int percent);
    void Task_ConvertNote_Ret(int job, std::wstring note);
    void Task_StopDownload_Ret(int result);
    void Task_FormatDisk_Ret(int disk, unsigned result);

    // ---- layer threads ----
    void OnDownloadPercent(int job, int percent) override;
    void FileRefDone() override;
    void OnConvertNote(int job, const std::string& note) override;

    // The sorting of one search (S3..S8), for the search task and tests:
    // video and picture records of disk index disk.
    void SearchDisk(int disk, std::vector<_FILE_INFO>* video, std::vector<_FILE_INFO>* pictures);

private:
    explicit CDownloadManager(std::weak_ptr<IDownloadManagerReply> owner);
    std::shared_ptr<IDownloadManagerReply> Owner() const { return m_owner.lock(); }
    void EndQueue();
    // Why the entry's target could not be written: 1 target disk full, 2
    // target folder gone, 0 neither.
    int DiagnoseTarget(size_t index) const;
    void PostNext();

    std::weak_ptr<IDownloadManagerReply> m_owner;
    std::unique_ptr<MARLOK::CFileSystemModule> m_module;
    std::map<int, std::shared_ptr<MARLOK::CRecordDownload>> m_jobs;  // ML_PLAY

    // ML_MAIN
    std::vector<std::wstring> m_targets;
    std::vector<std::vector<std::wstring>> m_sources;
    std::vector<CutRange> m_ranges;
    std::vector<CutRecords> m_records;
    int m_index = 0;
    int m_stopRequested = 0;
    int m_lastResult = 0;
    std::vector<std::weak_ptr<IDiskUser>> m_diskUsers;

    std::atomic<int> m_busy{0};
    std::atomic<int> m_mode{0};
    std::atomic<int> m_jobType{0};
    std::atomic<int> m_formatting{0};

    mutable std::mutex m_plateLock;
    QString m_plateLead;  // guarded by m_plateLock
    QString m_plate;      // guarded by m_plateLock

    std::map<int, std::wstring> m_typeNames;
};
