// The whole play path at 36 windows: each window of a 1920x1080 video window
// (offscreen) plays a 704x576 25 fps H.265 recording in the layer's own
// format at normal speed, opened through the play UI logic, played by the
// play logic, the play manager and the playback layer, and drawn by the main
// play listener into the video window. 36 x 25 = 900 frames are due each
// second.
//
//   shown_fps  frames handed to the video window per second (all windows);
//   due_fps    900;
//   dropped    frames due in the measured time that were not shown;
//   min_win_fps the slowest window's frames per second;
//   gui_busy%  CPU time of the GUI thread over the wall time measured (the
//              loop's task pump, the listener, conversion and painting).
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"

#include "PlayManager/playmanager.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "services/folderhelpers.h"
#include "video/sfvideofactory.h"

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using namespace TessaroBase;

namespace {

constexpr int kWindows = 36;
constexpr int kWarmUpMs = 1500;
constexpr int kMeasureMs = 6000;

const std::string& Recording()
{
    static const std::string path = [] {
        const std::string dir = "/tmp/bench_playwin-" + std::to_string(getpid());
        std::system(("mkdir -p '" + dir + "'").c_str());
        const std::string mp4 = dir + "/d1h265.mp4", dav = dir + "/d1h265.dav";
        std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=704x576:rate=25:duration=12 -c:v libx265 "
                     "-preset ultrafast -x265-params log-level=error:keyint=25 -pix_fmt yuv420p '" + mp4 + "'")
                        .c_str());
        std::system((std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' '" + mp4 + "' '" + dav + "'")
                        .c_str());
        return dav;
    }();
    return path;
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The real grid, counting the frames the listener hands it.
class CountingGrid : public CSFVideoWindow {
public:
    explicit CountingGrid(CSFVideoWindow* real) : m_real(real) {}
    int GetCurrentSubWinID() override { return m_real->GetCurrentSubWinID(); }
    void SetSubWinVideoByID(int id, int hasVideo) override { m_real->SetSubWinVideoByID(id, hasVideo); }
    int RenderOffScreenSurfaceFE(int id, RENDER_VIDEOINFO* main, int port, int flag, RENDER_VIDEOINFO* second) override
    {
        Count(id);
        return m_real->RenderOffScreenSurfaceFE(id, main, port, flag, second);
    }
    int RenderSubWin(int id, RENDER_DATA_TYPE type, unsigned char* rgb, int w, int h, unsigned char* rgb2, int w2,
                     int h2, int flag) override
    {
        Count(id);
        return m_real->RenderSubWin(id, type, rgb, w, h, rgb2, w2, h2, flag);
    }
    void SnapLastFrame(int id) override { m_real->SnapLastFrame(id); }
    int SetFeRegionLocal(int id, FISHEYE_VIDEO_REGION* r) override { return m_real->SetFeRegionLocal(id, r); }
    void RemoveFeRegionLocal(int id) override { m_real->RemoveFeRegionLocal(id); }
    void SetInnerSplitMode(INNER_SPLIT_MODE mode, unsigned id) override { m_real->SetInnerSplitMode(mode, id); }

    void Reset() { frames.fill(0); }
    std::array<int64_t, kWindows> frames{};

private:
    void Count(int id)
    {
        if (id >= 0 && id < kWindows)
            ++frames[static_cast<size_t>(id)];
    }
    CSFVideoWindow* m_real;
};

class BenchScreen : public IPlayWinScreen {
public:
    CSFVideoWindow* GetVideoWindow() override { return grid; }
    std::shared_ptr<IPlayWinFileList> GetFileList() override { return nullptr; }
    std::shared_ptr<IPlayWinTimeLine> GetMainTimeLine() override { return nullptr; }
    std::shared_ptr<IPlayWinTimeLine> GetDetailTimeLine() override { return nullptr; }
    std::shared_ptr<IPlayWinMainFrame> GetMainFrame() override { return nullptr; }
    void SetTopToolBarPlayState(const std::wstring&, int, int, int) override {}
    void SetPlayBarButtonState(int, bool) override {}
    void SetPlayBarSpeedLabel(int) override {}
    bool IsSynchroChecked() override { return false; }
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
    CSFVideoWindow* grid = nullptr;
};

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool PumpUntil(const std::function<bool()>& done, int limitMs)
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

void BM_PlayWindows36(benchmark::State& state)
{
    const std::string path = Recording();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_playwin";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::shared_ptr<CSFMessageLoop> mainLoop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
    mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    CSFMessageLoopManager::GetInstance()->SetLoop(mainLoop, ML_MAIN);
    std::shared_ptr<CSFThreadEx_Qt> playThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    playThread->Start();
    CSFMessageLoopManager::GetInstance()->SetLoop(playThread->GetLoop(), ML_PLAY);
    CPlayManager::GlobalInit();

    auto top = std::make_unique<QWidget>();
    top->resize(1920, 1080);
    CSFVideoWindow* real = SFCreateVideoWindow(0, nullptr, 6, 6);
    real->Create(L"VideoWindow", RECT{0, 0, 1920, 1080}, top.get(), 102);
    real->SetDefaultLayout(LAYOUT_36, nullptr);
    top->show();
    QCoreApplication::processEvents();
    CountingGrid grid(real);
    auto screen = std::make_shared<BenchScreen>();
    screen->grid = &grid;
    std::shared_ptr<CPlayManagerUILogic> ui = CPlayManagerUILogic::Create(screen);
    PumpUntil([&] { return ui->GetPlayLogic()->GetPlayManager() != nullptr; }, 10000);

    for (auto _ : state) {
        for (int w = 0; w < kWindows; ++w) {
            auto r = std::make_shared<_QUERY_FILE_INFO>();
            r->path = QString::fromStdString(path).toStdWString();
            r->channel = -1;
            r->window = w;
            r->startTime = r->endTime = -1;
            r->speedIndex = 6;
            r->timeMode = GetVideoFileType(r->path);
            r->forward = 1;
            r->stepForward = 1;
            ui->AddOpeningCount(1);
            ui->PlayFileInWindow(r, 0);
        }
        if (!PumpUntil([&] { return ui->GetOpeningCount() == 0; }, 60000) ||
            ui->GetHandleWindowMap().size() != static_cast<size_t>(kWindows)) {
            state.SkipWithError("the recordings did not open");
            break;
        }
        RunFor(kWarmUpMs);
        grid.Reset();
        const double cpu0 = ThreadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        RunFor(kMeasureMs);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = ThreadCpuSeconds() - cpu0;
        int64_t total = 0, slowest = INT64_MAX;
        for (int64_t f : grid.frames) {
            total += f;
            slowest = std::min(slowest, f);
        }
        const double due = 25.0 * kWindows * wall;
        state.counters["shown_fps"] = static_cast<double>(total) / wall;
        state.counters["due_fps"] = 25.0 * kWindows;
        state.counters["dropped"] = std::max(0.0, due - static_cast<double>(total));
        state.counters["min_win_fps"] = static_cast<double>(slowest) / wall;
        state.counters["gui_busy%"] = 100.0 * cpu / wall;
        ui->CloseFiles(nullptr, -1);
        PumpUntil([&] { return ui->GetPendingCloses() == 0; }, 30000);
    }

    ui.reset();
    PumpUntil([] { return false; }, 200);
    playThread->Stop();
    playThread->Join(30000);
    CSFMessageLoopManager::GetInstance()->Shutdown();
    top.reset();
}
BENCHMARK(BM_PlayWindows36)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
