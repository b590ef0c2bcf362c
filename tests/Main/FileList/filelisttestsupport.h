// Helpers of the file-list tests: a widget application, a recording fake of
// the main window and play screen (whose help-logic posts run when the test
// says), a real file model over a scratch folder, and hooks that answer the
// message boxes and record the notifications.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "filelist.h"
#include "files/filemanager.h"
#include "irecorddownloadmanager.h"

struct PlayPost {
    int type = 0;
    unsigned dateOrKey = 0;
    std::wstring group;
    FileSelectionMap selection;
    int window = 0;
    int speed = 0;
};

// Records what the panel asks of its record download manager; finds no disk.
struct FakeDiskManager : IRecordDownloadManager {
    void GetExternDiskNum() override { calls.push_back("count"); }
    void SearchDiskRecord(int disk) override { searches.push_back(disk); }
    std::wstring GetRecordTypeName(int code) override { return code == 0 ? L"ALL" : L"Type" + std::to_wstring(code); }
    int GetRecordTypeByName(const std::wstring& name) override
    {
        return name.rfind(L"Type", 0) == 0 ? std::stoi(name.substr(4)) : 0;
    }
    int GetDiskType(int disk) override { return disk; }
    std::wstring GetDiskFolder(int disk) override { return L"/disks/d" + std::to_wstring(disk); }
    // As the manager: a refusal closes nothing; a format that runs closes
    // the windows that read the disk first.
    int StartFormat(int disk) override
    {
        calls.push_back("format");
        if (formatAnswer != kFormatStarted) return formatAnswer;
        if (auto owner = reply.lock()) owner->CloseDiskWindows();
        if (order) order->push_back("format");
        formats.push_back(disk);
        return kFormatStarted;
    }
    std::wstring GetPlate() override { return plate; }
    void SetDownloadMode(int mode) override { modes.push_back(mode); }
    void DownloadRecord(const std::wstring& folder, const std::vector<tagListRecordInfo>& records,
                        const std::list<std::vector<std::wstring>>& sources, int format) override
    {
        jobs.push_back({folder, records, sources, format});
    }
    void SetDownloadList(const std::list<std::vector<std::wstring>>& sources, const std::vector<std::wstring>& targets,
                         int mode, unsigned start, unsigned end,
                         const std::vector<std::vector<std::pair<int64_t, int64_t>>>&) override
    {
        (void)sources;
        cutRange = {start, end};
        cutTargets = targets;
        cutMode = mode;
    }
    void StartQueuedEntry(const std::wstring& target, const std::vector<std::wstring>&, unsigned, unsigned, int,
                          const std::vector<std::pair<int64_t, int64_t>>&) override
    {
        started.push_back(target);
    }
    void StopDownload() override { ++stops; }

    struct Job {
        std::wstring folder;
        std::vector<tagListRecordInfo> records;
        std::list<std::vector<std::wstring>> sources;
        int format;
    };
    std::vector<std::string>* order = nullptr;
    std::weak_ptr<CFileListEventImp> reply;
    int formatAnswer = kFormatStarted;
    std::vector<std::string> calls;
    std::vector<int> searches;
    std::vector<int> formats;
    std::vector<int> modes;
    std::vector<Job> jobs;
    std::vector<std::wstring> cutTargets;
    std::vector<std::wstring> started;
    int cutMode = 0;
    std::pair<unsigned, unsigned> cutRange;
    int stops = 0;
    std::wstring plate;
};

class FakeFileListHost : public IFileListHost, public IFileManagerListener {
public:
    // widget: the main window's widget, not owned.
    explicit FakeFileListHost(QWidget* widget) : m_widget(widget) {}
    ~FakeFileListHost() override = default;

    void* GetMainWidget() override { return m_widget; }
    void OnDlgFileDrop(const wchar_t* path) override { drops.push_back(path ? path : L""); }
    void OnDlgKeyDown(UINT modifiers, UINT key) override { keys.push_back({modifiers, key}); }
    void ReportUsageOnce(const char* name) override { usage.push_back(name); }
    std::vector<std::wstring> GetAcceptedExtensions() override { return extensions; }
    void GenerateSearchFileList(const std::wstring& keyword) override { searches.push_back(keyword); }
    std::shared_ptr<CFileManager> GetFileManager() override { return model; }
    void PostGetFilePath(int type, unsigned dateOrKey, const std::wstring& group, const FileSelectionPtr& selection,
                         int window, int speed) override;
    void PostDelCertainFile(const GroupFileListPtr& files) override { pendingRemovals.push_back(files); }
    int GetOpeningCount() override { return openingCount; }
    void CloseFiles(int handle, int window) override { closeAll.push_back({handle, window}); }
    void CloseDeletedFiles(const GroupFileListPtr& files) override;
    void CancelThumbnail(const std::wstring& path) override { cancelled.push_back(path); }
    int IsSynPlay() override { return 0; }
    void SetRepeatPlay(int repeat) override { repeatPlay = repeat; }
    void CloseCutMode() override { ++cutModeClosed; }
    void RemoveDeletedFilesFromTools(const GroupFileListPtr& files) override { toolRemovals.push_back(files); }
    void ClearToolFileLists() override { ++toolClears; }
    void SetGroupPlayState(bool visible) override { groupPlayStates.push_back(visible); }
    void SwitchToDetailTimeLine() override { ++detailTimeline; }
    void HideChangeButton(bool hide) override { changeButtonHidden.push_back(hide); }
    void ShowVideoArea() override { ++videoAreaShown; }
    void HidePopups() override { ++popupsHidden; }

    void OnNormalFileAdded(int, CFileInfo*) override {}
    void OnGroupAdded(const wchar_t*, int, SF_SOFT_BASE::CSFDateTime*, std::vector<int>) override {}
    void OnFileRemoved(std::wstring) override {}

    // Runs the posted removals against the model, as the help logic does.
    void RunPendingRemovals();

    std::shared_ptr<CFileManager> model;
    std::vector<std::wstring> extensions{L".dav"};
    std::vector<std::wstring> drops;
    std::vector<std::pair<UINT, UINT>> keys;
    std::vector<std::string> usage;
    std::vector<std::wstring> searches;
    std::vector<PlayPost> plays;
    std::vector<GroupFileListPtr> pendingRemovals;
    std::vector<std::pair<int, int>> closeAll;
    std::vector<std::wstring> closedPaths;  // files whose windows were closed
    std::vector<std::wstring> cancelled;
    std::vector<GroupFileListPtr> toolRemovals;
    int toolClears = 0;
    std::vector<bool> groupPlayStates;
    std::vector<bool> changeButtonHidden;
    int openingCount = 0;
    int repeatPlay = -1;
    int cutModeClosed = 0;
    int detailTimeline = 0;
    int videoAreaShown = 0;
    int popupsHidden = 0;

private:
    QWidget* m_widget = nullptr;
};

// Answers of the message boxes and the notifications of one test.
class MessageHooks {
public:
    MessageHooks();
    ~MessageHooks();
    std::vector<int> answers;  // popped front; 2 (Cancel) when empty
    std::vector<std::wstring> boxes;
    std::vector<std::wstring> notices;
};

// A scratch folder of recordings and a panel over a real model of it.
class FileListFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates Root()/name (folders included), empty.
    std::wstring Touch(const std::string& name);
    // Scans the folder into the model and lists it into the panel, as the
    // UI logic does after a scan.
    void ScanAndList();
    // The list naming one file of the model by its path.
    GroupFileListPtr ListOf(const std::wstring& path);
    void MarkPlaying(const std::wstring& path, int on);
    bool ModelHas(const std::wstring& path);
    // Every file made by Touch still exists.
    void ExpectAllFilesOnDisk();
    int ThumbnailCount() { return static_cast<int>(panel->GetGraphicListItems()->size()); }
    std::vector<std::wstring> RootTexts();
    // Every item of the tree, at every level.
    unsigned TreeItemCount();

    std::unique_ptr<QTemporaryDir> dir;
    std::string root;
    std::vector<std::wstring> made;
    std::unique_ptr<QWidget> mainWidget;  // outlives the panel, as the main window does
    std::shared_ptr<FakeFileListHost> host;
    std::shared_ptr<FakeDiskManager> manager;
    std::shared_ptr<CFileListEventImp> panel;
    std::unique_ptr<MessageHooks> hooks;
};
