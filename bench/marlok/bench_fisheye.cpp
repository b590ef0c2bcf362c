// Fisheye dewarping: a 2048 x 2048 source into the layout of each display
// mode at 1920 x 1080 on one core, frames per second (tables built once per
// layout, outside the timing); and the cost of rebuilding the tables after a
// gesture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "marlok/fisheye.h"

using namespace MARLOK;

namespace {

constexpr int kSrc = 2048;
constexpr int kOutW = 1920, kOutH = 1080;

const std::vector<uint8_t>& Source() {
  static const std::vector<uint8_t> s = [] {
    std::vector<uint8_t> v(static_cast<size_t>(kSrc) * kSrc * 3 / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    return v;
  }();
  return s;
}

FisheyeState State(int mode) {
  FisheyeLens lens;
  lens.mount = 1;
  lens.cx = lens.cy = lens.radius = kSrc / 2;
  FisheyeState st;
  MakeFisheyeState(lens, kSrc, kSrc, 1, mode, kOutW, kOutH, &st);
  return st;
}

void BM_Dewarp(benchmark::State& state) {
  const FisheyeState st = State(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(static_cast<size_t>(kOutW) * kOutH * 3 / 2);
  CFisheyeRenderer r;
  r.Render(st, 1, Source().data(), out.data());  // builds the tables
  for (auto _ : state) {
    r.Render(st, 1, Source().data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Dewarp)->ArgName("mode")->DenseRange(1, 1)->DenseRange(3, 5)->DenseRange(7, 14)->Arg(19)->Arg(21)
    ->Unit(benchmark::kMillisecond);

void BM_TableRebuild(benchmark::State& state) {
  const FisheyeState st = State(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(static_cast<size_t>(kOutW) * kOutH * 3 / 2);
  CFisheyeRenderer r;
  uint64_t version = 0;
  for (auto _ : state) r.Render(st, ++version, Source().data(), out.data());
}
BENCHMARK(BM_TableRebuild)->ArgName("mode")->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
