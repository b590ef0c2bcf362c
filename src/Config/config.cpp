/*
 * Builds the hidden settings dialog and carries stored settings into the running program.
 * CreateConfigDlg makes the object, InitWindow creates the logic and the window, and
 * Dlg_OnInitDialog turns g_config into live state: video proportion, spinner values, shortcut map
 * and rotated flag. Later spinner changes go straight back into g_config in memory. Folder-list
 * work is passed on to the logic object.
 */
#include "Config/config.h"

#include <QWidget>

#include "Config/configuilogic.h"
#include "services/configmanager.h"
#include "ui/sffactory.h"
#include "video/sfvideowindow.h"

std::shared_ptr<CConfigEventImp> CreateConfigDlg(void* parentWnd, CSFVideoWindow* videoWindow)
{
    auto screen = std::make_shared<CConfigEventImp>();
    screen->InitWindow(parentWnd, videoWindow);
    return screen;
}

CConfigEventImp::~CConfigEventImp()
{
    // A window still alive here has no parent that deleted it first.
    if (m_dialog && GetUIWnd())
        SFDestroyDialog(m_dialog);
}

int CConfigEventImp::InitWindow(void* parentWnd, CSFVideoWindow* videoWindow)
{
    // shared_from_this needs a shared_ptr that already owns this object, which is why this set-up
    // cannot sit in the constructor; the logic keeps only a weak pointer back, so the two do not
    // keep each other alive.
    m_logic = std::make_shared<CConfigUILogic>(shared_from_this());
    m_videoWindow = videoWindow;
    auto* parent = static_cast<QWidget*>(parentWnd);
    m_dialog = SFCreateDialog(this, parent, Qt::WindowFlags());
    m_dialog->Create(L"", parent);
    m_dialog->ShowWindow(0);
    return 0;
}

void CConfigEventImp::ApplyProportion(CSFVideoWindow* window, int proportion)
{
    if (!window)
        return;
    // Cases 0 to 2 clear the original-scale flag before setting a ratio; case 3 only sets it, and
    // other values leave the window as it was.
    switch (proportion) {
    case 0:
        window->SetOriginalProportion(0);
        window->SetSubWinProportion(4, 3, -1);
        break;
    case 1:
        window->SetOriginalProportion(0);
        window->SetSubWinProportion(16, 9, -1);
        break;
    case 2:
        window->SetOriginalProportion(0);
        window->SetSubWinProportion(0, 0, -1);
        break;
    case 3:
        window->SetOriginalProportion(1);
        break;
    default:
        break;
    }
}

int CConfigEventImp::Dlg_OnInitDialog(bool create)
{
    if (!create)
        return 1;
    m_building = true;
    ApplyProportion(m_videoWindow, g_config.Proportion);

    // Continuous capture: the stored values bounded to the spinners' ranges.
    const int interval = g_config.ShootingInterval;
    const int number = g_config.ShootingNumber;
    void* wnd = GetUIWnd();
    m_interval = SFCreateNumSpiner(this);
    m_interval->Create(L"", RECT{10, 10, 90, 34}, wnd, kIdShootingInterval);
    m_interval->SetRange(1, 100);
    m_interval->SetStep(1);
    m_interval->SetCurrentNum(interval);
    m_number = SFCreateNumSpiner(this);
    m_number->Create(L"", RECT{10, 40, 90, 64}, wnd, kIdShootingNumber);
    m_number->SetRange(1, 200);
    m_number->SetStep(1);
    m_number->SetCurrentNum(number);
    // Reads back what the spinners hold, so a stored number of 250 is kept as 200 in g_config.
    g_config.ShootingInterval = m_interval->GetCurrentNum();
    g_config.ShootingNumber = m_number->GetCurrentNum();
    m_building = false;

    InitShortcutMap();
    m_rotated = g_config.Rotate != 0;
    return 1;
}

void CConfigEventImp::OnCurrentNumChanged(UINT id, int value)
{
    // While the spinners are built, their values are taken once they hold the
    // stored ones.
    if (m_building)
        return;
    if (id == kIdShootingInterval)
        g_config.ShootingInterval = value;
    else if (id == kIdShootingNumber)
        g_config.ShootingNumber = value;
}

void CConfigEventImp::InitShortcutMap() { m_shortcuts = BuildShortcutMap(g_config); }

void CConfigEventImp::UpdateOldPath(const std::vector<std::wstring>& pendingScans)
{
    // The logic exists only after InitWindow; before that the call does nothing.
    if (m_logic)
        m_logic->UpdateOldPath(pendingScans);
}

void CConfigEventImp::SetFileManager(const std::shared_ptr<CFileManager>& model)
{
    if (m_logic)
        m_logic->SetFileManager(model);
}
