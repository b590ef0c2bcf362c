// CScreenShotDownloadDlg: lists the pictures of a recorder disk's picture
// containers, 100 rows a page with check boxes, and copies the ticked ones
// into a local folder with a percent per row.
//
// The index (CScreenshotIndex) is loaded on ML_PLAY after every disk search;
// copies run one at a time on ML_HELPER, each into a new file (a taken name,
// also by an existing file, gets "[n]"). A picture copied whole into a folder
// is not copied there again while its file is there (a Download after Stop
// copies only what the stop left). Ticks and row texts are kept by global
// row. While a copy runs the dialog counts as a disk user (no format).
//
// Threading: the dialog and its controls on ML_MAIN; LoadScreenshotIndex on
// ML_PLAY. A copy task holds the index and the copy state (cancel flag and
// active count, both atomic; the finished copies under the state's lock),
// never the dialog: the dialog is released only on ML_MAIN, and the copy's
// row texts and its end reach it as weak tasks there.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ToolBox/Download/idiskuser.h"
#include "ToolBox/Download/screenshotindex.h"
#include "ToolBox/Download/screenshotlibrary.h"
#include "marlok/fileinfo.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sfeditctrl.h"
#include "ui/sflistctrl.h"

class CSFStatic;

class CScreenShotDownloadDlg : public ISFDialogEvent,
                               public ISFButtonEvent,
                               public ISFListCtrlEvent,
                               public ISFEditCtrlEvent,
                               public IDiskUser,
                               public std::enable_shared_from_this<CScreenShotDownloadDlg> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr int kPageRows = 100;

    // libraryPath: the screenshot library (absolute; empty: the one beside
    // the program).
    static std::shared_ptr<CScreenShotDownloadDlg> Create(void* parentWnd, const std::string& libraryPath = {});
    ~CScreenShotDownloadDlg() override;

    int Dlg_OnInitDialog(bool create) override;
    void Dlg_OnCancel() override;
    void edit_FocusOutEvent(UINT id, wchar_t* text) override;

    // ML_PLAY: the picture containers of a disk search.
    void LoadScreenshotIndex(std::vector<_FILE_INFO> records);
    // The same load as a function that holds the index and the library, not
    // the dialog (whose page it refreshes through a weak task on ML_MAIN), so
    // ML_PLAY may run it without keeping the dialog alive there.
    std::function<void(std::vector<_FILE_INFO>)> IndexLoader();
    int GetScreenshotCount() const { return m_index->Count(); }
    std::shared_ptr<CScreenshotLibrary> GetLibrary() const { return m_library; }
    void RefreshPage(bool reset);
    void ResetUIText();
    void ClearFileList() {}
    CSFDialog* GetDialog() const { return m_dlg; }

    bool IsUsingRecorderDisk() const override { return m_copies->active.load() > 0; }

    // Handlers (also driven by tests).
    void OnBtnPrevPage();
    void OnBtnNextPage();
    void GoToPage(int page);
    void OnListRowCheck(NMHDR* header, LRESULT* result);
    void OnListHeaderCheck(NMHDR* header, LRESULT* result);
    void OnBtnBrowse();
    void OnBtnDwonload();
    void StopDownload();
    // Ticks or unticks a row of the current page as a click does.
    void TickRow(int row, bool checked);
    // The folder field: a user types the target folder there or picks it with Browse.
    CSFEditCtrl* GetPathEdit() const { return m_pathEdit; }

    // The copies in flight, of every click, and the pictures copied whole.
    struct CopyState {
        std::atomic<int> active{0};
        std::mutex lock;
        // What a finished copy was asked for (CopyKey) -> the file it wrote;
        // guarded by lock. Only ML_HELPER's copies use it, one at a time.
        std::map<std::wstring, std::string> copied;
    };
    // The picture and the folder a copy is asked for: the container, the
    // picture's place in it and the target before a "[n]" is added.
    static std::wstring CopyKey(const _JPGFILE_INFO& info, const std::wstring& wanted);
    // The stop of one click's copies: each click gets its own, so that a new
    // click never takes back a stop that its copies have not seen yet.
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;
    // ML_HELPER: one picture copy.
    // A picture already copied under key whose file is still there is not
    // copied again: its row reads 100%.
    static void Task_DownloadScreenshotFiles(std::shared_ptr<CScreenshotIndex> index,
                                             std::shared_ptr<CopyState> copies, CancelFlag cancel,
                                             std::weak_ptr<CScreenShotDownloadDlg> dialog, std::string target,
                                             std::wstring key, _JPGFILE_INFO info, int row);
    // ML_MAIN tasks.
    void Task_ShowPercentChange(int row, int column, std::wstring text);
    void Task_CopiesEnded();

    // For tests and the owner.
    CSFListCtrl* GetList() const { return m_list; }
    int GetCurrentPage() const { return m_page; }
    int GetLastPage() const { return m_lastPage; }
    std::wstring GetPageLabel() const;
    std::wstring GetRowText(int row) const;
    bool IsDownloadEnabled() const { return m_downloadEnabled; }
    const std::set<int>& GetTicks() const { return m_ticks; }

private:
    CScreenShotDownloadDlg() = default;
    bool CreateDlg(void* parentWnd, const std::string& libraryPath);
    void BuildColumns();
    void UpdatePageLabel();
    void RestoreRowChecks();
    void RestoreRowTexts();
    bool CheckFolder(QString* folder);
    void EnableDownload(bool enable);

    CSFDialog* m_dlg = nullptr;
    CSFButton* m_close = nullptr;
    CSFListCtrl* m_list = nullptr;
    CSFButton* m_prev = nullptr;
    CSFButton* m_next = nullptr;
    CSFEditCtrl* m_pageEdit = nullptr;
    CSFStatic* m_pageLabel = nullptr;
    CSFStatic* m_pathLabel = nullptr;
    CSFEditCtrl* m_pathEdit = nullptr;
    CSFButton* m_browse = nullptr;
    CSFButton* m_download = nullptr;
    CSFButton* m_stop = nullptr;

    std::shared_ptr<CScreenshotLibrary> m_library;
    std::shared_ptr<CScreenshotIndex> m_index = std::make_shared<CScreenshotIndex>();
    std::shared_ptr<CopyState> m_copies = std::make_shared<CopyState>();
    CancelFlag m_cancel = std::make_shared<std::atomic<bool>>(false);
    bool m_downloadEnabled = true;
    std::set<int> m_ticks;                 // global rows
    std::map<int, std::wstring> m_texts;   // global row -> Percent text
    int m_page = 0;
    int m_lastPage = 0;
    std::wstring m_pageLabelText;
};
