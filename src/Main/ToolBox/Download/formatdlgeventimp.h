// CFormatDlgEventImp: the small modal dialog in which the user picks one of
// the recorder disks and confirms its formatting. The disks are kept by their
// number beside the combo's rows, never read back from the translated text.
//
// Threading: GUI thread only (ML_MAIN). Ownership: made by Create and held by
// the tool-box popup; the window belongs to its parent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ToolBox/Download/iformatdlgowner.h"
#include "ui/sfbutton.h"
#include "ui/sfcombobox.h"
#include "ui/sfdialog.h"

class CSFStatic;

class CFormatDlgEventImp : public ISFDialogEvent,
                           public ISFButtonEvent,
                           public ISFComboBoxEvent,
                           public std::enable_shared_from_this<CFormatDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static std::shared_ptr<CFormatDlgEventImp> Create(std::weak_ptr<IFormatDlgOwner> owner, void* parentWnd);
    ~CFormatDlgEventImp() override;

    int Dlg_OnInitDialog(bool create) override;
    void Dlg_OnOK() override {}
    void Dlg_OnCancel() override {}
    void Dlg_Destroy() override {}
    void OnDlgKeyDown(UINT modifiers, UINT key) override;

    // Refills the combo with disks 0 .. count - 1 ("Hard Disk N"), the first selected.
    void SetDiskNum(int count);
    // Selects disk (when it is listed) and keeps each disk's folder for the
    // confirmation, which names the disk and its folder.
    void ProposeDisk(int disk, const std::vector<std::wstring>& folders);
    void ResetUIText();
    CSFDialog* GetDialog() const { return m_dlg; }
    CSFComboBox* GetCombo() const { return m_combo; }

    // OK: checks, confirms (naming the disk) and starts the format.
    void OnBtnFormat();
    // The name of disk number disk as the combo shows it.
    static std::wstring DiskName(int disk);

private:
    CFormatDlgEventImp() = default;
    bool CreateDlg(void* parentWnd);
    void FillCombo();

    std::weak_ptr<IFormatDlgOwner> m_owner;
    CSFDialog* m_dlg = nullptr;
    CSFButton* m_close = nullptr;
    CSFComboBox* m_combo = nullptr;
    CSFStatic* m_label = nullptr;
    CSFButton* m_ok = nullptr;
    CSFButton* m_cancel = nullptr;
    int m_count = 0;
    std::vector<int> m_diskOfRow;  // the disk number of each combo row
    std::vector<std::wstring> m_folders;  // the folder of each disk, by disk number
};
