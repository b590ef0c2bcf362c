// IDownloadPathDlgOwner: what the download progress dialog asks of its owner
// (the file list): stopping the running job.
//
// Threading: ML_MAIN.
#pragma once

class IDownloadPathDlgOwner {
public:
    virtual ~IDownloadPathDlgOwner() = default;
    // Stops the record download (reenableCut false) or the cut (true, which
    // also enables the Video Cut button again).
    virtual void StopDownload(bool reenableCut) = 0;
};
