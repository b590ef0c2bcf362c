// The view of a bottom panel of the play-window screen (the main and the
// detail timeline share its name, id and colour): made for sink under the
// host's panel parent; the sink's OnCreate runs inside.
//
// Threading: ML_MAIN only. The view is owned by its Qt parent.
#pragma once

#include "PlayWinManager/iplaywintimelinehost.h"

#include "ui/sfview.h"

#include <memory>

CSFView* CreateBottomPanelView(ISFViewEvent* sink, const std::weak_ptr<IPlayWinTimeLineHost>& owner);
