/*
 * Keeps one QApplication alive around the whole test run and gives tests their folders,
 * solid-colour pictures and colour comparison. The environment is registered during static
 * initialisation, so googletest creates the application before the first test and deletes it after
 * the last. The helpers share nothing but folders on disk: asking twice for the same temporary
 * name empties it the second time.
 */
#include "videoappenv.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class VideoAppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QApplication keeps references to these arguments, so they must outlive it.
        static int argc = 1;
        static char name[] = "orvane_video_test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new VideoAppEnvironment);

}  // namespace

namespace videotest {

QString TempDir(const QString& name)
{
    QString root = qEnvironmentVariable("ORVANE_TEST_TMP");
    if (root.isEmpty())
        root = QDir::tempPath() + QStringLiteral("/orvane-video-test");
    const QString dir = root + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

QString ArtifactsDir()
{
    QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
    if (dir.isEmpty())
        return TempDir(QStringLiteral("artifacts"));
    QDir().mkpath(dir);
    return dir;
}

std::vector<uint8_t> SolidI420(int width, int height, uint8_t y, uint8_t u, uint8_t v)
{
    const size_t area = size_t(width) * height;
    std::vector<uint8_t> p(area * 3 / 2);
    // For 4 x 2 the area is 8: Y fills bytes 0 to 7, U 8 and 9, V 10 and 11.
    std::fill(p.begin(), p.begin() + area, y);
    std::fill(p.begin() + area, p.begin() + area * 5 / 4, u);
    std::fill(p.begin() + area * 5 / 4, p.end(), v);
    return p;
}

std::vector<uint32_t> SolidRgb32(int width, int height, QRgb colour)
{
    return std::vector<uint32_t>(size_t(width) * height, colour | 0xff000000u);
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace videotest
