// I420 to 32-bit RGB next to libswscale and libyuv, and the per-frame cost of
// the software renderer for grids of cells in a 1920 x 1080 window.
#include "video/ddrawrender.h"
#include "video/defaultlayouts.h"
#include "video/i420converters.h"
#include "video/qtvideowindowlayout.h"
#include "yuvrowkernels.h"

#include <benchmark/benchmark.h>

#include <libyuv.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

struct Picture {
    int width, height;
    std::vector<uint8_t> data;
    std::vector<uint32_t> out;
    const uint8_t* y() const { return data.data(); }
    const uint8_t* u() const { return data.data() + size_t(width) * height; }
    const uint8_t* v() const { return u() + size_t(width / 2) * (height / 2); }
};

Picture MakePicture(int width, int height)
{
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 3 / 2), {}};
    std::mt19937 rng(42);
    for (auto& b : p.data)
        b = uint8_t(rng());
    p.out.resize(size_t(width) * height);
    return p;
}

void SetPixels(benchmark::State& state, int width, int height)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

// The row kernel our converter runs on this processor.
const char* KernelName()
{
    switch (YuvRows::Widest420Kernel()) {
    case YuvRows::Kernel420::Scalar:
        return "scalar";
    case YuvRows::Kernel420::Sse2:
        return "sse2";
    case YuvRows::Kernel420::Avx2:
        return "avx2";
    case YuvRows::Kernel420::Avx512:
        return "avx512";
    }
    return "";
}

void BM_I420ToRgb32_Ours(benchmark::State& state)
{
    Picture p = MakePicture(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        I420ToRgb32(reinterpret_cast<uint8_t*>(p.out.data()), p.width, p.y(), p.u(), p.v(), p.width, p.width / 2,
                    p.width, p.height);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state, p.width, p.height);
    state.SetLabel(KernelName());
}

void BM_I420ToRgb32_Swscale(benchmark::State& state)
{
    Picture p = MakePicture(int(state.range(0)), int(state.range(1)));
    SwsContext* ctx = sws_getContext(p.width, p.height, AV_PIX_FMT_YUV420P, p.width, p.height, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!ctx) {
        state.SkipWithError("no swscale context");
        return;
    }
    const uint8_t* src[3] = {p.y(), p.u(), p.v()};
    const int srcStride[3] = {p.width, p.width / 2, p.width / 2};
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(p.out.data())};
    const int dstStride[1] = {p.width * 4};
    for (auto _ : state) {
        sws_scale(ctx, src, srcStride, 0, p.height, dst, dstStride);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
    SetPixels(state, p.width, p.height);
}

void BM_I420ToRgb32_Libyuv(benchmark::State& state)
{
    Picture p = MakePicture(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        libyuv::I420ToARGB(p.y(), p.width, p.u(), p.width / 2, p.v(), p.width / 2,
                           reinterpret_cast<uint8_t*>(p.out.data()), p.width * 4, p.width, p.height);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state, p.width, p.height);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({352, 288})->Args({704, 576})->Args({1280, 720})->Args({1920, 1080});
}

BENCHMARK(BM_I420ToRgb32_Ours)->Apply(Sizes);
BENCHMARK(BM_I420ToRgb32_Swscale)->Apply(Sizes);
BENCHMARK(BM_I420ToRgb32_Libyuv)->Apply(Sizes);

// The processor time of this thread: on a loaded machine the wall clock
// also counts the time the thread waited for a processor.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Alternating runs of ours and of libyuv's conversion, each run timed as a
// whole, ours first and libyuv first in turn: ratio = libyuv's time over
// ours (above 1: ours is faster), median of the runs, with ratio_min and
// ratio_max. The iteration time is ours per conversion.
template <typename Ours, typename Theirs>
void AlternateWithLibyuv(benchmark::State& state, int perRun, Ours ours, Theirs theirs)
{
    auto timed = [&](auto& convert) {
        const double t0 = ThreadSeconds();
        for (int i = 0; i < perRun; ++i) {
            convert(i);
            benchmark::ClobberMemory();
        }
        return ThreadSeconds() - t0;
    };
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        // Either order in turn: a run inherits the caches the run before
        // left, with its dirty lines to write back.
        double a = 0, b = 0;
        if (oursFirst) {
            a = timed(ours);
            b = timed(theirs);
        } else {
            b = timed(theirs);
            a = timed(ours);
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(a / perRun);
        ratios.push_back(b / a);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        state.counters["ratio"] = ratios[ratios.size() / 2];
        state.counters["ratio_min"] = ratios.front();
        state.counters["ratio_max"] = ratios.back();
    }
    state.SetLabel(KernelName());
}

// Ours and libyuv's I420ToARGB on the same picture again and again, so that
// it stays in the caches.
void BM_I420ToRgb32_VsLibyuv(benchmark::State& state)
{
    Picture p = MakePicture(int(state.range(0)), int(state.range(1)));
    const int perRun = std::max(4, 40000000 / (p.width * p.height));
    auto ours = [&](int) {
        I420ToRgb32(reinterpret_cast<uint8_t*>(p.out.data()), p.width, p.y(), p.u(), p.v(), p.width, p.width / 2,
                    p.width, p.height);
        benchmark::DoNotOptimize(p.out.data());
    };
    auto theirs = [&](int) {
        libyuv::I420ToARGB(p.y(), p.width, p.u(), p.width / 2, p.v(), p.width / 2,
                           reinterpret_cast<uint8_t*>(p.out.data()), p.width * 4, p.width, p.height);
        benchmark::DoNotOptimize(p.out.data());
    };
    AlternateWithLibyuv(state, perRun, ours, theirs);
    SetPixels(state, p.width, p.height);
}

BENCHMARK(BM_I420ToRgb32_VsLibyuv)->Apply(Sizes)->UseManualTime()->Iterations(15)->Unit(benchmark::kMicrosecond);

// The last-level cache in bytes as the processor reports it, or 32 MiB when
// it reports none.
size_t LastLevelCacheBytes()
{
    for (const int name : {_SC_LEVEL4_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
        const long bytes = sysconf(name);
        if (bytes > 0)
            return size_t(bytes);
    }
    return size_t(32) << 20;
}

// Decoded frames as the player converts them: each picture once, straight
// from memory into an image not in the caches. A ring of pictures and of
// output images larger together than the last-level cache is converted in
// turn, one pass over the ring a run, so that every conversion starts cold.
// Both converters get the same pixels and the same images. Output rows lie
// as in a QImage, in a block from malloc.
void BM_I420ToRgb32_VsLibyuvStreaming(benchmark::State& state)
{
    const Picture p = MakePicture(int(state.range(0)), int(state.range(1)));
    const size_t inBytes = p.data.size();
    const size_t outPixels = p.out.size();
    const size_t frameBytes = inBytes + outPixels * 4;
    const size_t count = std::max<size_t>(8, (LastLevelCacheBytes() + LastLevelCacheBytes() / 4) / frameBytes + 1);
    std::vector<uint8_t> in(count * inBytes);
    for (size_t i = 0; i < count; ++i)
        std::copy(p.data.begin(), p.data.end(), in.begin() + std::ptrdiff_t(i * inBytes));
    std::vector<uint32_t> out(count * outPixels, 0u);  // touched, so that no run takes its page faults
    const int w = p.width, h = p.height, cw = w / 2;
    size_t next = 0;
    auto frame = [&]() {
        const size_t i = next;
        next = next + 1 == count ? 0 : next + 1;
        const uint8_t* y = in.data() + i * inBytes;
        return std::make_pair(y, reinterpret_cast<uint8_t*>(out.data() + i * outPixels));
    };
    auto ours = [&](int) {
        const auto [y, dst] = frame();
        I420ToRgb32(dst, w, y, y + size_t(w) * h, y + size_t(w) * h + size_t(cw) * (h / 2), w, cw, w, h);
        benchmark::DoNotOptimize(dst);
    };
    auto theirs = [&](int) {
        const auto [y, dst] = frame();
        libyuv::I420ToARGB(y, w, y + size_t(w) * h, cw, y + size_t(w) * h + size_t(cw) * (h / 2), cw, dst, w * 4, w,
                           h);
        benchmark::DoNotOptimize(dst);
    };
    AlternateWithLibyuv(state, int(count), ours, theirs);
    state.counters["ring_MiB"] = double(count * frameBytes) / double(1 << 20);
    SetPixels(state, p.width, p.height);
}

BENCHMARK(BM_I420ToRgb32_VsLibyuvStreaming)
    ->Apply(Sizes)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMicrosecond);

class CellWindow : public ISoftRenderWindow
{
public:
    CellWindow(QRect screenRect, QSize client) : m_rect(screenRect), m_client(client) {}
    QRect WindowRect() const override { return m_rect; }
    QSize ClientSize() const override { return m_client; }
    void Present() override {}

private:
    QRect m_rect;
    QSize m_client;
};

// One 704 x 576 frame into every cell of a default layout of a 1920 x 1080
// window: the renderer's work on the GUI thread per grid frame, scaled with
// bilinear filtering (second argument 0, as the program does) or by the
// nearest sample (1, for comparison). At 25 fps the share of one core is the
// time per iteration x 25 ("core_at_25fps").
void BM_SoftRenderGrid(benchmark::State& state)
{
    const int type = int(state.range(0));
    const bool nearest = state.range(1) != 0;
    CQTVideoWindowLayout layout(1, 1, QSize(1920, 1080));
    layout.ApplyString(QString::fromUtf8(VideoWindowDefaultLayout(type)));
    const Picture frame = MakePicture(704, 576);
    auto display = std::make_shared<CSoftDisplay>();
    display->SetScaling(nearest ? SoftScaling::Nearest : SoftScaling::Bilinear);
    std::vector<std::unique_ptr<CellWindow>> windows;
    std::vector<std::unique_ptr<CDDrawRender>> renders;
    for (int n = 0; n < layout.Count(); ++n) {
        // The play window inside a cell: the cell less its frame.
        const QRect cell = layout.CellRect(n).adjusted(4, 4, -4, -4);
        windows.push_back(std::make_unique<CellWindow>(cell, cell.size()));
        renders.push_back(std::make_unique<CDDrawRender>());
        renders.back()->Init(windows.back().get(), display);
        renders.back()->Render(frame.data.data(), 704, 576, nullptr, 0, 0);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (auto& r : renders)
            benchmark::DoNotOptimize(r->Render(frame.data.data(), 704, 576, nullptr, 0, 0));
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["cells"] = layout.Count();
    // Seconds per grid frame x 25 frames a second: the share of one core.
    if (state.iterations() > 0)
        state.counters["core_at_25fps"] = spent.count() / static_cast<double>(state.iterations()) * 25.0;
    state.SetLabel(nearest ? "nearest" : "bilinear");
}

BENCHMARK(BM_SoftRenderGrid)
    ->ArgsProduct({{LAYOUT_1, LAYOUT_16, LAYOUT_36}, {0, 1}})
    ->ArgNames({"layout", "nearest"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

