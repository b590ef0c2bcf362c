// Watermark check benchmark: a 1 GiB signed ".dav" (1080p H.264 looped from an
// MP4, signed by davwrite) checked the way the watermark window checks it
// (UI logic on ML_MAIN, check logic on ML_WATERMARK, 128 KiB blocks into the
// stream converter's seal check) against `sha256sum` of the same file in the
// same run. Everything lives in one mkdtemp folder, removed at the end.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <QString>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Watermark/iwatermarkhost.h"
#include "Watermark/iwatermarkview.h"
#include "Watermark/watermarkuilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "base/sfthreadex_qt.h"
#include "benchspawn.h"
#include "scratchdir.h"
#include "services/configmanager.h"

using namespace TessaroBase;

namespace {

// Records the outcome of the run; ML_MAIN writes, the benchmark thread waits.
class View : public IWaterMarkView {
public:
    void ShowPercent(int, int) override {}
    void SetResult(int, int c) override { code = c; }
    void StopCheck() override
    {
        std::lock_guard<std::mutex> l(m);
        ++stops;
        cv.notify_all();
    }
    void OnWaterMarkText(const std::wstring&, long, int) override { ++texts; }
    void FormatErrorTime(long, long, long, int) override { ++errors; }
    void ClearErrorRecords(int) override {}
    void ClearResultColumns(int) override {}
    void SetCheckState(int) override {}
    // Waits for a total, not for the next signal, so a stop that came before this call is noticed
    // at once. There is no time limit.
    void WaitStops(int n)
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return stops >= n; });
    }
    int code = 0;
    int texts = 0;
    int errors = 0;
    std::mutex m;
    std::condition_variable cv;
    int stops = 0;  // guarded by m
};

// The least a host must answer for the check to run without a main window: no credential store,
// password requests ignored, main frame reported alive.
class Host : public IWatermarkHost {
public:
    std::shared_ptr<CPlayCredentialStore> GetCredentialStore() override { return nullptr; }
    void AskPassword(const QueryFileInfoPtr&, bool) override {}
    bool IsMainFrameAlive() override { return true; }
    void OnCloseSuccess(int) override {}
};

// Members are initialised in the order they stand here, so dir must stay ahead of the paths built
// from it.
struct Fixture {
    std::string dir = BenchScratchDir("bench_watermark");
    std::string mp4 = dir + "/source.mp4";
    std::string dav = dir + "/signed.dav";
    std::string key = dir + "/seal.key.pem";
    std::string pub = dir + "/seal.pub.pem";
    std::shared_ptr<CSFThreadEx_Qt> mainThread;
    std::shared_ptr<View> view = std::make_shared<View>();
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<CWaterMarkUILogic> ui;
    bool ok = false;

    // A failing command skips the rest of the chain and leaves ok false, but the thread and the UI
    // logic are set up either way, so the destructor can rely on both.
    Fixture()
    {
        const std::string clip = dir + "/clip.mp4";
        // The private key signs the recording and the public half is what the check is given. Ten
        // seconds of video are encoded once, then looped without re-encoding; the loop has no end
        // of its own, so -fs stops it at 1073741824 bytes (1024 x 1024 x 1024).
        ok = BenchSpawn({"openssl", "genpkey", "-algorithm", "ed25519", "-out", key}) &&
             BenchSpawn({"openssl", "pkey", "-in", key, "-pubout", "-out", pub}) &&
             BenchSpawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1920x1080:rate=25:duration=10", "-vf", "noise=alls=30:allf=t", "-c:v", "libx264",
                    "-preset", "ultrafast", "-g", "25", "-b:v", "20M", "-pix_fmt", "yuv420p", clip}) &&
             BenchSpawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-stream_loop", "-1", "-i", clip, "-c", "copy",
                    "-fs", "1073741824", mp4}) &&
             BenchSpawn({DAVWRITE_PATH, "--start", "2024-05-01 12:00:00", "--sign", key, "--watermark", "Fleet 7 / Bus 12",
                    mp4, dav});
        std::fprintf(stderr, "source: %s %lld bytes\n", dav.c_str(), static_cast<long long>(BenchFileSize(dav)));
        g_config.WatermarkKeyPath = QString::fromStdString(pub).toStdWString();
        mainThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
        mainThread->Start();
        // OnMain posts to ML_MAIN, so the loop has to be registered under that id before the first
        // call.
        CSFMessageLoopManager::GetInstance()->SetLoop(mainThread->GetLoop(), ML_MAIN);
        OnMain([this] { ui = CWaterMarkUILogic::Create(view, host, nullptr); });
    }
    // Takes things down in reverse: the UI logic is shut down and released on the thread that
    // created it while its loop still runs, and only then is the thread stopped and joined.
    ~Fixture()
    {
        OnMain([this] {
            ui->Shutdown(5000);
            ui.reset();
        });
        mainThread->Stop();
        mainThread->Join(30000);
        CSFMessageLoopManager::GetInstance()->Shutdown();
    }
    // Runs call on ML_MAIN and blocks until it has returned, which is why callers may capture
    // locals by reference. The mutex, condition and flag are shared with the task, so they outlive
    // whichever side finishes last. Don't call it from ML_MAIN itself: the wait would hold up the
    // loop that has to run the task.
    static void OnMain(std::function<void()> call)
    {
        auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
        auto done = std::make_shared<bool>(false);
        SF_POST_TASK(ML_MAIN, MakePlainTask([call, state, done] {
                         call();
                         // Locked only after call() has returned, so the work runs without the
                         // lock. Setting the flag under it keeps the waiter from missing the
                         // notification between its test and its sleep.
                         std::lock_guard<std::mutex> l(state->first);
                         *done = true;
                         state->second.notify_all();
                     }),
                     "bench", "OnMain");
        std::unique_lock<std::mutex> l(state->first);
        state->second.wait(l, [&] { return *done; });
    }
};

// Built on first use and shared by both benchmarks and their repetitions, so the recording is made
// once and both read the same file.
Fixture& Fx()
{
    static Fixture f;
    return f;
}

void BM_WatermarkCheck(benchmark::State& state)
{
    Fixture& f = Fx();
    if (!f.ok) {
        state.SkipWithError("no recording");
        return;
    }
    for (auto _ : state) {
        // Taken before the task is posted, so even a check that ends before WaitStops is reached
        // counts as the one awaited.
        const int stops = f.view->stops;
        f.OnMain([&f] {
            f.ui->AddFile(QString::fromStdString(f.dav).toStdWString(), 0);
            f.ui->StartFromFirst();
        });
        f.view->WaitStops(stops + 1);
    }
    // errors and texts add up over the iterations, so an error in an earlier pass still fails the
    // run; code holds the last result reported.
    if (f.view->code != 1 || f.view->errors != 0 || f.view->texts < 1)
        state.SkipWithError("the check did not find the recording original");
    state.SetBytesProcessed(state.iterations() * BenchFileSize(f.dav));
}
// Real time, because the work is done on other threads while this one sleeps; its own processor
// time would show almost nothing.
BENCHMARK(BM_WatermarkCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

void BM_Sha256sum(benchmark::State& state)
{
    Fixture& f = Fx();
    if (!f.ok) {
        state.SkipWithError("no recording");
        return;
    }
    for (auto _ : state) {
        // The time includes starting the shell and sha256sum, small next to hashing 1 GiB.
        if (!BenchSpawn({"sh", "-c", "sha256sum '" + f.dav + "' > /dev/null"}))
            state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(state.iterations() * BenchFileSize(f.dav));
}
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
