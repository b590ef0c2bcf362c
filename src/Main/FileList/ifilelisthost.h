// IFileListHost: what the file-list panel uses of the main window, its UI and
// help logic, and of the play-window screen. The main window serves it; tests
// pass a recording fake. The panel holds it weakly: once the main window is
// gone, the handlers that need it do nothing.
//
// Threading: GUI thread (ML_MAIN) only. The two Post calls hand their copies
// to ML_HELPER and return at once.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/filegroupinfo.h"
#include "files/recordinfo.h"
#include "ui/pathlist.h"
#include "ui/sfwintypes.h"

class CFileManager;

// Play selection: channel key -> segment text -> the tree item of the
// channel (null from the thumbnails).
using FileSelectionMap = std::map<int, std::map<std::wstring, void*>>;
using FileSelectionPtr = std::shared_ptr<FileSelectionMap>;
using GroupFileListPtr = std::shared_ptr<std::list<_GROUP_FILE_INFO>>;

class IFileListHost {
public:
    virtual ~IFileListHost() = default;

    // ---- the main window ----
    // The widget the panel's view and the file dialog are children of.
    virtual void* GetMainWidget() = 0;
    // A path to open as if dropped on the main window.
    virtual void OnDlgFileDrop(const wchar_t* path) = 0;
    // The main window's shortcuts.
    virtual void OnDlgKeyDown(UINT modifiers, UINT key) = 0;
    virtual void ReportUsageOnce(const char* name) = 0;
    // The accepted recording extensions, with their dot (".dav", ".mp4").
    virtual std::vector<std::wstring> GetAcceptedExtensions() = 0;

    // ---- the UI and help logic ----
    virtual void GenerateSearchFileList(const std::wstring& keyword) = 0;
    // The local file model (read through its copying lookups).
    virtual std::shared_ptr<CFileManager> GetFileManager() = 0;
    // CMainFrameHelpLogic::Task_GetFilePath on ML_HELPER, answered to the UI
    // logic.
    virtual void PostGetFilePath(int type, unsigned dateOrKey, const std::wstring& group,
                                 const FileSelectionPtr& selection, int window, int speed) = 0;
    // CMainFrameHelpLogic::Task_DelCertainFile on ML_HELPER.
    virtual void PostDelCertainFile(const GroupFileListPtr& files) = 0;

    // ---- the play-window screen and its play UI logic ----
    virtual int GetOpeningCount() = 0;
    virtual void CloseFiles(int handle, int window) = 0;
    virtual void CloseDeletedFiles(const GroupFileListPtr& files) = 0;
    virtual void CancelThumbnail(const std::wstring& path) = 0;
    virtual int IsSynPlay() = 0;
    virtual void SetRepeatPlay(int repeat) = 0;
    // The cut dialog leaves cut mode.
    virtual void CloseCutMode() = 0;
    // The preview, watermark and transcode dialogs, in that order, drop the
    // files.
    virtual void RemoveDeletedFilesFromTools(const GroupFileListPtr& files) = 0;
    // The tool dialogs drop every file they list (the lists became invalid).
    virtual void ClearToolFileLists() = 0;
    virtual void SetGroupPlayState(bool visible) = 0;
    virtual void SwitchToDetailTimeLine() = 0;
    virtual void HideChangeButton(bool hide) = 0;
    virtual void ShowVideoArea() = 0;
    // Tool-box popup, multi-layout popup, the play windows' popups, the CPU
    // popup, in that order.
    virtual void HidePopups() = 0;

    // ---- the recorder-disk side (defaults: nothing there) ----
    // CMainFrameHelpLogic::SetVideoList and the type-3 Task_GetFilePath on
    // ML_PLAY for the records indices of records (window -1: a free one).
    virtual void PostDiskPlay(const std::vector<tagListRecordInfo>& records, const std::vector<int>& indices,
                              int window)
    {
        (void)records;
        (void)indices;
        (void)window;
    }
    // CMainFrameUILogic::Task_InsertFileList posted to ML_MAIN (the tool
    // dialogs learn the paths; the file model is not changed).
    virtual void PostInsertFileList(const std::shared_ptr<const CPathList>& paths) { (void)paths; }
    // A fill slice listed new thumbnail records or cards came into view:
    // their probes may start.
    virtual void OnThumbnailsListed() {}
    // The recorder-disk record list changed (searched, filtered, emptied).
    virtual void OnDiskRecordsListed() {}
    // The record index the play window plays (-1 none).
    virtual int GetWindowPlayIndex(int window)
    {
        (void)window;
        return -1;
    }
    // Whether the tool-box bar's Video Cut control is checked.
    virtual bool IsVideoCutChecked() { return false; }
    // The tool-box popup's format dialog for count disks, proposing disk
    // selected (-1: none); folders: the folder of each disk.
    virtual void ShowFormatDialog(int count, int selected, const std::vector<std::wstring>& folders)
    {
        (void)count;
        (void)selected;
        (void)folders;
    }
    // The map follows the selected window (group false) and drops its route.
    virtual void ResetMapTrack(bool group) { (void)group; }
    // Asks for a download folder; false when cancelled.
    virtual bool ChooseDownloadFolder(std::wstring* folder)
    {
        (void)folder;
        return false;
    }
    // The progress dialog of a download (kind 1) or cut (3).
    virtual void ShowDownloadDialog(int kind, const std::vector<std::wstring>& names)
    {
        (void)kind;
        (void)names;
    }
    virtual void SetDownloadPercent(int index, int value)
    {
        (void)index;
        (void)value;
    }
    // ML_PLAY: the password stored for a recording ("" when none).
    virtual std::wstring GetFilePassword(const std::wstring& path)
    {
        (void)path;
        return std::wstring();
    }
    // The transcode dialog's job for the transcode job class.
    virtual void StartTranscode(const std::vector<std::wstring>& files, const std::vector<std::wstring>& targets,
                                int format)
    {
        (void)files;
        (void)targets;
        (void)format;
    }
    // How a job entry was converted (the manager's note).
    virtual void SetDownloadNote(int index, const std::wstring& note)
    {
        (void)index;
        (void)note;
    }
    // The manager's queue ended; true when the transcode job took it (it
    // then set the job state itself).
    virtual bool OnDownloadQueueEnd() { return false; }
    // A transcode job holds the job slot.
    virtual bool IsTranscodeRunning() { return false; }
};
