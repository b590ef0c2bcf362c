// The whole widget path on the GUI thread, per grid frame: one 704 x 576
// frame into every cell of a default layout of a 1920 x 1080 video window,
// then the repaint that shows them (offscreen platform). Two paths: I420
// frames through the renderer (RenderOffScreenSurface) and 32-bit RGB frames
// painted by Qt (RenderSubWin). At 25 fps the share of one core is the time
// per iteration x 25.
#include "../benchmain.h"
#include "sfqtvideowindow.h"
#include "video/defaultlayouts.h"
#include "video/sfvideofactory.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <random>
#include <vector>

namespace {

struct Grid {
    std::unique_ptr<QWidget> top;
    CSFQTVideoWindow* window = nullptr;
    int cells = 0;
};

Grid MakeGrid(int type)
{
    Grid g;
    g.top = std::make_unique<QWidget>();
    g.top->resize(1920, 1080);
    g.window = static_cast<CSFQTVideoWindow*>(SFCreateVideoWindow(0, nullptr, 8, 8));
    g.window->Create(L"VideoWindow", RECT{0, 0, 1920, 1080}, g.top.get(), 102);
    g.window->SetDefaultLayout(static_cast<LAYOUT_TYPE>(type), nullptr);
    g.top->show();
    QApplication::processEvents();
    g.cells = g.window->GetCurrentSubWinCount();
    for (int id = 0; id < g.cells; ++id)
        g.window->SetSubWinVideoByID(id, 1);
    return g;
}

std::vector<uint8_t> Noise(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    std::mt19937 rng(7);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

void BM_WidgetGridRenderer(benchmark::State& state)
{
    Grid g = MakeGrid(int(state.range(0)));
    std::vector<uint8_t> frame = Noise(704 * 576 * 3 / 2);
    for (auto _ : state) {
        for (int id = 0; id < g.cells; ++id)
            benchmark::DoNotOptimize(g.window->RenderOffScreenSurface(id, frame.data(), 704, 576, -1, -1));
        QApplication::processEvents();
    }
    state.counters["cells"] = g.cells;
}

void BM_WidgetGridQtPath(benchmark::State& state)
{
    Grid g = MakeGrid(int(state.range(0)));
    std::vector<uint8_t> frame = Noise(size_t(704) * 576 * 4);
    for (auto _ : state) {
        for (int id = 0; id < g.cells; ++id)
            benchmark::DoNotOptimize(
                g.window->RenderSubWin(id, RENDER_DATA_RGB32, frame.data(), 704, 576, nullptr, 0, 0, 0));
        QApplication::processEvents();
    }
    state.counters["cells"] = g.cells;
}

BENCHMARK(BM_WidgetGridRenderer)->Arg(LAYOUT_1)->Arg(LAYOUT_16)->Arg(LAYOUT_36)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetGridQtPath)->Arg(LAYOUT_1)->Arg(LAYOUT_16)->Arg(LAYOUT_36)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
