// Playback layer benchmarks:
//  - decode-and-deliver throughput with pacing off, like for like against
//    `ffmpeg -threads N -i FILE -f null -` on the same compressed stream with
//    the same decoder thread count: both sides are whole processes started
//    and timed the same way in the same run (this program plays the file in
//    a child of its own, `bench_marlok --play FILE THREADS`); 1080p H.264
//    and 720p HEVC 10-bit (FFmpeg also timed converting to 8 bits);
//  - backward-step against forward-step latency, on 25- and 250-frame
//    key-frame groups (the first step into a 250-frame group on its own);
//  - backward play at 1x in real time: the share of frames shown;
//  - open-to-first-frame latency.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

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

std::string ToDav(const std::string& in, const std::string& out) {
  std::system((std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' '" + in + "' '" + out + "'").c_str());
  return out;
}

const std::string& Dav() {
  static const std::string p = ToDav(Mp4(), Dir() + "/hd.dav");
  return p;
}

// 720p HEVC 10-bit, 25 fps, key frame every 25 frames, 6 s.
const std::string& Hevc10Mkv() {
  static const std::string p = [] {
    const std::string out = Dir() + "/hevc10.mkv";
    std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=6 -c:v libx265 "
                 "-preset ultrafast -x265-params log-level=none:keyint=25 -pix_fmt yuv420p10le '" + out + "'")
                    .c_str());
    return out;
  }();
  return p;
}

const std::string& Hevc10Dav() {
  static const std::string p = ToDav(Hevc10Mkv(), Dir() + "/hevc10.dav");
  return p;
}

// 1080p H.264 with one key frame every 250 frames, 12 s.
const std::string& LongGroupDav() {
  static const std::string p = [] {
    const std::string mp4 = Dir() + "/long.mp4";
    std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=12 -c:v libx264 "
                 "-preset veryfast -g 250 -keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p '" + mp4 + "'")
                    .c_str());
    return ToDav(mp4, Dir() + "/long.dav");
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

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

double TimedRun(const std::string& cmd) {
  const auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return Seconds(t0, Clock::now());
}

// Plays a file to its end with pacing off (the child side of the throughput
// benchmark); returns the frames delivered.
int PlayToEnd(const std::string& file, int threads) {
  Sink sink;
  CMarlok obj(&sink);
  obj.SetPacingModeForTest(PacingMode::Off);
  obj.SetDecoderThreadsForTest(threads);
  if (!obj.Open(file.c_str(), nullptr) || !obj.Play(nullptr)) return -1;
  sink.Wait([&] { return sink.ended; });
  obj.Close();
  return sink.frames;
}

// args: 0 = own format, 1 = MP4, 2 = own format HEVC 10-bit; decoder threads
// (0 = FFmpeg's default). Both sides whole processes, alternating.
void BM_DecodeDeliver(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string& file = kind == 0 ? Dav() : kind == 1 ? Mp4() : Hevc10Dav();
  const std::string& source = kind == 2 ? Hevc10Mkv() : Mp4();  // what FFmpeg reads: the same compressed stream
  const int threads = static_cast<int>(state.range(1));
  const std::string ffCmd = "ffmpeg -nostdin -v error -threads " + std::to_string(threads) + " -i " + Quoted(source);
  // The layer's child is this program, started through the shell as FFmpeg is.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) {
    state.SkipWithError("no own path");
    return;
  }
  self[n] = 0;
  const std::string layer = Quoted(self) + " --play " + Quoted(file) + " " + std::to_string(threads);
  const int frames = PlayToEnd(file, threads);  // warms the page cache, counts the frames
  double tl = 0, tf = 0, tc = 0;
  for (auto _ : state) {
    const double a = TimedRun(layer);
    const double b = TimedRun(ffCmd + " -f null -");
    const double c = kind == 2 ? TimedRun(ffCmd + " -pix_fmt yuv420p -f null -") : 0;
    if (a < 0 || b < 0 || c < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    state.SetIterationTime(a);
    tl += a;
    tf += b;
    tc += c;
  }
  state.counters["frames"] = frames;
  state.counters["layer_fps"] = frames / (tl / static_cast<double>(state.iterations()));
  state.counters["ffmpeg_fps"] = frames / (tf / static_cast<double>(state.iterations()));
  state.counters["ratio"] = tf / tl;
  if (kind == 2) state.counters["ratio_ffmpeg_converting"] = tc / tl;
}
BENCHMARK(BM_DecodeDeliver)
    ->ArgNames({"kind", "threads"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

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

// Steps on a 1080p recording with 250-frame key-frame groups, paced like a
// user holding the step key (one step every 40 ms): 30 steps backward from
// frame 270, through the group boundary at 250 (counter first_ms: the 21st
// step, the first into the earlier group), against 30 steps forward from
// frame 2.
void BM_StepLongGroup(benchmark::State& state) {
  Sink sink;
  CMarlok obj(&sink);
  obj.SetPacingModeForTest(PacingMode::Off);
  obj.Open(LongGroupDav().c_str(), nullptr);
  sink.Wait([&] { return sink.indexed; });
  auto seekTo = [&](float percent) {
    int before;
    {
      std::lock_guard<std::mutex> lk(sink.m);
      before = sink.frames;
    }
    obj.Seek(percent);
    sink.Wait([&] { return sink.frames > before; });
  };
  double back = 0, forward = 0, first = 0;
  for (auto _ : state) {
    seekTo(270.0f / 299.0f * 100.0f);
    double total = 0;
    for (int i = 0; i < 30; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      const auto t0 = Clock::now();
      if (!obj.StepBackward()) state.SkipWithError("step failed");
      const double dt = Seconds(t0, Clock::now());
      if (i == 20) first += dt;  // 250 -> 249
      total += dt;
    }
    back += total / 30;
    seekTo(2.0f / 299.0f * 100.0f);
    total = 0;
    for (int i = 0; i < 30; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      const auto t0 = Clock::now();
      if (!obj.StepForward()) state.SkipWithError("step failed");
      total += Seconds(t0, Clock::now());
    }
    forward += total / 30;
    state.SetIterationTime(back);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["back_ms"] = back / n * 1000;
  state.counters["forward_ms"] = forward / n * 1000;
  state.counters["first_ms"] = first / n * 1000;
  state.counters["ratio"] = back / forward;
  obj.Close();
}
BENCHMARK(BM_StepLongGroup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Backward play at 1x in real time (wall-clock pacing) over the last 5 s of
// a 1080p recording; arg 0: 25-frame key-frame groups, 1: 250-frame groups.
// Counter shown: the share of the frames due that were shown (late ones are
// skipped).
void BM_BackwardPlay(benchmark::State& state) {
  const std::string& file = state.range(0) == 0 ? Dav() : LongGroupDav();
  double shown = 0;
  for (auto _ : state) {
    Sink sink;
    CMarlok obj(&sink);
    obj.Open(file.c_str(), nullptr);
    sink.Wait([&] { return sink.indexed; });
    obj.Seek(100.0f);
    sink.Wait([&] { return sink.frames > 0; });
    const int lastFrame = obj.GetFrameID();
    int before;
    {
      std::lock_guard<std::mutex> lk(sink.m);
      before = sink.frames;
    }
    obj.PlayBackward();
    const auto t0 = Clock::now();
    obj.Play(nullptr);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    obj.Pause();
    const double elapsed = Seconds(t0, Clock::now());
    int after;
    {
      std::lock_guard<std::mutex> lk(sink.m);
      after = sink.frames;
    }
    const double due = std::min<double>(elapsed * 25.0, lastFrame);
    shown += (after - before) / due;
    state.SetIterationTime(elapsed);
    obj.Close();
  }
  state.counters["shown"] = shown / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BackwardPlay)->ArgNames({"long"})->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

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

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--play") return PlayToEnd(argv[2], std::atoi(argv[3])) > 0 ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
