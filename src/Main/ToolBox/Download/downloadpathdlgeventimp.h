// CDownloadPathDlgEventImp: the modeless progress window of a record download
// or cut: one row per file with its Percent text, and one button that stops
// the job (reading "Cancel", "Done" or "OK").
//
// The row texts are kept apart from the list, so a language change rebuilds
// the rows as they were (translated texts retranslated).
//
// Threading: GUI thread only (ML_MAIN). Ownership: made by Create and held by
// its owner; the window belongs to its parent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ToolBox/Download/idownloadpathdlgowner.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sflistctrl.h"

class CDownloadPathDlgEventImp : public ISFDialogEvent,
                                 public ISFButtonEvent,
                                 public std::enable_shared_from_this<CDownloadPathDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static std::shared_ptr<CDownloadPathDlgEventImp> Create(std::weak_ptr<IDownloadPathDlgOwner> owner,
                                                            void* parentWnd);
    ~CDownloadPathDlgEventImp() override;

    int Dlg_OnInitDialog(bool create) override;

    void SetFileNames(const std::vector<std::wstring>& names);
    int InitFileRows();
    void SetDownloadType(int kind) { m_kind = kind; }
    // A progress code of row (0..100, -1 device gone, -2 failed, -3 skipped,
    // -4 refused); rows that do not exist are ignored.
    void SetFilePercent(int row, int code);
    void ResetUIText();

    CSFDialog* GetDialog() const { return m_dlg; }
    CSFListCtrl* GetList() const { return m_list; }
    // The Percent text of a row as shown (translated), "" when none.
    std::wstring GetRowText(int row) const;
    std::wstring GetButtonText() const;
    void OnBtnCancel();

private:
    CDownloadPathDlgEventImp() = default;
    bool CreateDlg(void* parentWnd);
    void BuildColumns();
    void ShowRow(int row);

    std::weak_ptr<IDownloadPathDlgOwner> m_owner;
    CSFDialog* m_dlg = nullptr;
    CSFListCtrl* m_list = nullptr;
    CSFButton* m_button = nullptr;
    std::vector<std::wstring> m_names;
    // Per row: the Percent text's key (untranslated: "Wait", "Failed",
    // "Skip") or a percentage ("40%").
    std::vector<std::wstring> m_rowKeys;
    std::wstring m_buttonKey = L"Cancel";
    int m_rows = 0;
    int m_kind = 1;
};
