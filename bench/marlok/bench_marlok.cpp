// Playback layer benchmarks:
//  - decode-and-deliver throughput with pacing off, like for like against
//    `ffmpeg -threads N -i FILE -f null -` on the same compressed stream with
//    the same decoder thread count: both sides are whole processes started
//    and timed the same way in the same run (this program plays the file in
//    a child of its own, `bench_marlok --play FILE THREADS`); 1080p H.264
//    and 720p HEVC 10-bit (FFmpeg also timed converting to 8 bits);
//  - backward-step against forward-step latency, on 25- and 250-frame
//    key-frame groups (the first step into a 250-frame group on its own);
//  - what that first step cannot go below: FFmpeg alone opening a decoder
//    and decoding the group before;
//  - a seek onto a key frame against one just after it (250-frame groups);
//  - a seek onto a group's last frame from inside that group and from
//    before it, the first step back after a seek onto a key frame, and
//    steps back back to back through a long group;
//  - backward play at 1x in real time: the share of frames shown, frames
//    per second and the longest pause, at 1080p;
//  - open-to-first-frame latency;
//  - the open of a recorder file on a card (its zeros allocated ahead held
//    as data, each read slowed as a card's): read calls and time to the
//    first picture, per tail and read latency, and the cards of a day
//    folder probed one after the other;
//  - on such a card read one read at a time (a latency and 40 MB/s): a seek
//    at once after the first open, the end of play after the last picture,
//    the crossing of 1 GiB of zeros inside a recording, the reads of a
//    cut's range by recorder time and from play's index (a cut from a play
//    window), steps and backward play while play stands for the look past
//    the zeros, a card probe and an open while a look runs, the reads
//    of an open recording's growth watch, and records written over the
//    zeros after the open.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "marlok/recorddownload.h"
#include "marlok/threadstart.h"
#include "convertengine.h"
#include "zerorunlook.h"
#include "../scratchdir.h"
#include "../benchspawn.h"

using namespace MARLOK;
using Clock = std::chrono::steady_clock;

namespace {

const std::string& Dir() { return BenchScratchDir("bench_marlok"); }

// 1080p H.264, 25 fps, key frame every 25 frames, of the given length.
std::string HdMp4(const std::string& name, int seconds) {
  const std::string out = Dir() + "/" + name;
  BenchShell(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=" +
               std::to_string(seconds) + " -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p '" + out + "'")
                  .c_str());
  return out;
}

// 6 s of it; MP4 and own format.
const std::string& Mp4() {
  static const std::string p = HdMp4("hd.mp4", 6);
  return p;
}

std::string ToDav(const std::string& in, const std::string& out) {
  BenchShell((std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' '" + in + "' '" + out + "'").c_str());
  return out;
}

const std::string& Dav() {
  static const std::string p = ToDav(Mp4(), Dir() + "/hd.dav");
  return p;
}

// The same stream over 60 s: the steady state of delivery, which a 6 s clip
// hides behind start-up.
const std::string& Mp4Minute() {
  static const std::string p = HdMp4("hd60.mp4", 60);
  return p;
}

const std::string& DavMinute() {
  static const std::string p = ToDav(Mp4Minute(), Dir() + "/hd60.dav");
  return p;
}

// 720p HEVC 10-bit, 25 fps, key frame every 25 frames, 6 s.
const std::string& Hevc10Mkv() {
  static const std::string p = [] {
    const std::string out = Dir() + "/hevc10.mkv";
    BenchShell(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=6 -c:v libx265 "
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

// H.264 at 25 fps, 12 s (or as given), with one key frame every `group`
// frames, as the recorders write it (B-frames as the encoder's preset has
// them).
std::string GroupDav(const char* size, int group, int seconds = 12) {
  const std::string name =
      std::string(size) + "-g" + std::to_string(group) + (seconds == 12 ? "" : "-" + std::to_string(seconds) + "s");
  const std::string mp4 = Dir() + "/" + name + ".mp4";
  const std::string dav = Dir() + "/" + name + ".dav";
  if (access(dav.c_str(), R_OK) == 0) return dav;
  const std::string g = std::to_string(group);
  BenchShell(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::string(size) +
               ":rate=25:duration=" + std::to_string(seconds) + " -c:v libx264 -preset veryfast -g " + g +
               " -keyint_min " + g + " -sc_threshold 0 -pix_fmt yuv420p '" + mp4 + "'")
                  .c_str());
  return ToDav(mp4, dav);
}

// 1080p with one key frame every 250 frames.
const std::string& LongGroupDav() {
  static const std::string p = GroupDav("1920x1080", 250);
  return p;
}

struct Sink : IMarlokListener {
  std::mutex m;
  std::condition_variable cv;
  int frames = 0;
  bool ended = false;
  bool indexed = false;
  std::vector<Clock::time_point> shownAt;  // delivery times, kept while timing is set
  bool timing = false;
  // Off where nobody waits for frames: a waiter woken at every frame would
  // add its own switches to the layer's CPU time.
  bool notifyFrames = true;
  void OnFrameVisibleFE(CMarlok*, int, unsigned char*, int, FRAME_DESC*, unsigned char*, int, int, int,
                        int) override {
    std::lock_guard<std::mutex> lk(m);
    ++frames;
    if (timing) shownAt.push_back(Clock::now());
    if (notifyFrames) cv.notify_all();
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

// Counters <name>_min_ms, <name>_median_ms and <name>_max_ms of times in
// seconds; none for no times.
void SetSpread(benchmark::State& state, const std::string& name, std::vector<double> seconds) {
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  state.counters[name + "_min_ms"] = seconds.front() * 1000;
  state.counters[name + "_median_ms"] = seconds[seconds.size() / 2] * 1000;
  state.counters[name + "_max_ms"] = seconds.back() * 1000;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// CPU seconds (user + system) of this process's finished children.
double ChildrenCpu() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Wall seconds of a command, -1 when it failed; *cpu: its CPU seconds.
double TimedRun(const std::string& cmd, double* cpu = nullptr) {
  const double c0 = ChildrenCpu();
  const auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  const double wall = Seconds(t0, Clock::now());
  if (cpu) *cpu = ChildrenCpu() - c0;
  return wall;
}

// Plays a file to its end with pacing off (the child side of the throughput
// benchmark); returns the frames delivered.
int PlayToEnd(const std::string& file, int threads) {
  Sink sink;
  sink.notifyFrames = false;  // waited for its end only
  CMarlok obj(&sink);
  obj.SetPacingModeForTest(PacingMode::Off);
  obj.SetDecoderThreadsForTest(threads);
  if (!obj.Open(file.c_str(), nullptr) || !obj.Play(nullptr)) return -1;
  sink.Wait([&] { return sink.ended; });
  obj.Close();
  return sink.frames;
}

// args: 0 = own format, 1 = MP4 (1080p H.264, 60 s), 2 = own format HEVC
// 10-bit (720p, 6 s); decoder threads (0 = FFmpeg's default). Both sides
// whole processes, alternating. Counters: ratio, FFmpeg's wall time over the
// layer's (above 1: the layer is faster); cpu_ratio, the layer's CPU time
// over FFmpeg's (below 1: the layer uses less); ratio_min/ratio_max over the
// alternating runs.
void BM_DecodeDeliver(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string& file = kind == 0 ? DavMinute() : kind == 1 ? Mp4Minute() : Hevc10Dav();
  const std::string& source = kind == 2 ? Hevc10Mkv() : Mp4Minute();  // what FFmpeg reads: the same compressed stream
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
  double tl = 0, tf = 0, tc = 0, cl = 0, cf = 0;
  double ratioMin = 1e9, ratioMax = 0;
  for (auto _ : state) {
    double cpuA = 0, cpuB = 0;
    const double a = TimedRun(layer, &cpuA);
    const double b = TimedRun(ffCmd + " -f null -", &cpuB);
    const double c = kind == 2 ? TimedRun(ffCmd + " -pix_fmt yuv420p -f null -") : 0;
    if (a < 0 || b < 0 || c < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    state.SetIterationTime(a);
    tl += a;
    tf += b;
    tc += c;
    cl += cpuA;
    cf += cpuB;
    ratioMin = std::min(ratioMin, b / a);
    ratioMax = std::max(ratioMax, b / a);
  }
  state.counters["frames"] = frames;
  state.counters["layer_fps"] = frames / (tl / static_cast<double>(state.iterations()));
  state.counters["ffmpeg_fps"] = frames / (tf / static_cast<double>(state.iterations()));
  state.counters["ratio"] = tf / tl;
  state.counters["ratio_min"] = ratioMin;
  state.counters["ratio_max"] = ratioMax;
  state.counters["cpu_ratio"] = cf > 0 ? cl / cf : 0;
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

// Steps on a recording with 250-frame key-frame groups (arg 0: 720p, 1:
// 1080p), paced like a user holding the step key (one step every 40 ms): 30
// steps backward from frame 270, through the group boundary at 250 (counter
// first_ms: the 21st step, the first into the earlier group, with its min,
// median and max over the iterations), against 30 steps forward from frame 2.
void BM_StepLongGroup(benchmark::State& state) {
  const std::string file = state.range(0) == 0 ? GroupDav("1280x720", 250) : LongGroupDav();
  Sink sink;
  CMarlok obj(&sink);
  obj.SetPacingModeForTest(PacingMode::Off);
  obj.Open(file.c_str(), nullptr);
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
  double back = 0, forward = 0, first = 0, worst = 0;
  std::vector<double> firsts;
  for (auto _ : state) {
    seekTo(270.0f / 299.0f * 100.0f);
    double total = 0;
    for (int i = 0; i < 30; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      const auto t0 = Clock::now();
      if (!obj.StepBackward()) state.SkipWithError("step failed");
      const double dt = Seconds(t0, Clock::now());
      if (i == 20) {  // 250 -> 249
        first += dt;
        firsts.push_back(dt);
      }
      worst = std::max(worst, dt);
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
  SetSpread(state, "first", firsts);
  state.counters["worst_back_ms"] = worst * 1000;
  state.counters["ratio"] = back / forward;
  obj.Close();
}
BENCHMARK(BM_StepLongGroup)->ArgNames({"hd1080"})->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Stepping back where users start it, on the 720p recording with 250-frame
// groups, held like the step key (one step every 40 ms): arg 0, right after
// a seek onto the key frame at 10 s (frame 250, nothing decoded before it);
// arg 1, right after Pause during play at the recording's pace (paused about
// 1.2 s after frame 100, so some 30 frames into the group). Then 150 steps
// more, across the group boundary (arg 1) and windows of the long group.
// Counters: first_ms (min, median, max over the iterations), held_max_ms,
// the longest step of the held key after the first, stalls, the steps of it
// over two frame intervals (80 ms), and back_ms, the mean held step.
void BM_StepBackUserStart(benchmark::State& state) {
  const bool afterPause = state.range(0) == 1;
  const std::string file = GroupDav("1280x720", 250);
  std::vector<double> firsts;
  double heldMax = 0, heldTotal = 0;
  int stalls = 0, held = 0;
  for (auto _ : state) {
    Sink sink;
    CMarlok obj(&sink);
    obj.Open(file.c_str(), nullptr);
    sink.Wait([&] { return sink.indexed; });
    auto shown = [&] {
      std::lock_guard<std::mutex> lk(sink.m);
      return sink.frames;
    };
    const int before = shown();
    if (afterPause) {
      obj.Seek(4, 0);  // frame 100
      sink.Wait([&] { return sink.frames > before; });
      obj.Play(nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      obj.Pause();
    } else {
      obj.Seek(10, 0);  // the key frame at 10 s
      sink.Wait([&] { return sink.frames > before; });
    }
    auto t0 = Clock::now();
    if (!obj.StepBackward()) state.SkipWithError("step failed");
    const double first = Seconds(t0, Clock::now());
    firsts.push_back(first);
    for (int i = 0; i < 150; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      t0 = Clock::now();
      if (!obj.StepBackward()) break;
      const double dt = Seconds(t0, Clock::now());
      heldMax = std::max(heldMax, dt);
      heldTotal += dt;
      ++held;
      if (dt > 0.080) ++stalls;
    }
    state.SetIterationTime(first);
    obj.Close();
  }
  SetSpread(state, "first", firsts);
  state.counters["held_max_ms"] = heldMax * 1000;
  state.counters["stalls"] = stalls;
  state.counters["back_ms"] = held > 0 ? heldTotal / held * 1000 : 0;
}
BENCHMARK(BM_StepBackUserStart)
    ->ArgNames({"after_pause"})
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// What the first step back right after a seek cannot go below: FFmpeg alone
// opening a decoder (its default thread count, as the player's) and decoding
// the same 720p 250-frame group from its key frame to its last picture, the
// packets already in memory, pictures before the last 72 (the frames the
// player keeps of a group this long at 720p: 96 MiB of pictures) that
// nothing refers to skipped, as the read-ahead does. Counters: open_ms,
// decode_ms and total_ms (min, median, max over the iterations).
// BM_StepBackUserStart's first_median_ms over total_median_ms is the step's
// cost against the decoder's; below 1, as the read-ahead starts at the seek,
// before the step is timed.
void BM_DecodeGroupFloor(benchmark::State& state) {
  const std::string mp4 = Dir() + "/1280x720-g250.mp4";
  GroupDav("1280x720", 250);
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, mp4.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(fmt, nullptr) < 0) {
    state.SkipWithError("no recording");
    return;
  }
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodecParameters* par = stream >= 0 ? fmt->streams[stream]->codecpar : nullptr;
  const AVCodec* codec = par ? avcodec_find_decoder(par->codec_id) : nullptr;
  // The second group's key frame ends the first (the encoder closes its
  // groups).
  std::vector<AVPacket*> packets;
  AVPacket* p = av_packet_alloc();
  int keys = 0;
  while (codec && av_read_frame(fmt, p) >= 0) {
    if (p->stream_index == stream) {
      if ((p->flags & AV_PKT_FLAG_KEY) != 0 && ++keys == 2) break;
      packets.push_back(av_packet_clone(p));
    }
    av_packet_unref(p);
  }
  av_packet_free(&p);
  std::vector<int64_t> shows;
  for (const AVPacket* q : packets) shows.push_back(q->pts);
  std::sort(shows.begin(), shows.end());
  const size_t kept = 72;
  auto release = [&] {
    for (AVPacket*& q : packets) av_packet_free(&q);
    avformat_close_input(&fmt);
  };
  if (shows.size() < kept) {
    state.SkipWithError("group too short");
    release();
    return;
  }
  const int64_t firstKept = shows[shows.size() - kept];
  std::vector<double> opens, decodes, totals;
  AVFrame* frame = av_frame_alloc();
  int pictures = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
    ctx->thread_count = 0;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
      state.SkipWithError("decoder does not open");
      avcodec_free_context(&ctx);
      break;
    }
    const auto t1 = Clock::now();
    pictures = 0;
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) == 0) {
        ++pictures;
        av_frame_unref(frame);
      }
    };
    for (AVPacket* q : packets) {
      ctx->skip_frame = q->pts < firstKept ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      avcodec_send_packet(ctx, q);
      drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    const auto t2 = Clock::now();
    avcodec_free_context(&ctx);
    opens.push_back(Seconds(t0, t1));
    decodes.push_back(Seconds(t1, t2));
    totals.push_back(Seconds(t0, t2));
    state.SetIterationTime(Seconds(t0, t2));
  }
  av_frame_free(&frame);
  release();
  SetSpread(state, "open", opens);
  SetSpread(state, "decode", decodes);
  SetSpread(state, "total", totals);
  state.counters["pictures"] = pictures;
}
BENCHMARK(BM_DecodeGroupFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// Seeks onto the key frame at 10 s of a 720p recording with 250-frame
// groups, the target 1 ms before the key frame (the frame shown is the key
// frame), alternating with seeks 0.1 % of the length later (a frame just
// after it), and with seeks onto the last frame of the group before (frame
// 249, the most decoding a seek needs): counters on_key_ms, after_ms,
// group_end_ms (means), group_end_min_ms/group_end_max_ms and worst_ms.
void BM_SeekNearKeyFrame(benchmark::State& state) {
  const std::string file = GroupDav("1280x720", 250);
  Sink sink;
  CMarlok obj(&sink);
  obj.SetPacingModeForTest(PacingMode::Off);
  obj.Open(file.c_str(), nullptr);
  sink.Wait([&] { return sink.indexed; });
  const double spanMs = 299 * 40.0;
  const float onKey = static_cast<float>((10000.0 - 1) / spanMs * 100.0);
  auto timedSeek = [&](float percent) {
    int before;
    {
      std::lock_guard<std::mutex> lk(sink.m);
      before = sink.frames;
    }
    const auto t0 = Clock::now();
    obj.Seek(percent);
    sink.Wait([&] { return sink.frames > before; });
    return Seconds(t0, Clock::now());
  };
  timedSeek(0.0f);
  const float groupEnd = static_cast<float>((9960.0 - 20) / spanMs * 100.0);  // shows frame 249
  double on = 0, after = 0, worst = 0, end = 0, endMin = 1e9, endMax = 0;
  for (auto _ : state) {
    const double a = timedSeek(onKey);
    timedSeek(0.0f);
    const double b = timedSeek(onKey + 0.1f);
    timedSeek(0.0f);
    const double c = timedSeek(groupEnd);
    timedSeek(0.0f);
    on += a;
    after += b;
    end += c;
    endMin = std::min(endMin, c);
    endMax = std::max(endMax, c);
    worst = std::max({worst, a, b, c});
    state.SetIterationTime(a);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["on_key_ms"] = on / n * 1000;
  state.counters["after_ms"] = after / n * 1000;
  state.counters["group_end_ms"] = end / n * 1000;
  state.counters["group_end_min_ms"] = endMin * 1000;
  state.counters["group_end_max_ms"] = endMax * 1000;
  state.counters["worst_ms"] = worst * 1000;
  obj.Close();
}
BENCHMARK(BM_SeekNearKeyFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Opens file paused, unpaced, and waits for its index.
bool OpenIndexed(CMarlok& obj, Sink& sink, const std::string& file) {
  obj.SetPacingModeForTest(PacingMode::Off);
  if (obj.Open(file.c_str(), nullptr) == 0) return false;
  sink.Wait([&] { return sink.indexed; });
  return true;
}

int FramesShown(Sink& sink) {
  std::lock_guard<std::mutex> lk(sink.m);
  return sink.frames;
}

// Seeks onto frame `frame` of a recording of `frames` frames and waits for
// its picture (seconds).
double SeekOnto(CMarlok& obj, Sink& sink, int frame, int frames) {
  const int before = FramesShown(sink);
  const auto t0 = Clock::now();
  obj.Seek(static_cast<float>(frame * 100.0 / (frames - 1)));
  sink.Wait([&] { return sink.frames > before; });
  return Seconds(t0, Clock::now());
}

// Times of seeks onto frame `to` of a recording of `frames` frames, each
// from frame `from` reached by a seek just before, while paused (seconds).
std::vector<double> SeekTimes(const std::string& file, int frames, int from, int to, int reps, bool* ok) {
  Sink sink;
  CMarlok obj(&sink);
  std::vector<double> times;
  *ok = OpenIndexed(obj, sink, file);
  if (!*ok) return times;
  for (int i = 0; i < reps; ++i) {
    SeekOnto(obj, sink, from, frames);
    times.push_back(SeekOnto(obj, sink, to, frames));
    *ok = *ok && obj.GetFrameID() == to;
  }
  obj.Close();
  return times;
}

// Times of first steps back right after a seek onto frame `to` (a key frame:
// nothing before it is decoded), each seek from frame `from` reached by a
// seek just before, while paused (seconds, from the step's call to its
// picture shown). *ok: every step showed frame to - 1.
std::vector<double> StepBackTimes(const std::string& file, int frames, int from, int to, int reps, bool* ok) {
  Sink sink;
  CMarlok obj(&sink);
  std::vector<double> times;
  *ok = OpenIndexed(obj, sink, file);
  if (!*ok) return times;
  for (int i = 0; i < reps && *ok; ++i) {
    SeekOnto(obj, sink, from, frames);
    SeekOnto(obj, sink, to, frames);
    const int before = FramesShown(sink);
    const auto t0 = Clock::now();
    *ok = obj.StepBackward() != 0;
    if (!*ok) break;
    sink.Wait([&] { return sink.frames > before; });
    times.push_back(Seconds(t0, Clock::now()));
    *ok = obj.GetFrameID() == to - 1;
  }
  obj.Close();
  return times;
}

// Seeks onto the last frame of a key-frame group (frame 499 of a 720p
// recording with 250-frame groups and B-frames, 24 s) while paused, from
// frame 100 (the group before; arg 100), or from frames 300 or 450 of the
// same group, the position reached by a seek just before (args 300, 450).
// Counters: seek_ms (min, median, max over the iterations). Against mpv:
// `bench_marlok --seek FILE 600 FROM 499 N` times the same seeks in a whole
// process of its own (the MP4 beside the .dav holds the same stream), and
// mpv_seek.py the same seeks of mpv on that MP4.
void BM_SeekInGroup(benchmark::State& state) {
  const std::string file = GroupDav("1280x720", 250, 24);
  const int from = static_cast<int>(state.range(0));
  std::vector<double> seeks;
  for (auto _ : state) {
    bool ok = false;
    const std::vector<double> t = SeekTimes(file, 600, from, 499, 1, &ok);
    if (!ok || t.empty()) {
      state.SkipWithError("the seek did not show frame 499");
      break;
    }
    seeks.push_back(t.front());
    state.SetIterationTime(t.front());
  }
  SetSpread(state, "seek", seeks);
}
BENCHMARK(BM_SeekInGroup)
    ->ArgNames({"from"})
    ->Arg(100)
    ->Arg(300)
    ->Arg(450)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// The first step back right after a seek onto a key frame (frame 500 of the
// 720p 24 s recording with 250-frame groups, from frame 100 reached by a
// seek just before, while paused): frame 499, the last of the group before.
// Counters: step_ms (min, median, max over the iterations). Against mpv:
// `bench_marlok --seek-back FILE 600 100 500 N` and `mpv_seek.py --back FILE
// 100 500 N` (a `frame-back-step` after the seek).
void BM_StepBackAfterKeySeek(benchmark::State& state) {
  const std::string file = GroupDav("1280x720", 250, 24);
  std::vector<double> steps;
  for (auto _ : state) {
    bool ok = false;
    const std::vector<double> t = StepBackTimes(file, 600, 100, 500, 1, &ok);
    if (!ok || t.empty()) {
      state.SkipWithError("the step did not show frame 499");
      break;
    }
    steps.push_back(t.front());
    state.SetIterationTime(t.front());
  }
  SetSpread(state, "step", steps);
}
BENCHMARK(BM_StepBackAfterKeySeek)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// Steps backward from frame 499 (the last of a 250-frame group of the 720p
// 24 s recording, reached by a seek) across the whole group and into the one
// before (300 steps), each asked as soon as the one before returned (arg 0)
// or that many milliseconds after it (arg 10: four steps a frame interval, a
// jog faster than any key repeat). Counters: worst_ms, the longest step;
// stalls, the steps over two frame intervals (80 ms); first_stall, the step
// number of the first of them (-1: none); step_ms, the mean step.
void BM_StepBackToBack(benchmark::State& state) {
  const std::string file = GroupDav("1280x720", 250, 24);
  const auto pace = std::chrono::milliseconds(state.range(0));
  double worst = 0, total = 0;
  int stalls = 0, firstStall = -1, steps = 0;
  for (auto _ : state) {
    Sink sink;
    CMarlok obj(&sink);
    obj.Open(file.c_str(), nullptr);
    sink.Wait([&] { return sink.indexed; });
    obj.Seek(static_cast<float>(499 * 40.0 / (599 * 40.0) * 100.0));
    sink.Wait([&] { return sink.frames > 0; });
    double elapsed = 0;
    for (int i = 0; i < 300; ++i) {
      if (pace.count() > 0) std::this_thread::sleep_for(pace);
      const auto t0 = Clock::now();
      if (!obj.StepBackward()) {
        state.SkipWithError("step failed");
        break;
      }
      const double dt = Seconds(t0, Clock::now());
      elapsed += dt;
      worst = std::max(worst, dt);
      if (dt > 0.080) {
        ++stalls;
        if (firstStall < 0) firstStall = i + 1;
      }
      ++steps;
    }
    total += elapsed;
    state.SetIterationTime(elapsed);
    obj.Close();
  }
  state.counters["worst_ms"] = worst * 1000;
  state.counters["stalls"] = stalls;
  state.counters["first_stall"] = firstStall;
  state.counters["step_ms"] = steps > 0 ? total / steps * 1000 : 0;
}
BENCHMARK(BM_StepBackToBack)
    ->ArgNames({"pace_ms"})
    ->Arg(0)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Processors kept busy beside a benchmark, like a parallel build (-jN): N
// threads that compute until the object goes.
class CpuLoad {
 public:
  explicit CpuLoad(int threads) {
    for (int i = 0; i < threads; ++i)
      m_threads.emplace_back([this] {
        uint64_t x = 88172645463325252ull;
        while (!m_stop.load(std::memory_order_relaxed)) {
          for (int k = 0; k < 4096; ++k) x ^= x << 13, x ^= x >> 7, x ^= x << 17;
          m_sink.fetch_add(x & 1, std::memory_order_relaxed);
        }
      });
  }
  ~CpuLoad() {
    m_stop = true;
    for (std::thread& t : m_threads) t.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<uint64_t> m_sink{0};
  std::vector<std::thread> m_threads;
};

// Backward play at 1x in real time (wall-clock pacing) from the end of a
// 1080p recording, 5 s (arg 0: 25-frame key-frame groups, 6 s) or 10 s (arg
// 1: 250-frame groups; arg 2: 60-frame groups, four group boundaries; arg 3:
// 60-frame groups from five frames after the key frame at 9.6 s, so that the
// first group boundary comes at once; arg 4: the same recording after
// playing forward from frame 180 and pausing some five frames after the key
// frame at 9.6 s, as a user who goes back over what just played). The second
// arg is the number of
// threads kept busy beside it (3: like a parallel build with -j3).
// Counters: shown, the share of the frames due that were shown (late ones
// are skipped); fps, frames shown per second; max_gap_ms, the longest time
// between two frames shown (one frame interval is 40 ms); start_ms, the
// longest time from Play to the first frame shown; from_frame.
void BM_BackwardPlay(benchmark::State& state) {
  const std::string file = state.range(0) == 0 ? Dav() : state.range(0) == 1 ? LongGroupDav()
                                                                             : GroupDav("1920x1080", 60);
  const auto playFor = std::chrono::seconds(state.range(0) == 0 ? 5 : state.range(0) >= 3 ? 8 : 10);
  // Frame 245 of 300 (a key frame every 60).
  const float from = state.range(0) == 3 ? static_cast<float>((245 - 0.5) * 100.0 / 299.0) : 100.0f;
  double shown = 0, fps = 0, maxGap = 0, start = 0;
  int fromFrame = 0;
  for (auto _ : state) {
    CpuLoad load(static_cast<int>(state.range(1)));
    Sink sink;
    CMarlok obj(&sink);
    obj.Open(file.c_str(), nullptr);
    sink.Wait([&] { return sink.indexed; });
    if (state.range(0) == 4) {
      obj.Seek(7, 0);  // frame 175
      sink.Wait([&] { return sink.frames > 0; });
      obj.Play(nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(2800));
      obj.Pause();
    } else {
      obj.Seek(from);
      sink.Wait([&] { return sink.frames > 0; });
    }
    const int lastFrame = obj.GetFrameID();
    fromFrame = lastFrame;
    int before;
    {
      std::lock_guard<std::mutex> lk(sink.m);
      before = sink.frames;
      sink.timing = true;
    }
    obj.PlayBackward();
    const auto t0 = Clock::now();
    obj.Play(nullptr);
    std::this_thread::sleep_for(playFor);
    obj.Pause();
    const double elapsed = Seconds(t0, Clock::now());
    int after;
    std::vector<Clock::time_point> at;
    {
      std::lock_guard<std::mutex> lk(sink.m);
      after = sink.frames;
      at = sink.shownAt;
    }
    const double due = std::min<double>(elapsed * 25.0, lastFrame);
    shown += (after - before) / due;
    fps += (after - before) / elapsed;
    for (size_t i = 1; i < at.size(); ++i) maxGap = std::max(maxGap, Seconds(at[i - 1], at[i]));
    if (!at.empty()) start = std::max(start, Seconds(t0, at.front()));
    state.SetIterationTime(elapsed);
    obj.Close();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["shown"] = shown / n;
  state.counters["fps"] = fps / n;
  state.counters["max_gap_ms"] = maxGap * 1000;
  state.counters["start_ms"] = start * 1000;
  state.counters["from_frame"] = fromFrame;  // where backward play started, last iteration
}
BENCHMARK(BM_BackwardPlay)
    ->ArgNames({"groups", "load"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({2, 3})
    ->Args({3, 3})
    ->Args({4, 3})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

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

// A copy of recording at out followed by tailMiB of stored zeros (a sparse
// tail, read as a card's file system holds it: as data); out.
std::string WithStoredZeros(const std::string& recording, const std::string& out, int64_t tailMiB)
{
    BenchShell(("cp '" + recording + "' '" + out + "'").c_str());
    struct stat st {};
    if (::stat(out.c_str(), &st) == 0)
        (void)!::truncate(out.c_str(), st.st_size + (tailMiB << 20));
    return out;
}

// A recorder file on a card: 60 s of 320x240 H.264 in the own format,
// followed by tailMiB of the zeros its recorder allocated ahead (a sparse
// file, read as a card's file system holds it: as data).
std::string CardRecording(int64_t tailMiB, int n = 0)
{
    static const std::string minute = [] {
        const std::string mp4 = Dir() + "/card60.mp4";
        BenchShell(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=60 -c:v libx264 "
                     "-preset veryfast -g 25 -pix_fmt yuv420p '" +
                     mp4 + "'")
                        .c_str());
        return ToDav(mp4, Dir() + "/card60.dav");
    }();
    return WithStoredZeros(minute, Dir() + "/card_" + std::to_string(tailMiB) + "_" + std::to_string(n) + ".dav",
                           tailMiB);
}

// Every read of a recording waits latencyMs, as a card's does; the zeros are
// data to the readers. With bytesPerSecond, a card read one read at a time:
// each read also waits its bytes at that rate, and the readers take their
// turns in the order they came (a read waits while another is served).
// Undone at the end of the scope.
class SlowCard {
public:
    explicit SlowCard(int64_t latencyMs, int64_t bytesPerSecond = 0)
    {
        CZeroRunLook::SetDataMapUsedForTest(false);
        CMarlok::SetFileReadHookForTest([this, latencyMs, bytesPerSecond](uint64_t, size_t size) {
            // The layer's threads are named before their first read.
            thread_local const bool scanning = [] {
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                return std::strcmp(name, kThreadScan) == 0;
            }();
            if (scanning)
                m_scanReads.fetch_add(1, std::memory_order_relaxed);
            m_reads.fetch_add(1, std::memory_order_relaxed);
            if (m_pulled.load(std::memory_order_relaxed)) {
                m_failed.fetch_add(1, std::memory_order_relaxed);
                return EIO;
            }
            m_bytes.fetch_add(size, std::memory_order_relaxed);
            if (bytesPerSecond <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
                return 0;
            }
            std::unique_lock<std::mutex> lk(m_lock);
            const uint64_t turn = m_next++;
            m_turn.wait(lk, [&] { return m_serving == turn; });
            std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs) +
                                        std::chrono::microseconds(static_cast<int64_t>(size) * 1000000 / bytesPerSecond));
            ++m_serving;
            m_turn.notify_all();
            return 0;
        });
    }
    ~SlowCard()
    {
        CMarlok::SetFileReadHookForTest(nullptr);
        CZeroRunLook::SetDataMapUsedForTest(true);
    }
    SlowCard(const SlowCard&) = delete;
    SlowCard& operator=(const SlowCard&) = delete;

    // The reads the recordings' index scans made on the card so far.
    uint64_t ScanReads() const { return m_scanReads.load(std::memory_order_relaxed); }
    // The bytes all reads on the card asked so far.
    uint64_t Bytes() const { return m_bytes.load(std::memory_order_relaxed); }
    // The read calls on the card so far.
    uint64_t Reads() const { return m_reads.load(std::memory_order_relaxed); }
    // Pulls the card: every read from now on fails (EIO) at once, counted.
    void Pull() { m_pulled.store(true); }
    uint64_t FailedReads() const { return m_failed.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_pulled{false};
    std::atomic<uint64_t> m_failed{0};
    std::atomic<uint64_t> m_reads{0};
    std::atomic<uint64_t> m_scanReads{0};
    std::atomic<uint64_t> m_bytes{0};
    std::mutex m_lock;
    std::condition_variable m_turn;
    uint64_t m_next = 0;     // the turn the next read takes
    uint64_t m_serving = 0;  // the turn being served
};

// A card's rate of reading: 40 MB/s.
constexpr int64_t kCardBytesPerSecond = 40 * 1000 * 1000;

// The registration the card rows share: one run each (a run takes from a
// second to minutes), timed by the row itself, in ms; rows per read latency
// (1 and 5 ms), and per tail of stored zeros (the row's ArgsProduct: tails,
// then read latencies).
void OneRunOnACard(benchmark::internal::Benchmark* b)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void ByReadLatencyOnACard(benchmark::internal::Benchmark* b)
{
    OneRunOnACard(b);
    b->ArgNames({"read_ms"})->Arg(1)->Arg(5);
}

void ByTailOnACard(benchmark::internal::Benchmark* b)
{
    OneRunOnACard(b);
    b->ArgNames({"tail_mib", "read_ms"});
}

// One open of a recorder file on a card, per tail (none, 64 MiB to 16 GiB)
// and read latency (1 and 5 ms): the time from the open to its first
// picture, and the read calls the open itself makes (reads_open) and all the
// readers make up to that picture (reads_to_picture; the index scan starts
// at the open).
void BM_OpenOnACard(benchmark::State& state)
{
    const std::string file = CardRecording(state.range(0));
    SlowCard card(state.range(1));
    double opens = 0, toPicture = 0;
    for (auto _ : state) {
        Sink sink;
        CMarlok obj(&sink);
        const uint64_t before = CMarlok::FileReadsForTest();
        const auto t0 = Clock::now();
        if (obj.Open(file.c_str(), nullptr) != 1) {
            state.SkipWithError("the recording did not open");
            break;
        }
        opens += static_cast<double>(CMarlok::FileReadsForTest() - before);
        obj.Play(nullptr);
        sink.Wait([&] { return sink.frames > 0; });
        state.SetIterationTime(Seconds(t0, Clock::now()));
        toPicture += static_cast<double>(CMarlok::FileReadsForTest() - before);
        obj.Close();
    }
    state.counters["reads_open"] = benchmark::Counter(opens, benchmark::Counter::kAvgIterations);
    state.counters["reads_to_picture"] = benchmark::Counter(toPicture, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenOnACard)
    ->ArgNames({"tail_mib", "read_ms"})
    ->ArgsProduct({{0, 64, 256, 1024, 16384}, {1, 5}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The cards of a day folder on a card: 24 recorder files, their tails 64 MiB
// to 16 GiB in turn, probed one after the other as the file list probes its
// cards (a thumbnail open each), at 1 and 5 ms a read: the
// time for all of them and the read calls per card.
void BM_DayFolderOnACard(benchmark::State& state)
{
    constexpr int kCards = 24;
    const int64_t tails[] = {64, 256, 1024, 16384};
    std::vector<std::string> files;
    for (int i = 0; i < kCards; ++i)
        files.push_back(CardRecording(tails[i % 4], i));
    SlowCard card(state.range(0));
    double reads = 0;
    for (auto _ : state) {
        const uint64_t before = CMarlok::FileReadsForTest();
        const auto t0 = Clock::now();
        for (const std::string& f : files) {
            Sink sink;
            CMarlok obj(&sink);
            if (obj.OpenThumbnails(f.c_str()) != 1) {
                state.SkipWithError("a card did not open");
                break;
            }
            obj.CloseThumbnails();
        }
        state.SetIterationTime(Seconds(t0, Clock::now()));
        reads += static_cast<double>(CMarlok::FileReadsForTest() - before) / kCards;
    }
    state.counters["reads_per_card"] = benchmark::Counter(reads, benchmark::Counter::kAvgIterations);
    for (const std::string& f : files)
        ::unlink(f.c_str());
}
BENCHMARK(BM_DayFolderOnACard)
    ->Apply(ByReadLatencyOnACard);

// A fresh copy of a card recording for one run, named apart from every other
// (the looks past zeros are remembered per file for the process).
std::string FreshCardRecording(int64_t tailMiB)
{
    static int runs = 0;
    return CardRecording(tailMiB, 1000 + runs++);
}

// The longest time between two pictures shown in a row, and between the last
// of them and end (seconds).
double LongestStand(const std::vector<Clock::time_point>& shown, Clock::time_point end)
{
    double longest = 0;
    for (size_t i = 1; i < shown.size(); ++i)
        longest = std::max(longest, Seconds(shown[i - 1], shown[i]));
    if (!shown.empty())
        longest = std::max(longest, Seconds(shown.back(), end));
    return longest;
}

// One run's recorder file on such a card, opened in the layer as play opens
// it: a fresh copy of the 60 s file with tailMiB of stored zeros after it,
// the card (latencyMs a read plus its bytes at 40 MB/s, one read at a time)
// and the open; readsBefore, the layer's read calls before the open. Closed
// and removed at the end of the scope.
struct OpenedOnACard {
    OpenedOnACard(int64_t tailMiB, int64_t latencyMs)
        : file(FreshCardRecording(tailMiB)), card(latencyMs, kCardBytesPerSecond), obj(&sink)
    {
        opened = obj.Open(file.c_str(), nullptr) == 1;
    }
    ~OpenedOnACard()
    {
        obj.Close();
        ::unlink(file.c_str());
    }
    OpenedOnACard(const OpenedOnACard&) = delete;
    OpenedOnACard& operator=(const OpenedOnACard&) = delete;

    const std::string file;
    SlowCard card;
    Sink sink;
    const uint64_t readsBefore = CMarlok::FileReadsForTest();
    CMarlok obj;
    bool opened = false;
};

// Runs body on each run of a row of such recordings (tail_mib, read_ms),
// each on its own.
template <class Body>
void ForEachOpenedOnACard(benchmark::State& state, Body body)
{
    for (auto _ : state) {
        OpenedOnACard run(state.range(0), state.range(1));
        if (!run.opened) {
            state.SkipWithError("the recording did not open");
            break;
        }
        body(run);
    }
}

// A seek at once after the first open of a recorder file on a card (the
// 60 s recording, then tail_mib of stored zeros; each read waits read_ms
// plus its bytes at 40 MB/s, one read at a time): the time from the seek
// to 30 s to its picture, while the index scan that began at the open looks
// past the zeros. Counters: reads_to_picture, the read calls of all readers
// from the open to that picture; frame, the frame shown.
void BM_SeekAtOpenOnACard(benchmark::State& state)
{
    ForEachOpenedOnACard(state, [&](OpenedOnACard& run) {
        const auto t0 = Clock::now();
        run.obj.Seek(30u, 0);
        run.sink.Wait([&] { return run.sink.frames > 0; });
        state.SetIterationTime(Seconds(t0, Clock::now()));
        state.counters["reads_to_picture"] = static_cast<double>(CMarlok::FileReadsForTest() - run.readsBefore);
        state.counters["frame"] = run.obj.GetFrameID();
    });
}
BENCHMARK(BM_SeekAtOpenOnACard)
    ->Apply(ByTailOnACard)
    ->ArgsProduct({{64, 256, 1024, 4096}, {1, 5}});

// Plays file at full speed from its first open to its end on a card whose
// reads each wait latencyMs plus their bytes at 40 MB/s: *shown, the times
// its pictures were shown; *end, the time of the end of play; *reads, the
// read calls of all readers, *scanReads those of the index scan. False when
// it did not play.
bool PlayOnACard(const std::string& file, int64_t latencyMs, std::vector<Clock::time_point>* shown,
                 Clock::time_point* end, uint64_t* reads, uint64_t* scanReads = nullptr)
{
    SlowCard card(latencyMs, kCardBytesPerSecond);
    Sink sink;
    sink.timing = true;
    CMarlok obj(&sink);
    obj.SetPacingModeForTest(PacingMode::Off);
    const uint64_t before = CMarlok::FileReadsForTest();
    if (obj.Open(file.c_str(), nullptr) != 1 || !obj.Play(nullptr))
        return false;
    sink.Wait([&] { return sink.ended; });
    *end = Clock::now();
    *reads = CMarlok::FileReadsForTest() - before;
    if (scanReads)
        *scanReads = card.ScanReads();
    {
        std::lock_guard<std::mutex> lk(sink.m);
        *shown = sink.shownAt;
    }
    obj.Close();
    return true;
}

// Play at full speed of a recorder file on such a card from its first open
// to its end: the time from its last picture to the end of play (the scan
// and play share the look past the zeros). Counters: last_to_end_ms;
// longest_stand_ms, the longest time a picture stood (between two pictures,
// or the last and the end); frames shown; reads, the read calls of all
// readers up to the end; reads_scan, those of the index scan.
void BM_EndOfPlayOnACard(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string file = FreshCardRecording(state.range(0));
        const auto t0 = Clock::now();
        std::vector<Clock::time_point> shown;
        Clock::time_point end;
        uint64_t reads = 0, scanReads = 0;
        if (!PlayOnACard(file, state.range(1), &shown, &end, &reads, &scanReads)) {
            state.SkipWithError("the recording did not play");
            break;
        }
        state.SetIterationTime(Seconds(t0, end));
        state.counters["last_to_end_ms"] = shown.empty() ? -1 : Seconds(shown.back(), end) * 1000;
        state.counters["longest_stand_ms"] = LongestStand(shown, end) * 1000;
        state.counters["frames"] = static_cast<double>(shown.size());
        state.counters["reads"] = static_cast<double>(reads);
        state.counters["reads_scan"] = static_cast<double>(scanReads);
        ::unlink(file.c_str());
    }
}
BENCHMARK(BM_EndOfPlayOnACard)
    ->Apply(ByTailOnACard)
    ->ArgsProduct({{64, 256, 1024, 4096}, {1, 5}});

// What the growth watch of an open recording costs on such a card (the 60 s
// file, then tail_mib of stored zeros): once its index is complete, the
// index scan looks at the file's size once a second, and again each time
// play reaches the end of what it read. From the complete index on: a seek
// to 45 s, play at its own pace to the end, then the recording left open at
// its end for 5 s. Counters: watched_s, the seconds from the complete index
// to the close; reads_scan, the read calls the index scan made meanwhile
// (its looks); reads, those of all readers (play's own); frames shown.
void BM_GrowthWatchOnACard(benchmark::State& state)
{
    ForEachOpenedOnACard(state, [&](OpenedOnACard& run) {
        Sink& sink = run.sink;
        sink.Wait([&] { return sink.indexed; });
        const uint64_t before = CMarlok::FileReadsForTest();
        const uint64_t scanBefore = run.card.ScanReads();
        const auto t0 = Clock::now();
        int shownBefore;
        {
            std::lock_guard<std::mutex> lk(sink.m);
            shownBefore = sink.frames;
        }
        run.obj.Seek(45u, 0);
        run.obj.Play(nullptr);
        sink.Wait([&] { return sink.ended; });
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double watched = Seconds(t0, Clock::now());
        state.SetIterationTime(watched);
        state.counters["watched_s"] = watched;
        state.counters["reads_scan"] = static_cast<double>(run.card.ScanReads() - scanBefore);
        state.counters["reads"] = static_cast<double>(CMarlok::FileReadsForTest() - before);
        std::lock_guard<std::mutex> lk(sink.m);
        state.counters["frames"] = sink.frames - shownBefore;
    });
}
BENCHMARK(BM_GrowthWatchOnACard)
    ->Apply(ByTailOnACard)
    ->ArgsProduct({{64}, {1, 5}});

// The card recording with a run of runMiB of stored zeros before its last
// 10 s (before the stream description of the key frame at 50 s), then
// tailMiB of them. The run is a hole of the file here; the card reads it as
// data.
std::string CardRecordingWithRun(int64_t runMiB, int64_t tailMiB)
{
    const std::string plain = FreshCardRecording(0);
    std::vector<uint8_t> bytes;
    {
        FILE* f = std::fopen(plain.c_str(), "rb");
        if (!f)
            return {};
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    size_t split = 0, desc = 0;
    int keys = 0;
    for (size_t at = 0; at < bytes.size() && split == 0;) {
        DavRecordView r;
        if (ParseDavRecord(bytes.data() + at, bytes.size() - at, &r) != DavParse::Ok)
            return {};
        if (r.header.type == kDavStreamDesc)
            desc = at;
        if (IsDavVideoType(r.header.type) && (r.header.flags & kDavFlagKey) != 0 && ++keys == 51)
            split = desc > 0 ? desc : at;
        at += r.totalSize;
    }
    if (split == 0)
        return {};
    const std::string out = plain + ".run.dav";
    FILE* f = std::fopen(out.c_str(), "wb");
    if (!f)
        return {};
    const int64_t run = runMiB << 20;
    const bool ok = std::fwrite(bytes.data(), 1, split, f) == split &&
                    ::fseeko(f, static_cast<off_t>(run), SEEK_CUR) == 0 &&
                    std::fwrite(bytes.data() + split, 1, bytes.size() - split, f) == bytes.size() - split;
    std::fclose(f);
    ::unlink(plain.c_str());
    if (!ok || ::truncate(out.c_str(), static_cast<off_t>(bytes.size()) + run + (tailMiB << 20)) != 0)
        return {};
    return out;
}

// Play at full speed across 1 GiB of stored zeros before the last 10 s of a
// recorder file on such a card, from its first open, with tail_mib of them
// after its records: the time from the picture before the run to the one
// after it (the longest a picture stood before the last). Counters:
// crossing_ms; frames shown (1500: every one).
void BM_InnerRunOnACard(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string file = CardRecordingWithRun(1024, state.range(0));
        std::vector<Clock::time_point> shown;
        Clock::time_point end;
        uint64_t reads = 0;
        if (file.empty() || !PlayOnACard(file, state.range(1), &shown, &end, &reads)) {
            state.SkipWithError("the recording was not made or did not play");
            break;
        }
        // The pictures before the last one: the end may stand on the tail.
        if (shown.size() > 1)
            shown.pop_back();
        const double crossing = LongestStand(shown, shown.empty() ? end : shown.back());
        state.SetIterationTime(crossing);
        state.counters["crossing_ms"] = crossing * 1000;
        state.counters["frames"] = static_cast<double>(shown.size() + 1);
        ::unlink(file.c_str());
    }
}
BENCHMARK(BM_InnerRunOnACard)
    ->Apply(ByTailOnACard)
    ->ArgsProduct({{0, 64}, {1, 5}});

// A recorder file on such a card that the recorder goes on writing after the
// open: its first 30 s, then 1 GiB of the zeros it allocated ahead, over the
// head of which it writes the last 30 s 2 s after the open (the file keeps
// its size, its time changes). Play at full speed from the open: the time
// from the open to picture 1400, 25 s into the records written (the
// decoder holds the last ones until play has read past them, to the end of
// the zeros after them), the longest a picture stood before it, and the
// bytes read of the card up to the end of play (one pass over the zeros:
// 1.07 GB; the records 0.06 GB). Counters: picture_1400_ms,
// longest_stand_ms, last_picture_ms, card_gb, frames (every one: 1500).
void BM_WrittenIntoTheTailOnACard(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string plain = FreshCardRecording(0);
        std::vector<uint8_t> bytes;
        if (FILE* f = std::fopen(plain.c_str(), "rb")) {
            uint8_t buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                bytes.insert(bytes.end(), buf, buf + n);
            std::fclose(f);
        }
        size_t split = 0, desc = 0;
        int keys = 0;
        for (size_t at = 0; at < bytes.size() && split == 0;) {
            DavRecordView r;
            if (ParseDavRecord(bytes.data() + at, bytes.size() - at, &r) != DavParse::Ok)
                break;
            if (r.header.type == kDavStreamDesc)
                desc = at;
            if (IsDavVideoType(r.header.type) && (r.header.flags & kDavFlagKey) != 0 && ++keys == 31)
                split = desc > 0 ? desc : at;
            at += r.totalSize;
        }
        const std::string file = plain + ".late.dav";
        bool made = false;
        if (FILE* f = split > 0 ? std::fopen(file.c_str(), "wb") : nullptr) {
            made = std::fwrite(bytes.data(), 1, split, f) == split;
            std::fclose(f);
            made = made && ::truncate(file.c_str(), static_cast<off_t>(bytes.size()) + (int64_t{1} << 30)) == 0;
        }
        ::unlink(plain.c_str());
        if (!made) {
            state.SkipWithError("the recording was not made");
            break;
        }
        SlowCard card(state.range(0), kCardBytesPerSecond);
        Sink sink;
        sink.timing = true;
        CMarlok obj(&sink);
        obj.SetPacingModeForTest(PacingMode::Off);
        const auto t0 = Clock::now();
        if (obj.Open(file.c_str(), nullptr) != 1 || !obj.Play(nullptr)) {
            state.SkipWithError("the recording did not play");
            break;
        }
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            (void)!::pwrite(fd, bytes.data() + split, bytes.size() - split, static_cast<off_t>(split));
            ::close(fd);
        });
        sink.Wait([&] { return sink.ended; });
        const double cardGb = static_cast<double>(card.Bytes()) / 1e9;
        writer.join();
        std::vector<Clock::time_point> shown;
        {
            std::lock_guard<std::mutex> lk(sink.m);
            shown = sink.shownAt;
        }
        obj.Close();
        const Clock::time_point last = shown.empty() ? t0 : shown.back();
        // The decoder holds the last pictures until the reader reads on
        // past them: to the end of the zeros after them.
        const size_t frames = shown.size();
        const size_t before = std::min<size_t>(frames, 1400);
        shown.resize(before);
        const Clock::time_point reached = shown.empty() ? t0 : shown.back();
        state.SetIterationTime(Seconds(t0, reached));
        state.counters["picture_1400_ms"] = Seconds(t0, reached) * 1000;
        state.counters["longest_stand_ms"] = LongestStand(shown, reached) * 1000;
        state.counters["last_picture_ms"] = Seconds(t0, last) * 1000;
        state.counters["card_gb"] = cardGb;
        state.counters["frames"] = static_cast<double>(frames);
        ::unlink(file.c_str());
    }
}
BENCHMARK(BM_WrittenIntoTheTailOnACard)->Apply(ByReadLatencyOnACard);

// A press, a step and backward play right after the first open of a recorder
// file on such a card with 1 GiB of stored zeros before its last 10 s (and
// tail_mib of them after its records), while the index scan looks past the
// run: a seek to 18 s (30 %) and the time to its picture; then, paused, a
// step back, and backward play, each to its picture. Counters: seek_ms,
// step_back_ms, backward_ms; look_running, 1 when the look was still running
// after them.
void BM_PressBeforeAnInnerRunOnACard(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string file = CardRecordingWithRun(1024, state.range(0));
        if (file.empty()) {
            state.SkipWithError("the recording was not made");
            break;
        }
        double seek = 0, stepBack = 0, backward = 0;
        bool ok = false, look = false;
        {
            SlowCard card(state.range(1), kCardBytesPerSecond);
            Sink sink;
            CMarlok obj(&sink);
            if (obj.Open(file.c_str(), nullptr) == 1) {
                const auto toPicture = [&](const std::function<bool()>& press, double* took) {
                    int before;
                    {
                        std::lock_guard<std::mutex> lk(sink.m);
                        before = sink.frames;
                    }
                    const auto t0 = Clock::now();
                    if (!press())
                        return false;
                    sink.Wait([&] { return sink.frames > before; });
                    *took = Seconds(t0, Clock::now());
                    return true;
                };
                ok = toPicture([&] { return obj.Seek(30.0f) == 1; }, &seek) && obj.Pause() == 1 &&
                     toPicture([&] { return obj.StepBackward() == 1; }, &stepBack) &&
                     toPicture([&] { return obj.PlayBackward() == 1 && obj.Play(nullptr) == 1; }, &backward);
                look = obj.IsFileAnalyzeDone() == 0;
            }
            obj.Close();
        }
        ::unlink(file.c_str());
        if (!ok) {
            state.SkipWithError("a press, a step or backward play failed");
            break;
        }
        state.SetIterationTime(seek + stepBack + backward);
        state.counters["seek_ms"] = seek * 1000;
        state.counters["step_back_ms"] = stepBack * 1000;
        state.counters["backward_ms"] = backward * 1000;
        state.counters["look_running"] = look ? 1 : 0;
    }
}
BENCHMARK(BM_PressBeforeAnInnerRunOnACard)
    ->Apply(ByTailOnACard)
    ->ArgsProduct({{0}, {1, 5}});

// Steps and backward play while play stands for the look past the zeros of
// a recorder file on such a card (the 60 s file, then tail_mib of stored
// zeros): at once after the first open, a seek to 57 s (95 %) and play,
// which shows the last pictures and stands for the look; then the time a
// step forward, a step back and backward play take, each to its picture.
// Counters: step_forward_ms, step_back_ms, backward_ms; look_running, 1
// when the look was still running after them.
void BM_StepWhilePlayStandsOnACard(benchmark::State& state)
{
    ForEachOpenedOnACard(state, [&](OpenedOnACard& run) {
        Sink& sink = run.sink;
        CMarlok& obj = run.obj;
        obj.Seek(57u, 0);
        obj.Play(nullptr);
        // Play stands once no picture came for a second.
        {
            std::unique_lock<std::mutex> lk(sink.m);
            for (int seen = -1; seen != sink.frames;) {
                seen = sink.frames;
                sink.cv.wait_for(lk, std::chrono::seconds(1), [&] { return sink.frames != seen; });
            }
        }
        // Each to its picture.
        const auto toPicture = [&](const std::function<bool()>& press, bool* ok) {
            int before;
            {
                std::lock_guard<std::mutex> lk(sink.m);
                before = sink.frames;
            }
            const auto t0 = Clock::now();
            *ok = press();
            if (*ok)
                sink.Wait([&] { return sink.frames > before; });
            return Seconds(t0, Clock::now());
        };
        bool forward = false, back = false, played = false;
        const double stepForward = toPicture([&] { return obj.StepForward() == 1; }, &forward);
        const double stepBack = toPicture([&] { return obj.StepBackward() == 1; }, &back);
        const double backward =
            toPicture([&] { return obj.PlayBackward() == 1 && obj.Play(nullptr) == 1; }, &played);
        state.SetIterationTime(stepForward + stepBack + backward);
        if (!forward || !back || !played)
            state.SkipWithError("a step or backward play failed");
        state.counters["step_forward_ms"] = stepForward * 1000;
        state.counters["step_back_ms"] = stepBack * 1000;
        state.counters["backward_ms"] = backward * 1000;
        state.counters["look_running"] = obj.IsFileAnalyzeDone() == 0 ? 1 : 0;
    });
}
BENCHMARK(BM_StepWhilePlayStandsOnACard)
    ->Apply(ByTailOnACard)
    ->ArgsProduct({{1024}, {1, 5}});

// The probe of a card of the file list (a thumbnail open to its picture) and
// the open of a second recording to its first picture, on such a card, while
// the index scan of a first recording (1 GiB of stored zeros after its
// records) looks past its zeros. Counters: probe_ms, open_ms; alone_probe_ms
// and alone_open_ms, the same with no look running.
void BM_ProbeWhileALookRunsOnACard(benchmark::State& state)
{
    const auto probeAndOpen = [](const std::string& a, const std::string& b, double* probe, double* open) {
        Sink thumbSink;
        CMarlok thumb(&thumbSink);
        auto t0 = Clock::now();
        if (thumb.OpenThumbnails(a.c_str()) != 1)
            return false;
        *probe = Seconds(t0, Clock::now());
        thumb.CloseThumbnails();
        Sink sink;
        CMarlok obj(&sink);
        t0 = Clock::now();
        if (obj.Open(b.c_str(), nullptr) != 1)
            return false;
        obj.Play(nullptr);
        sink.Wait([&] { return sink.frames > 0; });
        *open = Seconds(t0, Clock::now());
        obj.Close();
        return true;
    };
    for (auto _ : state) {
        state.PauseTiming();
        const std::string looked = FreshCardRecording(1024);
        const std::string probed = FreshCardRecording(64);
        const std::string opened = FreshCardRecording(64);
        SlowCard card(state.range(0), kCardBytesPerSecond);
        state.ResumeTiming();
        double aloneProbe = 0, aloneOpen = 0, probe = 0, open = 0;
        bool ok = probeAndOpen(probed, opened, &aloneProbe, &aloneOpen);
        // Fresh copies: what the look found of them is not remembered.
        const std::string probed2 = FreshCardRecording(64);
        const std::string opened2 = FreshCardRecording(64);
        Sink sink;
        CMarlok obj(&sink);
        ok = ok && obj.Open(looked.c_str(), nullptr) == 1;
        // The index scan reaches the zeros within a second.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ok = ok && probeAndOpen(probed2, opened2, &probe, &open);
        state.SetIterationTime(probe + open);
        if (!ok)
            state.SkipWithError("a recording did not open");
        state.counters["probe_ms"] = probe * 1000;
        state.counters["open_ms"] = open * 1000;
        state.counters["alone_probe_ms"] = aloneProbe * 1000;
        state.counters["alone_open_ms"] = aloneOpen * 1000;
        state.counters["look_running"] = obj.IsFileAnalyzeDone() == 0 ? 1 : 0;
        obj.Close();
        for (const std::string& f : {looked, probed, opened, probed2, opened2})
            ::unlink(f.c_str());
    }
}
BENCHMARK(BM_ProbeWhileALookRunsOnACard)
    ->Apply(ByReadLatencyOnACard);

// A recorder file on a card with 1 GiB of stored zeros, closed while the
// index scan's look past them has read 256 MiB of them, then opened again
// to its complete index: the bytes and time of the second open's look
// (the card one read at a time at 40 MB/s).
void BM_ReopenDuringALookOnACard(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = FreshCardRecording(1024);
        SlowCard card(state.range(0), kCardBytesPerSecond);
        bool ok = true;
        {
            Sink sink;
            CMarlok obj(&sink);
            ok = obj.Open(file.c_str(), nullptr) == 1;
            while (ok && card.Bytes() < (uint64_t{256} << 20))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            obj.Close();
        }
        const uint64_t firstBytes = card.Bytes();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        Sink sink;
        CMarlok obj(&sink);
        ok = ok && obj.Open(file.c_str(), nullptr) == 1;
        if (ok)
            sink.Wait([&] { return sink.indexed; });
        const double took = Seconds(t0, Clock::now());
        state.SetIterationTime(took);
        if (!ok)
            state.SkipWithError("the recording did not open");
        state.counters["first_MiB"] = static_cast<double>(firstBytes) / (1 << 20);
        state.counters["reopen_MiB"] = static_cast<double>(card.Bytes() - firstBytes) / (1 << 20);
        state.counters["reopen_s"] = took;
        obj.Close();
        ::unlink(file.c_str());
    }
}
BENCHMARK(BM_ReopenDuringALookOnACard)->Apply(OneRunOnACard)->ArgNames({"read_ms"})->Arg(5);

// Two recorder files on one card, each with 256 MiB of stored zeros, opened
// together: the time to both complete indexes (both looks past the zeros)
// and the read calls made (one pass over 512 MiB at 40 MB/s: 13.4 s).
void BM_TwoLooksOnACard(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string a = FreshCardRecording(256);
        const std::string b = FreshCardRecording(256);
        SlowCard card(state.range(0), kCardBytesPerSecond);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        Sink sa, sb;
        CMarlok oa(&sa), ob(&sb);
        const bool ok = oa.Open(a.c_str(), nullptr) == 1 && ob.Open(b.c_str(), nullptr) == 1;
        if (ok) {
            sa.Wait([&] { return sa.indexed; });
            sb.Wait([&] { return sb.indexed; });
        }
        const double took = Seconds(t0, Clock::now());
        state.SetIterationTime(took);
        if (!ok)
            state.SkipWithError("a recording did not open");
        state.counters["reads"] = static_cast<double>(card.Reads());
        state.counters["MiB"] = static_cast<double>(card.Bytes()) / (1 << 20);
        oa.Close();
        ob.Close();
        ::unlink(a.c_str());
        ::unlink(b.c_str());
    }
}
BENCHMARK(BM_TwoLooksOnACard)->Apply(OneRunOnACard)->ArgNames({"read_ms"})->Arg(5);

// A recorder file with 1 GiB of stored zeros on a card, playing; the card is
// pulled once the index scan's look has read 64 MiB of the zeros: the reads
// of the pulled card (every one fails) until play has ended and the scan
// too, and the time from the pull to play's end.
void BM_PulledCardOnACard(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = FreshCardRecording(1024);
        SlowCard card(state.range(0), kCardBytesPerSecond);
        state.ResumeTiming();
        Sink sink;
        CMarlok obj(&sink);
        bool ok = obj.Open(file.c_str(), nullptr) == 1 && obj.Play(nullptr) == 1;
        while (ok && card.Bytes() < (uint64_t{64} << 20))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        card.Pull();
        const auto t0 = Clock::now();
        // Bounded: a layer that reads on would keep play open for ever.
        {
            std::unique_lock<std::mutex> lk(sink.m);
            ok = ok && sink.cv.wait_for(lk, std::chrono::seconds(120), [&] { return sink.ended && sink.indexed; });
        }
        const double took = Seconds(t0, Clock::now());
        state.SetIterationTime(took);
        if (!ok)
            state.SkipWithError("play did not end within 120 s of the pull");
        state.counters["failed_reads"] = static_cast<double>(card.FailedReads());
        state.counters["unreadable_said"] = obj.GetLastErrorEx() == kErrUnreadable ? 1 : 0;
        obj.Close();
        state.counters["failed_reads_to_close"] = static_cast<double>(card.FailedReads());
        ::unlink(file.c_str());
    }
}
BENCHMARK(BM_PulledCardOnACard)->Apply(ByReadLatencyOnACard);

// A 20-minute recorder file (320x240, 25 fps, a key frame a second) from
// 2024-05-01 12:00:00 local time, followed by tailMiB of stored zeros.
std::string TwentyMinutesOnACard(int64_t tailMiB)
{
    static const std::string dav = [] {
        const std::string mp4 = Dir() + "/card1200.mp4";
        const std::string out = Dir() + "/card1200.dav";
        if (access(out.c_str(), R_OK) == 0)
            return out;
        BenchShell(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=1200 -c:v libx264 "
                     "-preset ultrafast -g 25 -pix_fmt yuv420p '" + mp4 + "'")
                        .c_str());
        return ToDav(mp4, out);
    }();
    static int runs = 0;
    return WithStoredZeros(dav, Dir() + "/cut_" + std::to_string(tailMiB) + "_" + std::to_string(runs++) + ".dav",
                           tailMiB);
}

// The first second of that recording: 2024-05-01 12:00:00 local time
// (seconds since the epoch), its recorder time and its timeline's.
unsigned TwentyMinutesStart()
{
    std::tm start{};
    start.tm_year = 2024 - 1900;
    start.tm_mon = 4;
    start.tm_mday = 1;
    start.tm_hour = 12;
    start.tm_isdst = -1;
    return static_cast<unsigned>(std::mktime(&start));
}

using CutRanges = std::vector<std::pair<int64_t, int64_t>>;

// Times find, which finds a cut's byte ranges on the card, as a run of
// state: its read calls (reads) and the bytes from the first range to the
// end of the last (range_bytes). False, the run skipped, when it found none.
bool TimeCutRanges(benchmark::State& state, const std::function<int(CutRanges*)>& find)
{
    const uint64_t before = CMarlok::FileReadsForTest();
    const auto t0 = Clock::now();
    CutRanges ranges;
    const int got = find(&ranges);
    state.SetIterationTime(Seconds(t0, Clock::now()));
    if (got != kErrNone || ranges.empty()) {
        state.SkipWithError("no range was found");
        return false;
    }
    state.counters["reads"] = static_cast<double>(CMarlok::FileReadsForTest() - before);
    state.counters["range_bytes"] = static_cast<double>(ranges.back().second - ranges.front().first);
    return true;
}

// Finding the byte range of a cut of the first 10 s of a 20-minute recorder
// file on such a card (tail_mib of stored zeros after its records) by
// recorder time, as a cut of recorder times does (the disk download's
// calendar) before it copies: the read calls (reads) and the time.
void BM_CutRangeOnACard(benchmark::State& state)
{
    const unsigned from = TwentyMinutesStart();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = TwentyMinutesOnACard(state.range(0));
        SlowCard card(state.range(1), kCardBytesPerSecond);
        state.ResumeTiming();
        if (!TimeCutRanges(state, [&](CutRanges* ranges) { return FindRecordCutRange(file, from, from + 10, ranges); }))
            break;
        ::unlink(file.c_str());
    }
}
BENCHMARK(BM_CutRangeOnACard)
    ->Apply(ByTailOnACard)
    ->ArgsProduct({{0, 1024, 16384}, {1, 5}});

// The byte ranges of a cut of the same 10 s as a cut from a play window
// takes them: the recording opened in the layer as play opens it, its index
// complete (built off the card: the open is not what is measured here), the
// pieces play's index holds for those seconds of the timeline
// (GetTimelineCut), then their byte ranges read on the card
// (TimelineCutRanges). Counters: reads, the read calls of all readers from
// the pieces to the ranges; range_bytes; pieces.
void BM_TimelineCutRangeOnACard(benchmark::State& state)
{
    const unsigned from = TwentyMinutesStart();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = TwentyMinutesOnACard(state.range(0));
        Sink sink;
        CMarlok obj(&sink);
        if (obj.Open(file.c_str(), nullptr) != 1) {
            state.SkipWithError("the recording did not open");
            break;
        }
        sink.Wait([&] { return sink.indexed; });
        SlowCard card(state.range(1), kCardBytesPerSecond);
        state.ResumeTiming();
        std::vector<std::pair<uint64_t, uint64_t>> pieces;
        const bool found = TimeCutRanges(state, [&](CutRanges* ranges) {
            std::vector<CMarlok::TimelineCutPiece> held;
            if (obj.GetTimelineCut(from, from + 10, &held) != 1)
                return int{kErrNoPicture};
            for (const CMarlok::TimelineCutPiece& p : held)
                pieces.emplace_back(p.begin, p.lastAt);
            return TimelineCutRanges(file, pieces, ranges);
        });
        if (!found)
            break;
        state.counters["pieces"] = static_cast<double>(pieces.size());
        obj.Close();
        ::unlink(file.c_str());
    }
}
BENCHMARK(BM_TimelineCutRangeOnACard)
    ->Apply(ByTailOnACard)
    ->ArgsProduct({{0, 1024, 16384}, {1, 5}});

// A record job's end: its final code, and a listener that lets it go on
// once its cut is prepared.
class JobEnd : public MARLOK::IFileSystemModuleListener {
public:
    JobEnd() : m_module(this) {}
    void OnDownloadPercent(int, int percent) override
    {
        if (percent >= 0 && percent < 100)
            return;
        std::lock_guard<std::mutex> l(m_lock);
        m_final = percent;
        m_cv.notify_all();
    }
    void FileRefDone() override { m_module.DoDownload(); }
    int Wait()
    {
        std::unique_lock<std::mutex> l(m_lock);
        m_cv.wait(l, [&] { return m_final != 0; });
        return m_final;
    }

private:
    MARLOK::CFileSystemModule m_module;
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_final = 0;  // guarded by m_lock
};

// A record job of the first 10 s of the 20-minute recording by recorder
// time (the disk download's and every job of recorder times: every run's
// part of the range, CutTimeRecordDownload), a DAV copy, on a card with no
// stored tail / 1 GiB / 16 GiB of it. Counters: reads, the job's read calls
// from its start to its end; read_mib, the bytes they asked.
void BM_RecordJobRangeOnACard(benchmark::State& state)
{
    const unsigned from = TwentyMinutesStart();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = TwentyMinutesOnACard(state.range(0));
        const std::string target = file + ".first.dav";
        ::unlink(target.c_str());
        JobEnd end;
        {
            SlowCard card(state.range(1), kCardBytesPerSecond);
            state.ResumeTiming();
            const uint64_t before = CMarlok::FileReadsForTest();
            const auto t0 = Clock::now();
            MARLOK::CRecordDownload job(&end);
            job.CutTimeRecordDownload(1, {std::wstring(file.begin(), file.end())}, {}, from, from + 9, 0,
                                      target.c_str());
            const int code = end.Wait();
            state.SetIterationTime(Seconds(t0, Clock::now()));
            state.counters["reads"] = static_cast<double>(CMarlok::FileReadsForTest() - before);
            state.counters["read_mib"] = static_cast<double>(card.Bytes()) / (1 << 20);
            if (code != 100) {
                state.SkipWithError("the job failed");
                break;
            }
        }
        struct stat st {};
        state.counters["out_bytes"] = ::stat(target.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
        ::unlink(target.c_str());
        ::unlink(file.c_str());
    }
}
BENCHMARK(BM_RecordJobRangeOnACard)
    ->Apply(ByTailOnACard)
    ->ArgsProduct({{0, 1024, 16384}, {1, 5}});

// An MP4 of 10 s in the middle of the 20-minute recording cut from a play
// window: the engine given the records the cut takes (their byte ranges,
// found off the card before the run, as TimelineCutRanges gives them), on a
// card (no stored tail). Counters: reads, the job's read calls; read_mib,
// the bytes they asked; range_mib, the bytes of the records given.
void BM_WindowCutMp4OnACard(benchmark::State& state)
{
    const unsigned from = TwentyMinutesStart() + 600;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = TwentyMinutesOnACard(0);
        const std::string target = file + ".cut.mp4";
        ::unlink(target.c_str());
        CutRanges ranges;
        if (FindRecordCutRange(file, from, from + 9, &ranges) != kErrNone || ranges.empty()) {
            state.SkipWithError("no range was found");
            break;
        }
        ConvertRequest req;
        req.sources = {file};
        req.type = kConvertMp4;
        req.target = target;
        double rangeBytes = 0;
        for (const auto& r : ranges) {
            req.records.emplace_back(static_cast<uint64_t>(r.first), static_cast<uint64_t>(r.second));
            rangeBytes += static_cast<double>(r.second - r.first);
        }
        {
            SlowCard card(state.range(0), kCardBytesPerSecond);
            state.ResumeTiming();
            const uint64_t before = CMarlok::FileReadsForTest();
            const auto t0 = Clock::now();
            const int code = RunConvertJob(&req, nullptr);
            state.SetIterationTime(Seconds(t0, Clock::now()));
            state.counters["reads"] = static_cast<double>(CMarlok::FileReadsForTest() - before);
            state.counters["read_mib"] = static_cast<double>(card.Bytes()) / (1 << 20);
            state.counters["range_mib"] = rangeBytes / (1 << 20);
            if (code != kConvertDone) {
                state.SkipWithError("the conversion failed");
                break;
            }
        }
        ::unlink(target.c_str());
        ::unlink(file.c_str());
    }
}
BENCHMARK(BM_WindowCutMp4OnACard)->Apply(ByReadLatencyOnACard);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--play") return PlayToEnd(argv[2], std::atoi(argv[3])) > 0 ? 0 : 1;
  const bool back = argc == 7 && std::string(argv[1]) == "--seek-back";
  if (argc == 7 && (back || std::string(argv[1]) == "--seek")) {
    bool ok = false;
    auto times = back ? StepBackTimes : SeekTimes;
    std::vector<double> t =
        times(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), &ok);
    if (!ok || t.empty()) return 1;
    std::sort(t.begin(), t.end());
    std::printf("%s ms: min %.1f median %.1f max %.1f\n", back ? "step" : "seek", t.front() * 1000,
                t[t.size() / 2] * 1000, t.back() * 1000);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
