// Cost of the overlay library on the paths that run per frame: painting a
// port onto a 1080p picture (GUI thread) and taking in rule texts and object
// blocks (decoder callback thread).
#include "brisel/brisel.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Brisel;

// Builds synthetic rule texts and object blocks, feeds them to numbered ports of the library and
// times one call per iteration: a paint, a rule text or an object block. Inputs are generated
// before the timed loops, so only the library call is measured there. Each benchmark opens its own
// port number, fills or feeds it, and closes it at the end. The main function sets up Qt and calls
// Init() before any port is opened.
std::string RuleText(int rules)
{
    std::string s = R"({"VideoAnalyseRule":[)";
    for (int i = 0; i < rules; ++i) {
        // Rules fill an 8 by 8 grid with a pitch of 900: rule 9 starts at 1100,1100. The last
        // column ends at 6500 + 700 = 7200, and rule 64 would land on rule 0 again.
        const int x = 200 + (i % 8) * 900;
        const int y = 200 + (i / 8 % 8) * 900;
        s += (i ? "," : "") + std::string(R"({"Name":"Rule )") + std::to_string(i)
             + R"(","Enable":true,"Config":{"DetectRegion":[)";
        s += "[" + std::to_string(x) + "," + std::to_string(y) + "],[" + std::to_string(x + 700) + ","
             + std::to_string(y) + "],[" + std::to_string(x + 700) + "," + std::to_string(y + 700) + "],["
             + std::to_string(x) + "," + std::to_string(y + 700) + "]],\"Direction\":[[" + std::to_string(x) + ","
             + std::to_string(y) + "],[" + std::to_string(x + 300) + "," + std::to_string(y + 300) + "]]}}";
    }
    return s + "]}";
}

std::vector<TrackObjectRecord> Objects(int count, int step)
{
    std::vector<TrackObjectRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TrackObjectRecord& r = records[static_cast<size_t>(i)];
        // Fields not assigned below are then zero instead of indeterminate.
        std::memset(&r, 0, sizeof r);
        r.objectId = static_cast<uint32_t>(i);
        // Each step moves an object 16 to the right, wrapping at 7000: object 12 at step 1 gives
        // (7356 + 16) % 7000 = 372. The far corners stay below 6999 + 1200 = 8199, well within
        // int16_t.
        const auto x = static_cast<int16_t>((i * 613 + step * 16) % 7000);
        const auto y = static_cast<int16_t>((i * 389) % 7000);
        r.rects[0] = {x, y, static_cast<int16_t>(x + 600), static_cast<int16_t>(y + 1200)};
        r.rectCount = 1;
        r.colour = kDefaultColour;
    }
    return records;
}

// Fills a port with rules, objects with trails of 32 points and labels.
void FillPort(int32_t port, int rules, int objects, int labels)
{
    OpenPort(port);
    const std::string text = RuleText(rules);
    InputRuleJson(port, text.c_str(), static_cast<int32_t>(text.size()), 1);
    // The same ids return in every step at shifted places; 40 steps are more than the 32 trail
    // points wanted.
    for (int step = 0; step < 40; ++step) {
        const auto records = Objects(objects, step);
        // The size goes in as bytes, not as a number of records.
        InputTrackObjects(port, 0, records.data(), static_cast<int32_t>(records.size() * sizeof records[0]), 1);
    }
    const std::string label = "Crowd Region1:12";
    std::vector<TextItem> items;
    for (int i = 0; i < labels; ++i) {
        // Four labels to a row: label 5 goes to 250,60. Each item holds a bare pointer into label,
        // which must outlive the call below.
        items.push_back({label.c_str(), (i % 4) * 250, (i / 4) * 60, 30, 0, 0, 255, 0});
    }
    InputTextItems(port, items.data(), static_cast<int32_t>(items.size()));
}

void BM_Paint1080p(benchmark::State& state)
{
    const int32_t port = 1;
    const int rules = static_cast<int>(state.range(0));
    const int objects = static_cast<int>(state.range(1));
    // With no rules there are no labels either, so the {0, 0} case gives the cost of painting a
    // port without content.
    FillPort(port, rules, objects, rules ? 8 : 0);
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (auto _ : state) {
        // The picture is not cleared between iterations; each paint goes over the one before.
        Paint(port, image, 1);
        benchmark::ClobberMemory();
    }
    ClosePort(port);
}
BENCHMARK(BM_Paint1080p)->Args({0, 0})->Args({4, 10})->Args({64, 256})->Unit(benchmark::kMicrosecond);

void BM_InputRuleJson(benchmark::State& state)
{
    const int32_t port = 2;
    OpenPort(port);
    const std::string text = RuleText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(InputRuleJson(port, text.c_str(), static_cast<int32_t>(text.size()), 1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    ClosePort(port);
}
BENCHMARK(BM_InputRuleJson)->Arg(4)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_InputTrackObjects(benchmark::State& state)
{
    const int32_t port = 3;
    OpenPort(port);
    // Built once for step 0, so every iteration feeds identical positions.
    const auto records = Objects(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        InputTrackObjects(port, 0, records.data(), static_cast<int32_t>(records.size() * sizeof records[0]), 1);
    }
    ClosePort(port);
}
BENCHMARK(BM_InputTrackObjects)->Arg(10)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which picks its platform plugin on construction. The 0
    // keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
