#include "maptestenv.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class MapAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
#ifdef MAPTEST_WEB_ENGINE
        // As the program entry does: before the application object.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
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

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new MapAppEnvironment);

}  // namespace

namespace maptest {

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

QString ArtifactsDir() {
    QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
    if (dir.isEmpty()) {
        return TempDir(QStringLiteral("artifacts"));
    }
    QDir().mkpath(dir);
    return dir;
}

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The web engine answers from other processes: a ticking timer wakes the
    // loop so the condition is looked at again even when nothing else comes.
    QTimer tick;
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace maptest
