// ICutModeDlg: the cut-video dialog as the tool-box bar drives it: the bar
// opens it over the main window for the focused play window and closes it.
// The cut dialog (CCutVideoDlgEventImp) implements it; tests give a fake that
// records the calls. (What the export side asks of the same dialog is
// ToolBox/Export/icutvideodlg.h.)
//
// Threading: ML_MAIN only.
#pragma once

class CSFDialog;

class ICutModeDlg {
public:
    virtual ~ICutModeDlg() = default;
    virtual CSFDialog* GetDlg() const = 0;
    // Takes start..end of the window as the cut range (fractions 0 and 1:
    // the whole range, the form the bar uses).
    virtual void SetCutRange(int press, int window, int start, int end, float startFraction, float endFraction) = 0;
    // 0 idle, 1 idle with the progress reset.
    virtual void SetCutState(int state) = 0;
    // true pauses the cut window's playback; false resumes it when it paused it.
    virtual void PausePlayback(bool pause) = 0;
    virtual void EnableChannelSelect(bool enable) = 0;
    // Ends cut mode: hides the dialog, unchecks the tool-box bar's Video Cut.
    virtual void CloseCutMode() = 0;
};
