#include "PlayWinManager/playareacommands.h"

#include "PlayWinManager/playwinmanager_uilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"

#include <algorithm>
#include <functional>

using namespace TessaroBase;

namespace {

template <class M, class... A>
void PostToPlay(const std::shared_ptr<CPlayManagerUILogic>& logic, const char* name, M member, A&&... args)
{
    std::shared_ptr<CPlayManagerPlayLogic> play = logic->GetPlayLogic();
    if (!play)
        return;
    SF_POST_TASK(ML_PLAY, MakeTask(play, member, std::forward<A>(args)...), name, "CPlayAreaCommands");
}

// Writes a change into the records of the windows the handles play in.
void ChangeRecords(const std::shared_ptr<CPlayManagerUILogic>& logic, const std::vector<void*>& handles,
                   const std::function<void(_QUERY_FILE_INFO&)>& change)
{
    for (const auto& hw : logic->GetHandleWindowMap()) {
        if (std::find(handles.begin(), handles.end(), hw.first) != handles.end())
            logic->ChangeWindowPlayRecord(hw.second, change);
    }
}

}  // namespace

std::shared_ptr<std::vector<void*>> CPlayAreaCommands::Handles(const std::shared_ptr<CPlayManagerUILogic>& logic,
                                                                int window) const
{
    auto handles = std::make_shared<std::vector<void*>>();
    for (const auto& hw : logic->GetHandleWindowMap()) {
        if (logic->IsSynPlay() || window < 0 || hw.second == window)
            handles->push_back(hw.first);
    }
    return handles;
}

int CPlayAreaCommands::GetOpeningCount()
{
    auto logic = m_logic.lock();
    return logic ? logic->GetOpeningCount() : 0;
}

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

int CPlayAreaCommands::IsClosing()
{
    auto logic = m_logic.lock();
    return logic ? logic->IsClosing() : 0;
}

void CPlayAreaCommands::Pause(int pause, int window)
{
    auto logic = m_logic.lock();
    if (!logic)
        return;
    auto handles = Handles(logic, window);
    ChangeRecords(logic, *handles, [pause](_QUERY_FILE_INFO& r) { r.paused = pause ? 1 : 0; });
    PostToPlay(logic, "&CPlayManagerPlayLogic::Task_Pause", &CPlayManagerPlayLogic::Task_Pause, handles, pause);
}

void CPlayAreaCommands::SetPlayDirection(int forward, int window)
{
    auto logic = m_logic.lock();
    if (!logic)
        return;
    auto handles = Handles(logic, window);
    ChangeRecords(logic, *handles, [forward](_QUERY_FILE_INFO& r) { r.forward = forward ? 1 : 0; });
    PostToPlay(logic, "&CPlayManagerPlayLogic::Task_SetPlayDirection", &CPlayManagerPlayLogic::Task_SetPlayDirection,
               handles, forward);
}

void CPlayAreaCommands::SetPlaySpeed(int index, float factor, int window)
{
    auto logic = m_logic.lock();
    if (!logic)
        return;
    auto handles = Handles(logic, window);
    ChangeRecords(logic, *handles, [index](_QUERY_FILE_INFO& r) { r.speedIndex = index; });
    PostToPlay(logic, "&CPlayManagerPlayLogic::Task_SetPlaySpeed", &CPlayManagerPlayLogic::Task_SetPlaySpeed, handles,
               factor);
}

void CPlayAreaCommands::OneStepPlay(int forward)
{
    auto logic = m_logic.lock();
    if (!logic || logic->IsSynPlay())
        return;
    PostToPlay(logic, "&CPlayManagerPlayLogic::Task_OneStepPlay", &CPlayManagerPlayLogic::Task_OneStepPlay,
               Handles(logic, -1), forward);
}

void CPlayAreaCommands::SetRepeatPlay(int on)
{
    if (auto logic = m_logic.lock())
        logic->SetRepeatPlay(on);
}

void CPlayAreaCommands::SetMutePlay(int mute)
{
    auto logic = m_logic.lock();
    if (!logic)
        return;
    PostToPlay(logic, "&CPlayManagerPlayLogic::Task_MutePlay", &CPlayManagerPlayLogic::Task_MutePlay,
               Handles(logic, -1), mute);
}

void CPlayAreaCommands::SetPlayVolume(int volume)
{
    auto logic = m_logic.lock();
    if (!logic)
        return;
    volume = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
    PostToPlay(logic, "&CPlayManagerPlayLogic::Task_SetPlayVolume", &CPlayManagerPlayLogic::Task_SetPlayVolume,
               Handles(logic, -1), 2 * volume - 100);
}

void CPlayAreaCommands::PlayStartHead()
{
    auto logic = m_logic.lock();
    if (!logic)
        return;
    for (void* h : *Handles(logic, -1))
        PostToPlay(logic, "&CPlayManagerPlayLogic::Task_SeekRelativePos", &CPlayManagerPlayLogic::Task_SeekRelativePos,
                   h, 0.0f);
}

void CPlayAreaCommands::SetSynPlay(int on)
{
    if (auto logic = m_logic.lock())
        logic->SetSynPlay(on);
}

void CPlayAreaCommands::CloseFiles(void* handle, int window)
{
    if (auto logic = m_logic.lock())
        logic->CloseFiles(handle, window);
}

// Audio focus and fisheye parameters come with the play commands of the UI
// logic; until then the play area asks for nothing here.
void CPlayAreaCommands::ChangeAudio(int, int) {}
void CPlayAreaCommands::SetFisheyeParameter(int, int, int, int) {}
void CPlayAreaCommands::UpdateFisheyeWindows(int) {}
