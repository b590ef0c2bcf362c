// The real program on a display, started on a folder of generated
// recordings (two devices x four channels over two days, plus an MP4, with
// settings that accept ".mp4"): it lists them all into its file list, whose
// thumbnails fill in: a picture saved for every recording (PNG of the
// screen).
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "services/configmanager.h"
#include "services/configxmlpersistimp.h"
#include "../support/boundedtool.h"
#include "../support/programenvironment.h"
#include "../support/waitbound.h"

namespace {

// Builds a private copy of the player's installation in a temporary directory, makes the
// recordings with external tools, then runs the copy as a child process. Test and player share no
// memory, so progress is read from what the player leaves on disk: its dated log and its
// Thumbnails folder. The order matters: the settings are saved and the recordings written before
// the player starts, and the pictures are counted only after the log reports the listing.
const QString kBin = QStringLiteral(ORVANE_BIN_DIR);

// Records the tool's failure text without ending the test, and returns the outcome so that the
// caller's ASSERT_TRUE can stop it. A fatal assertion cannot be used here, because it needs a
// function that returns void.
bool RunTool(const QString& program, const QStringList& args)
{
    const progtest::ToolRun run = progtest::RunBounded(program, args, true);
    EXPECT_TRUE(run.ok) << run.failure;
    return run.ok;
}

// Calls itself for each subfolder. The target should be new, since QFile::copy does not replace an
// existing file.
void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir()) {
            CopyTree(fi.filePath(), target);
        } else {
            QFile::copy(fi.filePath(), target);
        }
    }
}

}  // namespace

TEST(FileListRealProgram, ListsAGeneratedFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString prog = tmp.path() + QStringLiteral("/prog");
    const QString home = tmp.path() + QStringLiteral("/home");
    const QString run = tmp.path() + QStringLiteral("/run");
    const QString rec = tmp.path() + QStringLiteral("/rec");
    for (const QString& d : {prog, home, run, rec, prog + QStringLiteral("/Config")}) ASSERT_TRUE(QDir().mkpath(d));
    ::chmod(QFile::encodeName(run).constData(), 0700);
    ASSERT_TRUE(QFile::copy(kBin + QStringLiteral("/OrvanePlayer"), prog + QStringLiteral("/OrvanePlayer")));
    QFile::setPermissions(prog + QStringLiteral("/OrvanePlayer"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const char* f : {"Lang_0.xml", "Tessaro_Style.css", "Tessaro_Style_4K.css", "Tessaro.png"})
        ASSERT_TRUE(QFile::copy(kBin + QLatin1Char('/') + QLatin1String(f), prog + QLatin1Char('/') + QLatin1String(f)));
    CopyTree(kBin + QStringLiteral("/Skin"), prog + QStringLiteral("/Skin"));
    {
        // Load comes before the change, so Save writes the other settings as loaded. The block
        // destroys the settings object before the player starts.
        CConfigManager settings;
        settings.SetPersistent(
            new CConfigXMLPersistImp((prog + QStringLiteral("/Config/config.xml")).toStdWString().c_str()));
        settings.Load();
        settings.strRecordFormat = L".dav;.mp4;";
        ASSERT_TRUE(settings.Save());
    }

    const QString mp4 = rec + QStringLiteral("/clip.mp4");
    // The clip is both a listed recording and the source of every .dav below. Six seconds at 25
    // frames a second make 150 frames, with a key frame at least every 25.
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=320x240:rate=25:duration=6"), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("25"),
                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), mp4}));
    // 2 devices x 2 days x 4 channels give 16 files, and clip.mp4 makes 17. The first is
    // Car01_ch1_main_20240305100000_20240305100500.dav: its name spans five minutes, though it is
    // made from the six-second clip.
    for (const char* device : {"Car01", "Car02"}) {
        for (const char* date : {"20240305", "20240306"}) {
            for (int ch = 1; ch <= 4; ++ch) {
                const QString name = QLatin1String(device) + QStringLiteral("_ch") + QString::number(ch) +
                                     QStringLiteral("_main_") + QLatin1String(date) + QStringLiteral("100000_") +
                                     QLatin1String(date) + QStringLiteral("100500.dav");
                ASSERT_TRUE(RunTool(kBin + QStringLiteral("/davwrite"), {mp4, rec + QLatin1Char('/') + name}));
            }
        }
    }

    QProcess player;
    player.setProcessEnvironment(progtest::ProgramEnvironment(home, run));
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(prog + QStringLiteral("/OrvanePlayer"), {rec});
    ASSERT_TRUE(player.waitForStarted(180000));

    // Reads the whole log again on each call. A log that does not exist yet gives an empty string,
    // so the loop below simply keeps waiting.
    auto log = [&]() {
        QFile f(prog + QStringLiteral("/log/") + QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")) +
                QStringLiteral("_log.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < progtest::kHangMs && !log().contains(QStringLiteral("Listed 4 groups and 1 files"))) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        // Serves as the pause between polls and lets QProcess notice an exit, so a player that
        // ends early fails the next check at once, with its log, instead of using up the time
        // limit.
        player.waitForFinished(50);
        ASSERT_EQ(player.state(), QProcess::Running) << log().toStdString();
    }
    // The loop also ends on timeout, so the text is checked once more.
    ASSERT_TRUE(log().contains(QStringLiteral("Listed 4 groups and 1 files"))) << log().toStdString();
    // The thumbnail probes open each file briefly and save its picture, one
    // for each of the 17 recordings.
    const QDir thumbnails(prog + QStringLiteral("/Thumbnails"));
    auto pictures = [&]() { return thumbnails.entryList(QDir::Files).size(); };
    t.restart();
    while (t.elapsed() < 120000 && pictures() < 17) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        player.waitForFinished(50);
        ASSERT_EQ(player.state(), QProcess::Running) << log().toStdString();
    }
    // Also catches more than 17 pictures, which end the loop too. It is not fatal, so the
    // screenshot is still taken when the count is wrong.
    EXPECT_EQ(pictures(), 17) << "thumbnail pictures made";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Window 0 means the whole screen, which brings in the player's window although another
    // process owns it.
    const QImage shot = screen->grabWindow(0).toImage();
    const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    EXPECT_TRUE(shot.save(artifacts + QStringLiteral("/filelist_program_thumbnails.png")));

    ASSERT_TRUE(progtest::SignalProgram(player, SIGTERM)) << "the program ended before SIGTERM";
    EXPECT_TRUE(player.waitForFinished(180000));
    // A process killed by the signal itself would count as CrashExit, so this requires the player
    // to handle SIGTERM and exit on its own.
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    // Every recording is still there.
    EXPECT_EQ(QDir(rec).entryList(QDir::Files).size(), 17);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
