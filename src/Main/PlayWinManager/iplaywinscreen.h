// IPlayWinScreen: the play-window screen as the play UI logic and its
// listener see it: the video grid, the bars, popups and dialogs that show a
// window's state, and the screens it reaches through the main window (file
// list, both timelines, the main window itself). Every getter may answer
// null; callers skip what is missing.
//
// Threading: ML_MAIN only, except CanShowTrace, which the play logic calls
// from ML_PLAY (implementations answer from a value they guard).
#pragma once

#include "PlayManager/iplayobjectlistener.h"
#include "PlayWinManager/iplaywinfilelist.h"
#include "PlayWinManager/iplaywinmainframe.h"
#include "PlayWinManager/iplaywintimeline.h"
#include "video/sfvideowindow.h"

#include <memory>
#include <string>

class IPlayWinScreen {
public:
    virtual ~IPlayWinScreen() = default;

    virtual CSFVideoWindow* GetVideoWindow() = 0;
    virtual std::shared_ptr<IPlayWinFileList> GetFileList() = 0;
    virtual std::shared_ptr<IPlayWinTimeLine> GetMainTimeLine() = 0;
    virtual std::shared_ptr<IPlayWinTimeLine> GetDetailTimeLine() = 0;
    virtual std::shared_ptr<IPlayWinMainFrame> GetMainFrame() = 0;

    // Top tool bar: the file name ("" shows "Ready") and its three toggles.
    virtual void SetTopToolBarPlayState(const std::wstring& name, int snap, int zoom, int drag) = 0;
    // Play bar: Play/Pause (180), Reverse (186); speed label by speed index.
    virtual void SetPlayBarButtonState(int id, bool on) = 0;
    virtual void SetPlayBarSpeedLabel(int speedIndex) = 0;
    virtual bool IsSynchroChecked() = 0;
    // The cut dialog learns that the window stopped playing.
    virtual void OnCutWindowClosed(int window) = 0;
    virtual void EnableFishEyeButton(int on) = 0;
    // A window began or stopped playing (the buttons that follow the focused
    // window's recording change).
    virtual void OnWindowPlayChanged() {}
    // Split popup: 1 or 2 for the chosen split, else 0.
    virtual int GetSplitMode() = 0;
    // Fisheye popup.
    virtual int GetFishEyeInstallType() = 0;
    virtual int GetFishEyeMode() = 0;
    // Fills and shows the video-information dialog.
    virtual void ShowVideoInfo(const std::wstring& resolution, const std::wstring& frameRate,
                               const std::wstring& length, const std::wstring& size, const std::wstring& path) = 0;
    // The window whose route the map shows (-1: none), and a GPS point for it.
    virtual int GetMapWindow() = 0;
    virtual void AddGpsPoint(const VideoGPS& record) = 0;
    virtual void SetFocusSubWin(int window) = 0;
    // Overlay tracks may be shown (ML_PLAY).
    virtual bool CanShowTrace() = 0;

    // ---- play commands (bodies: what a screen without the part does) ----
    // Play bar: Play/Pause (180) shows playing; Synchro (185) is checked.
    virtual int IsPlayChecked() { return 1; }
    // Fisheye popup: selects mounting and mode and applies them with the
    // cell size (through CPlayManagerUILogic::SetFisheyeParameter); applies
    // its current choice again with a new cell size.
    virtual void SetFishEyeState(int mount, int mode, int width, int height)
    {
        (void)mount, (void)mode, (void)width, (void)height;
    }
    virtual void ApplyFishEyeMode(int fromUser, int width, int height) { (void)fromUser, (void)width, (void)height; }
};
