// CFileListEventImp: the file-list panel at the left of the main window. In
// its local mode it lists the recordings opened from folders as a tree
// (device, day, channel, time segment) or as thumbnails, with a row of tools
// (add files, delete, search). Its source combo switches it to a recorder
// disk; the recorder-disk controls are built hidden here and filled by the
// disk pages.
//
// Thumbnail items are the framework's tagGListItem_Info records, whose
// integers the panel uses as: nValue1 thumbnail probe requested, nValue2 probe
// closed, nValue3 picture set, nValue4 duration set, nValue5 the file plays
// (highlight), nValue6 the picture came from a fisheye frame, nID the item id
// (from 1, never reused); strTime the duration (empty until it is set; the
// card shows "00:00:00") and strSize the size text.
//
// The tree and the thumbnails fill in slices of about kFillChunk items (or
// kFillSliceMs), one slice per GUI task run from a timer, so a large listing
// never blocks the GUI thread for long; every other operation first finishes the pending slices, so it sees
// the listings in the order they came, except the hilight of what plays: it
// waits in the queue behind the slices, so a file that starts playing while
// a large listing fills does not wait for the whole fill. Lookups of the tree go through maps
// kept beside it (the groups by key, the ungrouped files by key, each item's
// children by text), never through searches of the tree. Only a root item
// with data 0 is a group: an ungrouped file that bears a group's name never
// takes its place.
//
// Threading: GUI thread (ML_MAIN) only, except SetExternDiskScreenshotList and
// GetFilePassword, which the download manager calls on ML_PLAY: the first
// hands the pictures to the screenshot download dialog (which reads them
// there and redraws on ML_MAIN) and clears an atomic flag, the second asks
// the host. The screenshot dialog is made with the controls and released by
// the destructor, both on ML_MAIN. Posted slices, posted
// tasks and the search timer belong to a Qt object of the panel and die with
// it.
// Ownership: made by CreateFileList and held by the main window; holds the
// main window (IFileListHost) weakly. The controls belong to the panel's view.
#pragma once

#include <QPointer>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/filegroupinfo.h"
#include "files/recordinfo.h"
#include "filelistlayout.h"
#include "filelistthumbindex.h"
#include "filelisttreeindex.h"
#include "ToolBox/Download/idownloadmanagerreply.h"
#include "ToolBox/Download/idownloadpathdlgowner.h"
#include "ifilelisthost.h"
#include "irecorddownloadmanager.h"
#include "marlok/fileinfo.h"
#include "services/query_file_info.h"
#include "ui/sfbutton.h"
#include "ui/sfcalendarctrl.h"
#include "ui/sfcombobox.h"
#include "ui/sfdatetimectrl.h"
#include "ui/sfeditctrl.h"
#include "ui/pathlist.h"
#include "ui/sfglistiteminfo.h"
#include "ui/sfgraphiclist.h"
#include "ui/sflistctrl.h"
#include "ui/sfmenu.h"
#include "ui/sfradiobox.h"
#include "ui/sftreectrl.h"
#include "ui/sfview.h"

class CChannelSelectEventImp;
class CDiskRecordStore;
class CScreenShotDownloadDlg;
class CSFStatic;
class QObject;
class QTimer;

// 1 while the file list shows a recorder disk; GUI thread only.
extern int g_bExternDiskMode;

// One channel of a cut of the played recorder-disk record: its source paths,
// the file to write and the manager's per-entry flag.
struct DiskCutEntry {
    std::vector<std::wstring> sources;
    std::wstring target;
    int flag = 0;
    // The byte ranges of its one source to take (a recording played in a
    // window: the records of play's index); empty: the records of start..end.
    std::vector<std::pair<int64_t, int64_t>> records;
};
struct DiskCutRequest {
    std::map<int, DiskCutEntry> entries;  // by channel key
    unsigned start = 0;                   // seconds since 1970 UTC
    unsigned end = 0;
};

using GListItemList = std::list<tagGListItem_Info>;

class CFileListEventImp : public ISFViewEvent,
                          public ISFComboBoxEvent,
                          public ISFCalendarCtrlEvent,
                          public ISFDateTimeCtrlEvent,
                          public ISFListCtrlEvent,
                          public ISFEditCtrlEvent,
                          public ISFButtonEvent,
                          public ISFTreeCtrlEvent,
                          public ISFRadioBoxEvent,
                          public ISFGraphicListEvent,
                          public ISFMenuEvent,
                          public IDownloadManagerReply,
                          public IDownloadPathDlgOwner,
                          public std::enable_shared_from_this<CFileListEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr int kFillChunk = 2000;
    // A fill slice also ends after this time.
    static constexpr int kFillSliceMs = 8;
    // A thumbnail is a record of the list (its card is made only when it is
    // scrolled into view): it counts as one tree item.
    static constexpr int kThumbnailWeight = 1;
    // A queued run of units gives the slice back after about this weight.
    static constexpr int kUnitsPerStep = 64;
    // A listing of at least this many thumbnails hands the memory freed
    // after it back to the system.
    static constexpr int kReleaseAfterItems = 2000;
    static constexpr int kSearchDelayMs = 300;
    static constexpr int kRowsPerPage = 32;
    // The job slot's states: 0 idle, 1 record download, 2 transcode, 3 cut.
    static constexpr int kTranscodeJobState = 2;

    // Control ids.
    enum : UINT {
        ID_VIEW = 302,
        ID_ADD = 140,
        ID_PLAYMODE = 141,
        ID_DELETE = 142,
        ID_TREEMODE = 143,
        ID_LISTMODE = 144,
        ID_SEARCHEDIT = 145,
        ID_SEARCH = 146,
        ID_ORDER = 149,
        ID_REPEATONE = 150,
        ID_CLEAR = 151,
        ID_DISKCOMBO = 138,
        ID_TREE = 316,
        ID_SOURCE = 387,
        ID_TYPECOMBO = 389,
        ID_DISKSEARCH = 381,
        ID_RECORDLIST = 380,
        ID_FILTERSEARCH = 383,
        ID_PREVPAGE = 384,
        ID_NEXTPAGE = 385,
        ID_DOWNLOAD = 386,
        ID_PAGEEDIT = 390,
        ID_FILTERTAB = 314,
        ID_POSITIONTAB = 315,
        ID_CHANNELBTN = 401,
        ID_RESET = 309,
        ID_POSITIONSEARCH = 307,
        ID_BEGINDATE = 310,
        ID_ENDDATE = 311,
        ID_SEARCHDATE = 305,
        ID_BEGINTIME = 319,
        ID_ENDTIME = 393,
        ID_SEARCHTIME = 306,
        ID_CALENDAR = 321,
    };

    ~CFileListEventImp() override;
    CFileListEventImp(const CFileListEventImp&) = delete;
    CFileListEventImp& operator=(const CFileListEventImp&) = delete;

    // Makes the panel and its view under the host's widget. downloadManager:
    // the recorder-disk manager (null: the stand-in that finds no disk).
    friend std::shared_ptr<CFileListEventImp> CreateFileList(
        const std::shared_ptr<IFileListHost>& host, std::shared_ptr<IRecordDownloadManager> downloadManager);

    int CreateView();
    CSFView* GetView() const { return m_pView; }
    void MoveView(const RECT& rect);
    void ShowView(int show);

    // ---- view events ----
    int OnCreate() override;
    void OnDestroy() override {}
    void OnSize(UINT type, int width, int height) override;
    void OnLButtonDown(UINT flags, POINT pt) override;

    // ---- sinks ----
    void OnSelectChangedEx(int id, int index) override;
    void SelectionChanged(UINT id, int year, int month, int day) override;
    void EDIT_OnTextChange(UINT id, wchar_t* text) override;
    void EDIT_OnEditingFinished(UINT id, wchar_t* text) override;
    void EDIT_OnEditclicked(UINT id) override;
    void edit_FocusOutEvent(UINT id, wchar_t* text) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void BTN_OnClicked(UINT id) override;
    void OnTreeItemDbClick(HTREEITEM item, POINT& pos, int speed) override;
    void OnLBtnDown(UINT flags, POINT pt) override;
    void RADIO_OnClicked(int checked, int id, POINT pos) override;
    void RADIO_OnEnterEvent(UINT id, POINT pt) override;
    void RADIO_OnLeaveEvent(UINT id, POINT pt) override;
    void OnListItemClick(int id) override;
    void OnListItemDelete(int id) override;
    void OnListItemsInViewChanged() override;
    // The probe still open for a record scrolled away from the view stops;
    // the record is probed again once it is scrolled near.
    void DropProbeOutOfView();
    void OnListItemDbClick(int id, POINT& pt, int speed) override;
    void OnListDragEnterEvent(std::wstring path) override;
    void OnGraphicLBtnDown(UINT flags, POINT pt) override;
    void Menu_OnAction(int id) override;

    // ---- building, layout, source and search ----
    void OpenFileDialog();
    void ToggleSearchMode();
    void ShowLocalControls(bool local);
    void InitRecordListSkin();
    void RestorePageChecks();
    void SwitchToLocalDisk();
    void CloseChannelSelectPopup();

    // ---- recorder disk: disks, search, pages (filelist_disk.cpp) ----
    // Disks counted by the Search button's count: clears, lists, searches.
    void SetExternDiskNum(int count) override;
    // Disks counted after the switch to the disk or a format: lists only.
    void SetExternDiskNumEx(int count) override;
    void EnableSearchButton(int state) override;
    void OnBtnReSearch();
    void SetExternDiskVideoList(const std::vector<_FILE_INFO>& records) override;
    // ML_PLAY: the disk's picture containers, for the screenshot download
    // dialog; touches no widget.
    void SetExternDiskScreenshotList(std::vector<_FILE_INFO> records) override;
    // The screenshot download dialog (built hidden with the panel; null when
    // it could not be built) and its picture library.
    std::shared_ptr<CScreenShotDownloadDlg> GetScreenShotDownloadDlg() const { return m_spScreenShotDlg; }
    std::shared_ptr<CScreenshotLibrary> GetScreenshotLibrary() override;
    void ClearExternDiskList(int mode) override;
    std::vector<tagListRecordInfo> GetTimePlateList() override { return m_vecTimePlateList; }
    std::vector<tagListRecordInfo> GetExternRecordList() const { return m_vecRecordList; }
    std::wstring GetRecordTypeName(const std::wstring& path) const;
    int GetExternDiskType(int disk);
    int GetSourceIndex();
    int IsScreenshotSearching() const { return m_bScreenshotSearching.load(); }
    void MarkRecordPlaying(int index);
    void UnmarkRecordPlaying(int index);
    void OnGoToPage();
    void OnBtnPrevPage();
    void OnBtnNextPage();
    void OnRecordCheckChanged(int row, int checked);
    void OnRecordCheckAll(int checked);
    // The disk number of the disk combo's entry (-1 for none).
    int DiskOfEntry(int entry) const;

    // ---- recorder disk: jobs (filelist_diskjobs.cpp) ----
    void OnBtnDownload();
    // Downloads the records (the checked ones, or the record download
    // dialog's): asks the format and the folder, refuses while a job runs.
    void DownloadRecords(const std::vector<tagListRecordInfo>& records);
    void SetDownloadDlg(int kind, const std::vector<std::wstring>& names);
    void SetDownloadPercent(int index, int value) override;
    bool IsDownloadStopped() const { return m_bDownloadStopped; }
    void SetDownloadStopped(bool stopped) { m_bDownloadStopped = stopped; }
    // The progress dialog's Cancel (cut true for a cut).
    void StopDownload(bool cut) override;
    // A transcode job ends its rows and frees the slot itself.
    void ResetDownloadState() override;
    void SetDownloadNote(int index, const std::wstring& note) override;
    bool IsDownloading() override { return m_nDownloadState != 0; }
    // Before a format: every play window closes (they may read the disk).
    void CloseDiskWindows() override;
    std::wstring GetFilePassword(const std::wstring& path) override;
    int GetDownloadState() const { return m_nDownloadState; }
    // The job slot: 0 idle, 1 record download, 2 transcode, 3 cut.
    void SetDownloadState(int state) { m_nDownloadState = state; }
    void DoPlayedRecordCut(const DiskCutRequest& request);
    void ShowFormatDlg();
    // The format dialog's OK: kFormatStarted (IRecordDownloadManager) when
    // the format runs, else the refusal, for the dialog to tell.
    int FormatDisk(int disk);
    // The end of a format the manager ran (1 formatted).
    void OnFormatDone(int disk, unsigned result) override;
    // The transcode dialog's job: handed on to the host's transcode job.
    void OnTranscodeListChanged(const std::vector<std::wstring>& files, const std::vector<std::wstring>& targets,
                                int format);

    // ---- recorder disk: filter and playing (filelist_diskfilter.cpp) ----
    void OnBtnChannel();
    void OnBtnFilterSearch();
    void DoListFilter(bool all, const std::vector<int>& channels, int type, int32_t begin, int32_t end);
    void OnBtnResetFilter();
    void OnListDoubleClick(int row);
    bool AutoPlayNextRecord(bool forward, bool group, int window);
    bool CanSyncPlayRecords() const;

    // The file being dropped on the thumbnail list (a drop, never a drag-enter).
    void OnListDrop(const std::wstring& path);

    // ---- tree, highlights and next items ----
    void InsertGroupItems(const std::shared_ptr<std::list<_GROUP_FILE_INFO>>& groups);
    void InsertNormalFileItems(const std::shared_ptr<std::list<_NORMAL_FILE_INFO>>& files);
    CSFTreeCtrl* GetTreeCtrl();
    int SetTreeItemsHilight(const GroupFileListPtr& files, int on);
    int SetListItemsHilight(const GroupFileListPtr& files, int on);
    HTREEITEM FindTreeItemForFile(_QUERY_FILE_INFO request);
    int IsLastSegment(HTREEITEM item);
    int GetNextTreeItem(HTREEITEM item, int forward, int byDate, int window, int speed);
    int IsSingleFileListMode();
    int GetNextListItem(const _QUERY_FILE_INFO* request, int forward, int window);
    void SetPlayModeMenuCheck(int actionId, int checked);
    void OnBtnClearSearch();

    // ---- thumbnails and deletion ----
    void FillGraphicList(const std::shared_ptr<const CPathList>& paths, int searchMode);
    CSFGraphicList* GetGraphicList();
    std::shared_ptr<GListItemList> GetGraphicListItems();
    // The record of a listed path, or null; a fill still pending is left to
    // its slices (the play logic asks this for every probe answer).
    const tagGListItem_Info* FindThumbnailOfPath(const std::wstring& path) { return FindItemByPath(path); }
    // The record whose probe to ask for next: the first, in row order, of
    // the cards in view, then of a page below them, then of a page above
    // them whose probe was not asked for yet; null when there is none. A
    // card out of sight is probed once it is scrolled near.
    const tagGListItem_Info* NextThumbnailToProbe();
    void SetThumbnailSize(int id, const std::wstring& text);
    void SetThumbnailTime(int id, const std::wstring& text);
    void SetThumbnailPicture(int id, const std::wstring& path, int fisheye);
    void SetThumbnailHandle(int id, int value);
    void SetThumbnailState(int id, int value);
    void OnBtnDelFile();
    void DeleteAllItems();
    void DelFileList() override;
    // Empties the tree and the thumbnail control before a search result is
    // shown; the model and the thumbnail records stay. A fill still pending
    // from the listing before is dropped.
    void ClearForSearch();
    GroupFileListPtr CollectCheckedFiles();
    GroupFileListPtr CollectPlayingFiles();
    GroupFileListPtr CollectAllFiles();
    int RemoveTreeItems(const GroupFileListPtr& files);
    int RemoveThumbnailsOfFiles(const GroupFileListPtr& files);
    void CancelThumbnailsOfFiles(const GroupFileListPtr& files);
    void ResetMapTrack(bool group);
    void SetPlayFlag(bool flag) { m_bPlayFlag = flag; }
    bool GetPlayFlag() const { return m_bPlayFlag; }
    bool IsDiskFailureCheckOn() const { return m_bDiskFailureCheck; }
    void SetDiskFailureCheck(int on) { m_bDiskFailureCheck = on != 0; }

    // ---- state for the screens around and for tests ----
    int IsSearchMode() const { return m_bSearchMode; }
    int IsThumbnailSearchMode() const { return m_bThumbSearchMode; }
    int IsDiskSearching() const { return m_bDiskSearching; }
    bool IsFillPending() const { return !m_fillSteps.empty(); }
    // Runs every pending slice of the tree and thumbnail fill now.
    void FinishPendingFill();
    // The longest slice so far, in items, a fill finished at once counted as
    // one slice (benchmarks and tests).
    int GetLongestFillSlice() const { return m_longestSlice; }
    // The slices run from the loop so far (benchmarks and tests).
    int GetFillSliceCount() const { return m_sliceCount; }
    bool IsSearchPending() const;
    // Runs the search the timer waits for, as its time-out does.
    void RunPendingSearch();
    std::shared_ptr<CChannelSelectEventImp> GetChannelSelect() const { return m_spChannelSelect; }
    std::map<int, int>& CheckedRecords() { return m_mapCheckedRecords; }
    void SetCurPage(int page) { m_nCurPage = page; }
    int GetCurPage() const { return m_nCurPage; }
    int GetLastPage() const { return m_nLastPage; }
    const std::map<int, int>& PlayingRecords() const { return m_mapPlayingRecords; }
    const std::map<int, std::vector<int>>& RecordGroups() const { return m_mapRecordGroups; }
    const std::vector<tagListRecordInfo>& AllRecords() const { return m_vecAllRecords; }
    int GetDiskCount() const { return m_nDiskCount; }

    // Controls (tests and the neighbouring screens).
    CSFComboBox* m_pSourceCombo = nullptr;
    CSFRadioBox* m_pAddRadio = nullptr;
    CSFButton* m_pPlayModeBtn = nullptr;
    CSFButton* m_pDeleteBtn = nullptr;
    CSFRadioBox* m_pSearchRadio = nullptr;
    CSFEditCtrl* m_pSearchEdit = nullptr;
    CSFButton* m_pClearBtn = nullptr;
    CSFView* m_pListBackView = nullptr;
    CSFTreeCtrl* m_pTreeCtrl = nullptr;
    CSFGraphicList* m_pGraphicList = nullptr;
    CSFRadioBox* m_pTreeModeRadio = nullptr;
    CSFRadioBox* m_pListModeRadio = nullptr;
    CSFMenu* m_pPlayModeMenu = nullptr;
    CSFComboBox* m_pDiskCombo = nullptr;
    CSFButton* m_pDiskSearchBtn = nullptr;
    CSFStatic* m_pDiskPaneBack = nullptr;
    CSFListCtrl* m_pRecordList = nullptr;
    CSFStatic* m_pPageBarBack = nullptr;
    CSFButton* m_pPrevPageBtn = nullptr;
    CSFButton* m_pNextPageBtn = nullptr;
    CSFEditCtrl* m_pPageEdit = nullptr;
    CSFStatic* m_pPageCountStatic = nullptr;
    CSFButton* m_pDownloadBtn = nullptr;
    CSFStatic* m_pDiskTabBack = nullptr;
    CSFButton* m_pFilterTabBtn = nullptr;
    CSFButton* m_pPositionTabBtn = nullptr;
    CSFButton* m_pChannelBtn = nullptr;
    CSFComboBox* m_pTypeCombo = nullptr;
    CSFStatic* m_pChannelLabel = nullptr;
    CSFStatic* m_pTypeLabel = nullptr;
    CSFStatic* m_pBeginTimeLabel = nullptr;
    CSFStatic* m_pEndTimeLabel = nullptr;
    CSFStatic* m_pSearchTimeLabel = nullptr;
    CSFDateTimeCtrl* m_pBeginTimeCtrl = nullptr;
    CSFDateTimeCtrl* m_pEndTimeCtrl = nullptr;
    CSFDateTimeCtrl* m_pSearchTimeCtrl = nullptr;
    CSFEditCtrl* m_pBeginDateEdit = nullptr;
    CSFEditCtrl* m_pEndDateEdit = nullptr;
    CSFEditCtrl* m_pSearchDateEdit = nullptr;
    CSFCalendarCtrl* m_pCalendar = nullptr;
    CSFButton* m_pFilterSearchBtn = nullptr;
    CSFButton* m_pResetBtn = nullptr;
    CSFButton* m_pPositionSearchBtn = nullptr;

private:
    CFileListEventImp(const std::shared_ptr<IFileListHost>& host,
                      std::shared_ptr<IRecordDownloadManager> downloadManager);

    void CreateLocalControls();
    void CreateDiskControls();
    void ApplyLayout(const FileListLayout& layout, bool searchRowOnly);
    void PlaceListArea(const FileListLayout& layout);
    void SelectTab(UINT id);
    void ShowFilterControls(int show);
    void ShowPositionControls(int show);
    void SetTabSkin(CSFButton* button, bool selected);
    void SearchNow(const std::wstring& keyword);

    // Record-list notifications.
    void OnRecordListCheck(NMHDR* record, LRESULT* result);
    void OnRecordListCheckAll(NMHDR* record, LRESULT* result);
    void OnRecordListDoubleClick(NMHDR* record, LRESULT* result);

    // Recorder-disk helpers.
    // DelFileList; closeWindows false when the caller closes them itself.
    void ClearAllLists(bool closeWindows);
    void AddDiskEntries(int count);
    void ClearDiskLists();
    // Empties the record lists, batches, marks, checks and the page.
    void ClearRecordState();
    void ClearRecordList();
    void UpdatePageLabels();
    void ShowRecordPage(bool resetPage);
    void FillRecordRow(int row, const tagListRecordInfo& record);
    void ColourPageRows(int rows);
    void ColourRow(int index);
    void FillChannelPopup();
    void FillTypeCombo();
    void SetFilterRange(const SF_SOFT_BASE::CSFDateTime& begin, const SF_SOFT_BASE::CSFDateTime& end);
    void ShowPage(int page);
    void DropDiskThumbnails();
    // The thumbnail record of a disk record (not shown).
    void AddDiskThumbnail(const CPathRef& path);
    bool FindNextRecord(int index, bool forward, bool group, std::vector<int>* out) const;
    void PlayRecords(const std::vector<int>& indices, int window);
    // Runs fn on this panel's loop after the current event, while the panel lives.
    void PostToSelf(std::function<void()> fn);

    // Tree helpers.
    HTREEITEM ChildByText(HTREEITEM parent, const std::wstring& text) const;
    HTREEITEM InsertIndexed(const std::wstring& text, HTREEITEM parent, HTREEITEM after);
    HTREEITEM InsertSorted(const std::wstring& text, HTREEITEM parent);
    HTREEITEM InsertGroupItem(const std::wstring& key);
    void DeleteIndexed(HTREEITEM item);
    void ForgetSubtree(HTREEITEM item);
    // The groups a long listing collapsed and the days it filled, in
    // listing order: expanded once its last row is in.
    struct DeferredExpansion {
        std::set<HTREEITEM> collapsed;
        std::vector<std::pair<HTREEITEM, HTREEITEM>> days;  // group, day
    };
    // Expands the group and the day when last, at once or, with deferred,
    // once the listing is in.
    void InsertChannelOfEntry(const _GROUP_FILE_INFO& entry, int channel,
                              const std::map<std::wstring, void*>& segments, bool last,
                              DeferredExpansion* deferred);
    std::wstring ItemText(HTREEITEM item) const;
    HTREEITEM FirstChild(HTREEITEM item) const;
    HTREEITEM LastChild(HTREEITEM item) const;
    HTREEITEM DateItemOf(const _GROUP_FILE_INFO& entry) const;
    void PostPlay(int type, unsigned dateOrKey, const std::wstring& group, const FileSelectionPtr& selection,
                  int window, int speed);
    bool IsPlayingNotice(HTREEITEM item);
    GroupFileListPtr CollectFiles(int kind);

    // Thumbnail helpers.
    tagGListItem_Info* FindItemById(int id);
    tagGListItem_Info* FindItemByPath(const std::wstring& path);
    void AddThumbnail(const CPathRef& path, int searchMode);
    // Adds a record's card to the control; a record without a picture yet
    // shows the loading picture.
    void ShowThumbnail(tagGListItem_Info& record);
    // Calls fn for the path of every file the list names that the model knows.
    void ForEachModelFile(const GroupFileListPtr& files, const std::function<void(const std::wstring&)>& fn);
    // The shared tail of every deletion: closes the windows that play the
    // files of closing (leaving cut mode first) when it names any, then drops
    // files from the tree, the thumbnails (when removeThumbnails), the
    // thumbnail queue and the tool dialogs, and posts their removal from the
    // model.
    void FinishDeletion(const GroupFileListPtr& files, const GroupFileListPtr& closing, bool removeThumbnails);
    void EraseThumbnail(GListItemList::iterator item);
    void StartFill();

    // Fill slices.
    void QueueFill(std::function<int()> step);
    // Queues count units (unit(i) runs unit i and returns its weight) as one
    // step that runs a few of them and puts itself back first in the queue
    // until all ran: a listing of 100,000 files queues one step, not 100,000.
    void QueueFillUnits(size_t count, std::function<int(size_t)> unit);
    void RunFillSlice();
    // While slices are pending (and not from within one), queues change
    // behind them and returns true; otherwise returns false and the caller
    // goes on now.
    bool DeferBehindFill(const std::function<void()>& change);

    std::weak_ptr<IFileListHost> m_wpMainFrame;
    std::shared_ptr<IRecordDownloadManager> m_pDownloadManager;
    CSFView* m_pView = nullptr;
    QPointer<QObject> m_viewObject;  // goes null when the main window took the view first
    std::shared_ptr<GListItemList> m_spGraphicItems;
    std::shared_ptr<CChannelSelectEventImp> m_spChannelSelect;
    std::shared_ptr<CScreenShotDownloadDlg> m_spScreenShotDlg;
    std::unique_ptr<CDiskRecordStore> m_pRecordStore;
    std::unique_ptr<FileListTreeIndex> m_tree;
    std::unique_ptr<QObject> m_taskContext;
    QTimer* m_searchTimer = nullptr;  // child of m_taskContext
    QTimer* m_fillTimer = nullptr;    // child of m_taskContext: the next slice
    std::wstring m_pendingKeyword;
    std::deque<std::function<int()>> m_fillSteps;
    bool m_fillPosted = false;
    bool m_inFill = false;
    // Thumbnail records by id, with whether their probe is still to be
    // asked for and whether the control shows them.
    FileListThumbIndex m_thumbs;
    // The records by path (one record per path). Ordered: a hash table
    // rehashes all at once as a long listing grows, one GUI task that grows
    // with the list. Keyed by the bytes of the record's path in the shared
    // path list, which the record keeps alive: no copy of a path. A wide path
    // is looked up by CPathList::Utf8Of. A key goes before its record does.
    std::map<std::string_view, GListItemList::iterator> m_itemByPath;
    bool m_thumbnailsAdded = false;  // a slice made new records
    int m_probedLast = 0;  // the id of the record last handed to a probe
    // The picture of a record not probed yet (whose own picture path stays
    // empty): one text for all of them, read from the skin once a listing.
    std::wstring m_loadingPicture;
    // The time a record shows until its probe gives the duration (its own
    // time text stays empty until then).
    std::wstring m_zeroTime = L"00:00:00";
    int m_longestSlice = 0;
    int m_sliceCount = 0;

    int m_bSearchMode = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nNextItemId = 0;
    int m_bDiskSearching = 0;
    int m_bThumbSearchMode = 0;
    int m_nCalendarTarget = 0;
    std::vector<tagListRecordInfo> m_vecRecordList;
    std::vector<tagListRecordInfo> m_vecAllRecords;
    std::map<int, std::vector<int>> m_mapRecordGroups;
    std::map<int, int> m_mapPlayingRecords;
    std::map<int, int> m_mapCheckedRecords;
    std::vector<int> m_vecChannels;
    int m_nLastPage = 0;
    int m_nCurPage = 0;
    int m_nDiskCount = 0;
    int m_bPaging = 0;
    int m_bDiskListReady = 0;
    int m_nDownloadState = 0;
    bool m_bDownloadStopped = false;
    bool m_bPlayFlag = true;
    int m_nListWidth = 0;
    bool m_bDiskFailureCheck = true;
    std::atomic<int> m_bScreenshotSearching{0};
    std::vector<tagListRecordInfo> m_vecTimePlateList;
    // The disk number of each disk-combo entry, by entry.
    std::vector<int> m_vecDiskNumbers;
};

// The panel over its record download manager; null without one.
std::shared_ptr<CFileListEventImp> CreateFileList(const std::shared_ptr<IFileListHost>& host,
                                                  std::shared_ptr<IRecordDownloadManager> downloadManager);

// Texts of the tree (exposed for tests): the day "%4d-%02d-%02d" of a date
// value in local time; the channel "Channel<n>_main" / "Channel<n>_extra<m>";
// the channel key read back from such a text (-1 when it names none).
std::wstring FileListDateText(int dateValue);
std::wstring FileListChannelText(int channel);
int FileListChannelKey(const std::wstring& text);
// The skin icon of an ungrouped file by its name.
const wchar_t* FileListFileIcon(const std::wstring& name);
// A date edit's text "dd-mm-yyyy" read into a real date; false for anything
// else (a wrong field count, a trailing character, a day the month lacks).
bool ParseDateEditText(const std::wstring& text, int* day, int* month, int* year);
// The open-file dialog's filter: the translated label and, for every accepted
// extension, its lower- and upper-case pattern ("*.dav *.DAV"); ".dav" when
// none is given.
std::wstring FileDialogFilter(const std::vector<std::wstring>& extensions);
// The last page index of a record list of n records (32 to a page; 0 when empty).
int RecordListLastPage(size_t n);
// The page index the page edit's text names, clamped to 0..lastPage; text
// that is not a whole number names the first page.
int PageFromEditText(const std::wstring& text, int lastPage);
// Whether a plate read from the disk may name a folder: 1 to 31 of A-Z, a-z,
// 0-9 and '-'.
bool IsUsablePlate(const std::wstring& plate);
