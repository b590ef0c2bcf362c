// CDownloadDlgEventImp: the tool box's "Download" dialog: searches the
// recorder disks with its own manager, lists one disk's records 32 to a page
// with check boxes, filters them by time range, channels and type, and hands
// the ticked records to its owner's download job.
//
// Ticks are kept by record path and disks and types by the number kept beside
// each combo row, never by translated text, so filters, pages and language
// changes keep them. Event records keep their table codes (34 to 38).
//
// The dialog is its manager's reply target: the disk count arrives in
// SetDiskNum and the search result in SetRecordList. Two popups serve the
// filters: the channel popup (channel button) holds the channels a filter
// keeps, the calendar popup (a click on the time-range field) picks the
// range and writes it back with SetFilterTimeText.
//
// Threading: GUI thread only (ML_MAIN); the manager's work runs on ML_PLAY.
// Ownership: made by Create and held by the tool-box popup.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ToolBox/Download/downloadmanager.h"
#include "ToolBox/Download/idownloaddlgowner.h"
#include "ToolBox/Download/idownloadmanagerreply.h"
#include "ToolBox/Download/listrecordinfo.h"
#include "base/sfdatetime.h"
#include "ui/sfbutton.h"
#include "ui/sfcombobox.h"
#include "ui/sfdialog.h"
#include "ui/sfeditctrl.h"
#include "ui/sflistctrl.h"

class CCalendarDlgEventImp;
class CChannelSelectEventImp;
class CSFStatic;
class CSFPictureCtrl;

class CDownloadDlgEventImp : public ISFDialogEvent,
                             public ISFButtonEvent,
                             public ISFComboBoxEvent,
                             public ISFEditCtrlEvent,
                             public ISFListCtrlEvent,
                             public IDownloadManagerReply,
                             public std::enable_shared_from_this<CDownloadDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr int kPageRows = 32;

    static std::shared_ptr<CDownloadDlgEventImp> Create(std::weak_ptr<IDownloadDlgOwner> owner, void* parentWnd);
    ~CDownloadDlgEventImp() override;

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    // Close and Escape: the popups go with the dialog.
    void Dlg_OnCancel() override { HidePopups(); }
    void OnSelectChangedEx(int id, int index) override;
    void EDIT_OnEditclicked(UINT id) override;
    void edit_FocusOutEvent(UINT id, wchar_t* text) override;

    CSFDialog* GetDialog() const { return m_dlg; }
    std::shared_ptr<CDownloadManager> GetManager() const { return m_manager; }
    // 1 = result face, 0 = search face.
    void EnableControls(int face);
    void SetFilterTimeText(const std::wstring& text);
    std::wstring GetFilterTimeText() const;
    // "yyyy/MM/dd hh:mm:ss-yyyy/MM/dd hh:mm:ss", the time-range field's form.
    static std::wstring RangeText(const SF_SOFT_BASE::CSFDateTime& a, const SF_SOFT_BASE::CSFDateTime& b);
    std::shared_ptr<CChannelSelectEventImp> GetChannelPopup() const { return m_channelPopup; }
    std::shared_ptr<CCalendarDlgEventImp> GetCalendarPopup() const { return m_calendar; }
    CSFButton* GetSearchButton() const { return m_search; }
    CSFButton* GetChannelButton() const { return m_channel; }
    CSFButton* GetFilterButton() const { return m_filter; }
    CSFEditCtrl* GetTimeEdit() const { return m_time; }
    CSFComboBox* GetDiskCombo() const { return m_disks; }
    // Row 0 is "ALL".
    CSFComboBox* GetTypeCombo() const { return m_types; }

    // Replies of the manager.
    void SetDiskNum(int count);
    void SetRecordList(const std::vector<_FILE_INFO>& records);
    void SetExternDiskNum(int count) override { SetDiskNum(count); }
    void SetExternDiskVideoList(const std::vector<_FILE_INFO>& records) override { SetRecordList(records); }
    void EnableSearchButton(int state) override;
    void DelFileList() override { ClearRecordList(); }

    // Handlers (also driven by tests).
    void OnBtnSearchDisk();
    void OnBtnReSearch(int disk);
    void OnBtnPrevPage();
    void OnBtnNextPage();
    void GoToPage(int page);
    void OnListRowCheck(NMHDR* header, LRESULT* result);
    void OnListCheckAll(NMHDR* header, LRESULT* result);
    void TickRow(int row, bool checked);
    void TickAll(bool checked);
    void FilterSearch();
    void DoListFilter(bool allChannels, std::vector<int> channels, int type, SF_SOFT_BASE::CSFDateTime start,
                      SF_SOFT_BASE::CSFDateTime end);
    void OnBtnStartDownload();
    void OnBtnClose();
    void OnBtnChannel();

    // For tests.
    const std::vector<tagListRecordInfo>& GetRecords() const { return m_records; }
    const std::set<std::wstring>& GetTicks() const { return m_ticks; }
    std::vector<int> GetTypeCodes() const { return m_typeOfRow; }
    int GetCurrentPage() const { return m_page; }
    std::wstring GetPageLabel() const { return m_pageLabelText; }
    CSFListCtrl* GetList() const { return m_list; }
    bool IsSearching() const { return m_searching; }
    int GetFace() const { return m_face; }

private:
    explicit CDownloadDlgEventImp(std::weak_ptr<IDownloadDlgOwner> owner) : m_owner(std::move(owner)) {}
    bool CreateDlg(void* parentWnd);
    void HidePopups();
    void Layout(int width, int height);
    void BuildColumns();
    void SizeColumns(int listWidth);
    void ShowPage();
    void RestoreRowChecks();
    void ClearRecordList();
    void UpdatePageLabel();
    std::wstring TypeName(int code) const;

    std::weak_ptr<IDownloadDlgOwner> m_owner;
    std::shared_ptr<CDownloadManager> m_manager;
    std::shared_ptr<CChannelSelectEventImp> m_channelPopup;
    std::shared_ptr<CCalendarDlgEventImp> m_calendar;
    CSFDialog* m_dlg = nullptr;
    CSFButton* m_close = nullptr;
    CSFPictureCtrl* m_picture = nullptr;
    CSFButton* m_search = nullptr;
    CSFComboBox* m_disks = nullptr;
    CSFButton* m_channel = nullptr;
    CSFComboBox* m_types = nullptr;
    CSFEditCtrl* m_time = nullptr;
    CSFButton* m_filter = nullptr;
    CSFListCtrl* m_list = nullptr;
    CSFButton* m_prev = nullptr;
    CSFButton* m_next = nullptr;
    CSFEditCtrl* m_pageEdit = nullptr;
    CSFStatic* m_pageLabel = nullptr;
    CSFStatic* m_searchingLabel = nullptr;
    CSFButton* m_download = nullptr;

    std::vector<tagListRecordInfo> m_records;     // the filtered view
    std::vector<tagListRecordInfo> m_allRecords;  // the last search
    std::set<std::wstring> m_ticks;               // record paths
    std::vector<int> m_diskOfRow;
    std::vector<int> m_typeOfRow;
    int m_diskCount = 0;
    int m_page = 0;
    int m_lastPage = 0;
    int m_face = 0;
    bool m_searching = false;
    bool m_fresh = false;
    std::wstring m_pageLabelText;
};
