// The whole program in one process, with the real map page: a recording
// written by davwrite --gps plays from the file list, Map is picked from the
// tool box, and the route grows on the page while it plays. Car mode keeps
// the newest point in the centre, map mode leaves the view where the user
// moved it, and no request is made outside the program's own files. The
// picture is taken from the X display (the page may paint nothing into
// grab()).
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../support/inprocessprogram.h"
#include "../support/toolboxprogram.h"
#include "Map/mapdlgeventimp.h"
#include "Map/qmaphtmlview.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "filelistpane.h"
#include "maptestenv.h"
#include "playareascreen.h"
#include "services/configmanager.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"

using namespace progtest;

namespace {

constexpr int kSeconds = 10;
constexpr int kTrackPoints = kSeconds * 10;  // one every 100 ms

double Lon(int i) { return 12.3440 + 0.00012 * i; }
double Lat(int i) { return 48.1220 + 0.0012 * std::sin(i / 30.0); }

}  // namespace

TEST(MapProgram, RouteOfAPlayingRecordingGrowsOnTheMapFromTheToolBox)
{
    maptest::MapSettingsGuard settings;
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, kSeconds));
    QString track = QStringLiteral("# ms,lon,lat\n");
    for (int i = 0; i < kTrackPoints; ++i) {
        track += QStringLiteral("%1,%2,%3\n").arg(i * 100).arg(Lon(i), 0, 'f', 6).arg(Lat(i), 0, 'f', 6);
    }
    const QString csv = program.TempPath() + QStringLiteral("/track.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(track.toUtf8());
    }
    ASSERT_TRUE(MakeDav(mp4, rec + QStringLiteral("/route.dav"), {QStringLiteral("--gps"), csv}));

    // The default offline page over an empty map-data folder.
    g_config.MapType = 2;
    g_config.MapPath = maptest::TempDir(QStringLiteral("program-maps")).toStdWString();
    g_config.ShowGPS = true;
    InProcessProgram::Options options;
    options.folder = rec;  // the real tool dialogs: the map is the web view
    ASSERT_TRUE(program.Start(options));
    QWidget* mainWindow = program.Window();
    mainWindow->move(0, 0);

    auto area = program.Area();
    auto bar = ToolBoxBarOf(program);
    ASSERT_NE(bar, nullptr);
    auto toolBox = bar->GetToolBoxDlg();
    ASSERT_NE(toolBox, nullptr);
    auto map = toolBox->GetMapDlg();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetMapView(), nullptr) << "the web engine starts with the program";
    auto* view = dynamic_cast<QMapHtmlView*>(map->OpenMapView());
    ASSERT_NE(view, nullptr) << "the program's map is not the web view";
    auto js = [view](const QString& script) { return maptest::RunJs(view, script); };
    ASSERT_TRUE(PumpUntil([&]() { return js(QStringLiteral("typeof AddPoint")).toString() == QLatin1String("function"); },
                          180000))
        << "the map page did not load";

    // The recording plays from the file list (a double click on its picture).
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 1u && !panel->IsFillPending(); },
                          180000));
    POINT at{0, 0};
    panel->OnListItemDbClick(panel->GetGraphicListItems()->front().nID, at, 6);
    ASSERT_TRUE(PumpUntil([&]() { return area->GetPlayingCount() == 1u; }, 180000)) << "the recording does not play";

    // Pixels between the car and the centre of the map.
    auto carOffCentre = [&]() {
        return js(QStringLiteral("orvaneMap.map.latLngToContainerPoint(orvaneMap.car.getLatLng())"
                                 ".distanceTo(orvaneMap.map.getSize().divideBy(2))"))
            .toDouble();
    };
    // Map from the tool box: a modal run, driven from inside it.
    int early = -1, later = -1, afterDrag = -1;
    double carOff = 99.0, draggedOffLat = 1.0, followOff = 99.0;
    bool ran = false;
    QTimer::singleShot(0, [&]() {
        ran = true;
        QWidget* window = static_cast<QWidget*>(map->GetUIWnd());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(map->IsActive(), 1);
        // Words, not text keys, on the mode boxes.
        for (CSFRadioBox* box : {map->GetCarActive(), map->GetMapActive()}) {
            auto* button = dynamic_cast<QAbstractButton*>(box);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->text() == QLatin1String("Car Mode") || button->text() == QLatin1String("Map Mode"))
                << button->text().toStdString();
        }
        // The route grows while the recording plays.
        PumpUntil([&]() { return js(QStringLiteral("orvaneMap.points")).toInt() >= 5; }, kHangMs);
        early = js(QStringLiteral("orvaneMap.points")).toInt();
        PumpUntil([&]() { return js(QStringLiteral("orvaneMap.points")).toInt() >= early + 10; }, kHangMs);
        later = js(QStringLiteral("orvaneMap.points")).toInt();
        // Car mode (the default): the newest point is the centre.
        carOff = carOffCentre();

        // Map mode: the user drags the map away; new points leave it there.
        map->GetMapActive()->SetCheck(1);
        map->RADIO_OnClicked(1, CMapDlgEventImp::kIdMapActive, POINT{0, 0});
        EXPECT_EQ(js(QStringLiteral("orvaneMap.mode")).toInt(), 1);
        js(QStringLiteral("orvaneMap.map.panTo([48.2, 12.5], {animate: false}); 1"));
        const int dragged = js(QStringLiteral("orvaneMap.points")).toInt();
        PumpUntil([&]() { return js(QStringLiteral("orvaneMap.points")).toInt() >= dragged + 5; }, kHangMs);
        afterDrag = js(QStringLiteral("orvaneMap.points")).toInt() - dragged;
        draggedOffLat = js(QStringLiteral("Math.abs(orvaneMap.map.getCenter().lat - 48.2)")).toDouble();

        // Car mode again: back to the car, and it follows.
        map->GetCarActive()->SetCheck(1);
        map->RADIO_OnClicked(1, CMapDlgEventImp::kIdCarActive, POINT{0, 0});
        const int before = js(QStringLiteral("orvaneMap.points")).toInt();
        PumpUntil([&]() { return js(QStringLiteral("orvaneMap.points")).toInt() >= before + 3; }, kHangMs);
        followOff = carOffCentre();

        // The screen as the user sees it: the route drawn in its colour.
        QImage shown;
        PumpUntil(
            [&]() {
                shown = maptest::Grab(window);
                return maptest::CountNear(shown, qRgb(0xff, 0xb3, 0x00), 12) >= 40;
            },
            kHangMs);
        EXPECT_GE(maptest::CountNear(shown, qRgb(0xff, 0xb3, 0x00), 12), 40) << "no route on the screen";
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        EXPECT_TRUE(screen.save(maptest::ArtifactsDir() + QStringLiteral("/map_program_screen.png")));
        // The close button ends the modal run.
        if (auto* close = dynamic_cast<QAbstractButton*>(map->GetCloseButton())) close->click();
    });
    // Should the close not end the run, the test fails instead of hanging.
    QTimer::singleShot(240000, static_cast<QWidget*>(map->GetUIWnd()), [&]() { map->GetDialog()->MFCOK(); });
    bar->OnToolBoxClicked();
    EXPECT_TRUE(toolBox->GetDialog()->IsDlgVisible());
    toolBox->OnMap();  // the popup's Map button
    EXPECT_TRUE(ran);
    EXPECT_EQ(map->IsActive(), 0) << "the closed map still takes points";
    EXPECT_FALSE(toolBox->GetDialog()->IsDlgVisible());

    EXPECT_GE(early, 1);
    EXPECT_LT(early, kTrackPoints) << "the route did not grow while playing";
    EXPECT_GE(later, early + 10);
    EXPECT_LT(carOff, 2.0) << "car mode lost the car";
    EXPECT_GE(afterDrag, 5);
    EXPECT_LT(draggedOffLat, 1e-6) << "map mode moved the view the user chose";
    EXPECT_LT(followOff, 2.0) << "car mode does not follow again";
    // Every point is one of the track's.
    for (const GPSPoint& p : map->GetPoints()) {
        const int i = static_cast<int>(std::lround((p.longitude - 12.3440) / 0.00012));
        ASSERT_TRUE(i >= 0 && i < kTrackPoints) << p.longitude;
        EXPECT_NEAR(p.latitude, Lat(i), 1e-5);
    }
    // Nothing but the program's own files was asked for.
    EXPECT_EQ(view->BlockedRequestCount(), 0);

    panel.reset();
    map.reset();
    toolBox.reset();
    bar.reset();
    area.reset();
    EXPECT_TRUE(program.Stop());
}
