#include "toolboxprogram.h"

#include "../../support/inprocessprogram.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "itoolbarowner.h"
#include "playareascreen.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "ui/sfdialog.h"

namespace progtest {

std::shared_ptr<CToolBoxBarEventImp> ToolBoxBarOf(const InProcessProgram& program)
{
    auto area = program.Area();
    auto screen = area ? area->GetScreen() : nullptr;
    return screen ? screen->GetToolBoxBar() : nullptr;
}

bool OpenFromToolBox(CToolBoxBarEventImp& bar, CSFDialog* window)
{
    auto toolBox = bar.GetToolBoxDlg();
    auto owner = bar.GetOwner();
    if (!toolBox || !owner || !window) return false;
    bar.OnToolBoxClicked();
    const bool popupShown = toolBox->GetDialog()->IsDlgVisible() != 0;
    toolBox->Hide();
    RECT main{}, own{};
    owner->GetMainWindowRect(&main);
    window->GetDlgWindowRect(&own);
    const int w = own.right - own.left + 1, h = own.bottom - own.top + 1;
    const POINT at = CToolBoxDlgEventImp::CentreOver(main, w, h);
    window->MoveWindow(at.x, at.y, w, h);
    window->ShowWindow(1);
    return popupShown && toolBox->GetDialog()->IsDlgVisible() == 0;
}

}  // namespace progtest
