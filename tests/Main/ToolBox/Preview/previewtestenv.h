// Shared set-up of the preview tests: the real play manager and playback
// layer on ML_PLAY (a worker), ML_MAIN on the test thread, the preview's play
// logic and UI logic as the player window makes them, and a view that records
// what the UI logic shows, asks and answers.
#pragma once

#include "PlayWinManager/playcredentialstore.h"
#include "Preview/ipreviewplayerview.h"
#include "Preview/previewpageplaylogic.h"
#include "Preview/previewsimpleplayeruilogic.h"
#include "video/sfvideowindow.h"

#include "pmtestenv.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pvtest {

// A grid whose cell ids equal their indices; counts the frames per cell.
class FakeVideoWindow : public CSFVideoWindow {
public:
    int GetSubWinIDByIndex(int index) override { return index >= 0 && index < 16 ? index : -1; }
    int GetCurrentSubWinID() override { return focus; }
    int SetFocusSubWin(int id) override
    {
        focus = id;
        return 1;
    }
    void SetSubWinVideoByID(int id, int hasVideo) override { video[id] = hasVideo; }
    int RenderOffScreenSurface(int id, unsigned char* i420, int w, int h, int, int) override
    {
        if (i420 && w > 0 && h > 0)
            ++frames[id];
        return 1;
    }
    int focus = -1;
    std::map<int, int> video;
    std::map<int, int> frames;
};

struct Ask {
    _QUERY_FILE_INFO request;
    bool firstAsk = false;
    bool force = false;
    int encryptType = 0;
};

class FakeView : public IPreviewPlayerView {
public:
    CSFVideoWindow* GetVideoWindow() override { return &videoWindow; }
    float SetSpeedText(int index) override;
    void SetSegment(int window, unsigned start, unsigned end) override { segments[window] = {start, end}; }
    void ClearSegment(int windowId) override { segments.erase(windowId); }
    void UpdatePosition(int windowId, unsigned position) override { positions[windowId] = position; }
    void EnableSplitList(int enable) override { splitEnabled = enable; }
    int GetSplitNum() override { return split; }
    void ClearSelection() override { ++selectionCleared; }
    bool IsPreviewVisible() override { return true; }
    void ShowMessage(const std::wstring& text, const std::wstring& title) override;
    std::shared_ptr<CPlayCredentialStore> GetCredentials() override { return store; }
    void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk, bool force,
                     int encryptType) override;
    void OnCloseSuccess(int page) override { closed.push_back(page); }
    bool IsRecorderDiskMode() override { return false; }

    FakeVideoWindow videoWindow;
    std::shared_ptr<CPlayCredentialStore> store = std::make_shared<CPlayCredentialStore>();
    std::map<int, std::pair<unsigned, unsigned>> segments;
    std::map<int, unsigned> positions;
    std::vector<std::wstring> messages;
    std::vector<Ask> asks;
    std::vector<int> closed;
    int split = 4;
    int splitEnabled = 1;
    int speedIndex = 6;
    int selectionCleared = 0;
};

// One play-manager call as the play logic reports it (ML_PLAY).
struct Call {
    std::string name;
    void* handle = nullptr;
    double value = 0;
};

class PreviewFixture : public pmtest::LoopsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A recording of `seconds` seconds (160x120, 5 fps) in the layer's format
    // starting at 2024-05-01 12:00:00, with davwrite options; made once per name.
    static std::string Recording(const std::string& name, int seconds, const std::string& options = std::string());

    // Starts the preview of path in `split` windows and pumps until it is
    // ready, stopped, or waits for a password. Returns "ready", "ask<type>",
    // or "stopped" (a message was shown or the run ended without windows).
    std::string Preview(const std::string& path, int split);
    // Waits until the run settles (as Preview does).
    std::string Settle();
    // The password dialog's OK with the typed password, as the dialog does it.
    std::string Type(const std::wstring& password);
    // Calls reported by the play logic since the last Calls(), in order.
    std::vector<Call> Calls();
    // Whether a call of that name was reported and not yet taken by Calls().
    bool SawCall(const std::string& name);
    size_t PlayObjects();   // play objects the preview's play manager holds
    size_t OpenHandles();   // the play logic's open handles
    // Closes the preview as the main window's close sequence does.
    void Shutdown();

    std::shared_ptr<FakeView> view;
    std::shared_ptr<CPreviewSimplePlayerUILogic> ui;
    std::shared_ptr<CPreviewPagePlayLogic> logic;
    std::mutex callLock;
    std::vector<Call> m_calls;  // guarded by callLock
    bool shutDown = false;
};

std::wstring Wide(const std::string& s);

}  // namespace pvtest
