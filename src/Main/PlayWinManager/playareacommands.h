// CPlayAreaCommands: IPlayAreaCommands over the play UI logic: each command is
// the UI logic's method of the same name.
//
// Threading: ML_MAIN only. Holds the UI logic weakly: commands after it has
// gone do nothing.
#pragma once

#include "PlayWinManager/iplayareacommands.h"

#include <memory>

class CPlayManagerUILogic;

class CPlayAreaCommands : public IPlayAreaCommands {
public:
    explicit CPlayAreaCommands(std::weak_ptr<CPlayManagerUILogic> logic) : m_logic(std::move(logic)) {}

    int GetOpeningCount() override;
    bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) override;
    int IsSynPlay() override;
    int IsClosing() override;
    void Pause(int pause, int window) override;
    void SetPlayDirection(int forward, int window) override;
    void SetPlaySpeed(int index, float factor, int window) override;
    void OneStepPlay(int forward) override;
    void SetRepeatPlay(int on) override;
    void SetMutePlay(int mute) override;
    void SetPlayVolume(int volume) override;
    void PlayStartHead() override;
    void SetSynPlay(int on) override;
    void CloseFiles(void* handle, int window) override;
    void ChangeAudio(int newWindow, int oldWindow) override;
    void SetFisheyeParameter(int installType, int mode, int width, int height) override;
    void UpdateFisheyeWindows(int window) override;

private:
    std::weak_ptr<CPlayManagerUILogic> m_logic;
};
