/*
 * Passes play-area commands and queries on to the play logic. Each method locks m_logic for the
 * length of its own call, so the logic cannot be destroyed halfway through it. Once the logic is
 * gone, commands do nothing and queries answer 0 or false.
 */
#include "PlayWinManager/playareacommands.h"

#include "PlayWinManager/playwinmanager_uilogic.h"

int CPlayAreaCommands::GetOpeningCount()
{
    auto logic = m_logic.lock();
    return logic ? logic->GetOpeningCount() : 0;
}

// When the logic is gone, out is not written, so a caller must test the result before reading it.
bool CPlayAreaCommands::FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out)
{
    auto logic = m_logic.lock();
    return logic && logic->FindWindowPlayRecord(window, out);
}

int CPlayAreaCommands::IsSynPlay()
{
    auto logic = m_logic.lock();
    return logic ? logic->IsSynPlay() : 0;
}

// The answer 0 also covers a logic that no longer exists, so it does not prove that the logic is
// still there.
int CPlayAreaCommands::IsClosing()
{
    auto logic = m_logic.lock();
    return logic ? logic->IsClosing() : 0;
}

void CPlayAreaCommands::Pause(int pause, int window)
{
    if (auto logic = m_logic.lock())
        logic->Pause(pause, window);
}

void CPlayAreaCommands::SetPlayDirection(int forward, int window)
{
    if (auto logic = m_logic.lock())
        logic->SetPlayDirection(forward, window);
}

void CPlayAreaCommands::SetPlaySpeed(int index, float factor, int window)
{
    if (auto logic = m_logic.lock())
        logic->SetPlaySpeed(index, factor, window);
}

void CPlayAreaCommands::OneStepPlay(int forward)
{
    if (auto logic = m_logic.lock())
        logic->OneStepPlay(forward);
}

void CPlayAreaCommands::SetRepeatPlay(int on)
{
    if (auto logic = m_logic.lock())
        logic->SetRepeatPlay(on);
}

void CPlayAreaCommands::SetMutePlay(int mute)
{
    if (auto logic = m_logic.lock())
        logic->SetMutePlay(mute);
}

void CPlayAreaCommands::SetPlayVolume(int volume)
{
    if (auto logic = m_logic.lock())
        logic->SetPlayVolume(volume);
}

void CPlayAreaCommands::PlayStartHead()
{
    if (auto logic = m_logic.lock())
        logic->PlayStartHead();
}

void CPlayAreaCommands::SetSynPlay(int on)
{
    // The second argument is fixed to null; callers of this interface can only switch the mode.
    if (auto logic = m_logic.lock())
        logic->SetSynPlay(on, nullptr);
}

void CPlayAreaCommands::CloseFiles(void* handle, int window)
{
    if (auto logic = m_logic.lock())
        logic->CloseFiles(handle, window);
}

void CPlayAreaCommands::ChangeAudio(int newWindow, int oldWindow)
{
    if (auto logic = m_logic.lock())
        logic->ChangeAudio(newWindow, oldWindow);
}

void CPlayAreaCommands::SetFisheyeParameter(int installType, int mode, int width, int height)
{
    // The casts do not check the range, so callers must pass numbers that are values of the two
    // enums.
    if (auto logic = m_logic.lock())
        logic->SetFisheyeParameter(static_cast<FISHEYE_MOUNTMODE>(installType),
                                   static_cast<FISHEYE_CALIBRATMODE>(mode), width, height);
}

void CPlayAreaCommands::UpdateFisheyeWindows(int window)
{
    if (auto logic = m_logic.lock())
        logic->UpdateFisheyeWindows(window);
}
