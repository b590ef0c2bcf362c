// Frame hand-off throughput: N play objects (1, 4, 16, 36) of a 704x576 25 fps
// recording in the layer's own format, pacing off, every frame going from the
// layer's callback through the play object to the GUI loop, where a software
// renderer draws it (HandOff); next to the same N layer objects delivering to
// a listener that only counts (Null). The "fps" counters compare the two:
// HandOff fps / Null fps is the share of the layer's speed the hand-off keeps;
// HandOffNoDraw takes the frames on the GUI loop without drawing them, which
// separates the hand-off itself from the renderer's work.
//
// Where the GUI thread's time goes (HandOff and HandOffNoDraw):
//   draw_us    mean time of one renderer call;
//   gui_draw%  share of the wall time the GUI thread spends in renderer calls;
//   gui_task%  share spent inside the frame calls (drawing included);
//   tasks/pass frame calls per pump pass (processEvents) of the GUI thread;
//   idle%      share of pump passes that ran no frame call;
//   starved%   share of the idle passes that found the GUI loop's queue empty
//              (waiting for the decoders, not for the pump's next tick).
#include "PlayManager/playmanager.h"

#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "base/sftask.h"
#include "video/ddrawrender.h"
#include "../scratchdir.h"
#include "../benchspawn.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace TessaroBase;
using Clock = std::chrono::steady_clock;

namespace {

const std::string& Recording()
{
    static const std::string path = [] {
        const std::string& dir = BenchScratchDir("bench_playmanager");
        const std::string mp4 = dir + "/d1.mp4", dav = dir + "/d1.dav";
        BenchShell(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=704x576:rate=25:duration=4 -c:v libx264 "
                     "-preset veryfast -g 25 -pix_fmt yuv420p '" + mp4 + "'").c_str());
        BenchShell((std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' '" + mp4 + "' '" + dav + "'")
                        .c_str());
        return dav;
    }();
    return path;
}

// ---- the layer alone ----

struct CountingSink : MARLOK::IMarlokListener {
    std::mutex m;
    std::condition_variable cv;
    int ended = 0;
    std::atomic<int64_t> frames{0};
    void OnFrameVisibleFE(MARLOK::CMarlok*, int, unsigned char*, int, MARLOK::FRAME_DESC*, unsigned char*, int, int,
                          int, int) override
    {
        frames.fetch_add(1, std::memory_order_relaxed);
    }
    void OnFileEnd(MARLOK::CMarlok*) override
    {
        std::lock_guard<std::mutex> lk(m);
        ++ended;
        cv.notify_all();
    }
};

void BM_Null(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    MARLOK::CMarlok::SetRenderType(1);
    int64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        CountingSink sink;
        std::vector<std::unique_ptr<MARLOK::CMarlok>> objects;
        for (int i = 0; i < n; ++i) {
            objects.push_back(std::make_unique<MARLOK::CMarlok>(&sink));
            objects.back()->SetPacingModeForTest(MARLOK::PacingMode::Off);
            objects.back()->Open(Recording().c_str(), nullptr);
        }
        const auto start = Clock::now();
        for (auto& o : objects)
            o->Play(nullptr);
        {
            std::unique_lock<std::mutex> lk(sink.m);
            sink.cv.wait(lk, [&] { return sink.ended >= n; });
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        frames += sink.frames.load();
        for (auto& o : objects)
            o->Close();
    }
    state.counters["fps"] = static_cast<double>(frames) / seconds;
    state.counters["frames"] = static_cast<double>(frames);
}

// ---- through the play manager to a renderer on the GUI loop ----

class StubWindow : public ISoftRenderWindow {
public:
    QRect WindowRect() const override { return QRect(0, 0, 352, 288); }
    QSize ClientSize() const override { return QSize(352, 288); }
    void Present() override {}
};

class DrawingListener : public IPlayObjectListener {
public:
    explicit DrawingListener(bool drawFrames) : draw(drawFrames) {}
    int OnDDRenderSubWinExFE(void* handle, std::shared_ptr<int>, RENDER_VIDEOINFO* main, std::shared_ptr<SynSmartPtr>,
                             int overlayPort, int, RENDER_VIDEOINFO*) override
    {
        const auto entered = Clock::now();
        ++frames;
        if (draw) {
            std::unique_ptr<CDDrawRender>& renderer = renderers[handle];
            if (!renderer) {
                renderer = std::make_unique<CDDrawRender>();
                renderer->Init(&window, display);
            }
            const auto drawStart = Clock::now();
            renderer->Render(main->pData, main->nWidth, main->nHeight, nullptr, overlayPort, 0);
            drawSeconds += std::chrono::duration<double>(Clock::now() - drawStart).count();
        }
        taskSeconds += std::chrono::duration<double>(Clock::now() - entered).count();
        return 1;
    }
    void OnFileEnd(void*) override { ++ended; }

    bool draw;
    StubWindow window;
    std::shared_ptr<CSoftDisplay> display = std::make_shared<CSoftDisplay>(QSize(1920, 1080));
    std::map<void*, std::unique_ptr<CDDrawRender>> renderers;
    int64_t frames = 0;
    int ended = 0;
    double drawSeconds = 0;
    double taskSeconds = 0;
};

void RunOnPlay(const std::function<void()>& call)
{
    std::atomic<bool> done{false};
    SF_POST_TASK(ML_PLAY, MakePlainTask([&] {
                     call();
                     done.store(true);
                 }),
                 "bench", "RunOnPlay");
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void HandOff(benchmark::State& state, bool draw)
{
    const int n = static_cast<int>(state.range(0));
    CPlayManager::SetRenderType(1);
    int64_t frames = 0;
    double seconds = 0;
    double drawSeconds = 0;
    double taskSeconds = 0;
    int64_t passes = 0;
    int64_t idlePasses = 0;
    int64_t starvedPasses = 0;
    const std::shared_ptr<CSFMessageLoop> mainLoop = CSFMessageLoopManager::GetInstance()->GetLoop(ML_MAIN);
    for (auto _ : state) {
        auto listener = std::make_shared<DrawingListener>(draw);
        std::shared_ptr<CPlayManager> manager;
        std::vector<void*> handles;
        RunOnPlay([&] {
            manager = CPlayManager::Create();
            for (int i = 0; i < n; ++i) {
                void* h = manager->CreatePlayObject(1);
                std::shared_ptr<IPlayObjectListener> l = listener;
                manager->SetPlayObjectListener(h, l);
                static_cast<MARLOK::CMarlok*>(h)->SetPacingModeForTest(MARLOK::PacingMode::Off);
                manager->Open(h, Recording().c_str(), nullptr);
                handles.push_back(h);
            }
        });
        const auto start = Clock::now();
        RunOnPlay([&] {
            for (void* h : handles)
                manager->Play(h, nullptr, 0);
        });
        while (listener->ended < n) {
            const int64_t before = listener->frames;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            ++passes;
            if (listener->frames == before) {
                ++idlePasses;
                starvedPasses += mainLoop->IsIdle() ? 1 : 0;
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        frames += listener->frames;
        drawSeconds += listener->drawSeconds;
        taskSeconds += listener->taskSeconds;
        RunOnPlay([&] {
            for (void* h : handles)
                manager->Close(h);
            manager.reset();
        });
    }
    state.counters["fps"] = static_cast<double>(frames) / seconds;
    state.counters["frames"] = static_cast<double>(frames);
    if (draw)
        state.counters["draw_us"] = frames ? drawSeconds * 1e6 / static_cast<double>(frames) : 0;
    state.counters["gui_draw%"] = 100.0 * drawSeconds / seconds;
    state.counters["gui_task%"] = 100.0 * taskSeconds / seconds;
    state.counters["tasks/pass"] = passes ? static_cast<double>(frames) / static_cast<double>(passes) : 0;
    state.counters["idle%"] = passes ? 100.0 * static_cast<double>(idlePasses) / static_cast<double>(passes) : 0;
    state.counters["starved%"] =
        idlePasses ? 100.0 * static_cast<double>(starvedPasses) / static_cast<double>(idlePasses) : 0;
}

// Frames drawn by a software renderer per play object on the GUI loop.
void BM_HandOff(benchmark::State& state)
{
    HandOff(state, true);
}

// The hand-off alone: the GUI side takes each frame without drawing it.
void BM_HandOffNoDraw(benchmark::State& state)
{
    HandOff(state, false);
}

BENCHMARK(BM_Null)->Arg(1)->Arg(4)->Arg(16)->Arg(36)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandOff)->Arg(1)->Arg(4)->Arg(16)->Arg(36)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandOffNoDraw)->Arg(1)->Arg(4)->Arg(16)->Arg(36)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    auto mainLoop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
    mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    CSFMessageLoopManager::GetInstance()->SetLoop(mainLoop, ML_MAIN);
    auto playThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    playThread->Start();
    CSFMessageLoopManager::GetInstance()->SetLoop(playThread->GetLoop(), ML_PLAY);
    CPlayManager::GlobalInit();
    (void)Recording();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    playThread->Stop();
    playThread->Join(30000);
    CSFMessageLoopManager::GetInstance()->Shutdown();
    return 0;
}
