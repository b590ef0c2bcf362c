// CWaterMarkDetailEventImp: the modal window "Detail" that lists the error
// records of one checked file: the error's text with its count, and the
// second it was reported. The watermark window makes it once and runs it
// modally on a double click of a result row.
//
// Threading: GUI thread only. Ownership: held by the watermark window; the
// records given by SetErrorRecords belong to the caller and are read only
// while the window is shown.
#pragma once

#include <memory>
#include <vector>

#include "Watermark/watermarkresults.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sflistctrl.h"

class CWaterMarkDetailEventImp : public ISFDialogEvent,
                                 public ISFButtonEvent,
                                 public std::enable_shared_from_this<CWaterMarkDetailEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr UINT kListId = 365;
    // parentWnd: the watermark window's widget (may be null).
    static std::shared_ptr<CWaterMarkDetailEventImp> Create(void* parentWnd);
    ~CWaterMarkDetailEventImp() override;

    CSFDialog* GetDialog() const { return m_dlg; }
    CSFListCtrl* GetList() const { return m_list; }
    void SetErrorRecords(const std::vector<WaterMarkErrorRecord>* records) { m_records = records; }
    void ResetUIText();

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;

private:
    CWaterMarkDetailEventImp() = default;
    bool CreateDlg(void* parentWnd);
    void OnBtnClose();
    void InsertColumns();

    CSFListCtrl* m_list = nullptr;
    CSFDialog* m_dlg = nullptr;
    CSFButton* m_close = nullptr;
    const std::vector<WaterMarkErrorRecord>* m_records = nullptr;
};
