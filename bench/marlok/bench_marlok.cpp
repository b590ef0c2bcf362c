// Playback layer benchmarks:
//  - decode-and-deliver throughput of a 1080p H.264 recording (own format and
//    MP4) with pacing off, next to `ffmpeg -threads N -i FILE -f null -` on the
//    same compressed stream with the same decoder thread count (ratio counter);
//  - backward-step against forward-step latency;
//  - open-to-first-frame latency.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "marlok/marlok.h"
#include "../scratchdir.h"

using namespace MARLOK;
using Clock = std::chrono::steady_clock;

namespace {

const std::string& Dir() { return BenchScratchDir("bench_marlok"); }

// 1080p H.264, 25 fps, key frame every 25 frames, 6 s; MP4 and own format.
const std::string& Mp4() {
  static const std::string p = [] {
    const std::string out = Dir() + "/hd.mp4";
    std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=6 -c:v libx264 "
                 "-preset veryfast -g 25 -pix_fmt yuv420p '" + out + "'").c_str());
    return out;
  }();
  return p;
}

const std::string& Dav() {
  static const std::string p = [] {
    const std::string out = Dir() + "/hd.dav";
    std::system((std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' '" + Mp4() + "' '" + out + "'")
                    .c_str());
    return out;
  }();
  return p;
}

struct Sink : IMarlokListener {
  std::mutex m;
  std::condition_variable cv;
  int frames = 0;
  bool ended = false;
  bool indexed = false;
  void OnFrameVisibleFE(CMarlok*, int, unsigned char*, int, FRAME_DESC*, unsigned char*, int, int, int,
                        int) override {
    std::lock_guard<std::mutex> lk(m);
    ++frames;
    cv.notify_all();
  }
  void OnFileEnd(CMarlok*) override {
    std::lock_guard<std::mutex> lk(m);
    ended = true;
    cv.notify_all();
  }
  void OnFileRefFinished(CMarlok*, int) override {
    std::lock_guard<std::mutex> lk(m);
    indexed = true;
    cv.notify_all();
  }
  template <class P>
  void Wait(P p) {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, p);
  }
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// args: 0 = own format, 1 = MP4; decoder threads (0 = FFmpeg's default).
void BM_DecodeDeliver(benchmark::State& state) {
  const std::string& file = state.range(0) == 0 ? Dav() : Mp4();
  const int threads = static_cast<int>(state.range(1));
  double layer = 0, ffmpeg = 0;
  int frames = 0;
  for (auto _ : state) {
    Sink sink;
    CMarlok obj(&sink);
    obj.SetPacingModeForTest(PacingMode::Off);
    obj.SetDecoderThreadsForTest(threads);
    const auto t0 = Clock::now();
    if (!obj.Open(file.c_str(), nullptr) || !obj.Play(nullptr)) {
      state.SkipWithError("open failed");
      return;
    }
    sink.Wait([&] { return sink.ended; });
    const auto t1 = Clock::now();
    obj.Close();
    frames = sink.frames;
    state.SetIterationTime(Seconds(t0, t1));
    layer += Seconds(t0, t1);
    // The decode-only limit on the same compressed stream (FFmpeg reads the MP4).
    const std::string cmd = "ffmpeg -nostdin -v error -threads " + std::to_string(threads == 0 ? 0 : threads) +
                            " -i '" + Mp4() + "' -f null -";
    const auto f0 = Clock::now();
    std::system(cmd.c_str());
    ffmpeg += Seconds(f0, Clock::now());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frames"] = frames;
  state.counters["layer_fps"] = frames / (layer / n);
  state.counters["ffmpeg_fps"] = frames / (ffmpeg / n);
  state.counters["ratio"] = ffmpeg / layer;
}
BENCHMARK(BM_DecodeDeliver)
    ->ArgNames({"mp4", "threads"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One step per iteration, through whole key-frame groups; arg 0 forward, 1 backward.
void BM_Step(benchmark::State& state) {
  const bool backward = state.range(0) == 1;
  Sink sink;
  CMarlok obj(&sink);
  obj.SetPacingModeForTest(PacingMode::Off);
  obj.Open(Dav().c_str(), nullptr);
  sink.Wait([&] { return sink.indexed; });
  auto restart = [&] {
    obj.Seek(backward ? 5u : 0u, 0);
    int before;
    {
      std::lock_guard<std::mutex> lk(sink.m);
      before = sink.frames;
    }
    sink.Wait([&] { return sink.frames > before; });
  };
  restart();
  int left = 100;
  for (auto _ : state) {
    if (left-- == 0) {
      state.PauseTiming();
      restart();
      left = 99;
      state.ResumeTiming();
    }
    if (!(backward ? obj.StepBackward() : obj.StepForward())) state.SkipWithError("step failed");
  }
  obj.Close();
}
BENCHMARK(BM_Step)->ArgNames({"backward"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_OpenToFirstFrame(benchmark::State& state) {
  const std::string& file = state.range(0) == 0 ? Dav() : Mp4();
  for (auto _ : state) {
    Sink sink;
    CMarlok obj(&sink);
    const auto t0 = Clock::now();
    obj.Open(file.c_str(), nullptr);
    obj.Play(nullptr);
    sink.Wait([&] { return sink.frames > 0; });
    state.SetIterationTime(Seconds(t0, Clock::now()));
    obj.Close();
  }
}
BENCHMARK(BM_OpenToFirstFrame)->ArgNames({"mp4"})->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
