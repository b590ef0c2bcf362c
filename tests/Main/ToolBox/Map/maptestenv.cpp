/*
 * Supplies the application object and the shared helpers of the map tests. A global gtest
 * environment makes the QApplication before the first test and deletes it after the last. Waiting
 * goes through PumpUntil, which keeps the event loop running; RunJs and GrabShowing are built on
 * it. Grab takes the pictures and CountNear judges them by sampling, so minimum counts are in
 * samples and not in pixels.
 */
#include "maptestenv.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

#include "services/configmanager.h"
#include "ui/sfapp.h"
#include "ui/sfimageconvert.h"

namespace {

// gtest runs SetUp only when RUN_ALL_TESTS starts, so widgets may be made in tests and fixtures
// but not in static initialisers.
class MapAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
#ifdef MAPTEST_WEB_ENGINE
        // As the program entry does: before the application object.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
        // QApplication keeps a reference to argc and the argv pointer for as long as it lives, so
        // both must outlast this call. The name is a writable array because argv holds plain char
        // pointers.
        static int argc = 1;
        static char name[] = "orvane_map_test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

// Registration happens as this variable is initialised, before main; the variable itself is never
// read. gtest owns the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new MapAppEnvironment);

}  // namespace

namespace maptest {

// Make the guard before the first change to g_config, since it remembers the values found at this
// moment.
MapSettingsGuard::MapSettingsGuard()
    : m_type(g_config.MapType), m_path(g_config.MapPath), m_foreign(g_config.isForeign), m_showGps(g_config.ShowGPS) {}

// Runs on an early return from a failed ASSERT as well, so the next test sees the old settings.
MapSettingsGuard::~MapSettingsGuard() {
    g_config.MapType = m_type;
    g_config.MapPath = m_path;
    g_config.isForeign = m_foreign;
    g_config.ShowGPS = m_showGps;
}

// Each call empties the folder, so a second call with the same name wipes what the first one's
// user wrote. Nothing removes the folder afterwards.
QString TempDir(const QString& name) {
    QString root = qEnvironmentVariable("ORVANE_TEST_TMP");
    if (root.isEmpty()) {
        root = QDir::tempPath() + QStringLiteral("/orvane-map-test");
    }
    const QString dir = root + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// With the variable set, files already in the folder stay. Without it each call goes through
// TempDir and starts empty, so a test that writes several files should keep the returned path.
QString ArtifactsDir() {
    QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
    if (dir.isEmpty()) {
        return TempDir(QStringLiteral("artifacts"));
    }
    QDir().mkpath(dir);
    return dir;
}

// The condition is asked before any event is handled, so one that already holds returns at once.
// The deadline is looked at only between rounds, and a slow event handler can overrun it.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The web engine answers from other processes: a ticking timer wakes the
    // loop so the condition is looked at again even when nothing else comes.
    QTimer tick;
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired()) {
            // Asked once more, so that something which came true just before the deadline still
            // counts.
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void UseStandInSkin() {
    const QString folder = TempDir(QStringLiteral("stand-in-skin"));
    auto save = [&](const char* name, int w, int h, QColor fill, QColor frame) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(fill);
        if (frame.isValid()) {
            QPainter p(&image);
            p.setPen(frame);
            // A one-pixel outline covers one column and one row more than the size given: for a 60
            // by 22 image, 59 and 21 reach the last column and row.
            p.drawRect(0, 0, w - 1, h - 1);
        }
        image.save(folder + QLatin1Char('/') + QLatin1String(name));
    };
    // A default-built QColor is invalid, which tells save to draw no frame.
    const QColor none;
    save("DlgBackgorund.png", 148, 140, QColor(0x23, 0x26, 0x2b), QColor(0x3a, 0x40, 0x4a));
    save("bg_simpleplayer.png", 8, 8, QColor(0x17, 0x19, 0x1c), none);
    save("btn_common 01_n.png", 60, 22, QColor(0x3a, 0x40, 0x4a), QColor(0x60, 0x64, 0x6b));
    save("btn_common 01_h.png", 60, 22, QColor(0x4a, 0x50, 0x5a), QColor(0x80, 0x84, 0x8b));
    save("btn_common 01_p.png", 60, 22, QColor(0x35, 0xa3, 0x00), none);
    save("btn_common 01_d.png", 60, 22, QColor(0x2a, 0x2c, 0x30), none);
    save("btn_selallcheck_down.png", 14, 14, QColor(0x35, 0xa3, 0x00), QColor(0xe0, 0xe0, 0xe0));
    save("btn_selalluncheck_n.png", 14, 14, QColor(0x23, 0x26, 0x2b), QColor(0xe0, 0xe0, 0xe0));
    save("btn_selalluncheck_h.png", 14, 14, QColor(0x3a, 0x40, 0x4a), QColor(0xff, 0xff, 0xff));
    save("btn_close_n.png", 16, 16, QColor(0x60, 0x64, 0x6b), none);
    save("btn_close_h.png", 16, 16, QColor(0xc0, 0x30, 0x30), none);
    save("btn_close_p.png", 16, 16, QColor(0x90, 0x20, 0x20), none);
    SFSetSkinDir(folder.toStdWString().c_str());
}

// runJavaScript returns at once and the value arrives later through the event loop, so the wait
// must pump events and not just block. On a timeout the test records a failure but goes on, with
// an invalid QVariant.
QVariant RunJs(QWebEngineView* view, const QString& script) {
    bool done = false;
    QVariant result;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done; }, 180000)) << script.toStdString();
    return result;
}

// Coordinates 0, 2, 4 and so on are sampled, so a solid 40 by 40 area counts as about 400. The
// tolerance is inclusive and alpha is ignored.
int CountNear(const QImage& image, QRgb colour, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(colour)) <= tolerance) {
                ++n;
            }
        }
    }
    return n;
}

QImage Grab(QWidget* widget) {
    QImage image = sf_image::Converted(widget->grab().toImage(), QImage::Format_RGB32);
    // The number of pixels CountNear visits, halves rounded up: 101 by 50 gives 51 * 25 = 1275.
    const int samples = ((image.width() + 1) / 2) * ((image.height() + 1) / 2);
    // A picture whose samples all equal the corner pixel is taken as not painted. The null test
    // comes first so that no pixel of an empty image is read.
    if (image.isNull() || CountNear(image, image.pixel(0, 0), 0) == samples) {
        // Window 0 means the whole screen, so global coordinates are needed, and whatever covers
        // the widget is in the picture too.
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        image = sf_image::Converted(QGuiApplication::primaryScreen()
                                        ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
                                        .toImage(),
                                    QImage::Format_RGB32);
    }
    return image;
}

QImage GrabShowing(QWidget* widget, QRgb colour, int minimum) { return GrabShowing(widget, {{colour, minimum}}); }

QImage GrabShowing(QWidget* widget, const std::vector<std::pair<QRgb, int>>& wanted)
{
    // Starts null, so the first grab counts as a change and starts the quiet time.
    QImage image;
    QElapsedTimer unchanged;
    unchanged.start();
    // Bounded only so that a page that never draws fails: a loaded machine
    // may take long to load each tile, and the wait ends once all is drawn.
    PumpUntil(
        [&] {
            const QImage next = Grab(widget);
            // Any changed pixel restarts the clock. A picture that never rests runs into the time
            // limit and is returned without a failure, so the caller must check the colours
            // itself.
            if (next != image) {
                image = next;
                unchanged.restart();
            }
            for (const auto& [colour, minimum] : wanted) {
                if (CountNear(image, colour, 12) < minimum)
                    return false;
            }
            return unchanged.elapsed() >= 400;
        },
        180000);
    return image;
}

}  // namespace maptest
