/*
 * Shows a caller's error records as rows in a two-column dialog that is built once and displayed
 * repeatedly. Dlg_OnInitDialog does both jobs: with create set it makes the controls, otherwise it
 * refills the list from m_records. The records are borrowed, so SetErrorRecords has to be called
 * before each display and the vector must outlive it.
 */
#include "Watermark/watermarkdetaileventimp.h"

#include <QWidget>

#include "Watermark/watermarkskin.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"

namespace {
constexpr UINT kCloseId = 109;
constexpr UINT kKeyEscape = 0x1000000;
}  // namespace

SF_BEGIN_MSGMAP(CWaterMarkDetailEventImp)
SF_ON_COMMAND(kCloseId, OnBtnClose)
SF_END_MSGMAP()

std::shared_ptr<CWaterMarkDetailEventImp> CWaterMarkDetailEventImp::Create(void* parentWnd)
{
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<CWaterMarkDetailEventImp> self(new CWaterMarkDetailEventImp());
    if (!self->CreateDlg(parentWnd))
        return nullptr;
    return self;
}

CWaterMarkDetailEventImp::~CWaterMarkDetailEventImp()
{
    if (m_dlg && GetUIWnd())
        SFDestroyDialog(m_dlg);
}

bool CWaterMarkDetailEventImp::CreateDlg(void* parentWnd)
{
    m_dlg = CreateWaterMarkWindow(this, parentWnd, L"Detail", 500, 405);
    // m_list is assigned in Dlg_OnInitDialog(true), so success means the creating call has already
    // run that step.
    return m_dlg && m_list;
}

void CWaterMarkDetailEventImp::InsertColumns()
{
    m_list->InsertColumn(0, TranslateString(L"Error Info").c_str(), 1, 240, -1);
    m_list->InsertColumn(1, TranslateString(L"Detailed Time").c_str(), 1, 240, -1);
    m_list->SetColumnTextAlign(0, 5);
    m_list->SetColumnTextAlign(1, 5);
}

int CWaterMarkDetailEventImp::Dlg_OnInitDialog(bool create)
{
    if (!create) {
        // Each display: the rows of the records given just before.
        if (!m_list)
            return 1;
        // The rows of the previous display go first; with no records set the window therefore
        // shows an empty list instead of another file's errors.
        m_list->DeleteAllItems();
        if (!m_records)
            return 1;
        int row = 0;
        for (const WaterMarkErrorRecord& r : *m_records) {
            m_list->InsertItem(row, CWaterMarkResults::DetailRowText(r).c_str());
            m_list->SetItemText(row, 1, r.timeText.c_str());
            ++row;
        }
        return 1;
    }
    if (m_list)
        return 1;
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    m_list = SFCreateListCtrl(nullptr);
    ListCtrlStyle listStyle;
    InitWaterMarkListStyle(listStyle, s);
    m_list->Create(0x10010001, RECT{0, 0, 400, 300}, wnd, kListId, false);
    m_list->SetSkin(&listStyle);
    m_list->SetExtendedStyle(32);
    InsertColumns();
    m_close = SFCreateButton(this);
    ImageButtonStyle closeStyle;
    closeStyle.strNormal = L"btn_close_n.png";
    closeStyle.strHover = L"btn_close_h.png";
    closeStyle.strPressed = L"btn_close_p.png";
    closeStyle.strDisabled = L"btn_close_d.png";
    m_close->Create(L"", 0x10010000, RECT{374, 6, 387, 19}, wnd, kCloseId);
    m_close->SetSkin(&closeStyle);
    m_close->SetToolTipText(TranslateString(L"Close").c_str());
    int w = 500 * s;
    int h = 405 * s;
    // The rectangles above are provisional. This call gives the real layout and moves both
    // controls, so it follows their creation.
    OnDlgSize(0, w, h);
    return 1;
}

void CWaterMarkDetailEventImp::OnDlgSize(UINT, int& width, int& height)
{
    if (!m_list)
        return;
    const int s = GetUiSizeScale();
    // At scale 1 and 500 x 405 the title takes 35 and the button 15, which puts the button at
    // (473, 10) and the list at (1, 36) with size 497 x 366.
    const int title = 35 * s;
    const int button = 16 * s - 1;
    m_close->MoveWindow(width - 27 * s, (title - button) / 2, button, button);
    m_list->MoveWindow(1 * s, title + 1 * s, width - 3 * s, height - title - 4 * s);
    // The columns take 60 and 35 percent of the window width, 300 and 175 of 500, which leaves
    // room beside them within the list.
    m_list->SetColumnWidth(0, width * 60 / 100);
    m_list->SetColumnWidth(1, width * 35 / 100);
}

void CWaterMarkDetailEventImp::OnDlgKeyDown(UINT, UINT key)
{
    if (key == kKeyEscape && m_dlg)
        m_dlg->MFCCancel();
}

void CWaterMarkDetailEventImp::OnBtnClose()
{
    if (m_dlg)
        m_dlg->MFCCancel();
}

void CWaterMarkDetailEventImp::ResetUIText()
{
    if (!m_dlg || !m_list)
        return;
    m_dlg->SetWindowTextW(TranslateString(L"Detail").c_str());
    // The column titles are set at insertion, so a language change rebuilds the columns. Rows are
    // not refilled here; the next display does that.
    m_list->DeleteAllColumns();
    InsertColumns();
    m_close->SetToolTipText(TranslateString(L"Close").c_str());
}
