// The play commands over real recordings: snapshots and continuous shooting
// write pictures that decode, four channels of one recording play as one
// group (started automatically once every file and its time range is known):
// each keeps advancing, none runs ahead of the group clock and each catches
// up with a seek; fisheye modes and gestures reach a fisheye recording and
// only it, and rotation and overlay tracks reach open and later windows.
#include "uilogictestenv.h"

#include "pmtestenv.h"

#include "mediagen.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

using namespace uitest;

namespace {

class PlaybackTest : public UiLogicFixture {
protected:
    void SetUp() override
    {
        // One decoding thread per recording: FFmpeg's own frame threads sync
        // in ways the race checker cannot see.
        MARLOK::CMarlok::SetDefaultDecoderThreadsForTest(1);
        UiLogicFixture::SetUp();
        SetNotifyHook([this](const wchar_t* text, bool) { notes.emplace_back(text); });
    }
    void TearDown() override
    {
        SetNotifyHook({});
        UiLogicFixture::TearDown();
        MARLOK::CMarlok::SetDefaultDecoderThreadsForTest(0);
    }

    static bool Decodes(const QString& path, QSize size)
    {
        QImage image(path);
        return !image.isNull() && image.size() == size;
    }

    std::vector<std::wstring> notes;
};

TEST_F(PlaybackTest, SnapshotsAndContinuousShootingWriteDecodablePictures)
{
    const QString folder = QString::fromStdString(pmtest::TempDir()) + QStringLiteral("/snaps");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // The burst below needs pictures still coming after the single shots.
    ASSERT_NE(PlayAndWait(pmtest::Media("long.dav"), 1), nullptr);
    PumpUntil([&] { return fakeGrid.frames[1] > 2; });

    const QString jpeg = folder + QStringLiteral("/one.jpg");
    const QString bmp = folder + QStringLiteral("/two.bmp");
    ui->SnapPicture(nullptr, jpeg.toStdWString(), PM_IMAGE_JPEG, 1);
    ui->SnapPicture(nullptr, bmp.toStdWString(), PM_IMAGE_BMP, 1);
    ui->SnapPicture(nullptr, (folder + QStringLiteral("/none.jpg")).toStdWString(), PM_IMAGE_JPEG, 4);
    PumpUntil([&] { return Decodes(jpeg, QSize(160, 120)) && Decodes(bmp, QSize(160, 120)); });
    EXPECT_TRUE(Decodes(jpeg, QSize(160, 120)));
    EXPECT_TRUE(Decodes(bmp, QSize(160, 120)));
    Settle();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/none.jpg"))) << "an empty window takes no snapshot";
    // Each snapshot not saved is told once: the empty window's, then one
    // whose file cannot be written; the two saved ones are not.
    const std::wstring failed = L"Failed to save the snapshot!";
    EXPECT_EQ(std::count(notes.begin(), notes.end(), failed), 1);
    ui->SnapPicture(nullptr, (folder + QStringLiteral("/gone/three.jpg")).toStdWString(), PM_IMAGE_JPEG, 1);
    PumpUntil([&] { return std::count(notes.begin(), notes.end(), failed) == 2; });
    EXPECT_EQ(std::count(notes.begin(), notes.end(), failed), 2) << "an unwritable snapshot said nothing";

    const std::wstring savedPath = g_config.SnapPath;
    const int savedNumber = g_config.ShootingNumber, savedMode = g_config.ShootingMode,
              savedInterval = g_config.ShootingInterval, savedFormat = g_config.SnapFormat;
    g_config.SnapPath = (folder + QStringLiteral("/burst/")).toStdWString();
    QDir().mkpath(folder + QStringLiteral("/burst"));
    g_config.ShootingNumber = 4;
    g_config.ShootingMode = 1;
    g_config.ShootingInterval = 2;
    g_config.SnapFormat = 0;
    ui->ContinuousShooting(1, 0, 1);
    PumpUntil([&] { return std::find(notes.begin(), notes.end(), L"Continuous snapshot completed!") != notes.end(); });
    const QStringList shots = QDir(folder + QStringLiteral("/burst")).entryList({QStringLiteral("*.bmp")}, QDir::Files);
    EXPECT_EQ(shots.size(), 4);
    for (const QString& shot : shots)
        EXPECT_TRUE(Decodes(folder + QStringLiteral("/burst/") + shot, QSize(160, 120))) << shot.toStdString();
    g_config.SnapPath = savedPath;
    g_config.ShootingNumber = savedNumber;
    g_config.ShootingMode = savedMode;
    g_config.ShootingInterval = savedInterval;
    g_config.SnapFormat = savedFormat;
}

TEST_F(PlaybackTest, FourChannelsAdvanceAsOneGroupNoneAheadOfItsClock)
{
    // Long enough that a slow, loaded run is still playing when the checks
    // of play below are made.
    const std::string clip = pmtest::Media("long.mp4");
    ASSERT_FALSE(clip.empty());
    std::vector<std::string> channels;
    for (int ch = 1; ch <= 4; ++ch) {
        const std::string out =
            pmtest::TempDir() + "/Bus7_ch" + std::to_string(ch) + "_20240501120000_20240501120030.dav";
        ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip, out, "--channel " + std::to_string(ch))));
        channels.push_back(out);
    }
    // The main window opens a synchronised selection of four files.
    screen->synchro = true;
    ui->SetSynOpenCount(4);
    for (int w = 0; w < 4; ++w) {
        QueryPtr r = Request(channels[static_cast<size_t>(w)], w);
        r->queryType = 1;
        ui->AddOpeningCount(1);
        ui->PlayFileInWindow(r, 0);
    }
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    ASSERT_TRUE(PumpUntil([&] { return ui->IsSynPlay() == 1 && logic->IsSynPlay() == 1; }));
    EXPECT_EQ(ui->GetSynOpenCount(), 0);
    EXPECT_TRUE(notes.empty()) << "the checks passed without a word";

    // Sample the group clock and the frame each window shows, the clock read
    // again after the windows.
    constexpr int64_t kFrameMs = 40;  // 25 pictures a second
    std::vector<void*> members;
    for (const auto& hw : ui->GetHandleWindowMap())
        members.push_back(hw.first);
    ASSERT_EQ(members.size(), 4u);
    const auto sample = [&](int64_t& clock, std::vector<int64_t>& shown, int64_t& clockAfter) {
        bool ok = false;
        std::vector<int64_t> none;
        RunOnPlay([&] {
            ok = logic->GroupFrameTimes(members, clock, shown) && logic->GroupFrameTimes({}, clockAfter, none);
        });
        return ok;
    };
    // The first window that runs ahead of the group, or -1: one that shows
    // a picture the clock has not reached (after a seek a window shows the
    // first at or after the clock's time).
    int64_t clock = -1, clockAfter = -1;
    std::vector<int64_t> shown;
    const auto ahead = [&]() -> int {
        for (size_t w = 0; w < shown.size(); ++w) {
            if (shown[w] >= clockAfter + kFrameMs)
                return static_cast<int>(w);
        }
        return -1;
    };
    // A window that played on its own before the group formed joins the
    // group's clock, and from then on none runs ahead.
    ASSERT_TRUE(PumpUntil([&] { return sample(clock, shown, clockAfter) && ahead() < 0; }))
        << "window " << ahead() << " does not join the group clock";
    // While the group plays, every window keeps advancing with it: in each
    // round each shows a later frame than it did at the round's start (a
    // loaded or sanitized run may skip late ones), and at no sample does one
    // run ahead of the clock. How close the windows keep to each other in
    // milliseconds is the group benchmark's figure.
    for (int round = 0; round < 3; ++round) {
        const std::vector<int64_t> from = shown;
        int aheadWindow = -1;
        const bool advanced = PumpUntil([&] {
            if (!sample(clock, shown, clockAfter))
                return false;
            aheadWindow = ahead();
            if (aheadWindow >= 0)
                return true;
            for (size_t w = 0; w < shown.size(); ++w) {
                if (shown[w] <= from[w])
                    return false;
            }
            return true;
        });
        ASSERT_LT(aheadWindow, 0) << "window " << aheadWindow << " runs ahead of the group at " << clock << " ms";
        ASSERT_TRUE(advanced) << "round " << round << ": a window stopped advancing during group play";
    }

    // Paused, a seek takes the group there, and every window catches up with
    // it: each shows the group's frame, the first at or after its time.
    ui->Pause(1, 0);
    Settle();
    constexpr int64_t kSeekMs = 12 * 3600000LL + 1000;
    ui->Seek(nullptr, static_cast<unsigned>(pmtest::LocalEpoch(2024, 5, 1, 12, 0, 1)), 0);
    EXPECT_TRUE(PumpUntil([&] {
        if (!sample(clock, shown, clockAfter) || clock != kSeekMs)
            return false;
        return std::all_of(shown.begin(), shown.end(),
                           [&](int64_t t) { return t == shown.front() && t >= clock && t < clock + kFrameMs; });
    })) << "the group at " << clock << " ms";
    // Resumed, the group plays on from there.
    ui->Pause(0, 0);
    EXPECT_TRUE(PumpUntil([&] { return sample(clock, shown, clockAfter) && clock > kSeekMs; }));

    // Synchronised play ends for every window.
    EXPECT_EQ(ui->SetSynPlay(0, nullptr), 1);
    Settle();
    EXPECT_EQ(logic->IsSynPlay(), 0);
}

TEST_F(PlaybackTest, FisheyeModesAndGesturesReachOnlyTheFisheyeRecording)
{
    fakeGrid.cellSizes[0] = {320, 240};
    fakeGrid.cellSizes[1] = {200, 150};
    void* plain = PlayAndWait(pmtest::Media("clip.dav"), 1);
    void* fe = PlayAndWait(pmtest::Media("fisheye.dav"), 0);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(fe, nullptr);
    // The recording reports fisheye play: the popup applies its mode with
    // the cell's size and the frames come at that size.
    ASSERT_TRUE(PumpUntil([&] { return !screen->feStates.empty(); }));
    EXPECT_EQ(screen->feStates[0], (std::vector<int>{1, 1, 320, 240}));
    EXPECT_EQ(screen->fisheyeButton, 1);
    EXPECT_TRUE(PumpUntil([&] { return fakeGrid.frameSizes[0] == std::make_pair(320, 240); }));
    // Held still, so the clip cannot end under a slow run: a paused
    // recording shows its last picture again after each change.
    ui->Pause(1, 0);

    // The user picks the circle with four views: the fisheye window keeps
    // its own size, the plain window is left alone and no failure is shown.
    screen->feMode = 9;
    ui->SetFisheyeParameter(1, 9, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return fakeGrid.regions.count(0) != 0; }));
    Settle();
    EXPECT_EQ(fakeGrid.frameSizes[0], std::make_pair(320, 240));
    EXPECT_EQ(fakeGrid.regions.count(1), 0u);
    EXPECT_TRUE(notes.empty()) << "no false failure from the plain window";

    // A wheel step on view 1 and a rotation of the circle each reach the
    // recording: its outlines are reported again.
    const auto reportsAfter = [&](FISHEYE_EPTZ_INFO g) {
        const int before = fakeGrid.regionReports;
        ui->SetFisheyeEptzParam(0, g);
        PumpUntil([&] { return fakeGrid.regionReports > before; });
        return fakeGrid.regionReports > before;
    };
    FISHEYE_EPTZ_INFO wheel{};
    wheel.region = 1;
    wheel.outlineRegion = 1;
    wheel.wheel = 1;
    wheel.right = 160;
    wheel.bottom = 120;
    EXPECT_TRUE(reportsAfter(wheel));
    FISHEYE_EPTZ_INFO turn{};
    turn.region = 0;
    turn.outlineRegion = -1;
    turn.centreX = 80;
    turn.centreY = 60;
    turn.startX = 80;
    turn.startY = 10;
    turn.currentX = 130;
    turn.currentY = 60;
    turn.right = 160;
    turn.bottom = 120;
    EXPECT_TRUE(reportsAfter(turn));
    // A point in the panorama test of a window without a handle answers 0.
    EXPECT_EQ(ui->IsPtInPanoRegion(5, 0, 100, 100), 0);
}

TEST_F(PlaybackTest, RotationAndTracksReachOpenAndLaterWindows)
{
    void* first = PlayAndWait(pmtest::Media("ivs.dav"), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return fakeGrid.frameSizes[0] == std::make_pair(160, 120); }));
    ui->SetRotateAngle(90);
    EXPECT_TRUE(PumpUntil([&] { return fakeGrid.frameSizes[0] == std::make_pair(120, 160); }));
    screen->trace = true;
    ui->ShowTrace(1);
    ui->SetDenoiseLevel(3, 1);
    Settle();
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    bool open = false;
    RunOnPlay([&] { open = logic->IsTrackOpen(first); });
    EXPECT_TRUE(open);

    // A window opened later plays rotated, with its track.
    void* later = PlayAndWait(pmtest::Media("ivs.dav"), 1);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return fakeGrid.frameSizes[1] == std::make_pair(120, 160); }));
    RunOnPlay([&] { open = logic->IsTrackOpen(later); });
    EXPECT_TRUE(open);

    // Switching tracks off closes them everywhere; rotation back to 0.
    ui->ShowTrace(0);
    ui->SetRotateAngle(0);
    Settle();
    bool any = true;
    RunOnPlay([&] { any = logic->IsTrackOpen(first) || logic->IsTrackOpen(later); });
    EXPECT_FALSE(any);
    EXPECT_TRUE(PumpUntil([&] { return fakeGrid.frameSizes[1] == std::make_pair(160, 120); }));
    // With nothing playing the values are still kept for later windows.
    ui->CloseFiles(nullptr, -1);
    Settle();
    ui->SetRotateAngle(270);
    Settle();
    int rotate = 0;
    RunOnPlay([&] { rotate = logic->GetRotate(); });
    EXPECT_EQ(rotate, 270);
    ui->SetRotateAngle(0);
    screen->trace = false;
}

}  // namespace
