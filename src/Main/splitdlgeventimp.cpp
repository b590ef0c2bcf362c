/*
 * Shows three toggles and reports the chosen split mode to the owner. The dialog's init callback
 * creates them during InitWindow, and RADIO_OnClicked keeps them exclusive by hand, using
 * m_selectedId to know which one to clear. A click also hides the popup and has the owner uncheck
 * its popup buttons.
 */
#include "splitdlgeventimp.h"

#include <QWidget>

#include "services/configmanager.h"
#include "services/uisizescale.h"
#include "toolbarskin.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"

namespace {

const wchar_t* const kStems[3] = {L"split0", L"split3", L"split5"};

}  // namespace

SF_BEGIN_MSGMAP(CSplitDlgEventImp)
SF_END_MSGMAP()

std::shared_ptr<CSplitDlgEventImp> CreateSplitDlg(const std::shared_ptr<IToolBarOwner>& owner)
{
    if (!owner)
        return nullptr;
    std::shared_ptr<CSplitDlgEventImp> popup(new CSplitDlgEventImp(owner));
    if (!popup->InitWindow(owner->GetUIWnd()))
        return nullptr;
    return popup;
}

CSplitDlgEventImp::~CSplitDlgEventImp()
{
    if (m_dlg && GetUIWnd())
        SFDestroyDialog(m_dlg);
}

bool CSplitDlgEventImp::InitWindow(void* parentWnd)
{
    const int s = GetUiSizeScale();
    m_dlg = CreateFramePopup(this, parentWnd, ScaledSize(130, s), ScaledSize(46, s));
    if (!m_dlg)
        return false;
    return m_radios[0] != nullptr;
}

int CSplitDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // The first toggle serves as the "already built" mark, so a repeated call adds no second set.
    if (!create || m_radios[0])
        return 1;
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = SFCreateRadioBox(this);
        ImageRadioBox skin;
        FillToggleImages(skin, kStems[i]);
        m_radios[i]->SetSkin(&skin);
        m_radios[i]->Create(L"", 0x10030000u, RECT{0, 0, 26, 26}, GetUIWnd(), kIdSplit0 + static_cast<UINT>(i));
    }
    // Agrees with the start values of m_selectedId and m_selection.
    m_radios[0]->SetCheck(1);
    return 1;
}

void CSplitDlgEventImp::OnDlgSize(UINT, int&, int&)
{
    if (!m_radios[0])
        return;
    const int s = GetUiSizeScale();
    // At scale 1 the side is 25; if ScaledSize leaves 14 as it is, the toggles start at x 14, 53
    // and 92.
    const int side = static_cast<int>(26.0 * s - 1);
    int x = ScaledSize(14, s);
    const int y = ScaledSize(10, s);
    for (CSFRadioBox* radio : m_radios) {
        radio->MoveWindow(x, y, side, side);
        x = static_cast<int>(x + side + 14.0 * s);
    }
}

void CSplitDlgEventImp::OnDlgKeyDown(UINT, UINT key)
{
    if (key == kKeyEscape && m_dlg)
        m_dlg->ShowWindow(0);
}

CSFRadioBox* CSplitDlgEventImp::GetRadio(int id) const
{
    // Also filters ids for RADIO_OnClicked: 311 gives index 1, while 309 or 313 gives null.
    if (id < static_cast<int>(kIdSplit0) || id > static_cast<int>(kIdSplit5))
        return nullptr;
    return m_radios[id - static_cast<int>(kIdSplit0)];
}

int CSplitDlgEventImp::GetSplitMode()
{
    if (m_radios[1] && m_radios[1]->GetCheck())
        return 1;
    if (m_radios[2] && m_radios[2]->GetCheck())
        return 2;
    return 0;
}

void CSplitDlgEventImp::RADIO_OnClicked(int checked, int id, POINT)
{
    CSFRadioBox* clicked = GetRadio(id);
    if (!clicked)
        return;
    std::shared_ptr<IToolBarOwner> owner = m_owner.lock();
    if (checked) {
        clicked->SetCheck(1);
        // Without this test, a checked click on the selected toggle would clear the check just
        // set.
        if (id != m_selectedId) {
            if (CSFRadioBox* previous = GetRadio(m_selectedId))
                previous->SetCheck(0);
        }
        m_selectedId = id;
        const int mode = id - static_cast<int>(kIdSplit0);
        // The tracks are set before the split mode changes. Mode 0 takes the configured ShowTrace
        // value if the owner allows tracks; otherwise 0 is sent.
        if (owner)
            owner->ShowTrace(mode == 0 && owner->CanShowTrace() ? g_config.ShowTrace : 0);
        m_selection = mode;
        if (owner)
            owner->ChangeSplitMode(mode);
    } else {
        // The selected toggle clicked again stays selected; nothing is sent.
        clicked->SetCheck(1);
    }
    // Runs for both branches, so clicking the selected toggle closes the popup too. Unlike Hide,
    // this hides it even when the owner is gone.
    if (m_dlg && m_dlg->IsDlgVisible()) {
        m_dlg->ShowWindow(0);
        if (owner)
            owner->UncheckPopupButtons();
    }
}

void CSplitDlgEventImp::Hide()
{
    std::shared_ptr<IToolBarOwner> owner = m_owner.lock();
    if (!owner || !m_dlg || !m_dlg->IsDlgVisible())
        return;
    m_dlg->ShowWindow(0);
    owner->UncheckPopupButtons();
}
