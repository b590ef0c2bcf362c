// IPlayAreaMainFrame: what the play area's screens need of the main window
// beyond IPlayWinMainFrame: its widget, full screen, the file-list pane and
// its play flag, a dropped or chosen file and the settings screen's rotation. The main window implements it; tests and the
// display tests use a stand-in.
//
// Threading: ML_MAIN only.
#pragma once

#include "PlayWinManager/iplaywinfilelist.h"
#include "PlayWinManager/iplaywinmainframe.h"
#include "ui/sfwintypes.h"

#include <memory>

class IPlayAreaMainFrame : public IPlayWinMainFrame {
public:
    // The main window's widget: parent of the play-window screen's view.
    virtual void* GetUIWnd() = 0;
    virtual bool IsFullScreen() = 0;
    // Non-zero when the main window changed to (or from) full screen.
    virtual int SetFullScreen(bool on) = 0;
    // Shows or hides the file list's view and lays the panes out again.
    virtual void LayoutFileListPane(bool shown) = 0;
    // Opens a path exactly like a file dropped on the main window.
    virtual void OnDlgFileDrop(const wchar_t* path) = 0;
    // The file list's Open File dialog: it lists every accepted recording
    // type and opens the chosen file like a drop.
    virtual void OpenFileDialog() = 0;
    virtual std::shared_ptr<IPlayWinFileList> GetFileList() = 0;
    // The file list's play flag (1: a chosen recording plays at once).
    virtual void SetFileListPlayFlag(int flag) = 0;
    // The settings screen turns pictures.
    virtual bool IsRotated() = 0;
    virtual void GetDlgWindowRect(RECT* rect) = 0;
    virtual void ActiveWindow() = 0;
    // The title bar's system-load popup goes (a click on the play area).
    virtual void HideCpuPopup() = 0;
};
