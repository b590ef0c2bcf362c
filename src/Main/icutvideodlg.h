// ICutVideoDlg: the cut-video dialog as the tool-box bar drives it. The
// timelines' cut dialog implements it; until it lands, CCutVideoDlgStandIn
// (a hidden dialog that keeps the calls' state) stands in.
//
// Threading: ML_MAIN only.
#pragma once

class CSFDialog;

class ICutVideoDlg {
public:
    virtual ~ICutVideoDlg() = default;
    virtual CSFDialog* GetDlg() = 0;
    // Takes start..end of the window as the cut range.
    virtual void SetCutRange(int reserved, int window, int start, int end, double from, double to) = 0;
    // 0 idle, 1 idle with the progress reset.
    virtual void SetCutState(int state) = 0;
    // true pauses the cut window's playback; false resumes it when it paused it.
    virtual void PausePlayback(bool pause) = 0;
    virtual void EnableChannelSelect(bool enable) = 0;
    // Ends cut mode: hides the dialog, unchecks the tool-box bar's Video Cut.
    virtual void CloseCutMode() = 0;
};
