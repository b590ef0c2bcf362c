// IDownloadManagerReply: where CDownloadManager delivers its replies. The file
// list implements it; the download dialog implements the disk count and the
// search result only. Every method has an empty default.
//
// Threading: called on ML_MAIN unless a method says otherwise.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ToolBox/Download/listrecordinfo.h"
#include "marlok/fileinfo.h"

class CScreenshotLibrary;

class IDownloadManagerReply {
public:
    virtual ~IDownloadManagerReply() = default;

    // The disk count of a search-button count (count > 0).
    virtual void SetExternDiskNum(int count) { (void)count; }
    // The disk count asked for when the source switches to the recorder disk.
    virtual void SetExternDiskNumEx(int count) { (void)count; }
    virtual void EnableSearchButton(int state) { (void)state; }
    virtual void DelFileList() {}
    // The video records of a search, in disk order, each listed once. Event
    // records carry their table code (34 to 38) as record type; their
    // paths come from downloadnames::RecordPath, which uses the recorder's
    // type kept beside it.
    virtual void SetExternDiskVideoList(const std::vector<_FILE_INFO>& records) { (void)records; }
    // ML_PLAY: the picture containers of the same search.
    virtual void SetExternDiskScreenshotList(std::vector<_FILE_INFO> records) { (void)records; }
    // The screenshot library (null when it is missing); the plate reader
    // makes its own reader from it.
    virtual std::shared_ptr<CScreenshotLibrary> GetScreenshotLibrary() { return nullptr; }
    virtual std::vector<tagListRecordInfo> GetTimePlateList() { return {}; }
    // ML_PLAY: the password stored for a recording ("" when none); must be
    // safe to call from that loop.
    virtual std::wstring GetFilePassword(const std::wstring& path)
    {
        (void)path;
        return std::wstring();
    }
    // Whether the owner still runs a download or cut job.
    virtual bool IsDownloading() { return false; }
    // Progress of queue entry index: 0..100 or a code (-1 device gone, -2
    // failed, -3 skipped, -4 refused source).
    virtual void SetDownloadPercent(int index, int code)
    {
        (void)index;
        (void)code;
    }
    // How a converted entry was written ("remuxed" or "re-encoded: ..."),
    // before its 100.
    virtual void SetDownloadNote(int index, const std::wstring& note)
    {
        (void)index;
        (void)note;
    }
    // 0: the disk records, selector and count; 1: the records only.
    virtual void ClearExternDiskList(int mode) { (void)mode; }
    virtual void ResetDownloadState() {}
    // Before a format: closes every window that plays from a recorder disk.
    virtual void CloseDiskWindows() {}
    // The end of a format started with CDownloadManager::StartFormat
    // (1 formatted; other values as CFileSystemModule::FormatDisk).
    virtual void OnFormatDone(int disk, unsigned result)
    {
        (void)disk;
        (void)result;
    }
};
