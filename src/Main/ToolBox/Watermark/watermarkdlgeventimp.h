// CWaterMarkDlgEventImp: the watermark check window "WaterMark". The left
// side lists the ".dav" recordings of the main file list, 32 to a page, with
// check boxes; the right side has one result row per checked file with its
// percent, result ("Original" in green, everything else in red) and
// watermark sign. A double click on a row shows its error records in the
// detail window.
//
// Files are kept by path: the tree shows names, but two recordings with the
// same name in different folders stay two files. Watermark texts are shown
// as plain text in cells and tooltips.
//
// The tool box makes the window once (Create) and forwards the password
// dialog's SetCheckState to it and StartTaskEx / ClearPendingFiles to its UI
// logic. The main window calls InsertFileList (from any loop: the work is
// posted to ML_MAIN), ClearFileList, ResetUIText and, when it closes,
// Shutdown(1), which stops the check, waits for the worker (at most 5 s)
// and then answers page 4 once.
//
// Threading: GUI thread (ML_MAIN) only, except InsertFileList.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Watermark/iwatermarkhost.h"
#include "Watermark/iwatermarkkeyserver.h"
#include "Watermark/iwatermarkview.h"
#include "Watermark/watermarkresults.h"
#include "services/toollistfill.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sfeditctrl.h"
#include "ui/sflistctrl.h"
#include "ui/sfradiobox.h"
#include "ui/sfstatic.h"
#include "ui/sftreectrl.h"
#include "ui/sfview.h"

class CWaterMarkDetailEventImp;
class CWaterMarkUILogic;

class CWaterMarkDlgEventImp : public ISFDialogEvent,
                              public ISFTreeCtrlEvent,
                              public ISFEditCtrlEvent,
                              public ISFButtonEvent,
                              public ISFRadioBoxEvent,
                              public IWaterMarkView,
                              public std::enable_shared_from_this<CWaterMarkDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr int kPageSize = 32;
    using Paths = CToolListPaths;

    // A null key server takes the shared key-server exchange.
    static std::shared_ptr<CWaterMarkDlgEventImp> Create(void* parentWnd, std::weak_ptr<IWatermarkHost> host,
                                                         std::shared_ptr<IWatermarkKeyServer> keyServer);
    ~CWaterMarkDlgEventImp() override;

    CSFDialog* GetDialog() const { return m_dlg; }
    std::shared_ptr<CWaterMarkDetailEventImp> GetDetailDlg() const { return m_detail; }
    std::shared_ptr<CWaterMarkUILogic> GetUILogic() const { return m_uiLogic; }
    const CWaterMarkResults& GetResults() const { return m_results; }
    CSFListCtrl* GetResultList() const { return m_list; }
    CSFTreeCtrl* GetTree() const { return m_tree; }
    CSFEditCtrl* GetPageEdit() const { return m_pageEdit; }
    int IsChecking() const { return m_checking; }

    void ResetUIText();
    // Any loop: rebuilds the file names from the ".dav" paths (on ML_MAIN).
    void InsertFileList(Paths paths);
    void Task_InsertFileList(Paths paths);
    // The file list deleted these recordings.
    void RemoveDeletedPaths(const std::vector<std::wstring>& paths);
    void ClearFileList();
    void GoToPage();
    void Shutdown(int closing);
    // Page and selection, as the controls drive them.
    void OnBtnPrevPage();
    void OnBtnNextPage();
    void OnBtnStartCheck();
    void OnBtnStopCheck();
    void OnBtnClose();
    int GetCurrentPage() const { return m_currentPage; }
    int GetLastPage() const { return m_lastPage; }
    std::wstring GetPageText() const;
    std::wstring GetPageCountText() const;
    std::vector<std::wstring> GetCheckedPaths() const;
    // The names of the page on show, in order.
    std::vector<std::wstring> PageNames() const;
    // Opens the detail window for the row (as a double click).
    void ShowDetail(int row);

    // IWaterMarkView.
    void ShowPercent(int index, int percent) override;
    void SetResult(int index, int code) override;
    void StopCheck() override;
    void OnWaterMarkText(const std::wstring& text, long time, int index) override;
    void FormatErrorTime(long time, long detail, long kind, int index) override;
    void ClearErrorRecords(int index) override;
    void ClearResultColumns(int index) override;
    void SetCheckState(int checking) override;

    // Framework.
    int Dlg_OnInitDialog(bool create) override;
    void Dlg_OnOK() override;
    int Dlg_Close() override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT, UINT) override {}
    void OnItemCheckStateChanged(HTREEITEM item, int checked) override;
    void OnItemCheckBoxClick(HTREEITEM item, UINT flags) override;
    void edit_FocusOutEvent(UINT id, wchar_t* text) override;
    void RADIO_OnClicked(int checked, int id, POINT pos) override;

private:
    CWaterMarkDlgEventImp(std::weak_ptr<IWatermarkHost> host, std::shared_ptr<IWatermarkKeyServer> keyServer);
    bool CreateDlg(void* parentWnd);
    void CreateControls();
    void InsertResultColumns();
    void SetColumnWidths();
    void ShowPage();
    void AddTreeItem(int position);
    void UpdatePageLabel();
    // After each slice of a list being filled: the page count grows, a page
    // not full yet shows what came.
    void OnFillSlice(bool first);
    void RecomputeLastPage();
    // Position in the file names of a tree item of the page; -1 for none.
    int PositionOf(HTREEITEM item) const;
    void SendCheckedFiles();
    void WriteRow(int index);
    void OnResultDbClick(NMHDR* header, LRESULT* result);

    std::weak_ptr<IWatermarkHost> m_host;
    std::shared_ptr<IWatermarkKeyServer> m_keyServer;
    std::shared_ptr<CWaterMarkDetailEventImp> m_detail;
    std::shared_ptr<CWaterMarkUILogic> m_uiLogic;
    CSFDialog* m_dlg = nullptr;
    CSFButton* m_close = nullptr;
    int m_checking = 0;
    int m_closing = 0;
    bool m_closeAnswered = false;
    CWaterMarkResults m_results;
    int m_listWidth = 609;
    std::map<int, HTREEITEM> m_pageItems;  // position -> item of the page on show
    CSFRadioBox* m_fileListBox = nullptr;
    CSFButton* m_start = nullptr;
    CSFButton* m_stop = nullptr;
    CSFView* m_upper = nullptr;
    CSFView* m_lower = nullptr;
    CSFTreeCtrl* m_tree = nullptr;
    CSFListCtrl* m_list = nullptr;
    CSFButton* m_prev = nullptr;
    CSFButton* m_next = nullptr;
    CSFEditCtrl* m_pageEdit = nullptr;
    CSFStatic* m_pageCount = nullptr;
    // Every ".dav" recording, in file-list order; names are read from the
    // paths when shown. The texts are shared with the other tool windows.
    std::vector<CToolListPath> m_files;
    CToolListFill m_fill;
    int m_lastPage = 0;
    int m_currentPage = 0;
    std::map<int, std::wstring> m_checked;  // position -> path
};
