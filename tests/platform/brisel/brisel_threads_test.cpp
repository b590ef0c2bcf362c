// Data calls, option calls, open/close and painting from different threads at
// once, as decoder threads, the play loop and the GUI thread make them. Run
// under ThreadSanitizer this shows the per-port locking; the pictures show
// that painting kept working throughout.
#include "briseltestutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Brisel;

namespace {

constexpr int32_t kPort = 33;
constexpr int32_t kChurnPort = 34;
constexpr int kRounds = 300;

void FeedData(std::atomic<int>& rounds)
{
    const std::string rule =
        R"({"VideoAnalyseRule":[{"Name":"Line","Config":{"DetectLine":[[0,4096],[8191,4096]],)"
        R"("DetectRegion":[[100,100],[2000,100],[2000,2000]]}}]})";
    const std::string label = "Crowd Sum:3";
    for (int i = 0; i < kRounds; ++i) {
        const auto frame = static_cast<uint32_t>(i);
        InputRuleJson(kPort, rule.c_str(), static_cast<int32_t>(rule.size()), frame);
        const auto left = static_cast<int16_t>(100 + (i % 50) * 20);
        std::vector<TrackObjectRecord> objects = {BriselTest::ObjectRecord(1, left, 1000, 3000, 3000),
                                                  BriselTest::ObjectRecord(2, 4000, 4000, 5000, 5000)};
        InputTrackObjects(kPort, 0, objects.data(), static_cast<int32_t>(objects.size() * sizeof objects[0]),
                          frame);
        const TypedRectRecord rect{10, 10, 500, 500, 0x123456, i & 1};
        InputTypedData(kPort, TypedRects, &rect, sizeof rect, frame);
        const TextItem item{label.c_str(), 10, 10, 30, 0, 0, 255, 0};
        InputTextItems(kPort, &item, 1);
        if (i % 37 == 0) {
            ClearPort(kPort, KindAll);
        }
        // The play loop opens and closes another port while it is fed.
        InputRuleJson(kChurnPort, rule.c_str(), static_cast<int32_t>(rule.size()), frame);
        rounds.fetch_add(1, std::memory_order_relaxed);
    }
}

void ChangeOptions(std::atomic<bool>& stop)
{
    int i = 0;
    while (!stop.load()) {
        SetPortFlags(kPort, i & 7);
        EnableKind(kPort, KindTrack, i & 1);
        SetHoldTime(kPort, KindRule, i % 5);
        SetKindOption(kPort, KindObject, (i & 1) ? 0xFF0000 : kDefaultColour, 1 + i % 3, 0);
        SetPortSetting(kPort, i & 1);
        if (i % 2) {
            OpenPort(kChurnPort);
        } else {
            ClosePort(kChurnPort);
        }
        ++i;
    }
}

TEST(BriselThreads, DataOptionsAndPaintFromDifferentThreads)
{
    BriselTest::EnsureGuiApp();
    ASSERT_TRUE(Init());
    ASSERT_TRUE(OpenPort(kPort));

    std::atomic<int> rounds{0};
    std::atomic<bool> stop{false};
    std::thread feeder(FeedData, std::ref(rounds));
    std::thread options(ChangeOptions, std::ref(stop));

    int paints = 0;
    int lit = 0;
    // Paint on this thread until the feeder is done, at least a few times.
    while (rounds.load() < kRounds || paints < 5) {
        QImage image = BriselTest::BlackImage(160, 90);
        ASSERT_TRUE(Paint(kPort, image, static_cast<uint32_t>(rounds.load())));
        lit += BriselTest::LitPixels(image) > 0 ? 1 : 0;
        QImage churn = BriselTest::BlackImage(32, 32);
        Paint(kChurnPort, churn, 1);
        ++paints;
    }
    feeder.join();
    stop.store(true);
    options.join();

    EXPECT_GT(lit, 0);
    // The fed port ends with its last data, drawn whatever the options left.
    ASSERT_TRUE(SetHoldTime(kPort, KindRule, 0));
    ASSERT_TRUE(EnableKind(kPort, KindRule, 1));
    QImage image = BriselTest::BlackImage(160, 90);
    ASSERT_TRUE(Paint(kPort, image, kRounds));
    EXPECT_GT(BriselTest::LitPixels(image), 0);
    ClosePort(kPort);
    ClosePort(kChurnPort);
}

}  // namespace
