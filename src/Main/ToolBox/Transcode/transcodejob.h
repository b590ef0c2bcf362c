// CTranscodeJob: the file list's transcode job. The transcode window's job
// (sources, targets in the same order, format code) runs through the record
// download manager's queue as whole local files (range 0, 0), one file after
// the other, in the file list's one job slot (download state 2); progress
// goes back to the window's OnTranscodePercent.
//
// How the file list uses it (it owns one job for the whole run):
//  - OnTranscodeListChanged(sources, targets, code) calls Start;
//  - StopDownload(false) from the transcode window calls Stop, which ends a
//    transcode job and never a record download or a cut;
//  - SetDownloadPercent(index, code) first offers the report to
//    OnDownloadPercent (taken while the slot holds a transcode job), and
//    SetDownloadNote(index, note) to OnDownloadNote;
//  - ResetDownloadState first calls OnQueueEnd; ClearExternDiskList after a
//    -1 is skipped while IsRunning (a local file failed, no disk went away);
//  - IsDownloading answers true while the slot is not idle.
//
// Threading: ML_MAIN only. Ownership: the owner outlives the job (it owns
// it); the manager is shared; the progress sink is weak.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Transcode/itranscodejobowner.h"

class CDownloadManager;

class CTranscodeJob {
public:
    static constexpr int kState = 2;

    CTranscodeJob(ITranscodeJobOwner* owner, std::shared_ptr<CDownloadManager> manager);

    void SetProgressSink(std::weak_ptr<ITranscodeProgress> sink) { m_sink = std::move(sink); }

    // Starts the job. Refused while the slot is taken or the manager is busy:
    // -4 for every row and "The video is in operation, please wait". An
    // unknown format code or unequal lists give -2 for every row. False when
    // nothing started.
    bool Start(std::vector<std::wstring> sources, std::vector<std::wstring> targets, int formatCode);
    // Stops a running transcode job; does nothing for any other job.
    void Stop();
    // A progress report of the queue; true when it belonged to this job.
    bool OnDownloadPercent(int index, int code);
    // How an entry was converted (remuxed or re-encoded): logged and shown in
    // its row; true when it belonged to this job.
    bool OnDownloadNote(int index, const std::wstring& note);
    // The queue ended; true when it was this job's. Rows without a final code
    // (the queue ended early) get -2, unless the user stopped the job.
    bool OnQueueEnd();
    bool IsRunning() const;

private:
    void Report(int row, int code);

    ITranscodeJobOwner* m_owner;
    std::shared_ptr<CDownloadManager> m_manager;
    std::weak_ptr<ITranscodeProgress> m_sink;
    std::vector<std::wstring> m_sources;
    std::vector<std::wstring> m_targets;
    std::vector<bool> m_final;
    bool m_stopped = false;
};
