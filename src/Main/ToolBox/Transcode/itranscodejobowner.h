// ITranscodeJobOwner: what CTranscodeJob needs of the file list, which owns
// the job: the file list's one job slot (its download state: 0 idle, 1 record
// download, 2 transcode, 3 cut). ITranscodeProgress: the transcode window's
// progress entry.
//
// Threading: ML_MAIN.
#pragma once

#include <string>

class ITranscodeJobOwner {
public:
    virtual ~ITranscodeJobOwner() = default;
    virtual int GetDownloadState() = 0;
    virtual void SetDownloadState(int state) = 0;
};

class ITranscodeProgress {
public:
    virtual ~ITranscodeProgress() = default;
    // Row of the current job: 0..100, or a negative download code (final).
    virtual void OnTranscodePercent(int row, int code) = 0;
    // How the row's target was written ("remuxed" or "re-encoded: ..."),
    // before its 100.
    virtual void OnTranscodeNote(int row, const std::wstring& note)
    {
        (void)row;
        (void)note;
    }
};
