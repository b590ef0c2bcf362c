// The file list in the whole program (loops, main frame, play area, file
// list and thumbnail probes, offscreen), over a folder of recordings named
// by the rule: 20 devices x 4 channels, 10-minute segments, empty files,
// all in one folder (days=0) or in a folder per day below it, as recorders
// write them (days=1), shown as thumbnails (the panel's start, tree=0) or
// in the tree (tree=1: the user picked "Tree List" before the listing came).
// The program starts with the folder given, as from the command line; the
// run lasts until every recording is listed in the tree and the thumbnails,
// goes on until the program is idle (no card near the view left to probe for
// its thumbnail, then a whole second in which the GUI thread was busy less
// than a tenth of the time), then closes the program.
//
// Every event the GUI thread delivers (a posted task, a timer, a paint) is
// one GUI task; nested deliveries count in the one that runs them.
// Counters: longest_task_ms (the longest GUI task from the start of the
// program, which starts the listing, until idle; the label names it),
// tasks_over_50ms (in the same span), timer_misses_over_50ms and
// timer_worst_miss_ms (a 10 ms timer runs in the program from its start
// until idle:
// how often, and by how much at most, a tick came more than 50 ms after the
// one before plus its 10 ms: what any timer of the program, a playing
// window's among them, would have waited), listed_ms (start until every recording is listed),
// idle_ms (from then until the idle second began; -1 when the run gave up
// after two minutes; BENCH_LIST_IDLE_TRACE set prints the GUI thread's busy
// time and the recordings probed every 100 ms until then),
// probed (the recordings probed for their thumbnails until idle),
// close_ms (the close until the program has ended), gui_us_per_recording (GUI
// busy time from the start until every recording is listed, per recording),
// bytes_per_recording (resident memory grown from before the start until
// then, per recording: the model, the tree, the thumbnail records and the
// tool windows' lists together, and what the listings handed across touched
// before they were freed and their pages given back once the last thumbnail
// was made), heap_bytes_per_recording (the part of it still allocated then:
// what the program holds for each recording).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../scratchdir.h"
#include "../../tests/Main/ToolBars/nullmapview.h"
#include "../../tests/Main/support/inprocessprogram.h"
#include "FileList/filelist.h"
#include "filelistpane.h"

namespace {

// Times each top-level delivery of the GUI thread.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        // Named before the delivery: the receiver or the event may be gone
        // after it (a deferred delete).
        const char* const receiverClass = receiver->metaObject()->className();
        const int eventType = static_cast<int>(event->type());
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        const double ms = t.nsecsElapsed() / 1e6;
        --m_depth;
        if (m_measuring) {
            busyMs += ms;
            if (ms > longest) {
                longest = ms;
                longestWhat = QStringLiteral("%1 event %2").arg(QLatin1String(receiverClass)).arg(eventType);
            }
            if (m_traceTicks && ms >= 1.0)
                sinceTick += QStringLiteral(" %1/%2 %3 ms;").arg(QLatin1String(receiverClass)).arg(eventType).arg(ms, 0, 'f', 1);
            if (ms > 50.0) {
                ++over50;
                if (std::getenv("BENCH_LIST_LONG_TASKS"))
                    std::fprintf(stderr, "long task %.1f ms: %s event %d\n", ms, receiverClass, eventType);
            }
        }
        return r;
    }

    void StartMeasuring()
    {
        longest = 0;
        busyMs = 0;
        longestWhat.clear();
        over50 = 0;
        m_measuring = true;
    }
    void StopMeasuring() { m_measuring = false; }

    double longest = 0;
    double busyMs = 0;  // all GUI tasks together
    QString longestWhat;  // receiver class and event type of the longest task
    int over50 = 0;
    // With BENCH_LIST_MISS_TRACE set: the tasks of 1 ms or more since the
    // last tick of the benchmark's timer, printed when the next tick is late.
    QString sinceTick;

private:
    bool m_traceTicks = std::getenv("BENCH_LIST_MISS_TRACE") != nullptr;
    int m_depth = 0;
    bool m_measuring = false;
};

TimingApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_filelist_program";
    static char* argv[] = {name, nullptr};
    static TimingApplication* app = [] {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new TimingApplication(argc, argv);
    }();
    return app;
}

// Resident memory of the process in bytes.
double ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Heap bytes allocated and not freed.
double HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// n empty recordings named by the rule in a folder of their own; with days,
// in a folder per day below it.
QString MakeFolder(int n, bool days)
{
    const QString folder = QString::fromStdString(BenchScratchDir("bench_filelist_program")) +
                           QString::fromLatin1(days ? "/days%1" : "/rec%1").arg(n);
    if (QDir(folder).exists()) return folder;
    QDir().mkpath(folder);
    int made = 0;
    for (int day = 0; made < n; ++day) {
        for (int device = 0; device < 20 && made < n; ++device) {
            for (int seg = 0; seg < 144 && made < n; ++seg) {
                for (int ch = 1; ch <= 4 && made < n; ++ch, ++made) {
                    const int month = 1 + day / 28 % 12;
                    const int mday = 1 + day % 28;
                    const int h = seg / 6;
                    const int m = seg % 6 * 10;
                    QString dir = folder;
                    if (days) {
                        dir += QString::asprintf("/2024-%02d-%02d", month, mday);
                        if (device == 0 && seg == 0 && ch == 1) QDir().mkpath(dir);
                    }
                    const QString name = QString::asprintf(
                        "Car%02d_ch%d_main_2024%02d%02d%02d%02d00_2024%02d%02d%02d%02d59.dav", device, ch, month,
                        mday, h, m, month, mday, h, m + 9);
                    QFile f(dir + QLatin1Char('/') + name);
                    (void)f.open(QIODevice::WriteOnly);
                }
            }
        }
    }
    return folder;
}

// A 10 ms timer ticking on the GUI thread while it runs: counts the ticks
// that came more than 50 ms late, each measured from the tick before.
class TickWatch {
public:
    explicit TickWatch(TimingApplication* app)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this, app] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            const double late = now - m_last - kIntervalMs;
            m_last = now;
            if (late > 50.0) {
                ++misses;
                if (!app->sinceTick.isEmpty())
                    std::fprintf(stderr, "tick %.1f ms late after:%s\n", late, qPrintable(app->sinceTick));
            }
            app->sinceTick.clear();
            worst = std::max(worst, late);
        });
    }
    void Start()
    {
        misses = 0;
        worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }

    int misses = 0;
    double worst = 0;  // ms

private:
    static constexpr int kIntervalMs = 10;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
};

// Runs the GUI loop for ms, sleeping while it has nothing to do.
void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The list items whose thumbnail probe has started.
template <class Items>
int ProbedCount(const Items& items)
{
    int probed = 0;
    for (const tagGListItem_Info& item : items)
        probed += item.nValue1 != 0 ? 1 : 0;
    return probed;
}

void BM_ListFolderInProgram(benchmark::State& state)
{
    TimingApplication* app = App();
    const int n = static_cast<int>(state.range(0));
    const bool days = state.range(1) != 0;
    const bool tree = state.range(2) != 0;
    const QString folder = MakeFolder(n, days);
    double longest = 0;
    int over50 = 0;
    int timerMisses = 0;
    double timerWorst = 0;
    double listed = 0;
    double idle = -1;
    double closed = 0;
    int probed = 0;
    double guiPerRecording = 0;
    double bytesPerRecording = 0;
    double heapPerRecording = 0;
    for (auto _ : state) {
        progtest::InProcessProgram program;
        progtest::InProcessProgram::Options options;
        options.folder = folder;
        options.tools = NullMapToolFactories();
        const double before = ResidentBytes();
        const double heapBefore = HeapBytesInUse();
        QElapsedTimer t;
        t.start();
        TickWatch ticks(app);
        app->StartMeasuring();
        if (!program.Start(options)) {
            state.SkipWithError("the program did not start");
            break;
        }
        // From the first loop run of the started program: making its window
        // is not part of the listing.
        ticks.Start();
        auto panel = program.Pane()->GetPanel();
        if (tree) panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
        const bool ok = progtest::PumpUntil(
            [&] { return !panel->IsFillPending() && static_cast<int>(panel->GetGraphicListItems()->size()) == n; },
            600000);
        listed = t.nsecsElapsed() / 1e6;
        guiPerRecording = app->busyMs * 1000.0 / n;
        bytesPerRecording = (ResidentBytes() - before) / n;
        heapPerRecording = (HeapBytesInUse() - heapBefore) / n;
        // Until idle: no card left to probe, then a quiet second.
        QElapsedTimer sinceListed;
        sinceListed.start();
        double quietFrom = -1;  // ms after the listing; -1: not quiet
        double busyAtQuiet = 0;
        idle = -1;
        const bool trace = std::getenv("BENCH_LIST_IDLE_TRACE") != nullptr;
        double busyAtTrace = app->busyMs;
        while (ok && sinceListed.elapsed() < 120000) {
            RunFor(100);
            const double now = sinceListed.nsecsElapsed() / 1e6;
            if (trace) {
                std::fprintf(stderr, "%6.0f ms: GUI busy %5.1f ms, %d probed\n", now, app->busyMs - busyAtTrace,
                             ProbedCount(*panel->GetGraphicListItems()));
                busyAtTrace = app->busyMs;
            }
            if (quietFrom >= 0 && app->busyMs - busyAtQuiet <= 0.1 * (now - quietFrom)) {
                if (now - quietFrom >= 1000) {
                    idle = quietFrom;
                    break;
                }
                continue;
            }
            quietFrom = panel->NextThumbnailToProbe() == nullptr ? now : -1;
            busyAtQuiet = app->busyMs;
        }
        probed = ProbedCount(*panel->GetGraphicListItems());
        panel.reset();
        // The close is the user's next step, not part of the listing.
        app->StopMeasuring();
        ticks.Stop();
        timerMisses = ticks.misses;
        timerWorst = ticks.worst;
        longest = app->longest;
        over50 = app->over50;
        t.restart();
        const bool stopped = program.Stop();
        closed = t.nsecsElapsed() / 1e6;
        if (!ok || !stopped) {
            state.SkipWithError(ok ? "the program did not close" : "the folder was not listed");
            break;
        }
    }
    state.counters["longest_task_ms"] = longest;
    state.counters["tasks_over_50ms"] = over50;
    state.counters["timer_misses_over_50ms"] = timerMisses;
    state.counters["timer_worst_miss_ms"] = timerWorst;
    state.counters["listed_ms"] = listed;
    state.counters["idle_ms"] = idle;
    state.counters["probed"] = probed;
    state.counters["close_ms"] = closed;
    state.counters["gui_us_per_recording"] = guiPerRecording;
    state.counters["bytes_per_recording"] = bytesPerRecording;
    state.counters["heap_bytes_per_recording"] = heapPerRecording;
    state.SetLabel(app->longestWhat.toStdString());
}
BENCHMARK(BM_ListFolderInProgram)
    ->ArgNames({"recordings", "days", "tree"})
    ->Args({10000, 0, 0})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
