// The GPS road from a recording to the map page: a recording written with a
// GPS track plays through the play manager; its records reach the map
// window on ML_MAIN the way the tool box hands them on, and the route grows
// on the page while the recording plays.
#include "Map/mapdlgeventimp.h"

#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "Map/qmaphtmlview.h"
#include "PlayManager/playmanager.h"
#include "base/sfmessageloop.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "base/sfthread.h"
#include "base/sfthreadex_qt.h"
#include "maptestenv.h"
#include "mediagen.h"
#include "services/configmanager.h"

using namespace TessaroBase;

namespace {

constexpr int kTrackPoints = 30;

// The play listener's GPS path as the tool box runs it: records with a zero
// longitude or latitude integer are dropped, the rest go to the map.
class GpsToMapListener : public IPlayObjectListener {
public:
    explicit GpsToMapListener(std::weak_ptr<CMapDlgEventImp> map) : m_map(std::move(map)) {}
    void OnGPSInfo(void*, VideoGPS record, int64_t) override {
        ++records;
        if (record.Word(1) == 0 || record.Word(2) == 0) {
            return;
        }
        if (std::shared_ptr<CMapDlgEventImp> map = m_map.lock()) {
            map->AddGPSPoint(record);
        }
    }
    void OnFileEnd(void*) override { ended = true; }

    int records = 0;
    bool ended = false;

private:
    std::weak_ptr<CMapDlgEventImp> m_map;
};

class MapGpsRoadTest : public ::testing::Test {
protected:
    maptest::MapSettingsGuard m_settings;  // restored after everything else

    void SetUp() override {
        g_config.MapType = 2;
        g_config.MapPath = maptest::TempDir(QStringLiteral("road-maps")).toStdWString();
        g_config.ShowGPS = true;
        maptest::UseStandInSkin();

        m_mainLoop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
        m_mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
        CSFMessageLoopManager::GetInstance()->SetLoop(m_mainLoop, ML_MAIN);
        m_playThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
        ASSERT_EQ(m_playThread->Start(), 0);
        CSFMessageLoopManager::GetInstance()->SetLoop(m_playThread->GetLoop(), ML_PLAY);
        CPlayManager::GlobalInit();
    }
    void TearDown() override {
        m_dlg.reset();
        if (m_playThread) {
            m_playThread->Stop();
            EXPECT_TRUE(m_playThread->Join(180000));
        }
        CSFMessageLoopManager::GetInstance()->Shutdown();
        m_playThread.reset();
        m_mainLoop.reset();
    }

    // Runs the call on ML_PLAY and waits for its result.
    int OnPlay(const std::function<int()>& call) {
        auto result = std::make_shared<std::atomic<int>>(-12345);
        EXPECT_TRUE(SF_POST_TASK(ML_PLAY, MakePlainTask([call, result] { result->store(call()); }), "test",
                                 "OnPlay"));
        EXPECT_TRUE(maptest::PumpUntil([&] { return result->load() != -12345; }, 180000));
        return result->load();
    }

    std::shared_ptr<CMapDlgEventImp> m_dlg;
    std::shared_ptr<CSFMessageLoop> m_mainLoop;
    std::shared_ptr<CSFThreadEx_Qt> m_playThread;
};

TEST_F(MapGpsRoadTest, RouteGrowsWhileTheRecordingPlays) {
    // A 3 s recording with a GPS record every 100 ms along a bend; the text
    // of the track file stays in the recording's other words.
    const std::string dir = mediagen::TempDir() + "/";
    const std::string clip = dir + "map_clip.mp4";
    const std::string dav = dir + "map_gps.dav";
    std::string track = "# ms,lon,lat\n";
    for (int i = 0; i < kTrackPoints; ++i) {
        track += std::to_string(i * 100) + "," + std::to_string(12.3440 + 0.00015 * i) + "," +
                 std::to_string(48.1220 + 0.00004 * i * (i < 15 ? 1 : -1) + (i < 15 ? 0 : 0.0012)) + "\n";
    }
    mediagen::WriteFile(dir + "map_track.csv", track);
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(160, 120, 25, 3), clip)));
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(clip, dav, "--gps '" + dir + "map_track.csv'")));

    m_dlg = CMapDlgEventImp::Create({}, nullptr);
    ASSERT_NE(m_dlg, nullptr);
    auto* view = dynamic_cast<QMapHtmlView*>(m_dlg->GetMapView());
    ASSERT_NE(view, nullptr);
    int loads = 0;
    QObject::connect(view, &QWebEngineView::loadFinished, view, [&loads](bool) { ++loads; });
    ASSERT_TRUE(maptest::PumpUntil([&] { return loads > 0; }, 180000));
    QWidget* window = static_cast<QWidget*>(m_dlg->GetUIWnd());
    window->move(0, 0);
    m_dlg->ResetTrack();  // the file list starts the recording
    m_dlg->GetDialog()->ShowWindow(1);
    m_dlg->SetActive(1);  // the tool box opens the map

    std::shared_ptr<CPlayManager> manager = CPlayManager::Create();
    auto gps = std::make_shared<GpsToMapListener>(m_dlg);
    std::shared_ptr<IPlayObjectListener> listener = gps;
    void* handle = nullptr;
    OnPlay([&] {
        handle = manager->CreatePlayObject(1);
        manager->SetPlayObjectListener(handle, listener);
        return handle != nullptr ? 1 : 0;
    });
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(OnPlay([&] { return manager->Open(handle, dav.c_str(), nullptr); }), 1);
    ASSERT_EQ(OnPlay([&] { return manager->Play(handle, nullptr, 0); }), 1);

    // Part of the way: some points drawn, not all.
    ASSERT_TRUE(maptest::PumpUntil([&] { return m_dlg->GetPoints().size() >= 5; }, 180000));
    const int early = maptest::RunJs(view, QStringLiteral("orvaneMap.points")).toInt();
    EXPECT_GE(early, 1);
    EXPECT_LT(early, kTrackPoints) << "the route did not grow while playing";

    ASSERT_TRUE(maptest::PumpUntil([&] { return gps->ended; }, 180000));
    EXPECT_EQ(gps->records, kTrackPoints);
    EXPECT_EQ(m_dlg->GetPoints().size(), size_t(kTrackPoints));
    EXPECT_EQ(maptest::RunJs(view, QStringLiteral("orvaneMap.points")).toInt(), kTrackPoints);
    const auto last = m_dlg->GetPoints().back();
    EXPECT_NEAR(last.longitude, 12.3440 + 0.00015 * (kTrackPoints - 1), 1e-6);

    const QImage image = maptest::GrabShowing(window, qRgb(0xff, 0xb3, 0x00), 60);
    ASSERT_TRUE(image.save(maptest::ArtifactsDir() + QStringLiteral("/map_recording_route.png")));
    EXPECT_GE(maptest::CountNear(image, qRgb(0xff, 0xb3, 0x00), 12), 60);
    EXPECT_EQ(view->BlockedRequestCount(), 0);

    ASSERT_EQ(OnPlay([&] { return manager->Close(handle); }), 1);
    OnPlay([&] { return manager->ReleasePlayObject(handle); });
}

}  // namespace
