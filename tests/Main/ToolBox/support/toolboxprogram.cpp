/*
 * Drives the tool box by button clicks: the bar is found through the play area's screen, its popup
 * is opened and the chosen tool's button is clicked. A modal tool holds that click until its
 * window closes, so the work for it is handed to a timer that fires in the event loop of the modal
 * run.
 */
#include "toolboxprogram.h"

#include <QAbstractButton>
#include <QTimer>

#include "../../support/inprocessprogram.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "itoolbarowner.h"
#include "playareascreen.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"

namespace progtest {

std::shared_ptr<CToolBoxBarEventImp> ToolBoxBarOf(const InProcessProgram& program)
{
    auto area = program.Area();
    auto screen = area ? area->GetScreen() : nullptr;
    return screen ? screen->GetToolBoxBar() : nullptr;
}

bool PickTool(CToolBoxBarEventImp& bar, unsigned toolId)
{
    auto toolBox = bar.GetToolBoxDlg();
    if (!toolBox) return false;
    bar.OnToolBoxClicked();
    // Read before the click, since a good pick needs the popup shown first and hidden afterwards.
    const bool popupShown = toolBox->GetDialog()->IsDlgVisible() != 0;
    CSFButton* tool = nullptr;
    switch (toolId) {
    case CToolBoxDlgEventImp::kIdFormatting: tool = toolBox->GetFormattingButton(); break;
    case CToolBoxDlgEventImp::kIdMap: tool = toolBox->GetMapButton(); break;
    case CToolBoxDlgEventImp::kIdPreview: tool = toolBox->GetPreviewButton(); break;
    case CToolBoxDlgEventImp::kIdWatermark: tool = toolBox->GetWatermarkButton(); break;
    case CToolBoxDlgEventImp::kIdTranscode: tool = toolBox->GetTranscodeButton(); break;
    // Hidden in the popup: its command is sent as its click would.
    case CToolBoxDlgEventImp::kIdDownload: tool = toolBox->GetDownloadButton(); break;
    default: break;
    }
    // An unknown toolId leaves tool null; the cast then gives null and the pick fails.
    auto* button = dynamic_cast<QAbstractButton*>(tool);
    if (!popupShown || !button) return false;
    button->click();
    return toolBox->GetDialog()->IsDlgVisible() == 0;
}

bool RunModalTool(CToolBoxBarEventImp& bar, unsigned toolId, CSFDialog* window, const std::function<void()>& body)
{
    bool ran = false;
    auto* timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, window, &body, &ran]() {
        if (!window->IsDlgVisible()) return;
        // Stopped before body runs, so that events body pumps cannot start it again.
        timer->stop();
        timer->deleteLater();
        ran = true;
        body();
        if (window->IsDlgVisible()) window->ShowWindow(0);
    });
    timer->start();
    const bool picked = PickTool(bar, toolId);
    // A timer that never saw the window still refers to ran and body, so it must go before this
    // call returns.
    if (!ran) delete timer;
    return picked && ran;
}

}  // namespace progtest
