// CPreviewDlgEventImp: the preview tool's window. On the left the ".dav"
// recordings of the main file list, 32 to a page, with paging controls and the
// split-count list; on the right the preview player window. Picking a
// recording starts its preview; picking a split count lays the grid out again
// and prepares the preview anew. Built once, hidden, and shown and hidden for
// the rest of the run.
//
// To open it, the tool box (or the program) calls Create(host, parent) once,
// then for each use InsertFileList(paths) when the file list changes,
// GoToPage() and GetDialog()->ShowWindow(1) (or DoModalDlg). At shutdown
// Shutdown() closes every play object of the preview and the host then gets
// OnCloseSuccess(2).
//
// Threading: GUI thread only, except InsertFileList, which may be called from
// any loop: off the GUI thread it posts itself to ML_MAIN.
// Ownership: shared (the tool box holds it); the window is destroyed with it.
#pragma once

#include "Preview/ipreviewhost.h"
#include "Preview/previewfilelist.h"
#include "services/toollistfill.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sfeditctrl.h"
#include "ui/sflistctrl.h"
#include "ui/sftreectrl.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CPreviewSimplePlayerEventImp;
class CSFStatic;
class CSFView;

class CPreviewDlgEventImp : public ISFDialogEvent,
                            public ISFTreeCtrlEvent,
                            public ISFEditCtrlEvent,
                            public ISFListCtrlEvent,
                            public std::enable_shared_from_this<CPreviewDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr int kDefaultSplit = 4;

    static std::shared_ptr<CPreviewDlgEventImp> Create(const std::weak_ptr<IPreviewHost>& host, void* parentWnd);
    ~CPreviewDlgEventImp() override;

    CSFDialog* GetDialog() const { return m_dlg; }
    std::shared_ptr<IPreviewHost> GetHost() const { return m_host.lock(); }
    std::shared_ptr<CPreviewSimplePlayerEventImp> GetSimplePlayer() const { return m_player; }

    void InsertFileList(CToolListPaths paths);
    void ClearFileList();
    // The file list deleted these recordings.
    void RemoveDeletedFiles(const std::vector<std::wstring>& paths);
    void GoToPage();
    void OnPrevPage();
    void OnNextPage();
    void Shutdown();
    void ResetUIText();
    bool IsVisible() const;
    int GetSplitNum() const { return m_splitCount; }
    CSFTreeCtrl* GetTree() const { return m_tree; }
    void EnableSplitList(int enable);
    void ClearSelection();
    void StopPlayer();
    // Picks a split count as the split list does.
    void PickSplit(int n);

    // For tests and the tool box.
    int GetCurrentPage() const { return m_currentPage; }
    int GetLastPage() const { return m_files.LastPage(); }
    std::wstring GetPageCountText() const { return m_pageCountText; }
    std::vector<std::wstring> GetShownNames() const;
    std::wstring GetHighlightedPath() const;
    void SetPageText(const std::wstring& text);

    // ISFDialogEvent.
    int Dlg_OnInitDialog(bool create) override;
    void Dlg_OnOK() override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    int Dlg_Close() override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    // ISFTreeCtrlEvent.
    void OnTreeItemDbClick(HTREEITEM item, POINT& pos, int code) override;
    void OnItemCheckStateChanged(HTREEITEM item, int checked) override;
    // ISFEditCtrlEvent.
    void edit_FocusOutEvent(UINT id, wchar_t* text) override;

private:
    CPreviewDlgEventImp() = default;
    bool InitWindow(void* parentWnd);
    void ShowPage();
    void UpdatePageCount();
    // After each slice of a list being filled: the page count grows, a page
    // not full yet shows what came.
    void OnFillSlice(bool first);
    void SelectItem(HTREEITEM item);
    void OnBtnClose();
    void OnBtnSplit();
    void OnSplitSelected(NMHDR* record, LRESULT* result);
    void SetSplitButtonText();
    void Message(const wchar_t* text);

    CSFDialog* m_dlg = nullptr;
    CSFButton* m_close = nullptr;
    CSFStatic* m_listTitle = nullptr;
    CSFTreeCtrl* m_tree = nullptr;
    CSFView* m_leftPanel = nullptr;
    CSFView* m_lowerPanel = nullptr;
    CSFButton* m_splitButton = nullptr;
    CSFListCtrl* m_splitList = nullptr;
    CSFButton* m_prevPage = nullptr;
    CSFButton* m_nextPage = nullptr;
    CSFEditCtrl* m_pageEdit = nullptr;
    CSFStatic* m_pageCount = nullptr;
    std::weak_ptr<IPreviewHost> m_host;
    std::shared_ptr<CPreviewSimplePlayerEventImp> m_player;
    CPreviewFileList m_files;
    CToolListFill m_fill;
    std::map<HTREEITEM, std::wstring> m_itemPaths;  // the items of the page shown -> path
    HTREEITEM m_highlighted = nullptr;
    std::wstring m_highlightedPath;
    int m_splitCount = kDefaultSplit;
    int m_currentPage = 0;
    std::wstring m_pageCountText = L"/1";
    std::wstring m_pageText = L"1";
};
