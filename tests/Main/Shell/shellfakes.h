// Recording fakes of the play-window screen and the file list for the main
// window's tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "imainframefilelist.h"
#include "mainframe.h"
#include "imainframeplayarea.h"
#include "services/query_file_info.h"

class FakePlayArea : public IMainFramePlayArea {
public:
    void MoveView(const RECT& r) override { view = r; }
    void ShowView(int show) override { shown = show; }
    bool IsFileListExpanded() override { return expanded; }
    void SetTimelineBackground(uint32_t c) override { timelineColour = c; }
    // The number is joined on without a separator: a call with 1 is logged as
    // "UpdateFullScreenUI1".
    void UpdateFullScreenUI(int v) override { calls.push_back("UpdateFullScreenUI" + std::to_string(v)); }
    void CloseAllPopups() override { calls.push_back("CloseAllPopups"); }
    void HidePopups() override { calls.push_back("HidePopups"); }
    CSFVideoWindow* GetVideoWindow() override { return nullptr; }
    bool IsVideoAreaShown() override { return videoShown; }
    void ShowFourWindowLayout() override { calls.push_back("ShowFourWindowLayout"); }
    bool IsToolButtonsEnabled() override { return true; }
    void EnableToolButtons(int) override {}
    void SelectLayoutByCount(int n) override { layouts.push_back(n); }
    void ShowCustomLayoutDlg() override { calls.push_back("ShowCustomLayoutDlg"); }
    void SwitchToNextLayout() override { calls.push_back("SwitchToNextLayout"); }
    int GetCurrentSubWinID() override { return currentWindow; }
    // Index 3 gives 103, so with indexes from 0 up the ids stay apart from the default current
    // window, 7.
    int GetSubWinIDByIndex(int index) override { return 100 + index; }
    void SnapPicture() override { calls.push_back("SnapPicture"); }
    void CloseCutMode() override { calls.push_back("CloseCutMode"); }
    void SetSyncCursor(bool) override {}
    int IsPlayChecked() override { return playing; }
    int IsReverseChecked() override { return reverse; }
    int IsPlayBarSynchroChecked() override { return 0; }
    void SetButtonState(int id, int state) override
    {
        // Only ids 180 and 186 are kept, and they are independent: setting one does not clear the
        // other. Any other id is ignored.
        if (id == 180)
            playing = state;
        if (id == 186)
            reverse = state;
    }
    void PlayBarRadioClicked(int state, int id) override
    {
        // Logged before the state changes: id 180 with state 1 gives "Radio180=1". A direct
        // SetButtonState call changes the state but leaves no entry here.
        calls.push_back("Radio" + std::to_string(id) + "=" + std::to_string(state));
        SetButtonState(id, state);
    }
    void NextFrame() override { calls.push_back("NextFrame"); }
    void PrevFrame() override { calls.push_back("PrevFrame"); }
    void SpeedUp() override { calls.push_back("SpeedUp"); }
    void SpeedDown() override { calls.push_back("SpeedDown"); }
    void StopPlay() override { calls.push_back("StopPlay"); }
    void VolumeUp() override { calls.push_back("VolumeUp"); }
    void VolumeDown() override { calls.push_back("VolumeDown"); }
    void SetSpeedLabel(int) override {}
    void SetGroupPlayState(int v) override { calls.push_back("SetGroupPlayState" + std::to_string(v)); }
    void ShutdownToolDialogs() override { calls.push_back("ShutdownToolDialogs"); }
    void InsertToolFileLists(CToolListPaths) override {}
    void ClearToolFileLists() override { calls.push_back("ClearToolFileLists"); }
    void SetClosing() override { closing = true; }
    // Only the second argument is recorded, so CloseFiles(0, 7) becomes "CloseFiles7".
    void CloseFiles(int, int w) override { calls.push_back("CloseFiles" + std::to_string(w)); }
    void CertainCloseFiles(int, int) override { calls.push_back("CertainCloseFiles"); }
    void CloseFileToGetThumb() override {}
    void OpenFileToGetThumb(int) override {}
    int GetOpeningCount() override
    {
        ++openingAsked;
        return opening;
    }
    // A negative n lowers the count, and nothing stops it at zero.
    void AddOpeningCount(int n) override { opening += n; }
    int GetWaitingCount() override { return waiting; }
    void SetSynOpenCount(int) override {}
    void SetSynPlay(int) override {}
    void ResetWindowStates() override {}
    bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) override
    {
        // find, unlike operator[], adds no empty record for an unknown window. On a miss, out
        // keeps what the caller had in it.
        auto it = records.find(window);
        if (it == records.end())
            return false;
        out = it->second;
        return true;
    }
    // Keeps the request but adds nothing to records or opening, so FindWindowPlayRecord finds the
    // window only if the test fills records itself.
    void PlayFileInWindow(const _QUERY_FILE_INFO& q) override { played.push_back(q); }
    void EnableSynPlay(int) override {}
    int IsSynPlay() override { return 0; }
    void EraseFilePassword(const std::wstring&) override {}

    RECT view{};
    int shown = 1;
    bool expanded = true;
    bool videoShown = true;
    uint32_t timelineColour = 0;
    int currentWindow = 7;
    int playing = 0;
    int reverse = 0;
    bool closing = false;
    int opening = 0;
    int openingAsked = 0;  // GetOpeningCount calls: each play request asks once
    int waiting = 0;
    std::map<int, _QUERY_FILE_INFO> records;
    std::vector<_QUERY_FILE_INFO> played;
    std::vector<int> layouts;
    // Layout counts and play requests go to their own vectors, so their order relative to these
    // entries is not kept.
    std::vector<std::string> calls;
};

class FakeFileList : public IMainFrameFileList {
public:
    void MoveView(const RECT& r) override { view = r; }
    void ShowView(int show) override { shown = show; }
    void SwitchToLocalDisk() override {}
    void OpenFileDialog() override { ++openDialogs; }
    void DeleteAllItems() override {}
    void InsertGroupItems(const std::shared_ptr<std::list<_GROUP_FILE_INFO>>&) override {}
    void InsertNormalFileItems(const std::shared_ptr<std::list<_NORMAL_FILE_INFO>>&) override {}
    void FillGraphicList(const std::shared_ptr<const CPathList>& paths, int) override
    {
        // Counts a null or empty listing too, which leaves listed empty.
        ++listings;
        listed.clear();
        // The null test runs before Size() on each pass, so null paths skip the loop.
        for (size_t i = 0; paths && i < paths->Size(); ++i)
            listed.push_back(paths->At(i));
    }
    int listings = 0;
    std::vector<std::wstring> listed;  // the paths of the last listing
    void ResetMapTrack(bool) override {}
    bool GetPlayFlag() override { return true; }

    RECT view{};
    int shown = 1;
    int openDialogs = 0;
};

// Child makers that hand the main window the given fakes.
inline CMainFrameEventImp::ChildMakers FakeMakers(const std::shared_ptr<FakePlayArea>& area,
                                                  const std::shared_ptr<FakeFileList>& list)
{
    CMainFrameEventImp::ChildMakers makers;
    // Capturing the shared_ptr by value keeps the fake alive as long as the maker. Each call
    // returns that same object and ignores the main window passed in.
    makers.playArea = [area](const std::shared_ptr<CMainFrameEventImp>&) { return area; };
    makers.fileList = [list](const std::shared_ptr<CMainFrameEventImp>&) { return list; };
    return makers;
}
