// Local file model benchmarks:
//  - AddPath of 100,000 recorder-named files, flat and in 365 date folders,
//    next to `find DIR -maxdepth 2 -type f -iname '*.dav'` on the same tree
//    (warm cache; each run 5 times, the "_min" rows are the best of 5);
//  - re-adding a folder already listed, the two listings, a two-letter search
//    and removing one day, at 10,000 and 100,000 files (365 date folders),
//    best of 5.
//  - 100,000 and 1,000,000 recordings in 50 device folders, added one by one
//    as the program adds the folders it keeps (one AddPath each), then listed
//    once as the program lists folders given together, against one `find`
//    over the 50 folders: each repetition runs find and then the scan, so
//    both see the same load; ratio is scan time / find time (the
//    "_min"/"_median"/"_max" rows over the repetitions). model_bytes_per_file
//    is the resident memory the model grew by in the first repetition, per
//    file (tree nodes, file records, paths); list_bytes_per_file what the
//    listing handed out added (group entries with their segment texts, and
//    the one shared list of the paths' UTF-8 bytes with their offsets).
//  - the same folders listed after every folder (each=1), as a user adding
//    them one at a time sees.
//  - the first scan of a fresh process: this program started again to add
//    and list the 50 device folders (flat, or with a folder per day as
//    recorders write them), against find over the same tree, both timed as
//    whole processes in alternating order; ratio is scan / find.
// The trees are made once per run under $ORVANE_BENCH_TMP (else /tmp) and
// removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../benchmain.h"
#include "files/filemanager.h"

extern char** environ;

namespace {

class NullListener : public IFileManagerListener {
public:
    void OnNormalFileAdded(int, CFileInfo*) override {}
    void OnGroupAdded(const wchar_t*, int, SF_SOFT_BASE::CSFDateTime*, std::vector<int>) override {}
    void OnFileRemoved(std::wstring) override {}
};

// Declared before g_cleanup, so it still exists when g_cleanup removes it.
std::string g_base;

const std::string& Base()
{
    if (g_base.empty()) {
        const char* env = std::getenv("ORVANE_BENCH_TMP");
        g_base = std::string(env && *env ? env : "/tmp") + "/bench_files-" + std::to_string(getpid());
        std::filesystem::create_directories(g_base);
    }
    return g_base;
}

struct Cleanup {
    ~Cleanup()
    {
        std::error_code ec;
        if (!g_base.empty())
            std::filesystem::remove_all(g_base, ec);
    }
} g_cleanup;

// Day d (0..364) of 2023 as month and day.
void MonthDay(int d, int* month, int* day)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0;
    while (d >= kDays[m]) {
        d -= kDays[m];
        ++m;
    }
    *month = m + 1;
    *day = d + 1;
}

// count recordings of 10 devices x 4 channels spread over 365 days, each of
// 10 minutes; in date folders when dated.
const std::string& Tree(int count, bool dated)
{
    static std::map<std::pair<int, bool>, std::string> trees;
    std::string& dir = trees[{count, dated}];
    if (!dir.empty())
        return dir;
    dir = Base() + "/" + (dated ? "dated-" : "flat-") + std::to_string(count);
    std::filesystem::create_directories(dir);
    char name[160];
    for (int i = 0; i < count; ++i) {
        const int device = i % 10;
        const int channel = (i / 10) % 4 + 1;
        const int dayIndex = (i / 40) % 365;
        const int segment = i / (40 * 365);
        int month;
        int day;
        MonthDay(dayIndex, &month, &day);
        const int hour = segment / 6;
        const int minute = segment % 6 * 10;
        char folder[32] = "";  // room for any int the format takes
        if (dated) {
            std::snprintf(folder, sizeof(folder), "2023-%02d-%02d/", month, day);
            mkdir((dir + "/" + folder).c_str(), 0755);
        }
        std::snprintf(name, sizeof(name), "%sTruck%02d_ch%d_2023%02d%02d%02d%02d00_2023%02d%02d%02d%02d59.dav", folder,
                      device, channel, month, day, hour, minute, month, day, hour, minute + 9);
        const int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            close(fd);
    }
    return dir;
}

// count recordings in 50 device folders, 4 channels, 10-minute segments;
// with days, each device folder holds a folder per day, as recorders write
// them.
const std::string& DeviceTree(int count, bool days = false)
{
    static std::map<std::pair<int, bool>, std::string> trees;
    std::string& dir = trees[{count, days}];
    if (!dir.empty())
        return dir;
    dir = Base() + (days ? "/device-days-" : "/devices-") + std::to_string(count);
    char name[200];
    for (int i = 0; i < count; ++i) {
        const int device = i % 50;
        const int channel = (i / 50) % 4 + 1;
        const int segment = i / 200;  // 10-minute segments from 2023-01-01
        const int dayIndex = segment / 144 % 365;
        const int year = 2023 + segment / (144 * 365);
        int month;
        int day;
        MonthDay(dayIndex, &month, &day);
        const int hour = segment % 144 / 6;
        const int minute = segment % 6 * 10;
        std::string folder = dir + "/Bus" + std::to_string(device);
        if (days) {
            char dayName[40];  // room for any int the format takes
            std::snprintf(dayName, sizeof(dayName), "/%04d-%02d-%02d", year, month, day);
            folder += dayName;
            if (i % 200 < 50 && segment % 144 == 0)
                std::filesystem::create_directories(folder);
        } else if (i < 50) {
            std::filesystem::create_directories(folder);
        }
        std::snprintf(name, sizeof(name), "%s/Bus%02d_ch%d_%04d%02d%02d%02d%02d00_%04d%02d%02d%02d%02d59.dav",
                      folder.c_str(), device, channel, year, month, day, hour, minute, year, month, day, hour,
                      minute + 9);
        const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            close(fd);
    }
    return dir;
}

long ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

std::wstring Pattern(const std::string& dir)
{
    return std::wstring(dir.begin(), dir.end()) + L"/*.*";
}

double Min(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double Max(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

void BM_AddPath(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string& dir = Tree(count, state.range(1) != 0);
    NullListener listener;
    {
        CFileManager warm(&listener);  // warm the cache
        int isEmpty;
        warm.AddPath(Pattern(dir).c_str(), &isEmpty, 0);
    }
    for (auto _ : state) {
        auto manager = std::make_unique<CFileManager>(&listener);
        int isEmpty;
        manager->AddPath(Pattern(dir).c_str(), &isEmpty, 0);
        state.PauseTiming();
        {
            std::list<_GROUP_FILE_INFO> groups;
            manager->GetGroupFileList(&groups, nullptr, 0);
            if (groups.empty())
                state.SkipWithError("nothing listed");
        }
        manager.reset();  // freeing the tree is not part of the scan
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Runs argv[0] (looked up in PATH) with its output thrown away and waits for
// it; false when it did not exit with 0.
bool RunQuiet(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    bool ok = false;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

// Runs `find DIR -maxdepth DEPTH -type f -iname '*.dav'` once; false when it
// failed.
bool RunFind(const std::string& dir, int depth = 2)
{
    return RunQuiet({"find", dir, "-maxdepth", std::to_string(depth), "-type", "f", "-iname", "*.dav"});
}

// Times find, once per iteration.
void TimeFind(benchmark::State& state, const std::string& dir, int count)
{
    RunFind(dir);  // warm the cache
    for (auto _ : state) {
        if (!RunFind(dir))
            state.SkipWithError("find failed");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Find(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TimeFind(state, Tree(count, state.range(1) != 0), count);
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The 50 device folders added one after another (one AddPath each) and
// listed for the screen: after every folder when listEach, else once.
// Returns the number of paths listed the last time; *modelBytes the
// resident memory grown before the last listing.
size_t AddDeviceFolders(CFileManager* manager, const std::string& dir, bool listEach, long* modelBytes)
{
    const long before = ResidentBytes();
    size_t listed = 0;
    for (int device = 0; device < 50; ++device) {
        int isEmpty;
        manager->AddPath(Pattern(dir + "/Bus" + std::to_string(device)).c_str(), &isEmpty, 0);
        if (!listEach && device < 49)
            continue;
        if (device == 49)
            *modelBytes = ResidentBytes() - before;
        std::list<_GROUP_FILE_INFO> groups;
        CPathList::Builder paths;
        manager->GetGroupFileList(&groups, &paths, 0);
        listed = paths.Finish()->Size();
    }
    return listed;
}

// find and the program's scan in turn, each repetition.
void BM_ScanAgainstFind(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string& dir = DeviceTree(count);
    NullListener listener;
    static std::map<int, std::pair<double, double>> firstRunBytes;  // later runs reuse freed memory
    RunFind(dir);  // warm the cache
    double scanSeconds = 0;
    double findSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!RunFind(dir))
            state.SkipWithError("find failed");
        findSeconds = Seconds(start);

        start = std::chrono::steady_clock::now();
        const long before = ResidentBytes();
        auto manager = std::make_unique<CFileManager>(&listener);
        long modelBytes = 0;
        // The listing is freed inside, as the program frees it once shown;
        // the resident size keeps what it touched.
        const size_t listed = AddDeviceFolders(manager.get(), dir, false, &modelBytes);
        scanSeconds = Seconds(start);
        if (firstRunBytes.count(count) == 0) {
            firstRunBytes[count] = {static_cast<double>(modelBytes) / count,
                                    static_cast<double>(ResidentBytes() - before - modelBytes) / count};
        }
        if (listed != static_cast<size_t>(count))
            state.SkipWithError("not every file listed");
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
        state.SetIterationTime(scanSeconds);
    }
    state.counters["scan_ms"] = scanSeconds * 1000;
    state.counters["find_ms"] = findSeconds * 1000;
    state.counters["ratio"] = scanSeconds / findSeconds;
    state.counters["model_bytes_per_file"] = firstRunBytes[count].first;
    state.counters["list_bytes_per_file"] = firstRunBytes[count].second;
    state.SetItemsProcessed(state.iterations() * count);
}

// The scan in a process of its own, as the program's first scan after it
// starts: this program started again with --scan-devices DIR COUNT adds the
// 50 device folders, lists them once and exits with 0 when every file was
// listed.
int ScanDevicesChild(const std::string& dir, int count)
{
    NullListener listener;
    CFileManager manager(&listener);
    long modelBytes = 0;
    return AddDeviceFolders(&manager, dir, false, &modelBytes) == static_cast<size_t>(count) ? 0 : 1;
}

// find and a fresh process's scan, whole processes, in alternating order
// from one repetition to the next; both over the 50 device folders, flat
// (days=0) or with a folder per day (days=1). ratio is scan time / find time
// of the repetition.
void BM_ScanFreshProcessAgainstFind(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool days = state.range(1) != 0;
    const std::string& dir = DeviceTree(count, days);
    const int depth = days ? 3 : 2;
    const std::vector<std::string> scan = {"/proc/self/exe", "--scan-devices", dir, std::to_string(count)};
    RunFind(dir, depth);  // warm the cache
    static int order = 0;
    double scanSeconds = 0;
    double findSeconds = 0;
    for (auto _ : state) {
        const bool findFirst = order++ % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = std::chrono::steady_clock::now();
            if ((turn == 0) == findFirst) {
                if (!RunFind(dir, depth))
                    state.SkipWithError("find failed");
                findSeconds = Seconds(start);
            } else {
                if (!RunQuiet(scan))
                    state.SkipWithError("the scan did not list every file");
                scanSeconds = Seconds(start);
            }
        }
        state.SetIterationTime(scanSeconds);
    }
    state.counters["scan_ms"] = scanSeconds * 1000;
    state.counters["find_ms"] = findSeconds * 1000;
    state.counters["ratio"] = scanSeconds / findSeconds;
    state.SetItemsProcessed(state.iterations() * count);
}

// The 50 device folders, listed after each one.
void BM_AddDeviceFoldersListingEach(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string& dir = DeviceTree(count);
    NullListener listener;
    for (auto _ : state) {
        auto manager = std::make_unique<CFileManager>(&listener);
        long modelBytes = 0;
        if (AddDeviceFolders(manager.get(), dir, true, &modelBytes) != static_cast<size_t>(count))
            state.SkipWithError("not every file listed");
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// A model holding the dated tree of count files.
struct Loaded {
    NullListener listener;
    CFileManager manager{&listener};
    std::string dir;
    explicit Loaded(int count) : dir(Tree(count, true))
    {
        int isEmpty;
        manager.AddPath(Pattern(dir).c_str(), &isEmpty, 0);
    }
};

Loaded& Model(int count)
{
    static std::map<int, std::unique_ptr<Loaded>> models;
    auto& m = models[count];
    if (!m)
        m = std::make_unique<Loaded>(count);
    return *m;
}

void BM_ReAdd(benchmark::State& state)
{
    Loaded& m = Model(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int isEmpty;
        m.manager.AddPath(Pattern(m.dir).c_str(), &isEmpty, 0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Listings(benchmark::State& state)
{
    Loaded& m = Model(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::list<_GROUP_FILE_INFO> groups;
        std::list<_NORMAL_FILE_INFO> normals;
        CPathList::Builder paths;
        m.manager.GetGroupFileList(&groups, &paths, 0);
        m.manager.GetNormalFileList(&normals, &paths, 0);
        benchmark::DoNotOptimize(paths.Finish().get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Search(benchmark::State& state)
{
    Loaded& m = Model(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(m.manager.BuildSearchList(L"h2"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RemoveDay(benchmark::State& state)
{
    Loaded& m = Model(static_cast<int>(state.range(0)));
    const int day = SF_SOFT_BASE::CSFDateTime::MakeTime(2023, 6, 1, 0, 0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        int isEmpty;
        m.manager.AddPath(Pattern(m.dir + "/2023-06-01").c_str(), &isEmpty, 0);
        state.ResumeTiming();
        for (int device = 0; device < 10; ++device)
            m.manager.RemoveFiles((L"Truck0" + std::to_wstring(device)).c_str(), nullptr, 0, day, -1, 0);
    }
}

}  // namespace

BENCHMARK(BM_AddPath)->ArgsProduct({{100000}, {0, 1}})->ArgNames({"files", "dated"})->Iterations(1)
    ->Repetitions(5)->ComputeStatistics("min", Min)->DisplayAggregatesOnly()->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Find)->ArgsProduct({{100000}, {0, 1}})->ArgNames({"files", "dated"})->Iterations(1)
    ->Repetitions(5)->ComputeStatistics("min", Min)->DisplayAggregatesOnly()->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScanAgainstFind)->Arg(100000)->Arg(1000000)->ArgName("files")->Iterations(1)->Repetitions(7)
    ->ComputeStatistics("min", Min)->ComputeStatistics("max", Max)->DisplayAggregatesOnly()
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ScanFreshProcessAgainstFind)->ArgsProduct({{100000, 1000000}, {0, 1}})->ArgNames({"files", "days"})
    ->Iterations(1)->Repetitions(7)->ComputeStatistics("min", Min)->ComputeStatistics("max", Max)
    ->DisplayAggregatesOnly()->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AddDeviceFoldersListingEach)->Arg(100000)->ArgName("files")->Iterations(1)->Repetitions(3)
    ->ComputeStatistics("min", Min)->DisplayAggregatesOnly()->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReAdd)->Arg(10000)->Arg(100000)->ArgName("files")->Repetitions(5)->ComputeStatistics("min", Min)
    ->DisplayAggregatesOnly()->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Listings)->Arg(10000)->Arg(100000)->ArgName("files")->Repetitions(5)->ComputeStatistics("min", Min)
    ->DisplayAggregatesOnly()->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search)->Arg(10000)->Arg(100000)->ArgName("files")->Repetitions(5)->ComputeStatistics("min", Min)
    ->DisplayAggregatesOnly()->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemoveDay)->Arg(10000)->Arg(100000)->ArgName("files")->Iterations(300)->Repetitions(5)->ComputeStatistics("min", Min)
    ->DisplayAggregatesOnly()->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--scan-devices")
        return ScanDevicesChild(argv[2], std::atoi(argv[3]));
    return RunBenchmarks(argc, argv);
}
