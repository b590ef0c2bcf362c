/*
 * Lets the user choose a recorder disk in a combo box and, after a confirmation, asks the owner to
 * start formatting it. Create builds the window, and the init callback makes the controls.
 * SetDiskNum fills the combo and must come before ProposeDisk, because it clears the folders that
 * ProposeDisk stores and rebuilds the rows it searches. OnBtnFormat maps the selected row to a
 * disk number, checks the disk's type, asks the user and passes the number on; refusals it
 * recognises leave the dialog open.
 */
#include "ToolBox/Download/formatdlgeventimp.h"

#include <QWidget>
#include <cassert>
#include <cwchar>

#include "ToolBox/Download/downloadmanager.h"
#include "ToolBox/Download/tooldialogskin.h"
#include "services/dialogskin.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"

namespace {

constexpr UINT kOkId = 260;
constexpr UINT kComboId = 322;
// Shared by the close button and Cancel. The message map below lists kOkId alone, so neither of
// them reaches OnBtnFormat.
constexpr UINT kCancelId = 2;
constexpr UINT kKeyEscape = 0x1000000;
// Return is the main key and Enter the one on the keypad, as in Qt's key codes; both need
// handling.
constexpr UINT kKeyReturn = 0x1000004;
constexpr UINT kKeyEnter = 0x1000005;

}  // namespace

SF_BEGIN_MSGMAP(CFormatDlgEventImp)
SF_ON_COMMAND(kOkId, OnBtnFormat)
SF_END_MSGMAP()

std::shared_ptr<CFormatDlgEventImp> CFormatDlgEventImp::Create(std::weak_ptr<IFormatDlgOwner> owner, void* parentWnd)
{
    assert(OnGuiThread());
    std::shared_ptr<CFormatDlgEventImp> self(new CFormatDlgEventImp());
    self->m_owner = std::move(owner);
    if (!self->CreateDlg(parentWnd))
        return nullptr;
    return self;
}

CFormatDlgEventImp::~CFormatDlgEventImp()
{
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dlg);
}

bool CFormatDlgEventImp::CreateDlg(void* parentWnd)
{
    m_dlg = CreateToolDialog(this, parentWnd, L"Formatting", L"Formatting", 300, 180, false, -1);
    if (m_dlg == nullptr)
        return false;
    // The combo is made only in Dlg_OnInitDialog, so null means the controls are missing and
    // Create has to fail.
    return m_combo != nullptr;
}

int CFormatDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // A second init call must not make a second set of controls over the first.
    if (!create || m_combo != nullptr)
        return 1;
    void* wnd = GetUIWnd();
    m_close = SFCreateButton(this);
    m_close->Create(L"", 0x50010000, RECT{278, 2, 302, 26}, wnd, kCancelId);
    ImageButtonStyle closeStyle;
    closeStyle.strNormal = L"close-normal.png";
    closeStyle.strHover = L"close-hover.png";
    closeStyle.strPressed = L"close-pressed.png";
    closeStyle.strDisabled = L"close-disabled.png";
    m_close->SetSkin(&closeStyle);
    m_close->SetToolTipText(TranslateString(L"Close").c_str());

    m_label = SFCreateStatic(nullptr);
    m_label->Create(TranslateString(L"Extern Disk"), 0x10010002, RECT{25, 68, 95, 96}, wnd, static_cast<UINT>(-1));
    m_label->SetTextColor(0xFFFFFF);

    m_combo = SFCreateComboBox(this);
    m_combo->Create(0x50010000, RECT{120, 70, 240, 98}, wnd, kComboId);
    ImageComboBoxStyle comboStyle;
    FillToolComboStyle(comboStyle);
    m_combo->SetSkin(&comboStyle);

    m_ok = SFCreateButton(this);
    m_ok->Create(TranslateString(L"OK").c_str(), 0x50010000, RECT{50, 130, 120, 158}, wnd, kOkId);
    SkinToolButton(m_ok, L"btn_common 01");
    m_cancel = SFCreateButton(this);
    m_cancel->Create(TranslateString(L"Cancel").c_str(), 0x50010000, RECT{170, 130, 240, 158}, wnd, kCancelId);
    SkinToolButton(m_cancel, L"btn_common 02");
    return 1;
}

std::wstring CFormatDlgEventImp::DiskName(int disk)
{
    wchar_t text[64] = {};
    // The translated name is cut to 49 characters so that the text fits: 49, a space, at most 11
    // characters for an int and the terminator make 62 of the 64 places. Disk 0 reads "Hard Disk
    // 0" in English.
    std::swprintf(text, 64, L"%ls %d", TranslateString(L"Hard Disk").substr(0, 49).c_str(), disk);
    return text;
}

void CFormatDlgEventImp::FillCombo()
{
    m_combo->Clear();
    // Cleared and refilled in step with the combo, so that entry N here belongs to combo row N.
    m_diskOfRow.clear();
    for (int i = 0; i < m_count; ++i) {
        m_combo->AddString(DiskName(i).c_str());
        m_diskOfRow.push_back(i);
    }
}

void CFormatDlgEventImp::SetDiskNum(int count)
{
    // A negative count is treated as no disks, which leaves the combo empty and without a
    // selection.
    m_count = count > 0 ? count : 0;
    m_folders.clear();
    FillCombo();
    m_combo->SetCurSel(m_count > 0 ? 0 : -1);
}

void CFormatDlgEventImp::ProposeDisk(int disk, const std::vector<std::wstring>& folders)
{
    m_folders = folders;
    // A disk that is not listed matches no row, and the current selection stays.
    for (size_t row = 0; row < m_diskOfRow.size(); ++row) {
        if (m_diskOfRow[row] == disk)
            m_combo->SetCurSel(static_cast<int>(row));
    }
}

void CFormatDlgEventImp::ResetUIText()
{
    m_dlg->SetWindowTextW(TranslateString(L"Formatting").c_str());
    m_label->SetStaticText(TranslateString(L"Extern Disk"), false);
    m_ok->SetWindowTextW(TranslateString(L"OK").c_str());
    m_cancel->SetWindowTextW(TranslateString(L"Cancel").c_str());
    m_close->SetToolTipText(TranslateString(L"Close").c_str());
    // Read before FillCombo empties the combo. m_count does not change here, so the same row still
    // stands for the same disk; with nothing selected, -1 is put back.
    const int selected = m_combo->GetCurSel();
    FillCombo();
    m_combo->SetCurSel(selected < m_count ? selected : -1);
}

void CFormatDlgEventImp::OnDlgKeyDown(UINT modifiers, UINT key)
{
    (void)modifiers;
    // Enter does not format: like Esc it closes the dialog.
    if (key == kKeyEscape || key == kKeyReturn || key == kKeyEnter)
        m_dlg->MFCCancel();
}

void CFormatDlgEventImp::OnBtnFormat()
{
    const int row = m_combo->GetCurSel();
    // Covers both an empty combo and one without a selection, before the row is used as an index.
    if (row < 0 || static_cast<size_t>(row) >= m_diskOfRow.size()) {
        ShowMsgBox(Translate(L"Please select a disk to format."), Translate(L"Prompt"), 0);
        return;
    }
    const int disk = m_diskOfRow[static_cast<size_t>(row)];
    // The strong reference keeps the owner alive while the message boxes below are open.
    std::shared_ptr<IFormatDlgOwner> owner = m_owner.lock();
    if (!owner)
        return;
    // Asked before the confirmation, so the user is not made to confirm a disk that cannot be
    // formatted.
    if (owner->GetExternDiskType(disk) != 0) {
        ShowMsgBox(Translate(L"The hard drive does not support function."), Translate(L"Prompt"), 0);
        return;
    }
    std::wstring question = TranslateString(L"HardiskFormat") + L"\n" + DiskName(disk);
    // m_folders is empty when ProposeDisk was not called and may be shorter than the disk list;
    // the question then names the disk only.
    if (static_cast<size_t>(disk) < m_folders.size() && !m_folders[static_cast<size_t>(disk)].empty())
        question += L"\n" + m_folders[static_cast<size_t>(disk)];
    if (ShowMsgBox(question.c_str(), Translate(L"Prompt"), 1) != 1)
        return;  // declined: the dialog stays open
    // The disk's state may have changed while the question was open, so the owner's answer counts
    // here, even for the type checked above.
    const int result = owner->FormatDisk(disk);
    if (result == CDownloadManager::kFormatBusy || result == CDownloadManager::kFormatDiskInUse) {
        ShowMsgBox(Translate(L"The disk is in use. Try again when its jobs have ended."), Translate(L"Prompt"), 0);
        return;
    }
    if (result == CDownloadManager::kFormatWrongType) {
        ShowMsgBox(Translate(L"The hard drive does not support function."), Translate(L"Prompt"), 0);
        return;
    }
    if (result == CDownloadManager::kFormatNoSelection) {
        ShowMsgBox(Translate(L"Please select a disk to format."), Translate(L"Prompt"), 0);
        return;
    }
    // The format has only been started at this point; the dialog does not wait for its end.
    m_dlg->MFCOK();
}
