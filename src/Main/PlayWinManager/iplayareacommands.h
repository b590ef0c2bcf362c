// IPlayAreaCommands: the play commands that the screens of the play area (play
// bar, fisheye popup, play-window screen) give the play UI logic, by the UI
// logic's own names. CPlayAreaCommands forwards them to a CPlayManagerUILogic;
// tests give a recording fake.
//
// window -1 means the current window where a command takes a window.
//
// Threading: ML_MAIN only.
#pragma once

#include "services/query_file_info.h"

class IPlayAreaCommands {
public:
    virtual ~IPlayAreaCommands() = default;

    // ---- state ----
    virtual int GetOpeningCount() = 0;
    virtual bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) = 0;
    virtual int IsSynPlay() = 0;
    virtual int IsClosing() = 0;

    // ---- play bar ----
    virtual void Pause(int pause, int window) = 0;
    virtual void SetPlayDirection(int forward, int window) = 0;
    virtual void SetPlaySpeed(int index, float factor, int window) = 0;
    virtual void OneStepPlay(int forward) = 0;
    virtual void SetRepeatPlay(int on) = 0;
    virtual void SetMutePlay(int mute) = 0;
    virtual void SetPlayVolume(int volume) = 0;
    virtual void PlayStartHead() = 0;
    virtual void SetSynPlay(int on) = 0;
    virtual void CloseFiles(void* handle, int window) = 0;

    // ---- play-window screen and fisheye popup ----
    virtual void ChangeAudio(int newWindow, int oldWindow) = 0;
    virtual void SetFisheyeParameter(int installType, int mode, int width, int height) = 0;
    virtual void UpdateFisheyeWindows(int window) = 0;
};
