// Shared set-up of the play UI logic tests: a QApplication with ML_MAIN on
// the test thread and ML_PLAY on a worker, the real play logic, play manager
// and playback layer under a CPlayManagerUILogic, and recording stand-ins of
// the screens it reports to (the play-window screen, the file list, the main
// timeline, the main window). The detail timeline is the real play-progress
// panel behind CDetailTimeLinePanel; the video grid is a recording facade
// unless a test gives a real one.
#pragma once

#include "PlayWinManager/detailtimelinepanel.h"
#include "PlayWinManager/mainplaylistener.h"
#include "PlayWinManager/playcredentialstore.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"

#include "video/sfplayprogresspanel.h"

#include "pmtestenv.h"

#include <QApplication>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace uitest {

using QueryPtr = std::shared_ptr<_QUERY_FILE_INFO>;

std::wstring Wide(const std::string& s);
// A request for a local file as the file list makes it.
QueryPtr MakeRequest(const std::string& path, int window);
// Where pictures for a person go: $ORVANE_ARTIFACTS, else a folder in the
// test's temporary tree (made).
QString ArtifactsDir();

// Records what the logic tells the grid.
class FakeVideoWindow : public CSFVideoWindow {
public:
    int GetCurrentSubWinID() override { return focused; }
    void SetSubWinVideoByID(int id, int hasVideo) override { video[id] = hasVideo; }
    int RenderOffScreenSurfaceFE(int id, RENDER_VIDEOINFO* main, int, int, RENDER_VIDEOINFO*) override
    {
        ++frames[id];
        if (main)
            frameSizes[id] = {main->nWidth, main->nHeight};
        return 1;
    }
    int RenderSubWin(int id, RENDER_DATA_TYPE, unsigned char*, int w, int h, unsigned char*, int, int, int) override
    {
        ++frames[id];
        frameSizes[id] = {w, h};
        return 1;
    }
    void SnapLastFrame(int id) override { snaps.push_back(id); }
    int SetFeRegionLocal(int id, FISHEYE_VIDEO_REGION*) override
    {
        regions.insert(id);
        ++regionReports;
        return 1;
    }
    void RemoveFeRegionLocal(int id) override { regions.erase(id); }
    void SetSubWinFishEyeMode(int id, int mode) override { fisheyeCells[id] = mode; }
    void GetSubWinSize(int id, int& w, int& h) override
    {
        auto it = cellSizes.find(id);
        w = it == cellSizes.end() ? 0 : it->second.first;
        h = it == cellSizes.end() ? 0 : it->second.second;
    }
    void SetInnerSplitMode(INNER_SPLIT_MODE mode, unsigned id) override { splitModes[static_cast<int>(id)] = mode; }
    void GetInnerSplitRect(int id, CSFRect* rects) override
    {
        auto it = splitRects.find(id);
        for (int i = 0; i < 5; ++i)
            rects[i] = it == splitRects.end() ? CSFRect(0, 0, 0, 0) : it->second[static_cast<size_t>(i)];
    }

    int focused = 0;
    std::map<int, std::pair<int, int>> cellSizes;
    std::map<int, std::pair<int, int>> frameSizes;  // last frame of each cell
    int regionReports = 0;
    std::map<int, int> fisheyeCells;
    std::map<int, int> splitModes;
    std::map<int, std::vector<CSFRect>> splitRects;  // five per cell
    std::map<int, int> video;
    std::map<int, int> frames;
    std::vector<int> snaps;
    std::set<int> regions;
};

class FakeTimeLine : public IPlayWinTimeLine {
public:
    void SetWindowTimeRange(ChannelTimeInfo info) override { ranges[info.window] = info; }
    void SetWindowPlayTime(int window, unsigned time) override { times[window] = time; }
    void RemoveWindow(int window) override
    {
        ranges.erase(window);
        removed.push_back(window);
    }
    void ShowCommonCursor(bool on) override { commonCursor = on; }
    bool commonCursor = false;
    std::map<int, ChannelTimeInfo> ranges;
    std::map<int, unsigned> times;
    std::vector<int> removed;
};

class FakeMainFrame : public IPlayWinMainFrame {
public:
    bool IsClosing() override { return closing; }
    void Task_OnCloseSuccess(int part) override { answers.push_back(part); }
    bool closing = false;
    std::vector<int> answers;
};

class FakeFileList : public IPlayWinFileList {
public:
    bool IsRecorderDiskMode() override { return diskMode; }
    void SetRecordingHilight(const _QUERY_FILE_INFO& record, bool on) override
    {
        if (on)
            hilit.insert(record.path);
        else
            hilit.erase(record.path);
    }
    void MarkRecordPlaying(int segmentKey) override { marked.insert(segmentKey); }
    void UnmarkRecordPlaying(int segmentKey) override { marked.erase(segmentKey); }
    bool IsDiskFailureCheckOn() override { return failureCheck; }
    void SetDiskFailureCheck(bool on) override { failureCheck = on; }
    void DelFileList() override { ++deletions; }
    bool FindThumbItem(const std::wstring& path, PlayWinThumbItem& out) override
    {
        for (const PlayWinThumbItem& item : items) {
            if (item.path == path) {
                out = item;
                return true;
            }
        }
        return false;
    }
    bool NextThumbItemToProbe(PlayWinThumbItem& out) override
    {
        for (const PlayWinThumbItem& item : items) {
            if (item.probeMark == 0) {
                out = item;
                return true;
            }
        }
        return false;
    }
    void SetThumbnailSize(int id, const std::wstring& text) override { Item(id).size = text; }
    void SetThumbnailTime(int id, const std::wstring& text) override
    {
        Item(id).item.timeSet = 1;
        Item(id).time = text;
    }
    void SetThumbnailPicture(int id, const std::wstring& picture, int fromPlayback) override
    {
        Item(id).item.pictureSet = 1;
        if (fromPlayback)
            Item(id).item.fromPlayback = 1;
        Item(id).picture = picture;
    }
    void SetThumbnailHandle(int id, int value) override { Item(id).item.probeMark = value; }
    void SetThumbnailState(int id, int state) override { Item(id).item.state = state; }
    intptr_t FindTreeItemForFile(_QUERY_FILE_INFO record) override { return record.path.empty() ? 0 : 7; }
    bool IsLastSegment(intptr_t) override { return lastSegment; }
    bool GetNextTreeItem(intptr_t, int next, int, int window, int) override
    {
        calls.push_back("tree" + std::to_string(next) + "@" + std::to_string(window));
        return answerNext;
    }
    bool IsSingleFileListMode() override { return singleList; }
    bool GetNextListItem(const _QUERY_FILE_INFO&, int next, int window) override
    {
        calls.push_back("list" + std::to_string(next) + "@" + std::to_string(window));
        return answerNext;
    }
    bool AutoPlayNextRecord(int next, int syn, int window) override
    {
        calls.push_back("record" + std::to_string(next) + std::to_string(syn) + "@" + std::to_string(window));
        return answerNext;
    }
    void SetPlayModeMenuCheck(int id, int check) override { menuChecks.emplace_back(id, check); }
    bool CanSyncPlayRecords() override { return canSync; }

    // The thumbnail view: items plus what was set on them.
    struct Thumb {
        PlayWinThumbItem item;
        std::wstring size, time, picture;
    };
    void AddThumb(int id, const std::wstring& path);
    Thumb& Item(int id);

    bool diskMode = false;
    bool failureCheck = true;
    bool singleList = false;
    bool lastSegment = false;
    bool answerNext = true;
    bool canSync = true;
    std::vector<std::pair<int, int>> menuChecks;
    int deletions = 0;
    std::set<std::wstring> hilit;
    std::set<int> marked;
    std::vector<PlayWinThumbItem> items;  // kept in step with thumbs
    std::map<int, Thumb> thumbs;
    std::vector<std::string> calls;
};

class FakeScreen : public IPlayWinScreen {
public:
    CSFVideoWindow* GetVideoWindow() override { return grid; }
    std::shared_ptr<IPlayWinFileList> GetFileList() override { return files; }
    std::shared_ptr<IPlayWinTimeLine> GetMainTimeLine() override { return mainLine; }
    std::shared_ptr<IPlayWinTimeLine> GetDetailTimeLine() override { return detailLine; }
    std::shared_ptr<IPlayWinMainFrame> GetMainFrame() override { return frame; }
    void SetTopToolBarPlayState(const std::wstring& name, int, int, int) override { toolBarName = name; }
    void SetPlayBarButtonState(int id, bool on) override
    {
        buttons[id] = on;
        if (id == 185)
            synchro = on;
    }
    void SetPlayBarSpeedLabel(int speedIndex) override { speedLabel = speedIndex; }
    bool IsSynchroChecked() override { return synchro; }
    void OnCutWindowClosed(int window) override { cutClosed.push_back(window); }
    void EnableFishEyeButton(int on) override { fisheyeButton = on; }
    int GetSplitMode() override { return splitMode; }
    int GetFishEyeInstallType() override { return feInstall; }
    int GetFishEyeMode() override { return feMode; }
    void ShowVideoInfo(const std::wstring& resolution, const std::wstring& frameRate, const std::wstring& length,
                       const std::wstring& size, const std::wstring& path) override
    {
        videoInfos.push_back({resolution, frameRate, length, size, path});
    }
    int GetMapWindow() override { return -1; }
    void AddGpsPoint(const VideoGPS&) override {}
    void SetFocusSubWin(int window) override { focusRequests.push_back(window); }
    bool CanShowTrace() override { return trace; }
    int IsPlayChecked() override { return buttons.count(180) == 0 || buttons[180] ? 1 : 0; }
    // The fisheye popup: selects and applies, as the real one does.
    void SetFishEyeState(int mount, int mode, int width, int height) override
    {
        feInstall = mount;
        feMode = mode;
        feStates.push_back({mount, mode, width, height});
        if (std::shared_ptr<CPlayManagerUILogic> l = logic.lock())
            l->SetFisheyeParameter(mount, mode, width, height);
    }
    void ApplyFishEyeMode(int, int width, int height) override
    {
        feApplied.push_back({width, height});
        if (std::shared_ptr<CPlayManagerUILogic> l = logic.lock())
            l->SetFisheyeParameter(feInstall, feMode, width, height);
    }

    std::weak_ptr<CPlayManagerUILogic> logic;
    bool trace = false;
    int splitMode = 0;
    int feInstall = 0;
    int feMode = 0;
    std::vector<std::vector<int>> feStates;
    std::vector<std::pair<int, int>> feApplied;
    CSFVideoWindow* grid = nullptr;
    std::shared_ptr<FakeFileList> files = std::make_shared<FakeFileList>();
    std::shared_ptr<FakeTimeLine> mainLine = std::make_shared<FakeTimeLine>();
    std::shared_ptr<IPlayWinTimeLine> detailLine;
    std::shared_ptr<FakeMainFrame> frame = std::make_shared<FakeMainFrame>();
    std::wstring toolBarName;
    std::map<int, bool> buttons;
    int speedLabel = -1;
    bool synchro = false;
    std::vector<int> cutClosed;
    int fisheyeButton = -1;
    std::vector<std::vector<std::wstring>> videoInfos;
    std::vector<int> focusRequests;
};

class UiLogicFixture : public pmtest::LoopsFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<QGuiApplication> MakeApp() override;

    // Lets every task already posted to ML_PLAY run, then every reply that
    // they posted to ML_MAIN.
    void Settle();

    // A request for a local file as the file list makes it.
    static QueryPtr Request(const std::string& path, int window);
    // The main window's way: counts the request, then plays it.
    void Play(const std::string& path, int window);
    // Plays and waits for the answer; returns the window's handle or null.
    void* PlayAndWait(const std::string& path, int window);
    // A successful answer for a made-up handle (no play object behind it).
    void FakePlaying(void* handle, const QueryPtr& request);
    size_t OpenObjects();  // play objects the play logic holds open (ML_PLAY)
    // Checks the invariants: one handle per window, a record exactly for the
    // windows with a handle, and as many open play objects as playing windows.
    void ExpectConsistent(const char* where);

    std::unique_ptr<QWidget> holder;
    CSFPlayProgressPanel* panel = nullptr;  // owned by holder
    FakeVideoWindow fakeGrid;
    std::shared_ptr<FakeScreen> screen;
    std::shared_ptr<CPlayManagerUILogic> ui;
    std::vector<std::wstring> messages;
    QString dataDir;
};

}  // namespace uitest
