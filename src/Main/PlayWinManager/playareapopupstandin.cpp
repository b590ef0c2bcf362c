/*
 * Builds a titled dialog that starts hidden and holds one static text. The constructor skins and
 * creates the dialog, while the text control is made in Dlg_OnInitDialog and placed by OnDlgSize.
 * Hide is how the popup closes itself, and it then tells its user through the callback.
 */
#include "PlayWinManager/playareapopupstandin.h"

#include "PlayWinManager/playareaskins.h"
#include "services/translate.h"
#include "services/uisizescale.h"

#include <QWidget>

SF_BEGIN_MSGMAP(CPlayAreaPopupStandIn)
SF_END_MSGMAP()

CPlayAreaPopupStandIn::CPlayAreaPopupStandIn(void* parent, const wchar_t* title, int width, int height,
                                             std::function<void()> onHide)
    : m_onHide(std::move(onHide))
{
    DialogStyle style = PlayAreaDialogSkin({nullptr, L"bg_layout.png", L"stretch", L"1d1d1d"}, 0, L"0,0,-1,-1");
    style.strTitleAlign = L"left";
    style.strTitleRect = L"10,0,1000,24";
    m_dialog = SFCreateDialog(this, static_cast<QWidget*>(parent), Qt::WindowFlags());
    if (!m_dialog)
        return;
    m_dialog->SetSkin(&style);
    m_dialog->Create(L"", nullptr);
    m_dialog->SetWindowTextW(Translate(title));
    m_dialog->ModifyDlgStyleEx(0, 8, 0);
    const int s = GetUiSizeScale();
    m_dialog->MoveWindow(0, 0, width * s, height * s);
    m_dialog->SetDrawBackGround(1);
    m_dialog->ShowWindow(0);
}

CPlayAreaPopupStandIn::~CPlayAreaPopupStandIn()
{
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dialog);
}

int CPlayAreaPopupStandIn::Dlg_OnInitDialog(bool create)
{
    if (!create)
        return 1;
    m_text = SFCreateStatic(nullptr);
    m_text->Create(L"", 0x10010000, RECT{0, 0, 100, 100}, GetUIWnd(), static_cast<UINT>(-1));
    m_text->SetTextColor(0xD0D0D0u);
    m_text->SetTextAlignFlag(0);
    return 1;
}

void CPlayAreaPopupStandIn::OnDlgSize(UINT, int& width, int& height)
{
    if (!m_text)
        return;
    const int s = GetUiSizeScale();
    // At scale 1 a 300 by 200 dialog gives the text (10,30)-(290,190); the top inset of 30 keeps
    // it below the title, whose rectangle ends at 24.
    RECT rc{10 * s, 30 * s, width - 10 * s, height - 10 * s};
    m_text->MoveWindow(&rc);
}

void CPlayAreaPopupStandIn::OnDlgKeyDown(UINT, UINT key)
{
    if (key == Qt::Key_Escape)
        Hide();
}

void CPlayAreaPopupStandIn::Hide()
{
    // A popup that is already hidden stops here, so m_onHide runs only for a real change from
    // shown to hidden.
    if (!m_dialog || !m_dialog->IsDlgVisible())
        return;
    m_dialog->ShowWindow(0);
    if (m_onHide)
        m_onHide();
}

void CPlayAreaPopupStandIn::SetText(const std::wstring& text)
{
    // Kept apart from the control, so GetText answers even when no control exists.
    m_textValue = text;
    if (m_text)
        m_text->SetStaticText(text, false);
}
