// IPlayAreaTopToolBar: the top tool bar of the play area as the play-window
// screen uses it: its view, the focused window's play state, the snapshot and
// its continuous-shooting (193) and amplification (194) toggles.
//
// Threading: ML_MAIN only.
#pragma once

#include "ui/sfview.h"

#include <string>

class IPlayAreaTopToolBar {
public:
    virtual ~IPlayAreaTopToolBar() = default;
    virtual CSFView* GetView() = 0;
    virtual void SetPlayState(const std::wstring& path, int shooting, int zoom, int drag) = 0;
    virtual void SnapPicture() = 0;
    virtual int IsButtonChecked(int id) = 0;
    virtual void RADIO_OnClicked(int checked, int id, POINT point) = 0;
};
