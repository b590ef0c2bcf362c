/*
 * Runs the main window's top bar: logo, buttons, bottom line and the CPU popup. CreateToolBar
 * makes the object and then its view; OnCreate fills the view and OnSize places the parts from
 * ComputeToolBarLayout. Clicks act on the main window, which is held weakly, so each handler locks
 * it first and does nothing to it once it is gone.
 */
#include "toolbareventimp.h"

#include "imainframeplayarea.h"
#include "mainframe.h"
#include "screenscale.h"
#include "services/translate.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"

namespace {

// Makes a button with a 1 by 1 start size, which OnSize replaces. The button is shown at the end,
// so a caller that wants it hidden must hide it afterwards. A null disabled picture becomes an
// empty name.
CSFButton* MakeBarButton(void* parent, UINT id, const wchar_t* tip, const wchar_t* normal, const wchar_t* hover,
                         const wchar_t* pressed, const wchar_t* disabled)
{
    CSFButton* b = SFCreateButton(nullptr);
    b->Create(L"", WS_VISIBLE | 0x00010000, RECT{0, 0, 1, 1}, parent, id);
    ImageButtonStyle style;
    style.strNormal = normal;
    style.strHover = hover;
    style.strPressed = pressed;
    style.strDisabled = disabled ? disabled : L"";
    b->SetSkin(&style);
    b->SetToolTipText(Translate(tip));
    b->ShowWindow(1);
    return b;
}

// Swaps the pictures of an existing button; the disabled picture is left at the style's default.
void SetButtonImages(CSFButton* b, const wchar_t* normal, const wchar_t* hover, const wchar_t* pressed)
{
    ImageButtonStyle style;
    style.strNormal = normal;
    style.strHover = hover;
    style.strPressed = pressed;
    b->SetSkin(&style);
}

}  // namespace

// Setting and CPU have buttons but no entry in this map.
SF_BEGIN_MSGMAP(CToolBarEventImp)
SF_ON_COMMAND(CToolBarEventImp::kIdMin, OnBtnMin)
SF_ON_COMMAND(CToolBarEventImp::kIdMax, ToggleMaximize)
SF_ON_COMMAND(CToolBarEventImp::kIdClose, OnBtnClose)
SF_END_MSGMAP()

std::shared_ptr<CToolBarEventImp> CreateToolBar(const std::shared_ptr<CMainFrameEventImp>& mainWindow)
{
    auto bar = std::make_shared<CToolBarEventImp>(mainWindow);
    // The view is made in a second step because OnCreate calls shared_from_this, which works only
    // once a shared_ptr owns the bar.
    bar->InitView();
    return bar;
}

CToolBarEventImp::CToolBarEventImp(const std::shared_ptr<CMainFrameEventImp>& mainWindow) : m_mainWindow(mainWindow)
{
}

CToolBarEventImp::~CToolBarEventImp()
{
    // The CPU popup is let go first, while the bar's view still exists.
    m_cpuDlg.reset();
    if (m_view)
        SFDestroyView(m_view);
}

void CToolBarEventImp::InitView()
{
    auto main = m_mainWindow.lock();
    // With the main window gone, the view is created without a parent.
    void* parent = main ? main->GetUIWnd() : nullptr;
    m_view = SFCreateView(this);
    m_view->SetBGClr(0x1D1D1Du);
    m_view->Create(L"ToolBar", L"ToolBar", WS_VISIBLE | 0x40000000u, RECT{0, 0, 1, 1}, parent, kIdView);
}

int CToolBarEventImp::OnCreate()
{
    void* wnd = GetUIWnd();
    m_logo = SFCreatePictureCtrl(nullptr);
    m_logo->Create(L"", WS_VISIBLE, RECT{0, 0, 1, 1}, wnd, static_cast<UINT>(-1));
    m_logo->SetImage(L"logo.png");
    m_logo->ShowWindow(1);

    m_bottomLine = SFCreateView(nullptr);
    m_bottomLine->SetBGClr(0xa335u);
    m_bottomLine->Create(L"", L"", WS_VISIBLE | 0x40000000u, RECT{0, 0, 1, 1}, wnd, 0);

    m_setting = MakeBarButton(wnd, kIdSetting, L"Setting", L"btn_setting_n.png", L"btn_setting_h.png",
                              L"btn_setting_p.png", L"btn_setting_d.png");
    // Hidden after MakeBarButton has shown it, as is the CPU button below; OnSize still gives both
    // a place.
    m_setting->ShowWindow(0);
    m_cpu = MakeBarButton(wnd, kIdCpu, L"CPU", L"btn_cpu_n.png", L"btn_cpu_h.png", L"btn_cpu_p.png",
                          L"btn_cpu_d.png");
    m_cpu->ShowWindow(0);
    m_close = MakeBarButton(wnd, kIdClose, L"Close", L"btn_close_n.png", L"btn_close_h.png", L"btn_close_p.png",
                            nullptr);
    m_min = MakeBarButton(wnd, kIdMin, L"Min", L"btn_minimize_n.png", L"btn_minimize_h.png", L"btn_minimize_d.png",
                          nullptr);
    m_max = MakeBarButton(wnd, kIdMax, L"Max", L"btn_maximize_n.png", L"btn_maximize_h.png",
                          L"btn_maximize_p.png", nullptr);
    m_cpuDlg = CreateCpuDlg(shared_from_this());
    return 1;
}

// Returns null for an unknown id, and for a known one until OnCreate has made the button.
CSFButton* CToolBarEventImp::GetButton(UINT id) const
{
    switch (id) {
    case kIdClose:
        return m_close;
    case kIdMin:
        return m_min;
    case kIdMax:
        return m_max;
    case kIdSetting:
        return m_setting;
    case kIdCpu:
        return m_cpu;
    default:
        return nullptr;
    }
}

// Pure arithmetic on the bar size and scale, with no controls touched. Buttons are placed from the
// right edge inwards, the logo from the left. For a bar of 1000 by 40 at scale 1, the gap is 12
// and a button is 15 wide, so close starts at x 973, max at 946, min at 919, cpu at 868 and
// setting at 841, all at y 12.
ToolBarLayout ComputeToolBarLayout(int cx, int cy, float s)
{
    ToolBarLayout out;
    const int gap = static_cast<int>(12 * s);
    const int logoW = static_cast<int>(137 * s - 1);
    const int logoH = static_cast<int>(24 * s - 1);
    const int logoX = static_cast<int>(6 * s);
    const int logoY = (cy - logoH) / 2;
    out.logo = RECT{logoX, logoY, logoX + logoW, logoY + logoH};
    const int w = static_cast<int>(16 * s - 1);
    const int y = (cy - w) / 2;
    auto at = [y, w](int x) { return RECT{x, y, x + w, y + w}; };
    const int closeX = cx - w - gap;
    const int maxX = closeX - w - gap;
    const int minX = maxX - w - gap;
    // The triple gap sets the CPU and Setting pair apart from the window buttons.
    const int cpuX = minX - w - 3 * gap;
    const int settingX = cpuX - w - gap;
    out.close = at(closeX);
    out.max = at(maxX);
    out.min = at(minX);
    out.cpu = at(cpuX);
    out.setting = at(settingX);
    // The line takes the lowest pixel row at every scale.
    out.line = RECT{0, cy - 1, cx, cy};
    return out;
}

void CToolBarEventImp::OnSize(UINT, int cx, int cy)
{
    // The logo is the first part OnCreate makes; a size event before that has nothing to move.
    if (!m_logo)
        return;
    ToolBarLayout l = ComputeToolBarLayout(cx, cy, g_fSizeScale);
    m_logo->MoveWindow(&l.logo);
    m_close->MoveWindow(&l.close);
    m_max->MoveWindow(&l.max);
    m_min->MoveWindow(&l.min);
    m_cpu->MoveWindow(&l.cpu);
    m_setting->MoveWindow(&l.setting);
    m_bottomLine->MoveWindow(&l.line);
}

// A press on the bar itself closes open popups, both those of the play area and the CPU popup.
void CToolBarEventImp::OnLButtonDown(UINT, POINT)
{
    if (auto main = m_mainWindow.lock()) {
        if (auto area = main->GetPlayWinManager())
            area->HidePopups();
    }
    if (m_cpuDlg)
        m_cpuDlg->Hide();
}

void CToolBarEventImp::OnLButtonDblClk(UINT, POINT) { ToggleMaximize(); }

void CToolBarEventImp::OnBtnMin()
{
    auto main = m_mainWindow.lock();
    if (!main || !main->GetDialog())
        return;
    main->GetDialog()->MacShowMinimize(true);
}

void CToolBarEventImp::ToggleMaximize()
{
    auto main = m_mainWindow.lock();
    if (!main || !main->GetDialog())
        return;
    CSFDialog* dlg = main->GetDialog();
    // The branch follows the window's real state, not the button's. Full screen counts as
    // maximized, so the button then leads back to the normal size. Picture and tooltip name the
    // next action: "Max" after restoring, "Restore" after maximizing.
    if (dlg->IsDlgZoomed() || main->IsFullScreen()) {
        SetButtonImages(m_max, L"btn_maximize_n.png", L"btn_maximize_h.png", L"btn_maximize_p.png");
        m_max->SetToolTipText(Translate(L"Max"));
        dlg->MacShowMaximize(false);
    } else {
        SetButtonImages(m_max, L"btn_restore_n.png", L"btn_restore_h.png", L"btn_restore_p.png");
        m_max->SetToolTipText(Translate(L"Restore"));
        dlg->MacShowMaximize(true);
    }
}

void CToolBarEventImp::OnBtnClose()
{
    auto main = m_mainWindow.lock();
    if (!main || !main->GetDialog())
        return;
    // Popups are closed before the main window is hidden, so none stays on screen alone. WM_CLOSE
    // is sent last, since its handling may end the window that the earlier steps use.
    if (m_cpuDlg)
        m_cpuDlg->Hide();
    if (auto area = main->GetPlayWinManager())
        area->CloseAllPopups();
    main->GetDialog()->ShowWindow(0);
    main->GetDialog()->SendDlgMessage(WM_CLOSE, 0, 0);
}

void CToolBarEventImp::ShowSysInfo(_tagSysData data)
{
    // Figures that arrive while there is no CPU popup are dropped.
    if (m_cpuDlg)
        m_cpuDlg->SetSysInfo(data);
}
