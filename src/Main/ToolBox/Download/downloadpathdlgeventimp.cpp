/*
 * Shows the progress of a download or cut job in a tool window with a two-column list and a single
 * button. Create returns an object only when its window and list exist, since the controls are
 * built in the dialog's init callback. For a job, SetFileNames must come before InitFileRows;
 * after that SetFilePercent turns progress codes into row texts and the button's wording. Status
 * words are held as untranslated keys and translated when drawn, which lets ResetUIText redraw
 * everything in another language. A click asks the owner to stop the job and closes the window.
 */
#include "ToolBox/Download/downloadpathdlgeventimp.h"

#include <QWidget>
#include <cassert>

#include "ToolBox/Download/tooldialogskin.h"
#include "services/dialogskin.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"

namespace {

constexpr UINT kListId = 380;
constexpr UINT kButtonId = 308;

// The row texts that double as translation keys; other texts, such as "40%", are shown as they
// stand. A new status word has to be added here as well, or it would appear untranslated.
bool IsKey(const std::wstring& text) { return text == L"Wait" || text == L"Failed" || text == L"Skip"; }

}  // namespace

SF_BEGIN_MSGMAP(CDownloadPathDlgEventImp)
SF_ON_COMMAND(kButtonId, OnBtnCancel)
SF_END_MSGMAP()

std::shared_ptr<CDownloadPathDlgEventImp> CDownloadPathDlgEventImp::Create(std::weak_ptr<IDownloadPathDlgOwner> owner,
                                                                           void* parentWnd)
{
    assert(OnGuiThread());
    std::shared_ptr<CDownloadPathDlgEventImp> self(new CDownloadPathDlgEventImp());
    self->m_owner = std::move(owner);
    if (!self->CreateDlg(parentWnd))
        return nullptr;
    return self;
}

CDownloadPathDlgEventImp::~CDownloadPathDlgEventImp()
{
    // A window still alive here goes with its sink (a parent that went first
    // took it and cleared the link).
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dlg);
}

bool CDownloadPathDlgEventImp::CreateDlg(void* parentWnd)
{
    const int s = GetUiSizeScale();
    m_dlg = CreateToolDialog(this, parentWnd, L"Download", TranslateString(L"Download").c_str(), 650 * s, 400 * s, false,
                             8 * s);
    if (m_dlg == nullptr)
        return false;
    // Only Dlg_OnInitDialog sets m_list, so null here means the controls were not built. Create
    // then drops the object, and its destructor takes down a window that is still alive.
    return m_list != nullptr;
}

int CDownloadPathDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // This has to run before CreateToolDialog returns, when m_dlg is not yet assigned; that is why
    // the parent handle comes from GetUIWnd. A repeated call keeps the existing controls.
    if (!create || m_list != nullptr)
        return 1;
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    m_list = SFCreateListCtrl(nullptr);
    m_list->Create(0x50010000, RECT{1 * s, 36 * s, 649 * s, 359 * s}, wnd, kListId, false);
    ListCtrlStyle listStyle;
    FillToolListStyle(listStyle, s);
    m_list->SetSkin(&listStyle);
    BuildColumns();

    m_button = SFCreateButton(this);
    m_button->Create(TranslateString(L"Cancel").c_str(), 0x50010000, RECT{275 * s, 365 * s, 375 * s, 390 * s}, wnd,
                     kButtonId);
    ImageButtonStyle buttonStyle;
    buttonStyle.strNormal = L"btn_commonnor.png";
    buttonStyle.strHover = L"btn_common_over.png";
    buttonStyle.strPressed = L"btn_commondown.png";
    m_button->SetSkin(&buttonStyle);
    m_button->SetTextColor(0xFFFFFF);
    return 1;
}

void CDownloadPathDlgEventImp::BuildColumns()
{
    m_list->DeleteAllColumns();
    m_list->SetColumnTextAlign(0, 0x8824);
    m_list->SetColumnTextAlign(1, 4);
    m_list->SetColumnTextAlign(2, 1);
    m_list->InsertColumn(0, TranslateString(L"File Name").c_str(), 0, 500 * GetUiSizeScale(), -1);
    m_list->InsertColumn(1, TranslateString(L"Percent").c_str(), 0, 150 * GetUiSizeScale(), -1);
    SetListColumnWidth(m_list, 0, 500 * GetUiSizeScale());
    // 500 + 146 makes 646 units, two less than the list's own width of 648 (649 - 1).
    SetListColumnWidth(m_list, 1, 146 * GetUiSizeScale());
    m_list->SetColumnTextAlign(0, 0x8824);
    m_list->SetColumnTextAlign(1, 4);
    m_list->SetExtendedStyle(0x20);
}

void CDownloadPathDlgEventImp::SetFileNames(const std::vector<std::wstring>& names)
{
    // The visible rows stay as they are until InitFileRows. The button key goes back to "Cancel"
    // so that the "Done" or "OK" of an earlier job does not carry over.
    m_names = names;
    m_buttonKey = L"Cancel";
    if (m_button)
        m_button->SetWindowTextW(TranslateString(L"Cancel").c_str());
}

int CDownloadPathDlgEventImp::InitFileRows()
{
    // The keys must exist before the loop, because ShowRow reads them by index.
    m_rowKeys.assign(m_names.size(), L"Wait");
    m_list->DeleteAllItems();
    for (size_t i = 0; i < m_names.size(); ++i) {
        const int row = static_cast<int>(i);
        m_list->InsertItem(row, m_names[i].c_str());
        m_list->SetToolTipText(row, 0, m_names[i].c_str());
        ShowRow(row);
    }
    m_rows = static_cast<int>(m_names.size());
    return m_rows;
}

void CDownloadPathDlgEventImp::ShowRow(int row)
{
    // No range check here: callers pass only rows that m_rowKeys already holds.
    const std::wstring& key = m_rowKeys[static_cast<size_t>(row)];
    m_list->SetItemText(row, 1, IsKey(key) ? TranslateString(key.c_str()).c_str() : key.c_str());
}

std::wstring CDownloadPathDlgEventImp::GetRowText(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rowKeys.size())
        return std::wstring();
    const std::wstring& key = m_rowKeys[static_cast<size_t>(row)];
    return IsKey(key) ? TranslateString(key.c_str()) : key;
}

std::wstring CDownloadPathDlgEventImp::GetButtonText() const { return TranslateString(m_buttonKey.c_str()); }

void CDownloadPathDlgEventImp::SetFilePercent(int row, int code)
{
    // m_rows is 0 until InitFileRows has run, so a code that arrives earlier is dropped.
    if (row < 0 || row >= m_rows || static_cast<size_t>(row) >= m_rowKeys.size())
        return;
    std::wstring button = m_buttonKey;
    if (code == -1) {
        // With the device gone, the rows after this one cannot finish either: of 3 rows, -1 on row
        // 1 marks rows 1 and 2 as failed, while row 0 keeps its text.
        for (int r = row; r < m_rows; ++r) {
            m_rowKeys[static_cast<size_t>(r)] = L"Failed";
            ShowRow(r);
        }
        button = L"Cancel";
        NotifyMsg(Translate(L"Failed to connect to the device..."), true);
    } else if (code == -2) {
        m_rowKeys[static_cast<size_t>(row)] = L"Failed";
        if (row + 1 == m_rows)
            button = L"Cancel";
    } else if (code == -3) {
        m_rowKeys[static_cast<size_t>(row)] = L"Skip";
        if (row + 1 == m_rows)
            button = L"OK";
    } else if (code == -4) {
        m_rowKeys[static_cast<size_t>(row)] = L"Failed";
    } else {
        m_rowKeys[static_cast<size_t>(row)] = std::to_wstring(code) + L"%";
        // Only the last row ends the job: with 3 rows, 100 on row 1 shows "100%" and leaves the
        // button alone, while 100 on row 2 turns it to "Done".
        if (code == 100 && row + 1 == m_rows)
            button = L"Done";
    }
    if (code != -1)
        ShowRow(row);
    // Progress codes come often, so the button is redrawn only when its key really changes.
    if (button != m_buttonKey) {
        m_buttonKey = button;
        m_button->SetWindowTextW(TranslateString(button.c_str()).c_str());
    }
}

void CDownloadPathDlgEventImp::ResetUIText()
{
    m_dlg->SetWindowTextW(TranslateString(m_kind == 1 ? L"Download" : L"VideoCut").c_str());
    m_button->SetWindowTextW(TranslateString(m_buttonKey.c_str()).c_str());
    // Rows are removed before the columns are rebuilt, then inserted again from m_names and
    // m_rowKeys, which a language change does not touch.
    m_list->DeleteAllItems();
    BuildColumns();
    // The rows of the running job come back with their texts.
    for (int row = 0; row < m_rows && static_cast<size_t>(row) < m_names.size(); ++row) {
        m_list->InsertItem(row, m_names[static_cast<size_t>(row)].c_str());
        m_list->SetToolTipText(row, 0, m_names[static_cast<size_t>(row)].c_str());
        ShowRow(row);
    }
}

void CDownloadPathDlgEventImp::OnBtnCancel()
{
    // Kind 1 is a download and passes false; another kind is a cut and passes true. The same path
    // runs whatever the button reads, and if the owner is gone the window just closes.
    if (std::shared_ptr<IDownloadPathDlgOwner> owner = m_owner.lock())
        owner->StopDownload(m_kind != 1);
    m_dlg->MFCOK();
}
