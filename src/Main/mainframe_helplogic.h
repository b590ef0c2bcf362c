// CMainFrameHelpLogic: the worker-side half of the main window's logic. It
// owns the local file model and does on ML_HELPER what would block the GUI
// thread: scanning folders, building the lists the file list shows, the
// search, resolving a selection into play requests, removing files. Replies
// go to ML_MAIN as tasks of the UI logic (or of the IFileManagerQuery that
// asked). SetVideoList and the type-3 Task_GetFilePath run on ML_PLAY and
// touch only the three record vectors.
//
// Threading: Task_BuildFileList, Task_EchoScanFinished,
// Task_BuildSearchFileList, Task_GetFilePath (types 0-2) and
// Task_DelCertainFile on ML_HELPER (FolderToScan on any thread); SetVideoList and
// Task_GetFilePath type 3 on ML_PLAY; GetFileManager and
// UpdateConfigFileManager on ML_MAIN (the model locks itself). m_bSearchMode
// is touched on ML_HELPER only.
// Ownership: held by the UI logic; posted tasks keep it alive.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/filegroupinfo.h"
#include "files/ifilemanagerlistener.h"
#include "files/recordinfo.h"
#include "ifilemanagerquery.h"
#include "ui/pathlist.h"

class CFileManager;
class CMainFrameUILogic;

// Channel -> segment text -> unused.
using FileSelection = std::shared_ptr<std::map<int, std::map<std::wstring, void*>>>;
using GroupListPtr = std::shared_ptr<std::list<_GROUP_FILE_INFO>>;
using NormalListPtr = std::shared_ptr<std::list<_NORMAL_FILE_INFO>>;
// Every path of a listing, in the order of its groups, then its ungrouped
// files: one shared list that the file list, its cards and the tool windows
// read.
using PathListPtr = std::shared_ptr<const CPathList>;

class CMainFrameHelpLogic : public IFileManagerListener, public std::enable_shared_from_this<CMainFrameHelpLogic> {
public:
    static std::shared_ptr<CMainFrameHelpLogic> Create(const std::shared_ptr<CMainFrameUILogic>& owner);
    ~CMainFrameHelpLogic() override;
    CMainFrameHelpLogic(const CMainFrameHelpLogic&) = delete;
    CMainFrameHelpLogic& operator=(const CMainFrameHelpLogic&) = delete;

    // A folder scan was posted (any loop, before the post). A folder scan
    // with more queued behind it leaves the listing to the last of them: the
    // folders kept from the last run are listed once, not once per folder.
    void ScanQueued() { m_queuedScans.fetch_add(1); }
    void Task_BuildFileList(std::shared_ptr<wchar_t[]> path);
    // Posted after Task_BuildFileList: tells the UI logic that the scan of
    // folder has answered (its reply, if any, went before).
    void Task_EchoScanFinished(std::wstring folder);
    // The folder that a scan of path lists, with its final '/': path itself
    // when it is a folder (or names nothing), else the folder holding it.
    static std::wstring FolderToScan(const std::wstring& path);
    void Task_BuildSearchFileList(std::wstring keyword);
    // Resolves a selection into play requests for target. asked is the file
    // a drop or a hand-over asked for (empty otherwise): it is the one opened
    // when the selection resolves to a file of the same name elsewhere.
    void Task_GetFilePath(int type, unsigned dateOrKey, std::wstring group, FileSelection selection,
                          std::shared_ptr<IFileManagerQuery> target, std::wstring asked, int window, int speed);
    void Task_DelCertainFile(GroupListPtr files);
    void SetVideoList(std::vector<tagListRecordInfo> records, std::vector<int> recordIndex,
                      std::vector<unsigned> windowIndex);

    std::shared_ptr<CFileManager> GetFileManager() const { return m_spFileManager; }
    void UpdateConfigFileManager();

    // The requests a selection resolves to (what Task_GetFilePath posts).
    QueryFileList ResolveFilePath(int type, unsigned dateOrKey, const std::wstring& group,
                                  const FileSelection& selection, int window, int speed) const;

    void OnNormalFileAdded(int, CFileInfo*) override {}
    void OnGroupAdded(const wchar_t*, int, SF_SOFT_BASE::CSFDateTime*, std::vector<int>) override {}
    void OnFileRemoved(std::wstring path) override;

    int IsSearchMode() const { return m_bSearchMode; }

private:
    explicit CMainFrameHelpLogic(const std::shared_ptr<CMainFrameUILogic>& owner);
    void CreateFileManager();
    struct TreeLists {
        GroupListPtr groups;
        NormalListPtr files;
        PathListPtr paths;
        int groupResult = 0;
        int fileResult = 0;
    };
    // The groups, ungrouped files and all paths of one tree (1: search tree).
    TreeLists ListTree(int searchTree) const;

    std::weak_ptr<CMainFrameUILogic> m_wpUILogic;
    std::shared_ptr<CFileManager> m_spFileManager;
    int m_bSearchMode = 0;
    std::atomic<int> m_queuedScans{0};  // scans posted and not begun
    bool m_listingOwed = false;         // ML_HELPER: a scan left its listing to a later one
    std::vector<tagListRecordInfo> m_vecVideoList;
    std::vector<int> m_vecRecordIndex;
    std::vector<unsigned> m_vecWindowIndex;
};
