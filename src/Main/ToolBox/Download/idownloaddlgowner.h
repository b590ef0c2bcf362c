// IDownloadDlgOwner: where the record download dialog hands the ticked
// records: the file list's record-download job, which asks its questions
// (folder, format), refuses while a job runs and queues them in one queue.
//
// Threading: ML_MAIN.
#pragma once

#include <vector>

#include "ToolBox/Download/listrecordinfo.h"

class IDownloadDlgOwner {
public:
    virtual ~IDownloadDlgOwner() = default;
    virtual void DownloadRecords(const std::vector<tagListRecordInfo>& records) = 0;
};
