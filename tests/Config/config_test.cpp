// The settings screen object as it is built at start-up: the stored
// proportion reaches the play windows, the capture values are bounded, the
// rotation is taken once, and the shortcut map answers key combinations.
#include <QApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Config/config.h"
#include "Config/shortcutmap.h"
#include "services/configmanager.h"
#include "video/sfvideowindow.h"

namespace {

// Builds the configuration object against values set in g_config and checks what it does with
// them. Each case writes g_config before calling Build, because InitWindow is where the stored
// values are read and passed to the window or bounded. RecordingVideoWindow stands in for the real
// window and keeps its two calls as text, in order, so a case can compare the whole sequence at
// once. g_config is shared by the tests, so the proportion and rotation are set back after use.
// The shortcut test needs no screen object and works on a map built from a CConfigManager.
class RecordingVideoWindow : public CSFVideoWindow {
public:
    void SetOriginalProportion(int on) override { calls.push_back("original " + std::to_string(on)); }
    void SetSubWinProportion(int w, int h, int id) override
    {
        calls.push_back("sub " + std::to_string(w) + ":" + std::to_string(h) + " " + std::to_string(id));
    }
    std::vector<std::string> calls;
};

// Passing null is allowed, for tests that look only at g_config or at the object itself.
std::shared_ptr<CConfigEventImp> Build(CSFVideoWindow* window)
{
    auto screen = std::make_shared<CConfigEventImp>();
    screen->InitWindow(nullptr, window);
    return screen;
}

}  // namespace

TEST(ConfigObject, ProportionReachesThePlayWindows)
{
    const struct {
        int proportion;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"original 0", "sub 4:3 -1"}},
        {1, {"original 0", "sub 16:9 -1"}},
        {2, {"original 0", "sub 0:0 -1"}},
        {3, {"original 1"}},
        {7, {}},
    };
    for (const auto& c : cases) {
        g_config.Proportion = c.proportion;
        // Declared before the screen, so it is destroyed after it and the pointer held during the
        // case stays valid.
        RecordingVideoWindow window;
        auto screen = Build(&window);
        EXPECT_EQ(window.calls, c.calls) << c.proportion;
    }
    g_config.Proportion = 0;
}

TEST(ConfigObject, CaptureValuesAreBoundedAndRotationTakenOnce)
{
    // The interval is held to 1..100 and the number to 1..200: 101 becomes 100, 250 becomes 200,
    // and 0 becomes 1 in both.
    const struct {
        int interval, number, wantInterval, wantNumber;
    } cases[] = {{10, 150, 10, 150}, {0, 250, 1, 200}, {101, 0, 100, 1}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        g_config.ShootingInterval = c.interval;
        g_config.ShootingNumber = c.number;
        auto screen = Build(nullptr);
        EXPECT_EQ(g_config.ShootingInterval, c.wantInterval) << c.interval;
        EXPECT_EQ(g_config.ShootingNumber, c.wantNumber) << c.number;
    }
    g_config.Rotate = 2;
    auto rotated = Build(nullptr);
    // Clearing the setting after the object is built shows that IsRotated answers from the value
    // taken at build time, not from the current one.
    g_config.Rotate = 0;
    EXPECT_TRUE(rotated->IsRotated());
    EXPECT_FALSE(Build(nullptr)->IsRotated());
}

TEST(ConfigObject, ShortcutMap)
{
    CConfigManager defaults;
    const ShortcutMap map = BuildShortcutMap(defaults);
    const unsigned ctrl = 0x04000000u, shift = 0x02000000u;
    // An id of -1 means the combination has no shortcut; Shift with 0x20 misses although 0x20
    // alone finds 456.
    const struct {
        unsigned modifiers;
        int key;
        int id;
    } cases[] = {{ctrl, 0x4F, 455},       {0, 0x20, 456},       {ctrl, 0x01000014, 464}, {0, 0x01000014, 458},
                 {shift, 0x20, -1},       {0, 0x01000000, 467}, {ctrl, 0x58, 469},       {0, 0x01000030, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(LookUpShortcut(map, MakeShortcutCombination(static_cast<int>(c.modifiers), c.key)), c.id)
            << std::hex << c.modifiers << " " << c.key;
    EXPECT_EQ(map.size(), 15u);

    // Two shortcuts on one combination: the later in id order keeps it.
    CConfigManager same;
    same.SCKeyStopCtrl = 0x04000000;
    same.SCKeyStop = 0x4F;  // Ctrl+O, as Open File
    const ShortcutMap clash = BuildShortcutMap(same);
    // One entry fewer than the 15 of the defaults, since 455 and 463 now share a key and 463
    // replaces the other.
    EXPECT_EQ(clash.size(), 14u);
    EXPECT_EQ(LookUpShortcut(clash, MakeShortcutCombination(static_cast<int>(ctrl), 0x4F)), 463);
    // A modifier with the top bit set stays in the high half.
    EXPECT_EQ(MakeShortcutCombination(static_cast<int>(0x80000000u), 0x20), 0x8000000000000020ull);
}

int main(int argc, char** argv)
{
    // Qt needs the application object before any widget is created, so it comes before the tests
    // run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
