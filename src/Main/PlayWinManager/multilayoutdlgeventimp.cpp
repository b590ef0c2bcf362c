/*
 * Builds a popup with ten layout radios in two rows and applies the chosen layout to the video
 * grid. A click and SwitchToNextLayout both go through RADIO_OnClicked, which moves the check
 * mark, informs the layout bar and the screen's menu, sets the grid and hides the popup; the
 * custom radio then opens the editor modally. The screen and the grid are reached through the
 * weakly held layout bar at each use, so either may be absent. Create calls InitDlg only after the
 * shared pointer exists, because Dlg_OnInitDialog hands out weak_from_this.
 */
#include "PlayWinManager/multilayoutdlgeventimp.h"

#include "PlayWinManager/customlayoutdlgeventimp.h"
#include "PlayWinManager/layoutbareventimp.h"
#include "PlayWinManager/playareaskins.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"

#include <QWidget>

namespace {

struct LayoutRadio {
    int id;
    int type;  // -1: the custom layout
    const wchar_t* stem;
    const wchar_t* tip;
};

// An entry's index must equal its id minus 210, since the table is indexed that way: 214 is entry
// 4, the nine-window layout. The type -1 keeps the custom entry from being sent to the grid as a
// fixed layout.
const LayoutRadio kRadios[10] = {
    {210, LAYOUT_1, L"btn_win1", L"1-window"},    {211, LAYOUT_4, L"btn_win4", L"4-window"},
    {212, LAYOUT_6, L"btn_win6", L"6-window"},    {213, LAYOUT_8, L"btn_win8", L"8-window"},
    {214, LAYOUT_9, L"btn_win9", L"9-window"},    {215, LAYOUT_13, L"btn_win13", L"13-window"},
    {216, LAYOUT_16, L"btn_win16", L"16-window"}, {217, LAYOUT_25, L"btn_win25", L"25-window"},
    {218, LAYOUT_36, L"btn_win36", L"36-window"}, {219, -1, L"btn_layout", L"Customer Layout"},
};

}  // namespace

SF_BEGIN_MSGMAP(CMultiLayoutDlgEventImp)
SF_END_MSGMAP()

std::shared_ptr<CMultiLayoutDlgEventImp> CMultiLayoutDlgEventImp::Create(std::weak_ptr<CLayoutBarEventImp> layoutBar)
{
    auto dlg = std::make_shared<CMultiLayoutDlgEventImp>(std::move(layoutBar));
    dlg->InitDlg();
    return dlg;
}

CMultiLayoutDlgEventImp::CMultiLayoutDlgEventImp(std::weak_ptr<CLayoutBarEventImp> layoutBar)
    : m_layoutBar(std::move(layoutBar))
{
}

CMultiLayoutDlgEventImp::~CMultiLayoutDlgEventImp()
{
    // The editor goes first: it saves its layouts while its dialog exists.
    m_customLayoutDlg.reset();
    // A window still alive here has no parent that would delete it.
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dialog);
}

int CMultiLayoutDlgEventImp::InitDlg()
{
    DialogStyle style = PlayAreaDialogSkin(
        {L"Frame.png",     L"bg_layout.png", L"stretch",      L"000000",  L"0,0,10,10",   L"tile",
         L"30,0,1,1",      L"stretch",       L"146,0,10,10",  nullptr,    L"0,37,1,1",    nullptr,
         L"0,37,1,1",      nullptr,          L"0,37,1,1",     nullptr,    L"0,54,10,10",  nullptr,
         L"10,54,1,10",    nullptr,          L"146,54,10,10", nullptr,    L"155,27,1,30", nullptr,
         L"155,27,1,10",   nullptr,          L"155,27,1,30",  nullptr,    nullptr,        nullptr,
         nullptr,          nullptr,          nullptr,         nullptr,    nullptr,        nullptr,
         nullptr,          nullptr,          nullptr,         nullptr,    nullptr,        nullptr,
         nullptr,          nullptr,          nullptr,         L"Tahoma",  L"11",          nullptr,
         L"333333",        L"999999",        nullptr,         nullptr,    nullptr,        L"left",
         nullptr},
        0, L"0,0,-1,-1");
    auto bar = m_layoutBar.lock();
    // Without a bar or its view the dialog gets no parent, and the destructor then has to destroy
    // it.
    QWidget* parent = bar && bar->GetView() ? static_cast<QWidget*>(bar->GetView()->GetUIWnd()) : nullptr;
    m_dialog = SFCreateDialog(this, parent, Qt::WindowFlags());
    if (!m_dialog)
        return 0;
    m_dialog->SetSkin(&style);
    m_dialog->SetDrawBackGround(1);
    m_dialog->Create(L"", nullptr);
    m_dialog->ModifyDlgStyleEx(0, 8, 0);
    const int s = GetUiSizeScale();
    // The size fits the grid laid out in OnDlgSize: at scale 1 the fifth button ends at 145 of 156
    // and the second row at 54 of 64.
    m_dialog->MoveWindow(0, 0, 156 * s, 64 * s);
    m_dialog->SetSizeRoundCorner(L"4,4");
    m_dialog->ShowWindow(0);
    return 0;
}

int CMultiLayoutDlgEventImp::Dlg_OnInitDialog(bool create)
{
    if (!create)
        return 1;
    void* parent = GetUIWnd();
    // This is the order of creation only. Each radio is stored by its id, so its place in the
    // popup follows the id and not this list.
    const int order[10] = {210, 211, 214, 216, 217, 218, 212, 213, 215, 219};
    for (int id : order) {
        const LayoutRadio& def = kRadios[id - kFirstRadio];
        CSFRadioBox* radio = SFCreateRadioBox(this);
        ImageRadioBox style = PlayAreaToggleSkin(def.stem);
        radio->SetSkin(&style);
        radio->Create(L"", id == 210 ? 0x10030000 : 0x10010000, RECT{0, 0, 19, 19}, parent, static_cast<UINT>(id));
        radio->SetTooltipEnable(1);
        radio->SetToolTipText(Translate(def.tip));
        m_layoutRadios[id - kFirstRadio] = radio;
    }
    // The front stands for the current layout and the next one is taken from behind it, so the
    // first switch from this order goes to 212. The custom layout is not part of the cycle.
    m_switchOrder = {211, 212, 213, 214, 215, 216, 217, 218, 210};
    m_customLayoutDlg = CCustomLayoutDlgEventImp::Create(weak_from_this());
    return 1;
}

void CMultiLayoutDlgEventImp::OnDlgSize(UINT, int&, int&)
{
    // Slot 9 belongs to radio 219, which is created last, so once it is set all ten radios exist.
    if (!m_layoutRadios[9])
        return;
    const int s = GetUiSizeScale();
    const int side = 20 * s - 1;
    int top = 8 * s;
    for (int row = 0; row < 2; ++row) {
        int left = 10 * s;
        for (int k = 0; k < 5; ++k) {
            RECT rc{left, top, left + side, top + side};
            m_layoutRadios[row * 5 + k]->MoveWindow(&rc, 0);
            left = rc.right + 10 * s;
        }
        top = top + side + 8 * s;
    }
}

void CMultiLayoutDlgEventImp::OnDlgKeyDown(UINT, UINT key)
{
    if (key == Qt::Key_Escape && m_dialog)
        m_dialog->ShowWindow(0);
}

// The upper bound is exclusive, so 219 gives -1 just as an unknown id does.
int CMultiLayoutDlgEventImp::LayoutTypeOfRadio(int id)
{
    return id >= kFirstRadio && id < kCustomRadio ? kRadios[id - kFirstRadio].type : -1;
}

// Accepts the custom radio too. The result is null for an id out of range and also before the
// dialog has built its radios.
CSFRadioBox* CMultiLayoutDlgEventImp::GetRadio(int id) const
{
    return id >= kFirstRadio && id <= kCustomRadio ? m_layoutRadios[id - kFirstRadio] : nullptr;
}

void CMultiLayoutDlgEventImp::RADIO_OnClicked(int checked, int id, POINT)
{
    CSFRadioBox* radio = GetRadio(id);
    if (!radio)
        return;
    auto bar = m_layoutBar.lock();
    auto screen = bar ? bar->GetPlayWinManager() : nullptr;
    CSFVideoWindow* grid = screen ? screen->GetVideoWindow() : nullptr;
    if (checked) {
        UncheckAll();
        radio->SetCheck(1);
        // The menu's ids run parallel to the radios: 214 becomes 526.
        if (screen)
            screen->SetMenuLayoutCheck(522 + (id - kFirstRadio));
        const int type = LayoutTypeOfRadio(id);
        if (bar)
            bar->SetCheckedButton(id);
        // The editor is given the last fixed layout chosen; the custom radio's own id is not
        // passed on.
        if (id != kCustomRadio && m_customLayoutDlg)
            m_customLayoutDlg->SetRestoreLayout(id);
        // The custom radio has type -1, so the grid keeps its layout until the editor returns a
        // result.
        if (grid && type >= 0) {
            AlignSwitchOrder(id);
            grid->SetDefaultLayout(static_cast<LAYOUT_TYPE>(type), nullptr);
            screen->ShowVideoArea();
        }
    } else {
        // A click on the radio already chosen arrives as unchecked. The mark is put back so that a
        // choice stays visible, and the grid is left alone.
        radio->SetCheck(1);
    }
    // The popup is hidden first because the editor runs modally and the call below returns only
    // when it closes.
    HideDlg();
    if (id == kCustomRadio)
        ShowCustomLayoutDlg();
}

// Only updates marks and the editor, not the grid. Ids 210, 211 and 214 get a check mark; with
// another id no radio is checked, though the editor still receives it.
void CMultiLayoutDlgEventImp::SetCheckedLayout(int id)
{
    UncheckAll();
    if ((id == 210 || id == 211 || id == 214) && m_layoutRadios[id - kFirstRadio])
        m_layoutRadios[id - kFirstRadio]->SetCheck(1);
    if (m_customLayoutDlg)
        m_customLayoutDlg->SetRestoreLayout(id);
}

void CMultiLayoutDlgEventImp::CheckCustomLayout()
{
    UncheckAll();
    if (m_layoutRadios[9])
        m_layoutRadios[9]->SetCheck(1);
}

void CMultiLayoutDlgEventImp::UncheckAll()
{
    for (CSFRadioBox* r : m_layoutRadios) {
        if (r)
            r->SetCheck(0);
    }
}

void CMultiLayoutDlgEventImp::HideDlg()
{
    if (m_layoutBar.lock() && m_dialog && m_dialog->IsDlgVisible())
        m_dialog->ShowWindow(0);
}

// Rotates the list until id is at the front: 214 in the initial order takes three steps and leaves
// 211, 212 and 213 at the back. The step count is limited to the list's size, so an id not in the
// list goes full circle and the order ends as it began.
void CMultiLayoutDlgEventImp::AlignSwitchOrder(int id)
{
    for (size_t i = 0; i < m_switchOrder.size() && m_switchOrder.front() != id; ++i) {
        m_switchOrder.push_back(m_switchOrder.front());
        m_switchOrder.pop_front();
    }
}

void CMultiLayoutDlgEventImp::SwitchToNextLayout()
{
    if (m_switchOrder.empty())
        return;
    // The new front is already the id passed on, so AlignSwitchOrder has nothing left to rotate. A
    // custom layout does not move the list, and the next switch continues from the last fixed one.
    m_switchOrder.push_back(m_switchOrder.front());
    m_switchOrder.pop_front();
    RADIO_OnClicked(1, m_switchOrder.front(), POINT{1, 1});
}

void CMultiLayoutDlgEventImp::ShowCustomLayoutDlg()
{
    auto bar = m_layoutBar.lock();
    if (!bar || !m_customLayoutDlg)
        return;
    auto screen = bar->GetPlayWinManager();
    auto frame = screen ? screen->GetMainFrameArea() : nullptr;
    CSFDialog* editor = m_customLayoutDlg->GetDlg();
    if (!editor)
        return;
    if (frame) {
        RECT m{0, 0, 0, 0};
        RECT e{0, 0, 0, 0};
        frame->GetDlgWindowRect(&m);
        editor->GetDlgWindowRect(&e);
        const int ew = e.right - e.left;
        const int eh = e.bottom - e.top;
        // Centres the editor over the main frame: a 400 wide editor on a frame from 100 to 1100
        // starts at 400. Without a frame it stays where it is.
        const int left = m.left + ((m.right - m.left) - ew) / 2;
        const int top = m.top + ((m.bottom - m.top) - eh) / 2;
        RECT to{left, top, left + ew, top + eh};
        editor->MoveWindow(&to);
    }
    const int result = editor->DoModalDlg();
    // Result 1 applies the edited layout, provided the text is not empty and a grid exists. With
    // -1 the editor's cancel handler is called by hand and the user is told; other results leave
    // the grid unchanged.
    if (result == 1) {
        const std::string text = m_customLayoutDlg->GetCurrentLayout();
        CSFVideoWindow* grid = screen ? screen->GetVideoWindow() : nullptr;
        if (!text.empty() && grid) {
            grid->SetDefaultLayout(LAYOUT_CUSTOM, text.c_str());
            screen->ShowVideoArea();
        }
    } else if (result == -1) {
        m_customLayoutDlg->Dlg_OnCancel();
        NotifyMsg(Translate(L"There is not enough system resource!"), true);
        return;
    }
    if (frame)
        frame->ActiveWindow();
}

void CMultiLayoutDlgEventImp::ResetUIText()
{
    for (const LayoutRadio& def : kRadios) {
        if (CSFRadioBox* r = GetRadio(def.id))
            r->SetToolTipText(Translate(def.tip));
    }
}
