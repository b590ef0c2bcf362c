#pragma once
// Factories of the video window and the play-progress panel: the only places
// that name their Qt classes. The screen then calls the facade's SetSkin and
// Create. Both controls belong to their Qt parent and go with it.
//
// Threading: GUI thread only.

#include "video/sfplayprogresspanel.h"
#include "video/sfvideowindow.h"

// mode: 0 normal, 1 layout editor; maxRows x maxColumns cells are made by
// Create in mode 0 (a negative limit counts as 0, a limit above 16 as 16).
CSFVideoWindow* SFCreateVideoWindow(int mode, ISFVideoWindowEvent* sink, int maxRows, int maxColumns);
CSFPlayProgressPanel* SFCreatePlayProgressPanel(IPlayProgressEvent* sink);
