// File-list panel benchmarks, offscreen:
//  - a scan reply of 1,000, 10,000 and 50,000 recorder-named files (10
//    devices x 4 channels, 10-minute segments over as many days as needed)
//    shown in the panel's tree and thumbnails: the whole time until the last
//    slice ran, and the longest GUI-thread task (the call that takes the
//    reply, or one posted slice); against filling a plain QTreeWidget with
//    the same device/day/channel/segment items in one task;
//  - a search at 10,000 files: the panel emptied and one device's files
//    (a tenth) shown, measured the same way;
//  - the recorder-disk list at 50,000 records: a search result to its first
//    page, a page flip and a filter, each one GUI task (gui_ms); the record
//    store's whole work on a result (parse, paths, sort, batches) and its
//    sort and batching alone, against std::stable_sort of the same records
//    by start time.
// Counters: total_ms, longest_task_ms (per iteration, best of the run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QWidget>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <memory>

#include "filelist.h"
#include "filelistreply.h"
#include "nullfilelisthost.h"
#include "files/diskrecordstore.h"
#include "files/filegroupinfo.h"

namespace {

QApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_filelist";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return app;
}

using BenchHost = NullFileListHost;
using filelistbench::MakeReply;
using filelistbench::Reply;

// A panel under its own main widget, laid out as in the program.
struct Screen {
    Screen() : host(std::make_shared<BenchHost>(&main)), panel(CreateFileList(host, std::make_shared<NullDiskManager>())) { panel->OnSize(0, 300, 700); }
    ~Screen() { panel.reset(); }
    QWidget main;
    std::shared_ptr<BenchHost> host;
    std::shared_ptr<CFileListEventImp> panel;
};

struct Timing {
    double total = 0;
    double longest = 0;
};

// Runs f as one GUI task, then every posted slice, timing each.
template <class F>
Timing RunTasks(CFileListEventImp& panel, F f)
{
    Timing t;
    QElapsedTimer all;
    all.start();
    QElapsedTimer one;
    one.start();
    f();
    t.longest = one.nsecsElapsed() / 1e6;

    while (panel.IsFillPending()) {
        one.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        t.longest = std::max(t.longest, one.nsecsElapsed() / 1e6);
    }
    t.total = all.nsecsElapsed() / 1e6;
    return t;
}

void Report(benchmark::State& state, double total, double longest)
{
    state.counters["total_ms"] = total;
    state.counters["longest_task_ms"] = longest;
}

void BM_ScanReplyIntoPanel(benchmark::State& state)
{
    App();
    const Reply reply = MakeReply(static_cast<int>(state.range(0)));
    double bestTotal = 1e18;
    double bestLongest = 1e18;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        auto& panel = screen->panel;
        state.ResumeTiming();
        const Timing t = RunTasks(*panel, [&] {
            panel->InsertGroupItems(reply.groups);
            panel->FillGraphicList(reply.paths, 0);
        });
        state.PauseTiming();
        bestTotal = std::min(bestTotal, t.total);
        bestLongest = std::min(bestLongest, t.longest);
        screen.reset();
        state.ResumeTiming();
    }
    Report(state, bestTotal, bestLongest);
}
BENCHMARK(BM_ScanReplyIntoPanel)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainQTreeWidget(benchmark::State& state)
{
    App();
    const Reply reply = MakeReply(static_cast<int>(state.range(0)));
    double best = 1e18;
    for (auto _ : state) {
        QTreeWidget tree;
        QElapsedTimer t;
        t.start();
        for (const _GROUP_FILE_INFO& e : *reply.groups) {
            QTreeWidgetItem* g = nullptr;
            const QString key = QString::fromStdWString(e.strGroup);
            for (int i = 0; i < tree.topLevelItemCount() && !g; ++i) {
                if (tree.topLevelItem(i)->text(0) == key) g = tree.topLevelItem(i);
            }
            if (!g) g = new QTreeWidgetItem(&tree, QStringList(key));
            auto* d = new QTreeWidgetItem(g, QStringList(QString::fromStdWString(FileListDateText(e.nDate))));
            for (const auto& ch : e.mapChannels) {
                auto* c = new QTreeWidgetItem(d, QStringList(QString::fromStdWString(FileListChannelText(ch.first))));
                for (const auto& seg : ch.second) new QTreeWidgetItem(c, QStringList(QString::fromStdWString(seg.first)));
            }
        }
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    Report(state, best, best);
}
BENCHMARK(BM_PlainQTreeWidget)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchAt10000(benchmark::State& state)
{
    App();
    const Reply all = MakeReply(10000);
    const Reply hits = MakeReply(10000, 3);
    double bestTotal = 1e18;
    double bestLongest = 1e18;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        auto& panel = screen->panel;
        panel->InsertGroupItems(all.groups);
        panel->FillGraphicList(all.paths, 0);
        panel->FinishPendingFill();
        // The panel has been idle since: Qt has polished and laid out.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.ResumeTiming();
        const Timing t = RunTasks(*panel, [&] {
            panel->ClearForSearch();
            panel->InsertGroupItems(hits.groups);
            panel->FillGraphicList(hits.paths, 1);
        });
        state.PauseTiming();
        bestTotal = std::min(bestTotal, t.total);
        bestLongest = std::min(bestLongest, t.longest);
        screen.reset();
        state.ResumeTiming();
    }
    Report(state, bestTotal, bestLongest);
}
BENCHMARK(BM_SearchAt10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the recorder-disk list: 50,000 records (the disk manager's capacity) ----

uint32_t PackedTime(int s)
{
    // 2024-05-01 00:00:00 plus s seconds (within one month).
    const int day = 1 + s / 86400;
    const int h = (s / 3600) % 24;
    const int mi = (s / 60) % 60;
    return static_cast<uint32_t>(24) << 26 | static_cast<uint32_t>(5) << 22 | static_cast<uint32_t>(day) << 17 |
           static_cast<uint32_t>(h) << 12 | static_cast<uint32_t>(mi) << 6 | static_cast<uint32_t>(s % 60);
}

// Batches of eight channels, one second apart inside a batch, a batch a
// minute; listed channel by channel, as a disk lists them.
const std::vector<_FILE_INFO>& DiskRecords()
{
    static const std::vector<_FILE_INFO> records = [] {
        constexpr int kCount = 50000;
        constexpr int kChannels = 8;
        std::vector<_FILE_INFO> v;
        v.reserve(kCount);
        for (int channel = 0; channel < kChannels; ++channel) {
            for (int b = 0; b < kCount / kChannels; ++b) {
                _FILE_INFO r;
                std::memset(&r, 0, sizeof(r));
                r.channel = channel;
                r.recordType = static_cast<uint8_t>(b % 3);
                r.startTime = PackedTime(b * 60 + channel % 2);
                r.endTime = PackedTime(b * 60 + 55);
                r.length = 4096;
                r.fileNumber = static_cast<uint32_t>(channel * kCount + b + 1);
                std::strcpy(r.diskName, "sda");
                std::strcpy(r.partitionName, "p1");
                r.stream = 1;
                v.push_back(r);
            }
        }
        return v;
    }();
    return records;
}

void ReportMs(benchmark::State& state, double best) { state.counters["gui_ms"] = best; }

// A search of the panel's one disk, answered with the records (the panel
// takes an answer only while its search runs).
void SearchAndAnswer(CFileListEventImp& panel)
{
    if (panel.GetDiskCount() == 0) panel.SetExternDiskNumEx(1);
    panel.OnBtnReSearch();
    panel.SetExternDiskVideoList(DiskRecords());
}

// A search result to its first page: the one GUI task that takes the result
// (gui_ms), then the longest of the slices that follow it (slice_ms). Each
// run starts as a search does, from the list the Search button emptied.
void BM_DiskResultToFirstPage(benchmark::State& state)
{
    App();
    Screen screen;
    double best = 1e18;
    double longestSlice = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (screen.panel->GetDiskCount() == 0) screen.panel->SetExternDiskNumEx(1);
        screen.panel->OnBtnReSearch();  // empties the list; the answer follows
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        screen.panel->SetExternDiskVideoList(DiskRecords());
        best = std::min(best, t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        while (screen.panel->IsFillPending()) {
            t.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longestSlice = std::max(longestSlice, t.nsecsElapsed() / 1e6);
        }
        state.ResumeTiming();
    }
    ReportMs(state, best);
    state.counters["slice_ms"] = longestSlice;
}
BENCHMARK(BM_DiskResultToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DiskPageFlip(benchmark::State& state)
{
    App();
    Screen screen;
    SearchAndAnswer(*screen.panel);
    double best = 1e18;
    bool forward = true;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (forward) {
            screen.panel->OnBtnNextPage();
        } else {
            screen.panel->OnBtnPrevPage();
        }
        best = std::min(best, t.nsecsElapsed() / 1e6);
        forward = !forward;
    }
    ReportMs(state, best);
}
BENCHMARK(BM_DiskPageFlip)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DiskFilter(benchmark::State& state)
{
    App();
    Screen screen;
    SearchAndAnswer(*screen.panel);
    const int32_t begin = SF_SOFT_BASE::CSFDateTime::MakeTime(2024, 5, 3, 0, 0, 0);
    const int32_t end = SF_SOFT_BASE::CSFDateTime::MakeTime(2024, 5, 10, 0, 0, 0);
    double best = 1e18;
    for (auto _ : state) {
        state.PauseTiming();
        screen.panel->OnBtnResetFilter();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        screen.panel->DoListFilter(false, {1, 3, 5}, 0, begin, end);
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    ReportMs(state, best);
}
BENCHMARK(BM_DiskFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

// The record store's sort and batching against std::stable_sort of the same
// records by start time.
void BM_StoreSortAndBatch(benchmark::State& state)
{
    const std::list<_FILE_INFO> input(DiskRecords().begin(), DiskRecords().end());
    CDiskRecordStore store;
    for (auto _ : state) {
        std::vector<tagListRecordInfo> out;
        std::map<int, std::vector<int>> batches;
        store.AddDiskRecords(input);
        store.BuildRecordList(&out, &batches);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StoreSortAndBatch)->Unit(benchmark::kMillisecond);

// The store's sort and batching alone, of records it took before.
void BM_StoreBuildRecordList(benchmark::State& state)
{
    CDiskRecordStore store;
    store.AddDiskRecords(DiskRecords());
    for (auto _ : state) {
        std::vector<tagListRecordInfo> out;
        std::map<int, std::vector<int>> batches;
        store.BuildRecordList(&out, &batches);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StoreBuildRecordList)->Unit(benchmark::kMillisecond);

void BM_StdStableSortByStart(benchmark::State& state)
{
    const std::list<_FILE_INFO> input(DiskRecords().begin(), DiskRecords().end());
    CDiskRecordStore store;
    store.AddDiskRecords(input);
    std::vector<tagListRecordInfo> records;
    std::map<int, std::vector<int>> batches;
    store.BuildRecordList(&records, &batches);
    std::reverse(records.begin(), records.end());
    for (auto _ : state) {
        // Keys once (the fields as one number, no time-zone work at all),
        // then the stable sort of the records by them.
        std::vector<std::pair<int64_t, size_t>> keys;
        keys.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            const SF_SOFT_BASE::CSFDateTime& t = records[i].stStart;
            const int64_t key =
                ((((int64_t{t.GetYear()} * 13 + t.GetMonth()) * 32 + t.GetDay()) * 24 + t.GetHour()) * 60 +
                 t.GetMinute()) * 60 + t.GetSecond();
            keys.emplace_back(key, i);
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<tagListRecordInfo> sorted;
        sorted.reserve(records.size());
        for (const auto& k : keys) sorted.push_back(records[k.second]);
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_StdStableSortByStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
