// CPlayAreaTimeLineHost: what the two timelines see of the play-window screen
// (IPlayWinTimeLineHost), answered by the screen, its play UI logic, play bar
// and video grid. A separate object because the screen's own SetFocusSubWin
// (IPlayWinScreen) answers nothing while the timelines' answers a value.
//
// Threading: ML_MAIN only. Holds the screen weakly: once it has gone every
// call does nothing and answers empty.
#pragma once

#include "PlayWinManager/iplaywintimelinehost.h"

#include <memory>

class CPlayWinManagerEventImp;

class CPlayAreaTimeLineHost : public IPlayWinTimeLineHost {
public:
    explicit CPlayAreaTimeLineHost(std::weak_ptr<CPlayWinManagerEventImp> screen) : m_screen(std::move(screen)) {}

    void* GetTimeLineParent() override;
    std::map<int, _QUERY_FILE_INFO> GetWindowPlayRecords() override;
    void ClearWindowEnded(int window) override;
    void Seek(void* handle, unsigned time, int window) override;
    void Pause(int pause, int window) override;
    bool IsSynchroChecked() override;
    void ClickPlayPause(bool play) override;
    bool IsRecorderDiskMode() override;
    // The file list's recorder-disk records (empty in local mode).
    std::vector<PlayWinDiskRecord> GetExternRecordList() override;
    void OpenDiskRecords(std::vector<int> indices, std::vector<int> windows) override;
    int SetFocusSubWin(int window) override;
    void OnBottomPanelMouseMove() override;
    void ShowBottomPanel(bool detail) override;
    void UncheckVideoCut() override;
    void EndTimeLineCut() override;

private:
    std::weak_ptr<CPlayWinManagerEventImp> m_screen;
};
