// Shared set-up of the play-area screen tests: a QApplication with ML_MAIN on
// the test thread and ML_PLAY on a worker, a main-window stand-in that holds
// the screen's widget, the real play-window screen with either recording
// play commands or the real play UI logic, and the committed skin folder at
// the scale under test.
#pragma once

#include "PlayWinManager/customlayoutdlgeventimp.h"
#include "PlayWinManager/fisheyedlgeventimp.h"
#include "PlayWinManager/iplayareacommands.h"
#include "PlayWinManager/iplayareamainframe.h"
#include "PlayWinManager/layoutbareventimp.h"
#include "PlayWinManager/multilayoutdlgeventimp.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "../ToolBars/nullmapview.h"
#include "showsettingdlgeventimp.h"
#include "splitdlgeventimp.h"

#include "uilogictestenv.h"

#include <QRect>
#include <QWidget>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace playarea {

// Records every command as text ("Pause(1,3)") and answers from its fields.
class FakeCommands : public IPlayAreaCommands {
public:
    int GetOpeningCount() override
    {
        ++openingAsked;
        return opening;
    }
    bool FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out) override;
    int IsSynPlay() override { return syn; }
    int IsClosing() override { return closing; }
    void Pause(int pause, int window) override { Add("Pause", pause, window); }
    void SetPlayDirection(int forward, int window) override { Add("SetPlayDirection", forward, window); }
    void SetPlaySpeed(int index, float factor, int window) override;
    void OneStepPlay(int forward) override { Add("OneStepPlay", forward); }
    void SetRepeatPlay(int on) override { Add("SetRepeatPlay", on); }
    void SetMutePlay(int mute) override { Add("SetMutePlay", mute); }
    void SetPlayVolume(int volume) override { Add("SetPlayVolume", volume); }
    void PlayStartHead() override { calls.push_back("PlayStartHead()"); }
    void SetSynPlay(int on) override { Add("SetSynPlay", on); }
    void CloseFiles(void*, int window) override { Add("CloseFiles", window); }
    void ChangeAudio(int newWindow, int oldWindow) override { Add("ChangeAudio", newWindow, oldWindow); }
    void SetFisheyeParameter(int installType, int mode, int width, int height) override;
    void UpdateFisheyeWindows(int window) override { Add("UpdateFisheyeWindows", window); }

    void Add(const char* name, int a);
    void Add(const char* name, int a, int b);
    std::string Last() const { return calls.empty() ? std::string() : calls.back(); }

    int opening = 0;
    int openingAsked = 0;
    int syn = 0;
    int closing = 0;
    std::map<int, _QUERY_FILE_INFO> records;
    std::vector<std::string> calls;
};

class FakeMainFrame : public IPlayAreaMainFrame {
public:
    explicit FakeMainFrame(QWidget* widget) : holder(widget) {}
    bool IsClosing() override { return false; }
    void Task_OnCloseSuccess(int) override {}
    void* GetUIWnd() override { return holder; }
    bool IsFullScreen() override { return fullScreen; }
    int SetFullScreen(bool on) override
    {
        if (!allowFullScreen)
            return 0;
        fullScreen = on;
        return 1;
    }
    void LayoutFileListPane(bool shown) override { paneShown.push_back(shown); }
    void OnDlgFileDrop(const wchar_t* path) override { drops.emplace_back(path); }
    void OpenFileDialog() override { ++fileDialogs; }
    std::shared_ptr<IPlayWinFileList> GetFileList() override { return files; }
    void SetFileListPlayFlag(int flag) override { playFlag = flag; }
    bool IsRotated() override
    {
        if (std::this_thread::get_id() != guiThread)
            ++askedOffThread;
        return rotated;
    }
    void GetDlgWindowRect(RECT* rect) override;
    void ActiveWindow() override { ++activations; }
    void HideCpuPopup() override { ++cpuHides; }

    QWidget* holder;
    const std::thread::id guiThread = std::this_thread::get_id();
    std::atomic<int> askedOffThread{0};  // IsRotated calls from other threads
    bool fullScreen = false;
    bool allowFullScreen = true;
    bool rotated = false;
    int playFlag = 1;
    int activations = 0;
    int cpuHides = 0;
    int fileDialogs = 0;
    std::vector<bool> paneShown;
    std::vector<std::wstring> drops;
    std::shared_ptr<uitest::FakeFileList> files = std::make_shared<uitest::FakeFileList>();
};

// The committed skin folder: resources/Skin, or resources/Skin/4K at scale 2.
QString SkinFolder(int scale);
// A widget's geometry (relative to its parent): a facade's, or a UI window.
QRect Geometry(void* widget);
template <class Facade>
QRect Geometry(Facade* facade)
{
    auto* w = dynamic_cast<QWidget*>(facade);
    return w ? w->geometry() : QRect();
}

class PlayAreaFixture : public pmtest::LoopsFixture {
protected:
    std::unique_ptr<QGuiApplication> MakeApp() override;
    void SetUp() override;
    void TearDown() override;

    // Builds the screen at a scale in a holder of width x height; commands
    // null uses the real play UI logic.
    void Build(int scale, int width, int height, bool fakeCommands = true);
    void Resize(int width, int height);
    void Settle();

    std::unique_ptr<QWidget> holder;
    std::shared_ptr<FakeMainFrame> frame;
    std::shared_ptr<FakeCommands> commands;
    std::shared_ptr<CPlayWinManagerEventImp> screen;
    std::vector<std::wstring> notes;
    QString dataDir;
};

}  // namespace playarea
