// Shared pieces of the play-window benchmarks: the real video grid with a
// frame count per window, a play-window screen without bars, and loop helpers.
//
// Threading: GUI thread only.
#pragma once

#include "PlayManager/playmanager.h"
#include "PlayWinManager/iplaywinscreen.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "services/folderhelpers.h"
#include "video/sfvideofactory.h"
#include "video/sfvideowindow.h"

#include <time.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace playwinbench {

// Size of CountingGrid::frames, so the countable window ids run from 0 to 63; a larger layout
// would still render, but its further windows would go uncounted.
constexpr int kMaxWindows = 64;

// Uses the clock of the calling thread, so work on the ML_PLAY worker is left out. Only the
// difference of two calls on the same thread means anything. For example, 2 s and 500000000 ns
// give 2.5.
inline double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The real grid, counting the frames the listener hands it.
class CountingGrid : public CSFVideoWindow {
public:
    // Keeps a borrowed pointer and never deletes it. The overrides use it without a null check, so
    // it must be valid whenever the play logic calls in.
    explicit CountingGrid(CSFVideoWindow* real) : m_real(real) {}
    int GetCurrentSubWinID() override { return m_real->GetCurrentSubWinID(); }
    void SetSubWinVideoByID(int id, int hasVideo) override { m_real->SetSubWinVideoByID(id, hasVideo); }
    int RenderOffScreenSurfaceFE(int id, RENDER_VIDEOINFO* main, int port, int flag, RENDER_VIDEOINFO* second) override
    {
        // Counted before forwarding and whatever the result is, so the number means frames handed
        // over, not frames drawn successfully.
        Count(id);
        return m_real->RenderOffScreenSurfaceFE(id, main, port, flag, second);
    }
    int RenderSubWin(int id, RENDER_DATA_TYPE type, unsigned char* rgb, int w, int h, unsigned char* rgb2, int w2,
                     int h2, int flag) override
    {
        // Shares the counter with RenderOffScreenSurfaceFE, so a window's total covers both render
        // paths.
        Count(id);
        return m_real->RenderSubWin(id, type, rgb, w, h, rgb2, w2, h2, flag);
    }
    void SnapLastFrame(int id) override { m_real->SnapLastFrame(id); }
    int SetFeRegionLocal(int id, FISHEYE_VIDEO_REGION* r) override { return m_real->SetFeRegionLocal(id, r); }
    void RemoveFeRegionLocal(int id) override { m_real->RemoveFeRegionLocal(id); }
    void SetInnerSplitMode(INNER_SPLIT_MODE mode, unsigned id) override { m_real->SetInnerSplitMode(mode, id); }

    // Called after the warm-up so that the counts cover the measured span alone. The counters are
    // plain integers without a lock, so rendering, resetting and reading must stay on one thread.
    void Reset() { frames.fill(0); }
    std::array<int64_t, kMaxWindows> frames{};

private:
    void Count(int id)
    {
        // An id outside the array is left out of the count, but the caller still forwards the
        // frame.
        if (id >= 0 && id < kMaxWindows)
            ++frames[static_cast<size_t>(id)];
    }
    CSFVideoWindow* m_real;
};

// A screen reduced to the grid, an optional file list and the synchro flag. Time lines and main
// frame are reported as null, and updates of bars and labels are dropped, so they add no work to
// the measurement.
class BenchScreen : public IPlayWinScreen {
public:
    CSFVideoWindow* GetVideoWindow() override { return grid; }
    std::shared_ptr<IPlayWinFileList> GetFileList() override { return files; }
    std::shared_ptr<IPlayWinTimeLine> GetMainTimeLine() override { return nullptr; }
    std::shared_ptr<IPlayWinTimeLine> GetDetailTimeLine() override { return nullptr; }
    std::shared_ptr<IPlayWinMainFrame> GetMainFrame() override { return nullptr; }
    void SetTopToolBarPlayState(const std::wstring&, int, int, int) override {}
    void SetPlayBarButtonState(int, bool) override {}
    void SetPlayBarSpeedLabel(int) override {}
    bool IsSynchroChecked() override { return synchro; }
    void OnCutWindowClosed(int) override {}
    void EnableFishEyeButton(int) override {}
    int GetSplitMode() override { return 0; }
    int GetFishEyeInstallType() override { return 0; }
    int GetFishEyeMode() override { return 0; }
    void ShowVideoInfo(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                       const std::wstring&) override
    {
    }
    int GetMapWindow() override { return -1; }
    void AddGpsPoint(const VideoGPS&) override {}
    void SetFocusSubWin(int) override {}
    bool CanShowTrace() override { return false; }
    // Borrowed; BenchPlayArea points it at its own CountingGrid before it creates the play UI
    // logic.
    CSFVideoWindow* grid = nullptr;
    std::shared_ptr<IPlayWinFileList> files;  // the program's file list, or none
    bool synchro = false;
};

inline void RunFor(int ms)
{
    // A nested event loop instead of a sleep, so this thread keeps handling events and posted
    // tasks during the wait. A long handler can delay the return beyond ms.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The condition is tested first, so one that already holds returns true without handling any
// event. The limit is checked only between rounds, so a slow handler can overrun it.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A request for a whole recording in a window, as the file list makes it.
inline std::shared_ptr<_QUERY_FILE_INFO> WindowRequest(const std::string& path, int window)
{
    auto r = std::make_shared<_QUERY_FILE_INFO>();
    r->path = QString::fromStdString(path).toStdWString();
    // No channel chosen yet; the group benchmark overwrites this with window + 1.
    r->channel = -1;
    r->window = window;
    r->startTime = r->endTime = -1;
    r->speedIndex = 6;
    // Derived from the path, which must therefore be set before this line.
    r->timeMode = GetVideoFileType(r->path);
    r->forward = 1;
    r->stepForward = 1;
    return r;
}

// The play area of a benchmark: the GUI loop on this thread, ML_PLAY on a
// worker, a 1920x1080 video window (offscreen unless QT_QPA_PLATFORM says
// otherwise) in the given layout, counted, and the play UI logic over it.
class BenchPlayArea {
public:
    BenchPlayArea(int rows, int columns, LAYOUT_TYPE layout)
    {
        // Must come before the QApplication, which picks its platform plugin while it is
        // constructed. A value set by the user is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        using namespace TessaroBase;
        std::shared_ptr<CSFMessageLoop> mainLoop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
        // Ties the ML_MAIN loop to the constructing thread, so the object must be built on the GUI
        // thread.
        mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
        CSFMessageLoopManager::GetInstance()->SetLoop(mainLoop, ML_MAIN);
        playThread = TessaroBase::CSFThreadEx_Qt::CreateThreadEx({1, 0});
        playThread->Start();
        CSFMessageLoopManager::GetInstance()->SetLoop(playThread->GetLoop(), ML_PLAY);
        CPlayManager::GlobalInit();

        top = std::make_unique<QWidget>();
        top->resize(1920, 1080);
        CSFVideoWindow* real = SFCreateVideoWindow(0, nullptr, rows, columns);
        real->Create(L"VideoWindow", RECT{0, 0, 1920, 1080}, top.get(), 102);
        real->SetDefaultLayout(layout, nullptr);
        top->show();
        // Delivers the pending show and resize events before the play logic starts to use the
        // window.
        QCoreApplication::processEvents();
        grid = std::make_unique<CountingGrid>(real);
        screen = std::make_shared<BenchScreen>();
        screen->grid = grid.get();
        ui = CPlayManagerUILogic::Create(screen);
        // The play manager may still be null when Create returns, so events are pumped here for up
        // to 10 s until it exists.
        PumpUntil([this] { return ui->GetPlayLogic()->GetPlayManager() != nullptr; }, 10000);
    }
    ~BenchPlayArea()
    {
        // Drops only this object's reference; a caller with its own pointer to the UI or play
        // logic has to release it before the area is destroyed.
        ui.reset();
        // The condition never holds, so this pumps for the full 200 ms and lets closing tasks run
        // while both loops still exist. The worker is stopped and joined only after that, and the
        // loop manager shut down last.
        PumpUntil([] { return false; }, 200);
        playThread->Stop();
        playThread->Join(30000);
        TessaroBase::CSFMessageLoopManager::GetInstance()->Shutdown();
        top.reset();
    }
    // A copy's argv would point into the name buffer of the other object.
    BenchPlayArea(const BenchPlayArea&) = delete;
    BenchPlayArea& operator=(const BenchPlayArea&) = delete;

    // QApplication keeps references to argc and argv, so they are members declared before app and
    // outlive it. The widget is declared after app and so is destroyed before it.
    int argc = 1;
    char name[16] = "bench_playwin";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::shared_ptr<TessaroBase::CSFThreadEx_Qt> playThread;
    std::unique_ptr<QWidget> top;
    std::unique_ptr<CountingGrid> grid;
    std::shared_ptr<BenchScreen> screen;
    std::shared_ptr<CPlayManagerUILogic> ui;
};

}  // namespace playwinbench
