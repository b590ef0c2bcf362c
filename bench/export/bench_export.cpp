// Export engine benchmark, on a 1 GiB ".dav" made from an H.264 MP4:
//  - AVI export of the whole recording through the stream converter, next to
//    `ffmpeg -i in.mp4 -c copy -f avi` of the MP4 it was written from;
//  - raw export (the byte range into a new ".dav") next to `cp` of the same
//    bytes.
//  - both AVI exports again in alternating pairs (each side's input in the
//    cache, the other's output deleted); ratios of wall and CPU time,
//    engine / ffmpeg.
// Everything lives in one mkdtemp folder (same file system), removed at the
// end; the source is read once before each run (warm cache). The engine
// reports an export done only once its file and folder are flushed to the
// disk, so ffmpeg and cp are timed together with `sync` of their output file
// and its folder.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "ToolBox/Export/exportobject.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "base/sfthreadex_qt.h"
#include "benchspawn.h"
#include "benchstats.h"
#include "scratchdir.h"

using namespace TessaroBase;

namespace {

void ReadAll(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::vector<char> buf(1 << 20);
    while (std::fread(buf.data(), 1, buf.size(), f) > 0) {
    }
    std::fclose(f);
}

struct Fixture {
    std::string dir = BenchScratchDir("bench_export");
    std::string mp4 = dir + "/source.mp4";
    std::string dav = dir + "/source.dav";
    std::shared_ptr<CSFThreadEx_Qt> exportThread, mainThread;
    bool ok = false;

    Fixture()
    {
        // About 25 MB of noisy 1080p H.264, looped to about 1 GiB without re-encoding.
        const std::string clip = dir + "/clip.mp4";
        ok = BenchSpawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1920x1080:rate=25:duration=10", "-vf", "noise=alls=30:allf=t", "-c:v", "libx264",
                    "-preset", "ultrafast", "-g", "25", "-b:v", "20M", "-pix_fmt", "yuv420p", clip}) &&
             BenchSpawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-stream_loop", "-1", "-i", clip, "-c", "copy",
                    "-fs", "1073741824", mp4}) &&
             BenchSpawn({DAVWRITE_PATH, "--start", "2024-05-01 12:00:00", mp4, dav});
        std::fprintf(stderr, "source: %s %lld bytes, %s %lld bytes\n", mp4.c_str(),
                     static_cast<long long>(BenchFileSize(mp4)), dav.c_str(), static_cast<long long>(BenchFileSize(dav)));
        exportThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
        mainThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
        exportThread->Start();
        mainThread->Start();
        CSFMessageLoopManager::GetInstance()->SetLoop(exportThread->GetLoop(), ML_EXPORT);
        CSFMessageLoopManager::GetInstance()->SetLoop(mainThread->GetLoop(), ML_MAIN);
    }
    ~Fixture()
    {
        for (auto& t : {exportThread, mainThread}) {
            t->Stop();
            t->Join(30000);
        }
        CSFMessageLoopManager::GetInstance()->Shutdown();
    }
};

Fixture& Fx()
{
    static Fixture f;
    return f;
}

class Waiter : public IExportObjectListener {
public:
    void OnExportStart() override {}
    void OnExportProgress(int) override {}
    void OnExportEnd() override { Set(1); }
    void OnExportStop() override {}
    void OnExportFailed(int) override { Set(-1); }
    int Wait()
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return result != 0; });
        const int r = result;
        result = 0;
        return r;
    }

private:
    void Set(int r)
    {
        std::lock_guard<std::mutex> l(m);
        result = r;
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    int result = 0;
};

// One export of the whole source by the engine on ML_EXPORT; true when it
// ended well.
bool ExportOnce(const std::shared_ptr<ExportObject>& engine, const std::shared_ptr<Waiter>& waiter, int mode,
                const std::string& target)
{
    auto job = std::make_shared<ExportTarget>();
    job->mode = mode;
    ExportTarget::SetPath(job->sourcePath, Fx().dav);
    ExportTarget::SetPath(job->targetPath, target);
    job->endOffset = BenchFileSize(Fx().dav);
    job->oneAviFile = 1;
    SF_POST_TASK(ML_EXPORT, MakePlainTask([engine, waiter, job] {
                     engine->SetListener(waiter);
                     engine->AddFile(job);
                     engine->Export(L"");
                 }),
                 "bench", "ExportOnce");
    return waiter->Wait() == 1;
}

void ReleaseEngine(std::shared_ptr<ExportObject>& engine)
{
    SF_POST_TASK(ML_EXPORT, MakePlainTask([engine] {}), "bench", "release");
    engine.reset();
}

void RunEngine(benchmark::State& state, int mode, const std::string& target)
{
    Fixture& fx = Fx();
    if (!fx.ok) {
        state.SkipWithError("no source");
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    std::shared_ptr<ExportObject> engine = ExportObject::Create();
    const int64_t size = BenchFileSize(fx.dav);
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(target.c_str());
        ReadAll(fx.dav);
        state.ResumeTiming();
        if (!ExportOnce(engine, waiter, mode, target)) state.SkipWithError("export failed");
    }
    ReleaseEngine(engine);
    ::unlink(target.c_str());
    state.SetBytesProcessed(state.iterations() * size);
}

void RunTool(benchmark::State& state, const std::vector<std::string>& args, const std::string& target,
             const std::string& source)
{
    Fixture& fx = Fx();
    if (!fx.ok) {
        state.SkipWithError("no source");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(target.c_str());
        ReadAll(source);
        state.ResumeTiming();
        if (!BenchSpawn(args) || !BenchSyncOutput(target)) state.SkipWithError("tool failed");
    }
    ::unlink(target.c_str());
    state.SetBytesProcessed(state.iterations() * BenchFileSize(source));
}

void BM_EngineAvi(benchmark::State& state) { RunEngine(state, kExportAvi, Fx().dir + "/engine.avi"); }

void BM_FfmpegCopyAvi(benchmark::State& state)
{
    const std::string target = Fx().dir + "/ffmpeg.avi";
    RunTool(state, {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", Fx().mp4, "-c", "copy", "-f", "avi", target},
            target, Fx().mp4);
}

void BM_EngineAviAgainstFfmpeg(benchmark::State& state)
{
    Fixture& fx = Fx();
    if (!fx.ok) {
        state.SkipWithError("no source");
        return;
    }
    const std::string target = fx.dir + "/engine.avi", ffTarget = fx.dir + "/ffmpeg.avi";
    auto waiter = std::make_shared<Waiter>();
    std::shared_ptr<ExportObject> engine = ExportObject::Create();
    BenchAlternatingPair(
        state,
        [&](bool oursNext) {
            ::unlink(target.c_str());
            ::unlink(ffTarget.c_str());
            ReadAll(oursNext ? fx.dav : fx.mp4);
        },
        [&] {
            if (!ExportOnce(engine, waiter, kExportAvi, target)) state.SkipWithError("export failed");
        },
        [&] {
            if (!BenchSpawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", fx.mp4, "-c", "copy", "-f", "avi",
                             ffTarget}) ||
                !BenchSyncOutput(ffTarget))
                state.SkipWithError("ffmpeg failed");
        });
    ReleaseEngine(engine);
    ::unlink(target.c_str());
    ::unlink(ffTarget.c_str());
}


void BM_EngineRaw(benchmark::State& state) { RunEngine(state, kExportRaw, Fx().dir + "/engine.dav"); }

void BM_CpRaw(benchmark::State& state)
{
    const std::string target = Fx().dir + "/cp.dav";
    RunTool(state, {"cp", Fx().dav, target}, target, Fx().dav);
}

}  // namespace

BENCHMARK(BM_EngineAvi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(BM_FfmpegCopyAvi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(BM_EngineAviAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7)
    ->ComputeStatistics("min", BenchMin)->ComputeStatistics("max", BenchMax)->DisplayAggregatesOnly();
BENCHMARK(BM_EngineRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);
BENCHMARK(BM_CpRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

BENCHMARK_MAIN();
