// IFormatDlgOwner: what the disk format dialog asks of the file list.
//
// Threading: ML_MAIN.
#pragma once

class IFormatDlgOwner {
public:
    virtual ~IFormatDlgOwner() = default;
    // The disk's type (0 may be formatted; negative: no such disk).
    virtual int GetExternDiskType(int disk) = 0;
    // Starts formatting disk number disk (CDownloadManager::StartFormat's
    // codes: 0 started, negative refused); the end is reported by the owner.
    virtual int FormatDisk(int disk) = 0;
};
