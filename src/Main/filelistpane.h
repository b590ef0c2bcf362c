// CFileListPane: the file-list panel in the program. It makes the panel
// (CFileListEventImp) and stands between it and the rest: to the main window
// and its UI logic it is the file list (IMainFrameFileList), to the play UI
// logic it is the play screen's file list (IPlayWinFileList), and to the panel
// it is the main window, its logic and the play area (IFileListHost). It
// owns the file list's transcode job (CTranscodeJob) and cut job
// (CFileListCutJob) over the panel's job slot and its record download
// manager; the play area hands it the transcode window's job with the window
// as the progress sink, and the cut dialog its cuts.
//
// Threading: GUI thread (ML_MAIN) only; the play requests and removals it
// posts run on ML_HELPER and hold the help logic alive.
// Ownership: made by Create and held by the main window; it owns the panel,
// which holds it weakly, and holds the main window weakly.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "FileList/filelist.h"
#include "PlayWinManager/iplaywinfilelist.h"
#include "ToolBox/Transcode/itranscodejobowner.h"
#include "imainframefilelist.h"

class CDownloadManager;
class CFileListCutJob;
class CDownloadPathDlgEventImp;
class CMainFrameEventImp;
class CRecordDownloadManagerLink;
class CTranscodeJob;
class CScreenShotDownloadDlg;

class CFileListPane : public IMainFrameFileList,
                      public IPlayWinFileList,
                      public IFileListHost,
                      public ITranscodeJobOwner,
                      public std::enable_shared_from_this<CFileListPane> {
public:
    static std::shared_ptr<CFileListPane> Create(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
    ~CFileListPane() override;

    std::shared_ptr<CFileListEventImp> GetPanel() const { return m_panel; }

    // ---- IMainFrameFileList ----
    void MoveView(const RECT& rect) override { m_panel->MoveView(rect); }
    void ShowView(int show) override { m_panel->ShowView(show); }
    void SwitchToLocalDisk() override { m_panel->SwitchToLocalDisk(); }
    void OpenFileDialog() override { m_panel->OpenFileDialog(); }
    void DeleteAllItems() override { m_panel->DeleteAllItems(); }
    void ClearForSearch() override { m_panel->ClearForSearch(); }
    void InsertGroupItems(const std::shared_ptr<std::list<_GROUP_FILE_INFO>>& groups) override
    {
        m_panel->InsertGroupItems(groups);
    }
    void InsertNormalFileItems(const std::shared_ptr<std::list<_NORMAL_FILE_INFO>>& files) override
    {
        m_panel->InsertNormalFileItems(files);
    }
    void FillGraphicList(const std::shared_ptr<const CPathList>& paths, int searchMode) override
    {
        m_panel->FillGraphicList(paths, searchMode);
    }
    // Serves the main window and the panel alike (one override for both
    // interfaces): the panel's own ResetMapTrack asks here, so this must not
    // ask the panel again. The play area resets the map's route.
    void ResetMapTrack(bool group) override;
    bool GetPlayFlag() override { return m_panel->GetPlayFlag(); }

    // ---- IPlayWinFileList ----
    bool IsRecorderDiskMode() override { return g_bExternDiskMode != 0; }
    void SetRecordingHilight(const _QUERY_FILE_INFO& record, bool on) override;
    void MarkRecordPlaying(int index) override { m_panel->MarkRecordPlaying(index); }
    void UnmarkRecordPlaying(int index) override { m_panel->UnmarkRecordPlaying(index); }
    bool IsDiskFailureCheckOn() override { return m_panel->IsDiskFailureCheckOn(); }
    void SetDiskFailureCheck(bool on) override { m_panel->SetDiskFailureCheck(on ? 1 : 0); }
    void DelFileList() override { m_panel->DelFileList(); }
    void CloseChannelSelectPopup() override { m_panel->CloseChannelSelectPopup(); }
    void SetPlayModeMenuCheck(int id, int check) override { m_panel->SetPlayModeMenuCheck(id, check); }
    // Records of a recorder disk play together when they are of one batch;
    // local recordings have no batches (their group is checked by name).
    bool CanSyncPlayRecords() override { return !IsRecorderDiskMode() || m_panel->CanSyncPlayRecords(); }
    void ClearExternDiskList() override { m_panel->ClearExternDiskList(0); }
    std::vector<PlayWinDiskRecord> GetDiskRecords() override;
    // The records play as a double-click on their rows plays them, each in
    // its window.
    void OpenDiskRecords(const std::vector<int>& indices, const std::vector<int>& windows) override;
    bool FindThumbItem(const std::wstring& path, PlayWinThumbItem& out) override;
    bool NextThumbItemToProbe(PlayWinThumbItem& out) override;
    void SetThumbnailSize(int id, const std::wstring& text) override { m_panel->SetThumbnailSize(id, text); }
    void SetThumbnailTime(int id, const std::wstring& text) override { m_panel->SetThumbnailTime(id, text); }
    void SetThumbnailPicture(int id, const std::wstring& picture, int fromPlayback) override
    {
        m_panel->SetThumbnailPicture(id, picture, fromPlayback);
    }
    void SetThumbnailHandle(int id, int value) override { m_panel->SetThumbnailHandle(id, value); }
    void SetThumbnailState(int id, int state) override { m_panel->SetThumbnailState(id, state); }
    intptr_t FindTreeItemForFile(_QUERY_FILE_INFO record) override
    {
        return reinterpret_cast<intptr_t>(m_panel->FindTreeItemForFile(record));
    }
    bool IsLastSegment(intptr_t item) override
    {
        return m_panel->IsLastSegment(reinterpret_cast<HTREEITEM>(item)) != 0;
    }
    bool GetNextTreeItem(intptr_t item, int next, int synchronised, int window, int speedIndex) override
    {
        return m_panel->GetNextTreeItem(reinterpret_cast<HTREEITEM>(item), next, synchronised, window,
                                        speedIndex) != 0;
    }
    bool IsSingleFileListMode() override { return m_panel->IsSingleFileListMode() != 0; }
    bool GetNextListItem(const _QUERY_FILE_INFO& record, int next, int window) override
    {
        return m_panel->GetNextListItem(&record, next, window) != 0;
    }
    bool AutoPlayNextRecord(int forward, int group, int window) override
    {
        return m_panel->AutoPlayNextRecord(forward != 0, group != 0, window);
    }
    // Through the panel's OnTranscodeListChanged to the job (StartTranscode).
    void StartTranscodeJob(const std::vector<std::wstring>& sources, const std::vector<std::wstring>& targets,
                           int code, const std::weak_ptr<ITranscodeProgress>& progress) override;
    void StopTranscodeJob() override;

    // ---- ITranscodeJobOwner: the panel's job slot ----
    int GetDownloadState() override { return m_panel->GetDownloadState(); }
    void SetDownloadState(int state) override { m_panel->SetDownloadState(state); }

    // The tool box's recorder-disk jobs.
    int GetExternDiskType(int disk) override { return m_panel->GetExternDiskType(disk); }
    void ShowFormatDlg() override { m_panel->ShowFormatDlg(); }
    int FormatDisk(int disk) override;
    void DownloadRecords(const std::vector<tagListRecordInfo>& records) override
    {
        m_panel->DownloadRecords(records);
    }

    // ---- IFileListHost ----
    void* GetMainWidget() override;
    void OnDlgFileDrop(const wchar_t* path) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void ReportUsageOnce(const char* name) override;
    std::vector<std::wstring> GetAcceptedExtensions() override;
    void GenerateSearchFileList(const std::wstring& keyword) override;
    std::shared_ptr<CFileManager> GetFileManager() override;
    void PostGetFilePath(int type, unsigned dateOrKey, const std::wstring& group, const FileSelectionPtr& selection,
                         int window, int speed) override;
    void PostDelCertainFile(const GroupFileListPtr& files) override;
    int GetOpeningCount() override;
    void CloseFiles(int handle, int window) override;
    void CloseDeletedFiles(const GroupFileListPtr& files) override;
    void CancelThumbnail(const std::wstring& path) override;
    int IsSynPlay() override;
    void SetRepeatPlay(int repeat) override;
    void CloseCutMode() override;
    // The preview, watermark check and transcode dialogs forget the files.
    void RemoveDeletedFilesFromTools(const GroupFileListPtr& files) override;
    void ClearToolFileLists() override;
    void SetGroupPlayState(bool visible) override;
    // Recorder disks are shown with the detail timeline, without its button
    // back to the main one, over the play windows.
    void SwitchToDetailTimeLine() override;
    void HideChangeButton(bool hide) override;
    void ShowVideoArea() override;
    void HidePopups() override;
    void PostDiskPlay(const std::vector<tagListRecordInfo>& records, const std::vector<int>& indices,
                      int window) override;
    void PostInsertFileList(const std::shared_ptr<const CPathList>& paths) override;
    void OnThumbnailsListed() override;
    void OnDiskRecordsListed() override;
    int GetWindowPlayIndex(int window) override;
    bool ChooseDownloadFolder(std::wstring* folder) override;
    void ShowDownloadDialog(int kind, const std::vector<std::wstring>& names) override;
    void SetDownloadPercent(int index, int value) override;
    // The tool-box bar's Video Cut toggle and the tool-box popup's format dialog.
    bool IsVideoCutChecked() override;
    void ShowFormatDialog(int count, int selected, const std::vector<std::wstring>& folders) override;
    void StartTranscode(const std::vector<std::wstring>& files, const std::vector<std::wstring>& targets,
                        int format) override;
    void SetDownloadNote(int index, const std::wstring& note) override;
    bool OnDownloadQueueEnd() override;
    bool IsTranscodeRunning() override;
    // ML_PLAY: the password of a file of the running cut.
    std::wstring GetFilePassword(const std::wstring& path) override;
    // The recorder-disk manager behind the panel.
    std::shared_ptr<CDownloadManager> GetDownloadManager() const;
    // The screenshot download dialog (made with the panel, filled by every
    // disk search) and the progress dialog of the downloads (made by the
    // first job; null before).
    std::shared_ptr<CScreenShotDownloadDlg> GetScreenShotDownloadDlg() const { return m_screenshots; }
    std::shared_ptr<CDownloadPathDlgEventImp> GetDownloadProgressDlg() const { return m_progress; }
    // The Screenshot Download entry: refused without a searched recorder
    // disk, while its pictures are still being read and when it has none;
    // otherwise the dialog runs modally from its first page.
    void ShowScreenshotDownload() override;

private:
    explicit CFileListPane(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
    // CMainFrameHelpLogic::SetVideoList and the type-3 Task_GetFilePath on
    // ML_PLAY: records[i] (list index indices[i]) opens in windows[i], or
    // in a free window when windows is empty.
    void PostDiskRecords(const std::vector<tagListRecordInfo>& records, const std::vector<int>& indices,
                         const std::vector<unsigned>& windows, int window);
    // The paths of the model's files that the list names.
    std::set<std::wstring> PathsOf(const GroupFileListPtr& files);

    std::weak_ptr<CMainFrameEventImp> m_mainWindow;
    std::shared_ptr<CFileListEventImp> m_panel;
    std::shared_ptr<CRecordDownloadManagerLink> m_diskManager;
    std::shared_ptr<CDownloadPathDlgEventImp> m_progress;  // made by the first job
    std::unique_ptr<CTranscodeJob> m_transcode;
    std::shared_ptr<CFileListCutJob> m_cut;  // set by Create, never replaced (GetFilePassword reads it on ML_PLAY)
    std::shared_ptr<CScreenShotDownloadDlg> m_screenshots;
};
