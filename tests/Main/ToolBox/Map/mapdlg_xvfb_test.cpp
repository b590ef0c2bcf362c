// The map window with its real view: GPS records of a recording become the
// route on the page, and the window opens and closes as the tool box runs it.
#include "Map/mapdlgeventimp.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWebEnginePage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Map/mapscript.h"
#include "Map/qmaphtmlview.h"
#include "maptestenv.h"
#include "services/configmanager.h"

namespace {

VideoGPS Record(double lon, double lat) {
    VideoGPS r;
    std::memset(r.bytes, 0, sizeof r.bytes);
    const int32_t lonUnits = static_cast<int32_t>(std::lround(lon * 3600000.0));
    const int32_t latUnits = static_cast<int32_t>(std::lround(lat * 3600000.0));
    std::memcpy(r.bytes + 4, &lonUnits, 4);
    std::memcpy(r.bytes + 8, &latUnits, 4);
    return r;
}

class MapWindowTest : public ::testing::Test {
protected:
    maptest::MapSettingsGuard m_settings;  // restored after everything else

    void SetUp() override {
        g_config.MapType = 2;
        g_config.MapPath = maptest::TempDir(QStringLiteral("window-maps")).toStdWString();
        maptest::UseStandInSkin();
        m_dlg = CMapDlgEventImp::Create({}, nullptr);
        ASSERT_NE(m_dlg, nullptr);
        m_view = dynamic_cast<QMapHtmlView*>(m_dlg->GetMapView());
        ASSERT_NE(m_view, nullptr);
        QObject::connect(m_view, &QWebEngineView::loadFinished, [this](bool) { ++m_loads; });
        ASSERT_TRUE(maptest::PumpUntil([this] { return m_loads > 0; }, 180000)) << "the page did not load";
        Js(QStringLiteral("1"));
    }
    void TearDown() override {
        // The window and its view go before the application object.
        m_dlg.reset();
    }

    QVariant Js(const QString& script) { return maptest::RunJs(m_view, script); }

    std::shared_ptr<CMapDlgEventImp> m_dlg;
    QMapHtmlView* m_view = nullptr;
    int m_loads = 0;
};

TEST_F(MapWindowTest, GpsRecordsBecomeTheRoute) {
    m_dlg->ResetTrack();  // the file list starts a recording
    QWidget* window = static_cast<QWidget*>(m_dlg->GetUIWnd());
    window->move(0, 0);
    m_dlg->GetDialog()->ShowWindow(1);
    m_dlg->SetActive(1);
    for (int i = 0; i < 60; ++i) {
        const double t = i / 59.0;
        m_dlg->AddGPSPoint(Record(12.3440 + 0.0050 * t, 48.1220 + 0.0015 * std::sin(t * 6.283)));
        m_dlg->AddGPSPoint(Record(12.3440 + 0.0050 * t, 48.1220 + 0.0015 * std::sin(t * 6.283)));  // a repeat
    }
    EXPECT_EQ(m_dlg->GetPoints().size(), 60u);
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.points")).toInt(), 60);
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.mapPath")).toString(),
              QUrl::fromLocalFile(QString::fromStdWString(g_config.MapPath) + QLatin1Char('/'))
                  .toString(QUrl::FullyEncoded));

    const QImage image = maptest::GrabShowing(window, qRgb(0xff, 0xb3, 0x00), 60);
    ASSERT_TRUE(image.save(maptest::ArtifactsDir() + QStringLiteral("/map_window.png")));
    EXPECT_GE(maptest::CountNear(image, qRgb(0xff, 0xb3, 0x00), 12), 60);
    EXPECT_EQ(m_view->BlockedRequestCount(), 0);

    // Map mode from its box, then Clear.
    m_dlg->GetMapActive()->SetCheck(1);
    m_dlg->RADIO_OnClicked(1, CMapDlgEventImp::kIdMapActive, POINT{0, 0});
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.mode")).toInt(), 1);
    m_dlg->Dlg_OnCommand(CMapDlgEventImp::kIdClear);
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.points")).toInt(), 0);
    EXPECT_TRUE(m_dlg->GetPoints().empty());

    // Every map type loads our page, and a reload keeps the chosen mode.
    for (int type : {0, 1, 2}) {
        m_loads = 0;
        m_dlg->ReloadMap(type);
        ASSERT_TRUE(maptest::PumpUntil([this] { return m_loads > 0; }, 180000)) << type;
        EXPECT_EQ(m_view->url(), CMapScript::PageUrl(type));
        EXPECT_EQ(Js(QStringLiteral("typeof SetMapPath + ',' + orvaneMap.mode")).toString(),
                  QStringLiteral("function,1"))
            << type;
    }
    EXPECT_EQ(m_view->BlockedRequestCount(), 0);
}

TEST_F(MapWindowTest, ModalRunEndsWithTheCloseButton) {
    m_dlg->AddGPSPoint(Record(12.5, 48.5));
    EXPECT_EQ(m_dlg->GetPoints().size(), 1u);
    int activeWhileOpen = -1;
    size_t pointsWhileOpen = 99;
    QWidget* window = static_cast<QWidget*>(m_dlg->GetUIWnd());
    QTimer::singleShot(0, window, [&] {
        activeWhileOpen = m_dlg->IsActive();
        pointsWhileOpen = m_dlg->GetPoints().size();
        // A click on the close button (id 2, the framework's Cancel).
        auto* close = dynamic_cast<QAbstractButton*>(m_dlg->GetCloseButton());
        ASSERT_NE(close, nullptr);
        close->click();
    });
    // Should the click not end the run, the test fails instead of hanging.
    QTimer::singleShot(180000, window, [&] { m_dlg->GetDialog()->MFCOK(); });
    const int result = m_dlg->ShowModal();
    EXPECT_EQ(activeWhileOpen, 1);
    EXPECT_EQ(pointsWhileOpen, 0u) << "opening the window empties the route";
    EXPECT_EQ(result, 2);
    EXPECT_EQ(m_dlg->IsActive(), 0);
}

}  // namespace
