// CMainFrameUILogic: the main window's logic on ML_MAIN. It turns the help
// logic's replies into what the screens show (the file list, the tool
// dialogs' lists), plays a dropped or given file once its folder is listed,
// and, as IFileManagerQuery, decides for every list of files chosen for
// playing whether it may play now, in which play windows and layout, and
// hands each file to the play UI logic.
//
// A busy program (openings that are not merely waiting for a password)
// retries a request for a given window on a 100 ms timer for as long as it
// stays busy, however slowly the openings go; a request without a window gets
// the busy notice at once. Every waiting request is kept, in the order they
// came.
//
// Threading: ML_MAIN, except IsFullListShown and SetFullListShown, which the
// help logic calls from ML_HELPER (the flag is atomic).
// Ownership: made and held by the main window; holds the help logic.
#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ifilemanagerquery.h"
#include "mainframe_helplogic.h"

class CMainFrameEventImp;
class CFileManager;
class QTimer;

class CMainFrameUILogic : public IFileManagerQuery, public std::enable_shared_from_this<CMainFrameUILogic> {
public:
    static constexpr int kMaxGroupFiles = 36;
    static constexpr int kBusyRetryMs = 100;

    explicit CMainFrameUILogic(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
    ~CMainFrameUILogic() override;
    CMainFrameUILogic(const CMainFrameUILogic&) = delete;
    CMainFrameUILogic& operator=(const CMainFrameUILogic&) = delete;

    int CreateHelpLogic();
    std::shared_ptr<CMainFrameHelpLogic> GetHelpLogic() const { return m_helpLogic; }
    std::shared_ptr<CMainFrameEventImp> GetMainFrame() const { return m_mainWindow.lock(); }

    void SetDropPath(std::shared_ptr<wchar_t[]> path) { m_dropPath = std::move(path); }
    std::shared_ptr<wchar_t[]> GetDropPath() const { return m_dropPath; }
    void GenerateFileList(std::shared_ptr<wchar_t[]> path);
    void GenerateSearchFileList(std::wstring keyword);
    void SetConfigFileManager(std::shared_ptr<CFileManager> model);
    int IsFullListShown() const { return m_fullList.load(); }
    void SetFullListShown(int shown) { m_fullList.store(shown); }

    // Replies (ML_MAIN). dropPath: the path whose scan this is.
    void Task_GenerateFileList_Ret(GroupListPtr groups, NormalListPtr files, PathListPtr paths, int isEmpty,
                                   int searchMode, std::shared_ptr<wchar_t[]> dropPath);
    void Task_GenerateSearchFileList_Ret(GroupListPtr groups, NormalListPtr files, PathListPtr paths, int found,
                                         int searchMode);
    void Task_GetFilePath_Ret(QueryFileList requests) override;
    void Task_GetFilePath_Refused(int window) override;
    void Task_InsertFileList(PathListPtr paths);
    // The scan of folder has answered (ML_MAIN).
    void Task_ScanFinished(std::wstring folder);
    // The folders asked to be scanned whose scan has not answered yet.
    std::vector<std::wstring> GetPendingScanFolders() const
    {
        return std::vector<std::wstring>(m_pendingScans.begin(), m_pendingScans.end());
    }

    void PlayDropDownFile(const GroupListPtr& groups, const NormalListPtr& files,
                          const std::shared_ptr<wchar_t[]>& dropPath);
    // 1 when every request's path opens as a regular file (opened without
    // blocking, closed at once); 0 at the first that does not.
    static int CanOpenAllFiles(const QueryFileList& requests);
    void ReloadFileList();

    bool IsBusyRetryPending() const;

private:
    void ScheduleBusyRetry(const QueryFileList& requests);
    void RunBusyRetry();

    std::weak_ptr<CMainFrameEventImp> m_mainWindow;
    std::shared_ptr<CMainFrameHelpLogic> m_helpLogic;
    std::shared_ptr<wchar_t[]> m_dropPath;
    std::multiset<std::wstring> m_pendingScans;
    std::atomic<int> m_fullList{1};
    std::unique_ptr<QTimer> m_busyTimer;
    std::deque<QueryFileList> m_busyQueue;  // requests waiting for a given window
};

std::shared_ptr<CMainFrameUILogic> CreateMainFrameUILogic(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
