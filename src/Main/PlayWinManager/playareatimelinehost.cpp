/*
 * Answers the timelines' questions by locking the weak screen pointer on each call and passing the
 * request to the screen or one of its parts. Every link on the way may be missing: the screen, its
 * play UI logic, its file list, play bar, grid or timeline panel. A missing link ends the call
 * with an empty, false or zero answer. The locked pointer stays in a local so that the screen
 * lives until the call is done.
 */
#include "PlayWinManager/playareatimelinehost.h"

#include "PlayWinManager/maintimeline.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "toolboxbareventimp.h"

void* CPlayAreaTimeLineHost::GetTimeLineParent()
{
    auto screen = m_screen.lock();
    return screen ? screen->GetUIWnd() : nullptr;
}

std::map<int, _QUERY_FILE_INFO> CPlayAreaTimeLineHost::GetWindowPlayRecords()
{
    auto screen = m_screen.lock();
    auto logic = screen ? screen->GetPlayManagerUILogic() : nullptr;
    return logic ? logic->GetWindowPlayRecords() : std::map<int, _QUERY_FILE_INFO>();
}

void CPlayAreaTimeLineHost::ClearWindowEnded(int window)
{
    auto screen = m_screen.lock();
    auto logic = screen ? screen->GetPlayManagerUILogic() : nullptr;
    if (logic) {
        // The ended mark is set by play handle, so the window is translated first; a window
        // without a handle has nothing to clear.
        if (void* handle = logic->FindHandleByWindow(window))
            logic->SetWindowEnded(handle, 0);
    }
}

void CPlayAreaTimeLineHost::Seek(void* handle, unsigned time, int window)
{
    auto screen = m_screen.lock();
    auto logic = screen ? screen->GetPlayManagerUILogic() : nullptr;
    if (logic)
        logic->Seek(handle, time, window);
}

void CPlayAreaTimeLineHost::Pause(int pause, int window)
{
    auto screen = m_screen.lock();
    if (screen && screen->GetCommands())
        screen->GetCommands()->Pause(pause, window);
}

bool CPlayAreaTimeLineHost::IsSynchroChecked()
{
    auto screen = m_screen.lock();
    return screen && screen->IsSynchroChecked();
}

void CPlayAreaTimeLineHost::ClickPlayPause(bool play)
{
    auto screen = m_screen.lock();
    auto bar = screen ? screen->GetPlayBar() : nullptr;
    if (!bar)
        return;
    // The handler is called by hand, so the toggle is set first to look as it does after a real
    // click. If files are still opening, the handler refuses and flips the toggle back: play true
    // sets 1, and the refusal returns it to 0.
    if (CSFRadioBox* radio = bar->GetRadio(CPlayBarEventImp::kPlay))
        radio->SetCheck(play ? 1 : 0);
    bar->RADIO_OnClicked(play ? 1 : 0, CPlayBarEventImp::kPlay, POINT{1, 1});
}

bool CPlayAreaTimeLineHost::IsRecorderDiskMode()
{
    auto screen = m_screen.lock();
    auto files = screen ? screen->GetFileList() : nullptr;
    return files && files->IsRecorderDiskMode();
}

std::vector<PlayWinDiskRecord> CPlayAreaTimeLineHost::GetExternRecordList()
{
    auto screen = m_screen.lock();
    auto files = screen ? screen->GetFileList() : nullptr;
    return files ? files->GetDiskRecords() : std::vector<PlayWinDiskRecord>();
}

void CPlayAreaTimeLineHost::OpenDiskRecords(std::vector<int> indices, std::vector<int> windows)
{
    auto screen = m_screen.lock();
    if (auto files = screen ? screen->GetFileList() : nullptr)
        files->OpenDiskRecords(indices, windows);
}

int CPlayAreaTimeLineHost::SetFocusSubWin(int window)
{
    auto screen = m_screen.lock();
    // The grid is a raw pointer, used only while the local screen pointer is held.
    CSFVideoWindow* grid = screen ? screen->GetVideoWindow() : nullptr;
    return grid ? grid->SetFocusSubWin(window) : 0;
}

void CPlayAreaTimeLineHost::OnBottomPanelMouseMove()
{
    // Counts as a mouse move over the video, with a fixed point because the panel's own position
    // is not passed in.
    if (auto screen = m_screen.lock())
        screen->VideoWidow_OnMouseMove(0, 0, POINT{0, 0});
}

void CPlayAreaTimeLineHost::ShowBottomPanel(bool detail)
{
    if (auto screen = m_screen.lock())
        screen->ShowBottomPanel(detail);
}

void CPlayAreaTimeLineHost::UncheckVideoCut()
{
    auto screen = m_screen.lock();
    if (auto bar = screen ? screen->GetToolBoxBar() : nullptr)
        bar->UncheckVideoCut();
}

void CPlayAreaTimeLineHost::EndTimeLineCut()
{
    auto screen = m_screen.lock();
    // Ends the cut by hiding the markers; the panel itself stays as it is.
    if (screen && screen->GetMainTimeLinePanel())
        screen->GetMainTimeLinePanel()->ShowCutMarkers(false);
}
