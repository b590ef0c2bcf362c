// Shared pieces of the timeline and cut-dialog tests: a recording stand-in
// of the play-window screen as the timelines and the cut dialog see it, and
// of the cut download the export side hands named cuts to.
#pragma once

#include "PlayWinManager/iplaywintimelinehost.h"
#include "ToolBox/Export/iexportcutdownloader.h"

#include "ui/sfdatetimectrl.h"

#include <QDateTime>
#include <QWidget>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tltest {

// Shows a local time value in a date-time control, as the user would set it.
inline void SetCtrl(CSFDateTimeCtrl* ctrl, int time)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(time);
    _SF_SYSTEMTIME st{};
    st.wYear = static_cast<uint16_t>(t.date().year());
    st.wMonth = static_cast<uint16_t>(t.date().month());
    st.wDay = static_cast<uint16_t>(t.date().day());
    st.wHour = static_cast<uint16_t>(t.time().hour());
    st.wMinute = static_cast<uint16_t>(t.time().minute());
    st.wSecond = static_cast<uint16_t>(t.time().second());
    ctrl->SetDate(&st);
    ctrl->SetTime(&st);
}


class FakeHost : public IPlayWinTimeLineHost {
public:
    struct SeekCall {
        unsigned time;
        int window;
        bool operator==(const SeekCall& o) const { return time == o.time && window == o.window; }
    };

    void* GetTimeLineParent() override { return parent; }
    std::map<int, _QUERY_FILE_INFO> GetWindowPlayRecords() override { return records; }
    void ClearWindowEnded(int window) override { records[window].ended = 0; }
    void Seek(void*, unsigned time, int window) override { seeks.push_back({time, window}); }
    void Pause(int pause, int window) override { pauses.push_back({pause, window}); }
    bool IsSynchroChecked() override { return synchro; }
    void ClickPlayPause(bool play) override { playPauseClicks.push_back(play); }
    bool IsRecorderDiskMode() override { return diskMode; }
    std::vector<PlayWinDiskRecord> GetExternRecordList() override { return diskRecords; }
    void OpenDiskRecords(std::vector<int> indices, std::vector<int> windows) override
    {
        opened.push_back({indices, windows});
    }
    int SetFocusSubWin(int window) override
    {
        focus.push_back(window);
        return 1;
    }
    void OnBottomPanelMouseMove() override { ++mouseMoves; }
    void ShowBottomPanel(bool detail) override { panels.push_back(detail); }
    void UncheckVideoCut() override { ++unchecks; }
    void EndTimeLineCut() override { ++timeLineCutEnds; }

    // A window playing forward over [start, end] (a recorder-disk record when
    // the times are set; local files keep -1).
    void Plays(int window, int channel, int start = -1, int end = -1, bool paused = false)
    {
        _QUERY_FILE_INFO& r = records[window];
        r.window = window;
        r.channel = channel;
        r.path = L"/rec/window" + std::to_wstring(window) + L".dav";
        r.startTime = start;
        r.endTime = end;
        r.forward = 1;
        r.paused = paused ? 1 : 0;
    }

    QWidget* parent = nullptr;
    std::map<int, _QUERY_FILE_INFO> records;
    bool synchro = false;
    bool diskMode = false;
    std::vector<PlayWinDiskRecord> diskRecords;
    std::vector<SeekCall> seeks;
    std::vector<std::pair<int, int>> pauses;
    std::vector<bool> playPauseClicks;
    std::vector<std::pair<std::vector<int>, std::vector<int>>> opened;
    std::vector<int> focus;
    int mouseMoves = 0;
    std::vector<bool> panels;
    int unchecks = 0;
    int timeLineCutEnds = 0;
};

// Records the named cuts the export UI logic hands on.
class FakeCutDownloader : public IExportCutDownloader {
public:
    void DoPlayedRecordCut(const ExportPathMap& paths, int type, uint32_t start, uint32_t end) override
    {
        handOvers.push_back({paths, type, static_cast<int>(start), static_cast<int>(end)});
        handOverThreads.push_back(std::this_thread::get_id());
    }
    void StopCut() override { ++stops; }
    int stops = 0;

    struct HandOver {
        ExportPathMap paths;
        int type, start, end;
    };
    std::vector<HandOver> handOvers;
    std::vector<std::thread::id> handOverThreads;
};

}  // namespace tltest
