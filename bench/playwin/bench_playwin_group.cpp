// Synchronised group play of 16 windows: sixteen channels of one recording
// (a 704x576 25 fps H.265 recording in the layer's own format, named by the
// recorder rule) are opened through the play UI logic with Synchro checked,
// start as one group by themselves once every file and its time range is
// known, and play at normal speed into the 16 cells of a 1920x1080 video
// window (offscreen). 16 x 25 = 400 frames are due each second.
//
//   shown_fps    frames handed to the video window per second (all windows);
//   min_win_fps  the slowest window's frames per second;
//   spread_ms    mean over samples (every 100 ms) of the largest difference
//                between the frame times the windows show;
//   spread_max   the largest such difference seen;
//   clock_lag_ms mean of the largest lag of a window behind the group clock;
//   gui_busy%    CPU time of the GUI thread over the wall time measured.
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"

#include "PlayManager/playmanager.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "base/sftask.h"
#include "services/folderhelpers.h"
#include "video/sfvideofactory.h"

#include "playwinbenchenv.h"
#include "../benchspawn.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace TessaroBase;
using namespace playwinbench;

namespace {

constexpr int kWindows = 16;
constexpr int kWarmUpMs = 1000;
constexpr int kMeasureMs = 6000;
constexpr int kSampleMs = 100;

// Sixteen channel files of one recording.
std::vector<std::string> Channels()
{
    const std::string dir = "/tmp/bench_playwin_group-" + std::to_string(getpid());
    BenchShell(("mkdir -p '" + dir + "'").c_str());
    const std::string mp4 = dir + "/d1h265.mp4";
    BenchShell(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=704x576:rate=25:duration=12 -c:v libx265 "
                 "-preset ultrafast -x265-params log-level=error:keyint=25 -pix_fmt yuv420p '" + mp4 + "'")
                    .c_str());
    std::vector<std::string> out;
    for (int ch = 1; ch <= kWindows; ++ch) {
        const std::string dav = dir + "/Bus7_ch" + std::to_string(ch) + "_20240501120000_20240501120012.dav";
        BenchShell((std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' --channel " +
                     std::to_string(ch) + " '" + mp4 + "' '" + dav + "'")
                        .c_str());
        out.push_back(dav);
    }
    return out;
}

// Runs `call` on ML_PLAY and pumps the GUI loop until it has run.
void OnPlay(const std::function<void()>& call)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    SF_POST_TASK(ML_PLAY, MakePlainTask([call, done] {
                     call();
                     done->store(true);
                 }),
                 "bench sample", "bench");
    PumpUntil([&] { return done->load(); }, 10000);
}

void BM_GroupPlay16(benchmark::State& state)
{
    const std::vector<std::string> files = Channels();
    BenchPlayArea area(4, 4, LAYOUT_16);
    CountingGrid& grid = *area.grid;
    std::shared_ptr<CPlayManagerUILogic> ui = area.ui;
    area.screen->synchro = true;
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();

    for (auto _ : state) {
        ui->SetSynOpenCount(kWindows);
        for (int w = 0; w < kWindows; ++w) {
            std::shared_ptr<_QUERY_FILE_INFO> r = WindowRequest(files[static_cast<size_t>(w)], w);
            r->fileKey = 1;
            r->queryType = 1;
            r->channel = w + 1;
            ui->AddOpeningCount(1);
            ui->PlayFileInWindow(r, 0);
        }
        if (!PumpUntil([&] { return ui->IsSynPlay() == 1 && logic->IsSynPlay() == 1; }, 60000) ||
            ui->GetHandleWindowMap().size() != static_cast<size_t>(kWindows)) {
            state.SkipWithError("the group did not start");
            break;
        }
        std::vector<void*> members;
        for (const auto& hw : ui->GetHandleWindowMap())
            members.push_back(hw.first);
        RunFor(kWarmUpMs);
        grid.Reset();
        const double cpu0 = ThreadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        int samples = 0;
        double spreadSum = 0, lagSum = 0;
        int64_t spreadMax = 0;
        while (std::chrono::steady_clock::now() - wall0 < std::chrono::milliseconds(kMeasureMs)) {
            RunFor(kSampleMs);
            int64_t clock = -1;
            std::vector<int64_t> shown;
            bool ok = false;
            OnPlay([&] { ok = logic->GroupFrameTimes(members, clock, shown); });
            if (!ok)
                continue;
            const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
            ++samples;
            spreadSum += static_cast<double>(*high - *low);
            spreadMax = std::max(spreadMax, *high - *low);
            lagSum += static_cast<double>(clock - *low);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = ThreadCpuSeconds() - cpu0;
        int64_t total = 0, slowest = INT64_MAX;
        for (int w = 0; w < kWindows; ++w) {
            const int64_t f = grid.frames[static_cast<size_t>(w)];
            total += f;
            slowest = std::min(slowest, f);
        }
        state.counters["shown_fps"] = static_cast<double>(total) / wall;
        state.counters["min_win_fps"] = static_cast<double>(slowest) / wall;
        state.counters["spread_ms"] = samples ? spreadSum / samples : -1;
        state.counters["spread_max"] = static_cast<double>(spreadMax);
        state.counters["clock_lag_ms"] = samples ? lagSum / samples : -1;
        state.counters["gui_busy%"] = 100.0 * cpu / wall;
        ui->SetSynPlay(0, nullptr);
        ui->CloseFiles(nullptr, -1);
        PumpUntil([&] { return ui->GetPendingCloses() == 0; }, 30000);
    }

    logic.reset();
    ui.reset();
}
BENCHMARK(BM_GroupPlay16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
