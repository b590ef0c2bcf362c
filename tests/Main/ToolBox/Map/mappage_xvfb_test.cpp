// The map view and our page in a real web engine under a display.
#include "Map/qmaphtmlview.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Map/mapscript.h"
#include "maptestenv.h"
#include "services/configmanager.h"

namespace {

// Pixel colours the tests count in grabbed images. WriteTiles paints the two tile colours itself,
// while the route and background colours have to match what the page draws.
constexpr QRgb kRouteColour = qRgb(0xff, 0xb3, 0x00);
constexpr QRgb kBackground = qRgb(0x3a, 0x3a, 0x3a);
constexpr QRgb kTileA = qRgb(0xd9, 0xe6, 0xc8);
constexpr QRgb kTileB = qRgb(0xc8, 0xd8, 0xe6);

// The route: a bend of 40 points near 48.1235 N, 12.3457 E.
std::vector<std::pair<double, double>> Route() {
    std::vector<std::pair<double, double>> points;  // longitude, latitude
    for (int i = 0; i < 40; ++i) {
        const double t = i / 39.0;
        // One half sine wave: i = 0 gives 12.3440, 48.1225, the middle rises to about 48.1245, and
        // i = 39 ends at 12.3480 with the latitude back near 48.1225. The bend gives the route
        // height as well as width.
        points.emplace_back(12.3440 + 0.0040 * t, 48.1225 + 0.0020 * std::sin(t * 3.14159));
    }
    return points;
}

// Slippy-map tile numbers.
int TileX(double lon, int z) { return int(std::floor((lon + 180.0) / 360.0 * (1 << z))); }
// Web Mercator row, counted from the north edge. At latitude 0 the asinh term is 0, so the result
// is half the rows: 32768 at zoom 16.
int TileY(double lat, int z) {
    const double r = lat * M_PI / 180.0;
    return int(std::floor((1.0 - std::asinh(std::tan(r)) / M_PI) / 2.0 * (1 << z)));
}

// Writes a block of tiles around the point at zoom z, a checker of two light
// colours with each tile's name on it.
void WriteTiles(const QString& folder, double lon, double lat, int z, int radius) {
    const int cx = TileX(lon, z);
    const int cy = TileY(lat, z);
    // The block is 2 * radius + 1 tiles on each side, so radius 3 writes 49 files laid out as
    // z/x/y.png.
    for (int x = cx - radius; x <= cx + radius; ++x) {
        for (int y = cy - radius; y <= cy + radius; ++y) {
            const QString dir = QStringLiteral("%1/%2/%3").arg(folder).arg(z).arg(x);
            QDir().mkpath(dir);
            QImage tile(256, 256, QImage::Format_RGB32);
            // The parity of x + y differs between tiles that share an edge, so a view spanning
            // several tiles shows both colours.
            tile.fill(((x + y) & 1) ? kTileA : kTileB);
            QPainter p(&tile);
            p.setPen(QColor(0x90, 0x90, 0x90));
            p.drawRect(0, 0, 255, 255);
            p.drawText(tile.rect(), Qt::AlignCenter, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
            p.end();
            // ASSERT_TRUE leaves the function with a plain return, so this helper has to return
            // void.
            ASSERT_TRUE(tile.save(QStringLiteral("%1/%2.png").arg(dir).arg(y)));
        }
    }
}

class MapPageTest : public ::testing::Test {
protected:
    // Declared first because members are destroyed in reverse order.
    maptest::MapSettingsGuard m_settings;  // restored after everything else

    void SetUp() override {
        // Open hands this type to the view. Type 2 is the one whose load sends the language as
        // well as the map path, and the tests read both back from the page.
        g_config.MapType = 2;
        g_config.MapPath.clear();
    }
    void TearDown() override {
        // The view (and its profile) goes before the application object.
        m_view.reset();
    }

    // Makes the view for the map folder and waits for its page.
    void Open(const QString& mapFolder) {
        // Set before the view exists, because the path is taken from the settings when the page
        // has loaded.
        g_config.MapPath = mapFolder.toStdWString();
        m_view = std::make_unique<QMapHtmlView>(nullptr, g_config.MapType);
        // Failed loads are counted too, so the wait in Open ends either way and m_loadOk then
        // tells which it was.
        QObject::connect(m_view.get(), &QWebEngineView::loadFinished, [this](bool ok) {
            ++m_loads;
            m_loadOk = ok;
        });
        m_view->resize(800, 600);
        m_view->move(0, 0);
        m_view->show();
        ASSERT_TRUE(maptest::PumpUntil([this] { return m_loads > 0; }, 180000)) << "the page did not load";
        ASSERT_TRUE(m_loadOk);
        // The statements sent after the load have run once this answers.
        ASSERT_EQ(Js(QStringLiteral("typeof AddPoint + typeof SetMode + typeof Clear + typeof SetLangID + "
                                    "typeof SetMapPath"))
                      .toString(),
                  QStringLiteral("functionfunctionfunctionfunctionfunction"));
    }

    // Runs a script in the page and waits for its value.
    QVariant Js(const QString& script) { return maptest::RunJs(m_view.get(), script); }

    void SendRoute() {
        for (const auto& p : Route()) {
            m_view->AddPoint(p.first, p.second);
        }
        // AddPoint does not wait for the page, but this query does. Its answer comes after the 40
        // statements sent before it, so the count is complete.
        EXPECT_EQ(Js(QStringLiteral("orvaneMap.points")).toInt(), int(Route().size()));
    }

    QImage GrabShowing(QRgb colour, int minimum) { return maptest::GrabShowing(m_view.get(), colour, minimum); }

    std::unique_ptr<QMapHtmlView> m_view;
    int m_loads = 0;
    bool m_loadOk = false;
};

// The folder name holds a quote, a closing bracket and a statement of its own. Pasted raw into
// SetMapPath("...") it would end the string and change the title, so a title still reading "Map"
// shows the name arrived as data.
TEST_F(MapPageTest, HostileMapPathArrivesAsTheUrlOfThatFolder) {
    const QString root = maptest::TempDir(QStringLiteral("hostile"));
    const QString folder = root + QStringLiteral("/a\"); document.title=\"pwned\"; (\"/");
    ASSERT_TRUE(QDir().mkpath(folder));
    Open(folder);

    // The fully encoded form turns quotes and spaces into percent escapes, such as %22 for a
    // quote. The check after it decodes the URL and must get the same folder back.
    const QString expected = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.mapPath")).toString(), expected);
    EXPECT_EQ(QUrl(Js(QStringLiteral("orvaneMap.mapPath")).toString()).toLocalFile(), folder);
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.langId")).toInt(), 0);
    EXPECT_EQ(Js(QStringLiteral("document.title")).toString(), QStringLiteral("Map"));
    EXPECT_EQ(m_view->title(), QStringLiteral("Map"));
    EXPECT_EQ(m_view->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(m_view->acceptDrops());

    // Sent again by the settings screen's path, without the final '/'.
    QString bare = folder;
    // Without its last '/', the folder must still give the same URL, so the slash has to be put
    // back on the way to the page.
    bare.chop(1);
    m_view->SetMapPath(bare.toUtf8());
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.mapPath")).toString(), expected);
    EXPECT_EQ(Js(QStringLiteral("document.title")).toString(), QStringLiteral("Map"));
    EXPECT_EQ(m_view->BlockedRequestCount(), 0);
}

TEST_F(MapPageTest, NoRequestLeavesTheMachine) {
    QTcpServer server;
    // No port is named, so the system picks a free one and serverPort() reports it.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            ++connections;
            s->deleteLater();
        }
    });
    // The server answers: a client on the same loop reaches it.
    {
        // Without this probe, a count of zero at the end could also come from a server that
        // accepts nobody.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(maptest::PumpUntil([&] { return connections == 1; }, 180000));
        // From here on only connections made by the page count.
        connections = 0;
    }

    Open(maptest::TempDir(QStringLiteral("empty-maps")));
    // The final count of blocked requests is exact, so it has to start from zero.
    ASSERT_EQ(m_view->BlockedRequestCount(), 0) << "the page itself asked for something remote";

    // arg() replaces every %1 in the script, so this one base serves all four requests.
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    // A CORS fetch from the local page is refused by the engine itself (remote
    // access from local content is off); the no-cors fetch, the image and the
    // script reach the interceptor, which blocks them.
    Js(QStringLiteral("fetch('%1cors').catch(function () {});"
                      "fetch('%1fetch', {mode: 'no-cors'}).catch(function () {});"
                      "var probeImage = new Image(); probeImage.src = '%1image.png';"
                      "var probeScript = document.createElement('script'); probeScript.src = '%1script.js';"
                      "document.head.appendChild(probeScript); 1;")
           .arg(base));
    EXPECT_TRUE(maptest::PumpUntil([&] { return m_view->BlockedRequestCount() >= 3; }, 180000));
    // One more round trip through the page and the loop before counting.
    Js(QStringLiteral("1"));
    // The wait above accepts three or more; this equality also fails on a fourth, such as the CORS
    // fetch reaching the interceptor.
    EXPECT_EQ(m_view->BlockedRequestCount(), 3);
    EXPECT_EQ(connections, 0) << "a request reached the loopback server";
}

TEST_F(MapPageTest, RouteOnThePlainBackground) {
    Open(maptest::TempDir(QStringLiteral("no-tiles")));
    SendRoute();
    const QImage image = GrabShowing(kRouteColour, 40);
    ASSERT_TRUE(image.save(maptest::ArtifactsDir() + QStringLiteral("/map_route_plain.png")));
    EXPECT_GE(maptest::CountNear(image, kRouteColour, 12), 40) << "no route";
    // An eighth of the picture, 60000 pixels for an 800 x 600 grab. Taking the size from the image
    // keeps the share right when the screen is scaled.
    EXPECT_GE(maptest::CountNear(image, kBackground, 4), image.width() * image.height() / 8) << "no dark background";
    // With no tiles the note stays visible; RouteOnLocalTiles expects the extra class "hidden".
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('nodata').className")).toString(),
              QStringLiteral("corner-note"));
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.tilesLoaded")).toInt(), 0);
}

TEST_F(MapPageTest, RouteOnLocalTiles) {
    const QString tiles = maptest::TempDir(QStringLiteral("tiles"));
    const auto route = Route();
    // Centred on the middle of the bend, at column 35015, so columns 35012 to 35018 exist. The
    // files are written before Open so that the page finds them on its first requests.
    WriteTiles(tiles, route[20].first, route[20].second, 16, 3);
    Open(tiles);
    SendRoute();
    ASSERT_TRUE(maptest::PumpUntil([&] { return Js(QStringLiteral("orvaneMap.tilesLoaded")).toInt() > 0; }, 180000));
    // A loaded tile is not yet a painted one, so the grab asks for both tile colours and the route
    // together.
    const QImage image = maptest::GrabShowing(m_view.get(), {{kTileA, 1000}, {kTileB, 1000}, {kRouteColour, 40}});
    ASSERT_TRUE(image.save(maptest::ArtifactsDir() + QStringLiteral("/map_route_tiles.png")));
    EXPECT_GE(maptest::CountNear(image, kTileA, 6), 1000) << "no tiles";
    EXPECT_GE(maptest::CountNear(image, kTileB, 6), 1000) << "no tiles";
    EXPECT_GE(maptest::CountNear(image, kRouteColour, 12), 40) << "no route";
    EXPECT_EQ(Js(QStringLiteral("document.getElementById('nodata').className")).toString(),
              QStringLiteral("corner-note hidden"));
    EXPECT_EQ(m_view->BlockedRequestCount(), 0);
}

TEST_F(MapPageTest, CarModeFollowsTheCarAndMapModeStays) {
    Open(maptest::TempDir(QStringLiteral("modes")));
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.mode")).toInt(), 0);
    // Pixels between the car and the middle of the map.
    const QString offCentre = QStringLiteral(
        "orvaneMap.map.latLngToContainerPoint(orvaneMap.car.getLatLng())"
        ".distanceTo(orvaneMap.map.getSize().divideBy(2))");
    // Seven fixed decimals make the centre a string that can be compared exactly before and after
    // a point is added.
    const QString centre = QStringLiteral("orvaneMap.map.getCenter().lng.toFixed(7) + ',' + "
                                          "orvaneMap.map.getCenter().lat.toFixed(7)");
    m_view->AddPoint(12.3440, 48.1225);
    m_view->AddPoint(12.3460, 48.1235);
    // In mode 0 the newest point sits in the middle; the margin of 1.5 pixels allows for rounding.
    EXPECT_LT(Js(offCentre).toDouble(), 1.5);

    m_view->SetMode(1);
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.mode")).toInt(), 1);
    // A shift of 200 by 100 pixels is about 224 pixels in a straight line, hence the limit of 200
    // below. Without animation the move is finished before the centre is read.
    Js(QStringLiteral("orvaneMap.map.panBy([200, 100], {animate: false}); 1"));  // the user drags
    const QString dragged = Js(centre).toString();
    EXPECT_GT(Js(offCentre).toDouble(), 200.0);
    m_view->AddPoint(12.3480, 48.1245);
    // In mode 1 a new point must not move the map away from where the user left it.
    EXPECT_EQ(Js(centre).toString(), dragged);

    m_view->SetMode(0);
    // Going back to mode 0 centres the car at once, with no new point needed.
    EXPECT_LT(Js(offCentre).toDouble(), 1.5);
    // With "center" the wheel zooms about the middle of the view, not the pointer, so the car
    // stays there.
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.map.options.scrollWheelZoom")).toString(), QStringLiteral("center"));
    m_view->Clear();
    // Checks the drawn line as well as the counter, since either could be emptied without the
    // other.
    EXPECT_EQ(Js(QStringLiteral("orvaneMap.points + ',' + orvaneMap.route.getLatLngs().length")).toString(),
              QStringLiteral("0,0"));
}

}  // namespace
