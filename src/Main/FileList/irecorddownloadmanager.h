// IRecordDownloadManager: the record download manager of recorder disks as
// the file-list panel calls it. CDownloadManagerStandIn serves it until the
// real manager is built: it finds no disk.
//
// Threading: GetExternDiskNum and SearchDiskRecord are tasks of ML_PLAY in
// the real manager (the stand-in answers on ML_MAIN); the rest ML_MAIN.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "files/recordinfo.h"

class IRecordDownloadManager {
public:
    virtual ~IRecordDownloadManager() = default;
    // Counts the recorder disks; answers with CFileListEventImp::SetExternDiskNum.
    virtual void GetExternDiskNum() = 0;
    virtual void SearchDiskRecord(int disk) = 0;
    virtual std::wstring GetRecordTypeName(int code) = 0;
    virtual int GetRecordTypeByName(const std::wstring& name) = 0;
    virtual int GetDiskType(int disk) = 0;
    virtual int FormatDisk(int disk) = 0;
    virtual std::wstring GetPlate() = 0;
    virtual void SetDownloadMode(int mode) = 0;
    virtual void DownloadRecord(const std::wstring& folder, const std::vector<tagListRecordInfo>& records,
                                const std::list<std::vector<std::wstring>>& sources, int format) = 0;
    virtual void SetDownloadList(const std::list<std::vector<std::wstring>>& sources,
                                 const std::vector<std::wstring>& targets, int mode) = 0;
    virtual void StopDownload() = 0;
};
