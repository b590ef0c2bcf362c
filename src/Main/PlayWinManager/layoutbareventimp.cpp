/*
 * Turns a click on one of three radio buttons, or a file count, into a layout of the owner's video
 * grid. A click and a count share one path: RADIO_OnClicked marks the button, updates the owner's
 * menu check, sets the grid and then marks the same id in the chooser popup. Ids without a button
 * here are handed to the chooser. The owner is held weakly and locked for each use, so clicks do
 * nothing once it has gone.
 */
#include "PlayWinManager/layoutbareventimp.h"

#include "PlayWinManager/multilayoutdlgeventimp.h"
#include "PlayWinManager/playareaskins.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "services/translate.h"
#include "services/uisizescale.h"

// The radios report through RADIO_OnClicked instead. 220 must stay equal to kSwitchLayout, the id
// the button is created with.
SF_BEGIN_MSGMAP(CLayoutBarEventImp)
SF_ON_COMMAND(220, OnBtnSwitchLayout)
SF_END_MSGMAP()

std::shared_ptr<CLayoutBarEventImp> CLayoutBarEventImp::Create(std::weak_ptr<CPlayWinManagerEventImp> owner)
{
    // The shared pointer must exist before InitView, because OnCreate calls weak_from_this, which
    // would be empty in the constructor.
    auto bar = std::make_shared<CLayoutBarEventImp>(std::move(owner));
    bar->InitView();
    return bar;
}

CLayoutBarEventImp::CLayoutBarEventImp(std::weak_ptr<CPlayWinManagerEventImp> owner) : m_owner(std::move(owner)) {}

CLayoutBarEventImp::~CLayoutBarEventImp() = default;

int CLayoutBarEventImp::InitView()
{
    auto owner = m_owner.lock();
    m_view = PlayAreaMakeBarView(this, L"LayoutBar", RECT{0, 0, 70, 500},
                                 owner && owner->GetView() ? owner->GetView()->GetUIWnd() : nullptr, 105);
    return 0;
}

int CLayoutBarEventImp::OnCreate()
{
    void* parent = GetUIWnd();
    const RECT r{0, 0, 19, 19};
    auto makeRadio = [&](const wchar_t* stem, int id, const wchar_t* tip, DWORD ws) {
        CSFRadioBox* b = SFCreateRadioBox(this);
        ImageRadioBox style = PlayAreaToggleSkin(stem);
        b->SetSkin(&style);
        b->Create(L"", ws, r, parent, static_cast<UINT>(id));
        b->SetTooltipEnable(1);
        b->SetToolTipText(Translate(tip));
        b->SetCheck(0);
        return b;
    };
    m_oneWindowRadio = makeRadio(L"btn_win1", kOneWindow, L"1-window", 0x10030000);
    m_fourWindowRadio = makeRadio(L"btn_win4", kFourWindows, L"4-window", 0x10010000);
    m_nineWindowRadio = makeRadio(L"btn_win9", kNineWindows, L"9-window", 0x10010000);
    m_switchButton = SFCreateButton(nullptr);
    ImageButtonStyle style = PlayAreaButtonSkin(L"btn_win-more");
    m_switchButton->SetSkin(&style);
    m_switchButton->Create(L"", 0x10010000, r, parent, kSwitchLayout);
    m_switchButton->SetTooltipEnable(1);
    m_switchButton->SetToolTipText(Translate(L"Switch Layout"));
    // The chooser gets a weak pointer because the bar owns it; a shared one would keep both alive.
    m_multiLayoutDlg = CMultiLayoutDlgEventImp::Create(weak_from_this());
    return 1;
}

void CLayoutBarEventImp::OnSize(UINT, int, int h)
{
    // The switch button is created after the radios, so once it is set all four controls exist; an
    // earlier size event is ignored.
    if (!m_switchButton)
        return;
    // At scale 1 and height 39 the controls are 19 wide with top 10, and their left edges are 0,
    // 31, 62 and 93.
    const int s = GetUiSizeScale();
    const int side = 19 * s;
    const int top = (h - side) / 2;
    int left = 0;
    for (CSFRadioBox* radio : {m_oneWindowRadio, m_fourWindowRadio, m_nineWindowRadio}) {
        RECT rc{left, top, left + side, top + side};
        radio->MoveWindow(&rc, 0);
        left = rc.right + 12 * s;
    }
    RECT rc{left, top, left + side, top + side};
    m_switchButton->MoveWindow(&rc);
}

CSFRadioBox* CLayoutBarEventImp::GetRadio(int id) const
{
    switch (id) {
    case kOneWindow: return m_oneWindowRadio;
    case kFourWindows: return m_fourWindowRadio;
    case kNineWindows: return m_nineWindowRadio;
    default: return nullptr;
    }
}

void CLayoutBarEventImp::RADIO_OnClicked(int checked, int id, POINT)
{
    auto owner = m_owner.lock();
    CSFRadioBox* radio = GetRadio(id);
    if (!owner || !radio)
        return;
    // Clicking the active button would uncheck it; it is checked again so that one stays marked,
    // and the grid is left alone.
    if (!checked) {
        radio->SetCheck(1);
        return;
    }
    SetCheckedButton(id);
    const LAYOUT_TYPE type = id == kOneWindow ? LAYOUT_1 : (id == kFourWindows ? LAYOUT_4 : LAYOUT_9);
    const int action = id == kOneWindow ? 522 : (id == kFourWindows ? 523 : 526);
    owner->ShowVideoArea();
    owner->SetMenuLayoutCheck(action);
    if (CSFVideoWindow* grid = owner->GetVideoWindow()) {
        grid->SetDefaultLayout(type, nullptr);
        if (m_multiLayoutDlg)
            m_multiLayoutDlg->SetCheckedLayout(id);
    }
}

// An id without a button here, such as 213, leaves all three unchecked. Needs the radios from
// OnCreate.
void CLayoutBarEventImp::SetCheckedButton(int id)
{
    for (CSFRadioBox* radio : {m_oneWindowRadio, m_fourWindowRadio, m_nineWindowRadio})
        radio->SetCheck(0);
    if (CSFRadioBox* radio = GetRadio(id))
        radio->SetCheck(1);
}

void CLayoutBarEventImp::HideMultiLayoutDlg()
{
    if (!m_owner.lock() || !m_multiLayoutDlg)
        return;
    CSFDialog* dlg = m_multiLayoutDlg->GetDlg();
    if (dlg && dlg->IsDlgVisible())
        dlg->ShowWindow(0);
}

void CLayoutBarEventImp::OnBtnSwitchLayout()
{
    auto owner = m_owner.lock();
    if (!owner || !m_multiLayoutDlg)
        return;
    owner->HidePopupDlgs();
    CSFDialog* dlg = m_multiLayoutDlg->GetDlg();
    if (!dlg)
        return;
    if (dlg->IsDlgVisible()) {
        dlg->ShowWindow(0);
        return;
    }
    RECT b{0, 0, 0, 0};
    RECT d{0, 0, 0, 0};
    m_switchButton->GetBTNWindowRect(&b);
    dlg->GetDlgWindowRect(&d);
    const int w = d.right - d.left;
    const int h = d.bottom - d.top;
    // Keeps the popup's size and puts its bottom edge 8 above the button. A button at (500, 600)
    // and a 200 by 150 popup give left 390, top 442, right 590, bottom 592.
    RECT to{b.left - 110, b.top - h - 8, b.left - 110 + w, b.top - 8};
    dlg->MoveWindow(&to);
    dlg->ShowWindow(1);
}

// The tests run upwards and the first fit wins, so their order matters: 5 gives 212, 7 gives 213,
// 10 gives 215, and anything above 25 gives 218.
int CLayoutBarEventImp::RadioForCount(int n)
{
    if (n < 1)
        return 0;
    if (n == 1)
        return 210;
    if (n <= 4)
        return 211;
    if (n <= 6)
        return 212;
    if (n <= 8)
        return 213;
    if (n == 9)
        return 214;
    if (n <= 13)
        return 215;
    if (n <= 16)
        return 216;
    if (n <= 25)
        return 217;
    return 218;
}

// Three files give 211, handled here like a click; seven give 213, which goes to the chooser. A
// count below 1 keeps the current layout.
void CLayoutBarEventImp::SelectLayoutByCount(int n)
{
    const int id = RadioForCount(n);
    if (id == 0)
        return;
    if (GetRadio(id))
        RADIO_OnClicked(1, id, POINT{1, 1});
    else if (m_multiLayoutDlg)
        m_multiLayoutDlg->RADIO_OnClicked(1, id, POINT{1, 1});
}

// Looks the tips up again, with the same keys as OnCreate; a key changed in one place must change
// in the other.
void CLayoutBarEventImp::ResetUIText()
{
    m_oneWindowRadio->SetToolTipText(Translate(L"1-window"));
    m_fourWindowRadio->SetToolTipText(Translate(L"4-window"));
    m_nineWindowRadio->SetToolTipText(Translate(L"9-window"));
    m_switchButton->SetToolTipText(Translate(L"Switch Layout"));
}
