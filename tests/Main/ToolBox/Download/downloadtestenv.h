// Shared set-up of the recorder-disk manager and dialog tests: the Qt
// application, ML_MAIN on the test thread, ML_PLAY and ML_HELPER on workers,
// a fake owner that records every reply, and disk folders.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ToolBox/Download/downloadmanager.h"
#include "ToolBox/Download/idownloadmanagerreply.h"
#include "ToolBox/Download/screenshotlibrary.h"
#include "base/sfmessageloop.h"
#include "base/sfthreadex_qt.h"

namespace dltest {

std::wstring W(const std::string& s);
std::string N(const std::wstring& s);

// Every reply on ML_MAIN is recorded; the ML_PLAY ones are taken under a lock.
class FakeOwner : public IDownloadManagerReply {
public:
    void SetExternDiskNum(int count) override { diskNums.push_back(count); }
    void SetExternDiskNumEx(int count) override { diskNumExs.push_back(count); }
    void EnableSearchButton(int state) override { searchButton.push_back(state); }
    void DelFileList() override { ++delFileLists; }
    void SetExternDiskVideoList(const std::vector<_FILE_INFO>& records) override
    {
        video = records;
        ++searches;
    }
    void SetExternDiskScreenshotList(std::vector<_FILE_INFO> records) override;
    std::shared_ptr<CScreenshotLibrary> GetScreenshotLibrary() override { return library; }
    std::vector<tagListRecordInfo> GetTimePlateList() override { return timePlates; }
    std::wstring GetFilePassword(const std::wstring& path) override;
    bool IsDownloading() override { return downloading; }
    void SetDownloadPercent(int index, int code) override { percents.emplace_back(index, code); }
    void ClearExternDiskList(int mode) override { clears.push_back(mode); }
    void ResetDownloadState() override { ++resets; }
    void CloseDiskWindows() override { ++closeWindows; }
    void OnFormatDone(int disk, unsigned result) override { formats.emplace_back(disk, result); }

    // Final codes (100 or negative) per row, in arrival order.
    std::vector<std::pair<int, int>> Finals() const;
    size_t PictureCount();
    std::vector<_FILE_INFO> Pictures();

    std::vector<int> diskNums, diskNumExs, searchButton, clears;
    int delFileLists = 0, searches = 0, resets = 0, closeWindows = 0;
    std::vector<_FILE_INFO> video;
    std::shared_ptr<CScreenshotLibrary> library;
    std::vector<tagListRecordInfo> timePlates;
    bool downloading = true;
    std::vector<std::pair<int, int>> percents;
    std::vector<std::pair<int, unsigned>> formats;

private:
    std::mutex m_lock;
    std::vector<_FILE_INFO> m_pictures;  // guarded by m_lock
    bool m_gotPictures = false;          // guarded by m_lock
};

class DiskFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs call on ML_PLAY and pumps ML_MAIN until it has returned.
    void RunOnPlay(const std::function<void()>& call);
    // Pumps ML_MAIN until pred holds (a 120 s safety limit fails the test).
    bool PumpUntil(const std::function<bool()>& pred);
    // Pumps until the tasks posted to ML_PLAY and then ML_MAIN so far have run.
    void Drain();
    // Pumps until the tasks posted to ML_HELPER so far have run, then drains.
    void DrainHelper();
    // The disk folders searched (the mounts folder points nowhere).
    void UseDiskFolders(const std::vector<std::string>& folders);
    // A manager owned by owner.
    void MakeManager();
    // Waits for the end of the running queue.
    void WaitQueueEnd(int resetsBefore);

    std::unique_ptr<QApplication> app;
    std::shared_ptr<TessaroBase::CSFMessageLoop> mainLoop;
    std::shared_ptr<TessaroBase::CSFThreadEx_Qt> playThread;
    std::shared_ptr<TessaroBase::CSFThreadEx_Qt> helperThread;
    std::shared_ptr<FakeOwner> owner;
    std::shared_ptr<CDownloadManager> manager;
    // Message boxes and notifications shown (ML_MAIN); a question (type 1)
    // gets `answer`, every other box OK.
    std::vector<std::wstring> boxes, notes;
    int answer = 1;
    int argc = 1;
    char name[16] = "disktest";
    char* argv[2] = {name, nullptr};
};

// A descriptor-only disk folder.
void MakeEmptyDisk(const std::string& folder, const std::string& diskName, int type = 0, int layout = 0);
// An empty record file at a program path of a disk folder (folders made).
void Place(const std::string& diskFolder, const std::string& programPath, size_t bytes = 0);
// Records of tagListRecordInfo form for program paths (times from the path).
tagListRecordInfo RecordOf(const std::string& programPath, int channel, int type);

}  // namespace dltest
