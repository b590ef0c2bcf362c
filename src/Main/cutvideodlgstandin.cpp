/*
 * Makes a hidden popup window titled for cutting and stores the cut settings it is handed. Create
 * builds the object, then its window, and returns null when no window could be made. CloseCutMode
 * undoes the mode and tells the creator through the callback.
 */
#include "cutvideodlgstandin.h"

#include <QWidget>

#include "services/translate.h"
#include "services/uisizescale.h"
#include "toolbarskin.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"

std::shared_ptr<CCutVideoDlgStandIn> CCutVideoDlgStandIn::Create(void* parentWnd, std::function<void()> onClose)
{
    std::shared_ptr<CCutVideoDlgStandIn> self(new CCutVideoDlgStandIn());
    self->m_onClose = std::move(onClose);
    self->m_dlg = SFCreateDialog(self.get(), static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (!self->m_dlg)
        return nullptr;
    const int s = GetUiSizeScale();
    DialogStyle style;
    FillPopupDialogStyle(style, PopupSkin::VideoInfo, s);
    self->m_dlg->SetSkin(&style);
    self->m_dlg->Create(L"", nullptr);
    self->m_dlg->SetWindowTextW(Translate(L"Video Cut"));
    self->m_dlg->MoveWindow(0, 0, ScaledSize(420, s), ScaledSize(260, s));
    self->m_dlg->SetDrawBackGround(1);
    self->m_dlg->ShowWindow(0);
    return self;
}

CCutVideoDlgStandIn::~CCutVideoDlgStandIn()
{
    if (m_dlg && GetUIWnd())
        SFDestroyDialog(m_dlg);
}

// Keeps the window and the two whole-number bounds; the first argument and both fractional ones
// are dropped.
void CCutVideoDlgStandIn::SetCutRange(int, int window, int start, int end, double, double)
{
    m_window = window;
    m_start = start;
    m_end = end;
}

void CCutVideoDlgStandIn::CloseCutMode()
{
    if (m_dlg)
        m_dlg->ShowWindow(0);
    m_state = 0;
    m_paused = false;
    // Called last, so the callback already finds the window hidden and the state and pause reset.
    if (m_onClose)
        m_onClose();
}
