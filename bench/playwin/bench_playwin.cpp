// The whole play path at 36 windows: each window of a 1920x1080 video window
// (offscreen) plays a 704x576 25 fps H.265 recording in the layer's own
// format at normal speed, opened through the play UI logic, played by the
// play logic, the play manager and the playback layer, and drawn by the main
// play listener into the video window. 36 x 25 = 900 frames are due each
// second. Beside it the program's file list (the pane the play windows ask
// for each recording's card) holds the played recording and, in the second
// run, 5,000 more, as a user's list does while playing: the GUI thread's cost
// per frame must not grow with the list.
//
//   listed      recordings in the file list besides the played one;
//   gui_ms_per_frame  CPU time of the GUI thread per frame shown;
//   shown_fps   frames handed to the video window per second (all windows);
//   painted_fps frames painted per second: paints of the play windows, each
//               drawing its window's newest frame (the cells, the video
//               window and the top widget repainted with them not counted);
//   due_fps     900;
//   dropped     frames due in the measured time that were not shown;
//   min_win_fps the slowest window's frames per second;
//   gui_busy%   CPU time of the GUI thread over the wall time measured (the
//               loop's task pump, the listener, conversion and painting);
//   cpu_cores   CPU time of the whole process (every thread: decoding, the
//               play loop, the GUI) over the wall time, in cores;
//   rss_mb, peak_rss_mb  resident memory at the end of the measured time,
//               and the most the process held.
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"

#include "PlayManager/playmanager.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "services/folderhelpers.h"
#include "video/sfvideofactory.h"

#include "filelist.h"
#include "filelistpane.h"
#include "filelistreply.h"
#include "marlok/filesystemmodule.h"
#include "marlok/recdisk.h"
#include "playwinbenchenv.h"
#include "../benchspawn.h"

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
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
using namespace playwinbench;

namespace {

constexpr int kWindows = 36;
constexpr int kWarmUpMs = 1500;
constexpr int kMeasureMs = 6000;
constexpr int kListedRecordings = 5000;

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); 0 when missing.
double StatusMb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Counts the frames painted under one widget: the paint events of its play
// windows, the widgets that draw the pictures.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* root) : m_root(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType() && o->inherits("CSFQTVideoWindowPlayWnd")) {
            auto* w = static_cast<QWidget*>(o);
            if (w == m_root || m_root->isAncestorOf(w))
                ++painted;
        }
        return false;
    }
    int64_t painted = 0;

private:
    QWidget* m_root;
};

const std::string& Recording()
{
    static const std::string path = [] {
        const std::string dir = "/tmp/bench_playwin-" + std::to_string(getpid());
        BenchShell(("mkdir -p '" + dir + "'").c_str());
        const std::string mp4 = dir + "/d1h265.mp4", dav = dir + "/d1h265.dav";
        BenchShell(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=704x576:rate=25:duration=12 -c:v libx265 "
                     "-preset ultrafast -x265-params log-level=error:keyint=25 -pix_fmt yuv420p '" + mp4 + "'")
                        .c_str());
        BenchShell((std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' '" + mp4 + "' '" + dav + "'")
                        .c_str());
        return dav;
    }();
    return path;
}

void BM_PlayWindows36(benchmark::State& state)
{
    const int listed = static_cast<int>(state.range(0));
    const std::string path = Recording();
    BenchPlayArea area(6, 6, LAYOUT_36);
    CountingGrid& grid = *area.grid;
    std::shared_ptr<CPlayManagerUILogic> ui = area.ui;
    // The program's file list, filled before play starts; it finds no
    // recorder disk.
    MARLOK::CFileSystemModule::SetDiskFolders({});
    MARLOK::CFileSystemModule::SetMountsRoot("/nonexistent");
    MARLOK::recdisk::Rescan();
    std::shared_ptr<CFileListPane> pane = CFileListPane::Create(nullptr);
    std::shared_ptr<CFileListEventImp> list = pane->GetPanel();
    list->OnSize(0, 300, 700);
    const filelistbench::Reply reply =
        filelistbench::MakeReply(listed, -1, QString::fromStdString(path).toStdWString());
    list->InsertGroupItems(reply.groups);
    list->FillGraphicList(reply.paths, 0);
    list->FinishPendingFill();
    pane->ShowView(1);
    area.screen->files = pane;
    PaintCounter paints(area.top.get());

    for (auto _ : state) {
        for (int w = 0; w < kWindows; ++w) {
            ui->AddOpeningCount(1);
            ui->PlayFileInWindow(WindowRequest(path, w), 0);
        }
        if (!PumpUntil([&] { return ui->GetOpeningCount() == 0; }, 60000) ||
            ui->GetHandleWindowMap().size() != static_cast<size_t>(kWindows)) {
            state.SkipWithError("the recordings did not open");
            break;
        }
        RunFor(kWarmUpMs);
        grid.Reset();
        paints.painted = 0;
        const double process0 = ProcessCpuSeconds();
        const double cpu0 = ThreadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        RunFor(kMeasureMs);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = ThreadCpuSeconds() - cpu0;
        const double process = ProcessCpuSeconds() - process0;
        const int64_t painted = paints.painted;
        int64_t total = 0, slowest = INT64_MAX;
        for (int w = 0; w < kWindows; ++w) {
            const int64_t f = grid.frames[static_cast<size_t>(w)];
            total += f;
            slowest = std::min(slowest, f);
        }
        const double due = 25.0 * kWindows * wall;
        state.counters["listed"] = listed;
        state.counters["gui_ms_per_frame"] = total > 0 ? 1000.0 * cpu / static_cast<double>(total) : 0.0;
        state.counters["shown_fps"] = static_cast<double>(total) / wall;
        state.counters["due_fps"] = 25.0 * kWindows;
        state.counters["dropped"] = std::max(0.0, due - static_cast<double>(total));
        state.counters["min_win_fps"] = static_cast<double>(slowest) / wall;
        state.counters["gui_busy%"] = 100.0 * cpu / wall;
        state.counters["painted_fps"] = static_cast<double>(painted) / wall;
        state.counters["cpu_cores"] = process / wall;
        state.counters["rss_mb"] = StatusMb("VmRSS");
        state.counters["peak_rss_mb"] = StatusMb("VmHWM");
        ui->CloseFiles(nullptr, -1);
        PumpUntil([&] { return ui->GetPendingCloses() == 0; }, 30000);
    }

    area.screen->files.reset();
    ui.reset();
    list.reset();
    pane.reset();
}
BENCHMARK(BM_PlayWindows36)
    ->Arg(0)
    ->Arg(kListedRecordings)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
