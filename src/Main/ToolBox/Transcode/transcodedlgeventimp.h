// CTranscodeDlgEventImp: the transcode window. On the left the recordings of
// the main file list (".dav", ".avi", ".flv", ".ps", ".ts"), 32 to a page,
// with check boxes, a "FileList" box for the whole page, the page controls,
// the output-format button with its list of six formats and Start and Stop;
// on the right one result row per file of the job: name, percent, result and
// the written target.
//
// Start creates the output folder (TranscodePath), names one target per
// checked file (base name + the format's extension; a taken name gets "[n]"
// before the extension, so no file is ever replaced, a source included) and
// hands sources, targets and the format code to the host. Progress comes
// back through OnTranscodePercent; every negative code ends its row as a
// failure, so a job always returns to idle.
//
// To open it, the tool box calls Create(host, parent) once when it is built,
// then for each use GoToPage(), centres GetDialog() over the main window and
// runs GetDialog()->DoModalDlg() (a result of -1 shows "There is not enough
// system resource!" as a notification). The main window's logic calls
// InsertFileList, ClearFileList and ResetUIText; the file list calls
// RemoveDeletedFiles with the deleted paths and forwards progress to
// OnTranscodePercent.
//
// Threading: GUI thread only, except InsertFileList, which may be called from
// any loop: off the GUI thread it posts itself to ML_MAIN.
// Ownership: shared (the tool box holds it); the window is destroyed with it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Transcode/itranscodehost.h"
#include "Transcode/itranscodejobowner.h"
#include "Transcode/transcodefilelist.h"
#include "services/toollistfill.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sfeditctrl.h"
#include "ui/sflistctrl.h"
#include "ui/sfradiobox.h"
#include "ui/sftreectrl.h"

class CSFStatic;
class CSFView;

class CTranscodeDlgEventImp : public ISFDialogEvent,
                              public ISFListCtrlEvent,
                              public ISFTreeCtrlEvent,
                              public ISFEditCtrlEvent,
                              public ISFButtonEvent,
                              public ISFRadioBoxEvent,
                              public ITranscodeProgress,
                              public std::enable_shared_from_this<CTranscodeDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    // Result list columns.
    enum Column { kColName = 0, kColPercent = 1, kColResult = 2, kColTarget = 3, kColKey = 4 };

    static std::shared_ptr<CTranscodeDlgEventImp> Create(std::weak_ptr<ITranscodeHost> host, void* parentWnd);
    ~CTranscodeDlgEventImp() override;

    CSFDialog* GetDialog() const { return m_dlg; }

    void InsertFileList(CToolListPaths paths);
    void ClearFileList();
    void RemoveDeletedFiles(const std::vector<std::wstring>& paths);
    void GoToPage();
    void ResetUIText();
    void OnTranscodePercent(int row, int code) override;
    // Shown in the row's hidden "Results key" column and as the tooltip of
    // its percent and result.
    void OnTranscodeNote(int row, const std::wstring& note) override;

    void OnBtnStartTranscode();
    void StopTranscode();
    void OnBtnPrevPage();
    void OnBtnNextPage();
    void OnBtnOutputFormat();
    // Picks row of the format list as a click does.
    void PickFormat(int row);

    // For tests and the tool box.
    bool IsTranscoding() const { return m_transcoding != 0; }
    int GetCurrentPage() const { return m_currentPage; }
    int GetLastPage() const { return m_files.LastPage(); }
    std::wstring GetPageCountText() const { return m_pageCountText; }
    std::wstring GetPageText() const { return m_pageText; }
    void SetPageText(const std::wstring& text);
    const CTranscodeFileList& GetFiles() const { return m_files; }
    // The tree items of the page shown, in order.
    std::vector<HTREEITEM> GetPageItems() const;
    std::wstring GetItemText(HTREEITEM item) const;
    CSFTreeCtrl* GetTree() const { return m_tree; }
    CSFRadioBox* GetPageBox() const { return m_pageBox; }
    bool IsStartEnabled() const { return m_startEnabled; }
    int GetRowCount() const;
    std::wstring GetRowText(int row, int column) const;
    std::vector<std::wstring> GetTargets() const { return m_targets; }
    std::wstring GetExtension() const { return m_extension; }

    // ISFDialogEvent.
    int Dlg_OnInitDialog(bool create) override;
    void Dlg_OnOK() override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    int Dlg_Close() override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    // ISFTreeCtrlEvent.
    void OnItemCheckStateChanged(HTREEITEM item, int checked) override;
    void OnItemCheckBoxClick(HTREEITEM item, UINT userCheckable) override;
    // ISFEditCtrlEvent.
    void edit_FocusOutEvent(UINT id, wchar_t* text) override;
    // ISFRadioBoxEvent.
    void RADIO_OnClicked(int checked, int id, POINT pos) override;

private:
    CTranscodeDlgEventImp() = default;
    bool InitWindow(void* parentWnd);
    void ShowPage();
    void UpdatePageLabel();
    // After each slice of a list being filled: the page count grows, a page
    // not full yet shows what came.
    void OnFillSlice(bool first);
    void UpdatePageBox();
    void BuildColumns();
    void SetColumnWidths();
    void SetIdle();
    void SetFormatButtonText();
    void OnBtnClose();
    void OnOutputFormatClick(NMHDR* record, LRESULT* result);
    void EnableStartStop(bool start);

    std::weak_ptr<ITranscodeHost> m_host;
    CSFDialog* m_dlg = nullptr;
    CSFButton* m_close = nullptr;
    CSFRadioBox* m_pageBox = nullptr;
    CSFButton* m_start = nullptr;
    CSFButton* m_stop = nullptr;
    CSFButton* m_formatButton = nullptr;
    CSFListCtrl* m_formatList = nullptr;
    CSFView* m_upperPanel = nullptr;
    CSFView* m_lowerPanel = nullptr;
    CSFTreeCtrl* m_tree = nullptr;
    CSFListCtrl* m_results = nullptr;
    CSFButton* m_prevPage = nullptr;
    CSFButton* m_nextPage = nullptr;
    CSFEditCtrl* m_pageEdit = nullptr;
    CSFStatic* m_pageCount = nullptr;

    int m_transcoding = 0;
    bool m_startEnabled = true;
    int m_listWidth = 609;
    std::map<HTREEITEM, std::wstring> m_pageItems;  // items of the page shown -> path
    std::vector<HTREEITEM> m_pageOrder;
    int m_formatIndex = 0;
    std::wstring m_extension = L"avi";
    CTranscodeFileList m_files;
    CToolListFill m_fill;
    std::vector<std::wstring> m_targets;
    std::vector<std::wstring> m_sources;
    std::vector<bool> m_rowFinal;
    std::map<int, std::wstring> m_notes;  // row -> how it was converted (tooltip text)
    int m_outstanding = 0;
    int m_currentPage = 0;
    std::wstring m_pageCountText = L"/1";
    std::wstring m_pageText = L"1";
};
