/*
 * Makes a dark child view, 960 by 50 at creation; when the host is already gone, the view is
 * created with a null parent.
 */
#include "PlayWinManager/bottompanelview.h"

#include "ui/sffactory.h"

CSFView* CreateBottomPanelView(ISFViewEvent* sink, const std::weak_ptr<IPlayWinTimeLineHost>& owner)
{
    std::shared_ptr<IPlayWinTimeLineHost> host = owner.lock();
    CSFView* view = SFCreateView(sink);
    view->SetBGClr(0x1D1D1Du);
    view->Create(L"", L"MainTimeLine", 0x50000000, RECT{0, 0, 960, 50}, host ? host->GetTimeLineParent() : nullptr,
                 103);
    return view;
}
