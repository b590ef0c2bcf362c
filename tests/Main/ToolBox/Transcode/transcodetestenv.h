// Shared set-up of the transcode tests: the loops and the Qt application of
// the disk tests, a stand-in for the file list that wires the transcode job
// into the real record download manager as the file list does, the
// transcode window over it, and generated recordings.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Transcode/itranscodehost.h"
#include "Transcode/itranscodejobowner.h"
#include "Transcode/transcodedlgeventimp.h"
#include "Transcode/transcodejob.h"
#include "downloadtestenv.h"

namespace tctest {

// The file list's part in a transcode: its job slot, the manager's replies
// and the window's host. Progress of other jobs is recorded.
class FakeFileList : public IDownloadManagerReply, public ITranscodeJobOwner, public ITranscodeHost {
public:
    void Attach(std::shared_ptr<CDownloadManager> manager)
    {
        job = std::make_unique<CTranscodeJob>(this, std::move(manager));
    }
    // ITranscodeJobOwner.
    int GetDownloadState() override { return state; }
    void SetDownloadState(int s) override { state = s; }
    // ITranscodeHost.
    void OnTranscodeListChanged(std::vector<std::wstring> sources, std::vector<std::wstring> targets,
                                int code) override
    {
        ++handedOver;
        job->Start(std::move(sources), std::move(targets), code);
    }
    void StopTranscode() override { job->Stop(); }
    // IDownloadManagerReply.
    bool IsDownloading() override { return state != 0; }
    void SetDownloadPercent(int index, int code) override
    {
        if (!job->OnDownloadPercent(index, code))
            otherPercents.emplace_back(index, code);
    }
    void SetDownloadNote(int index, const std::wstring& note) override { job->OnDownloadNote(index, note); }
    void ResetDownloadState() override
    {
        ++queueEnds;
        if (!job->OnQueueEnd())
            state = 0;
    }
    void ClearExternDiskList(int mode) override
    {
        if (!job->IsRunning())
            clears.push_back(mode);
    }

    std::unique_ptr<CTranscodeJob> job;
    int state = 0;
    int handedOver = 0;
    int queueEnds = 0;
    std::vector<int> clears;
    std::vector<std::pair<int, int>> otherPercents;
};

// Progress as the window would get it.
class FakeProgress : public ITranscodeProgress {
public:
    void OnTranscodePercent(int row, int code) override { codes.emplace_back(row, code); }
    void OnTranscodeNote(int row, const std::wstring& note) override { notes[row] = note; }
    std::map<int, std::wstring> notes;
    // The final code of a row; 0 when none arrived.
    int Final(int row) const;
    std::vector<std::pair<int, int>> codes;
};

class TranscodeFixture : public dltest::DiskFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // The window over the file list (made on first use).
    CTranscodeDlgEventImp* Window();
    // Checks the tree items of the page shown at these places, as clicks do.
    void Click(const std::vector<int>& places);
    void WaitIdle();

    std::shared_ptr<FakeFileList> fileList;
    std::shared_ptr<CTranscodeDlgEventImp> window;
    std::string out;   // the TranscodePath folder (with '/')
    std::string work;  // a folder for sources
};

// Generated recordings (cached per run): a 2-second 160x120 clip as MP4, as
// ".dav", as password-protected ".dav", and a ".dav" cut at half its bytes.
std::string Mp4();
std::string Dav();
std::string EncryptedDav();
std::string TruncatedDav();
// Copies a file; false on failure.
bool Copy(const std::string& from, const std::string& to);
// ffprobe's container duration in seconds; -1 when it cannot read the file.
double Duration(const std::string& path);
std::string ReadAll(const std::string& path);

}  // namespace tctest
