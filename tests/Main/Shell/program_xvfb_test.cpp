// The real program on a display, in a temporary home with its own program
// folder: started with a relative path it shows a 1280x800 window with a
// picture; a path handed over by a second start plays, bad ones are
// ignored and a damaged file's warning is logged; SIGTERM closes it in order (settings saved, thumbnails gone, no
// usage file); a restart lists the saved folder; opted in, the usage file
// holds the start, the local disk and the stop. A second start, with or
// without a file, hands over to the running program and ends. A fault on a
// thread of the playback layer ends the program with a crash note naming it.
// Without a display it says why on standard error. Standard error a pipe
// nobody reads holds up and ends nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include "services/configmanager.h"
#include "services/configxmlpersistimp.h"
#include "telemetra/telemetractrl.h"
#include "ui/sfinstancechannel.h"
#include "../support/boundedtool.h"
#include "../support/otheruser.h"
#include "../support/programenvironment.h"
#include "../support/waitbound.h"

using progtest::kHangMs;

namespace {

const QString kBin = QStringLiteral(ORVANE_BIN_DIR);

bool RunTool(const QString& program, const QStringList& args)
{
    const progtest::ToolRun run = progtest::RunBounded(program, args, true);
    EXPECT_TRUE(run.ok) << run.failure;
    return run.ok;
}

bool CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir()) {
            if (!CopyTree(fi.filePath(), target))
                return false;
        } else if (!QFile::copy(fi.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// The program with its standard output and error on a descriptor of the
// test's (-1: those of the test).
class ProgramProcess : public QProcess {
public:
    explicit ProgramProcess(int output) : m_output(output) {}

protected:
    void setupChildProcess() override
    {
        if (m_output >= 0) {
            ::dup2(m_output, STDOUT_FILENO);
            ::dup2(m_output, STDERR_FILENO);
        }
    }

private:
    int m_output;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        prog = tmp.path() + QStringLiteral("/prog");
        home = tmp.path() + QStringLiteral("/home");
        run = tmp.path() + QStringLiteral("/run");
        videos = tmp.path() + QStringLiteral("/videos");
        for (const QString& d : {prog, home, run, videos})
            ASSERT_TRUE(QDir().mkpath(d));
        ::chmod(QFile::encodeName(run).constData(), 0700);
        // The program folder is where it writes: a copy of its own.
        ASSERT_TRUE(QFile::copy(kBin + QStringLiteral("/OrvanePlayer"), prog + QStringLiteral("/OrvanePlayer")));
        QFile::setPermissions(prog + QStringLiteral("/OrvanePlayer"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const char* f : {"Lang_0.xml", "Tessaro_Style.css", "Tessaro_Style_4K.css", "Tessaro.png"})
            ASSERT_TRUE(QFile::copy(kBin + QLatin1Char('/') + QLatin1String(f), prog + QLatin1Char('/') + QLatin1String(f)));
        ASSERT_TRUE(CopyTree(kBin + QStringLiteral("/Skin"), prog + QStringLiteral("/Skin")));
        // A short recording.
        const QString mp4 = tmp.path() + QStringLiteral("/source.mp4");
        ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=320x240:rate=10:duration=30"), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("10"),
                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), mp4}));
        ASSERT_TRUE(RunTool(kBin + QStringLiteral("/davwrite"),
                        {QStringLiteral("--channel"), QStringLiteral("1"), mp4, videos + QStringLiteral("/sample.dav")}));
        ASSERT_TRUE(QFile::copy(videos + QStringLiteral("/sample.dav"), videos + QStringLiteral("/second.dav")));
        ASSERT_TRUE(QFile::copy(videos + QStringLiteral("/sample.dav"), videos + QStringLiteral("/third.dav")));
        qputenv("XDG_RUNTIME_DIR", run.toLocal8Bit());
    }

    // Starts the program, or (with a shell) a command that becomes it; with
    // output, its standard output and error go there.
    void Start(const QStringList& args, const QString& program = QString(), int output = -1)
    {
        player = std::make_unique<ProgramProcess>(output);
        player->setProcessEnvironment(progtest::ProgramEnvironment(home, run));
        player->setWorkingDirectory(videos);
        player->setProcessChannelMode(QProcess::ForwardedChannels);
        player->start(program.isEmpty() ? prog + QStringLiteral("/OrvanePlayer") : program, args);
        ASSERT_TRUE(player->waitForStarted(180000));
    }

    QString Log() const
    {
        QFile f(prog + QStringLiteral("/log/") + QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")) +
                QStringLiteral("_log.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Waits (pumping this process's events) until the log holds the text
    // `count` times.
    bool WaitForLog(const QString& text, int count, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (Log().count(text) >= count)
                return true;
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            player->waitForFinished(50);
            if (player->state() == QProcess::NotRunning)
                return Log().count(text) >= count;
        }
        return false;
    }

    void Terminate()
    {
        ASSERT_TRUE(progtest::SignalProgram(*player, SIGTERM))
            << "the program ended before SIGTERM, exit code " << player->exitCode() << "\n"
            << Log().toStdString();
        ASSERT_TRUE(player->waitForFinished(180000)) << "no exit after SIGTERM";
        // Closed in order: no worker was given up on (timing is no measure
        // on a loaded machine).
        EXPECT_FALSE(Log().contains(QStringLiteral("did not end within"))) << Log().toStdString();
        EXPECT_EQ(player->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(player->exitCode(), 0);
    }

    // The screen once the windows are drawn (the main window and a notice),
    // saved as $ORVANE_ARTIFACTS/name.
    static void SaveScreen(const QString& name)
    {
        QImage shot;
        QElapsedTimer drawn;
        drawn.start();
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        } while (shot.pixel(shot.width() / 2, shot.height() / 2) == qRgb(0, 0, 0) && drawn.elapsed() < kHangMs);
        const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
        QDir().mkpath(artifacts);
        shot.save(artifacts + QLatin1Char('/') + name);
    }

    QTemporaryDir tmp;
    QString prog, home, run, videos;
    std::unique_ptr<QProcess> player;
};

}  // namespace

TEST_F(ProgramTest, PlaysHandsOverClosesAndRestarts)
{
    // 1. A relative path.
    Start({QStringLiteral("sample.dav")});
    ASSERT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QStringLiteral("/sample.dav"), 1, 180000)) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Main window 1280x800"))) << Log().toStdString();
    // Look at the screen until the frames have arrived.
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QImage shot;
    QSet<QRgb> colours;
    QElapsedTimer t;
    t.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        shot = screen->grabWindow(0).toImage();
        // The window is centred; its play area fills the right four fifths.
        const QRect window((shot.width() - 1280) / 2, (shot.height() - 800) / 2, 1280, 800);
        const QRect play(window.left() + 300, window.top() + 80, 900, 680);
        colours.clear();
        for (int y = play.top(); y < play.bottom(); y += 4)
            for (int x = play.left(); x < play.right(); x += 4)
                colours.insert(shot.pixel(x, y));
    } while (colours.size() <= 40 && t.elapsed() < 180000);
    const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    shot.save(artifacts + QStringLiteral("/program_playing.png"));
    EXPECT_GT(colours.size(), 40) << "no picture in the play area";

    // 2. Paths from a second start: a recording plays, also one named through
    // ".."; what the window would not open is refused in the answer the
    // second start gets, and nothing of it is opened.
    const auto send = [](const QString& path) {
        return SFSendPathToRunningInstance(QStringLiteral("OrvanePlayer"), path.toStdWString());
    };
    EXPECT_TRUE(send(videos + QStringLiteral("/second.dav")));
    EXPECT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QStringLiteral("/second.dav"), 1, kHangMs));
    ASSERT_TRUE(QDir().mkpath(videos + QStringLiteral("/old")));
    EXPECT_TRUE(send(videos + QStringLiteral("/old/../third.dav")));
    EXPECT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QStringLiteral("/third.dav"), 1, kHangMs)) << Log().toStdString();
    const QString other = tmp.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    const QString fifo = other + QStringLiteral("/pipe.dav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile notes(other + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("not a recording\n") > 0);
    notes.close();
    const QString refused[] = {QStringLiteral("relative.dav"), QStringLiteral("../sample.dav"),
                               QStringLiteral("/no/such/file.dav"), fifo, notes.fileName(),
                               QStringLiteral("/etc/passwd"), other + QStringLiteral("/../other/notes.txt")};
    for (const QString& path : refused)
        EXPECT_FALSE(send(path)) << path.toStdString();
    const int refusals = static_cast<int>(sizeof(refused) / sizeof(refused[0]));
    EXPECT_TRUE(WaitForLog(QStringLiteral("was refused"), refusals, kHangMs));
    EXPECT_EQ(Log().count(QStringLiteral("was refused")), refusals);
    for (const QString& path : {fifo, notes.fileName(), QStringLiteral("/etc/passwd")})
        EXPECT_FALSE(Log().contains(QStringLiteral("Playing ") + path)) << path.toStdString();
    // A file that cannot be played: its warning stays in the daily log.
    const QString damaged = tmp.path() + QStringLiteral("/Car01_ch1_main_20240501100000_20240501100100.dav");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, '\x5a'));
    }
    EXPECT_TRUE(SFSendPathToRunningInstance(QStringLiteral("OrvanePlayer"), damaged.toStdWString()));
    EXPECT_TRUE(WaitForLog(QStringLiteral("Cannot play ") + damaged, 1, kHangMs)) << Log().toStdString();
    EXPECT_EQ(player->state(), QProcess::Running);

    // 3. SIGTERM: closed in order.
    Terminate();
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Thumbnails")));
    QFile config(prog + QStringLiteral("/Config/config.xml"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(config.readAll()).contains(videos + QLatin1Char('/')));
    config.close();
    EXPECT_FALSE(QFile::exists(prog + QStringLiteral("/log/") + TelemetraCtrl::ReportFileName()));

    // 4. A restart lists the saved folder again; this time opted in.
    {
        CConfigManager settings;
        settings.SetPersistent(new CConfigXMLPersistImp(config.fileName().toStdWString().c_str()));
        settings.Load();
        settings.UploadSoftwareData = true;
        ASSERT_TRUE(settings.Save());
    }
    const int listed = Log().count(QStringLiteral("Listed "));
    Start({});
    EXPECT_TRUE(WaitForLog(QStringLiteral("Listed "), listed + 1, 180000)) << Log().toStdString();
    Terminate();
    QFile report(prog + QStringLiteral("/log/") + TelemetraCtrl::ReportFileName());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QJsonArray ops =
        QJsonDocument::fromJson(report.readAll()).object().value(QStringLiteral("operations")).toArray();
    ASSERT_EQ(ops.size(), 3);
    const int want[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ops[i].toObject().value(QStringLiteral("category")).toInt(), want[i][0]);
        EXPECT_EQ(ops[i].toObject().value(QStringLiteral("item")).toInt(), want[i][1]);
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(report.fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The play area of the centred main window as the screen shows it.
QImage PlayArea()
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect window((shot.width() - 1280) / 2, (shot.height() - 800) / 2, 1280, 800);
    return shot.copy(window.left() + 300, window.top() + 80, 900, 680);
}

// Standard output and error a pipe nobody reads (full before the start) or
// one nobody reads any more (as `OrvanePlayer 2>&1 | head -c 10` after
// head has ended), with a recording whose pictures are garbled playing: the
// decoder's complaints go into the daily log and nowhere that can hold up or
// end the program; the picture moves on, and SIGTERM closes it in order.
TEST_F(ProgramTest, AStandardErrorNobodyReadsHoldsUpNothing)
{
    // Random bytes of the coded pictures changed: every group decodes with
    // errors the decoder reports, its pictures still shown.
    const QString noisy = tmp.path() + QStringLiteral("/noisy.mp4");
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                         tmp.path() + QStringLiteral("/source.mp4"), QStringLiteral("-c"), QStringLiteral("copy"),
                         QStringLiteral("-bsf:v"), QStringLiteral("noise=amount=2000"), noisy}));
    ASSERT_TRUE(RunTool(kBin + QStringLiteral("/davwrite"),
                        {QStringLiteral("--channel"), QStringLiteral("1"), noisy, videos + QStringLiteral("/garbled.dav")}));
    // The sound library complains at each open of sound when the card it is
    // told to use is not there (as on a machine without one).
    qputenv("ALSA_CARD", "OrvaneNoSuchCard");
    for (const bool readerGone : {false, true}) {
        SCOPED_TRACE(readerGone ? "a pipe nobody reads any more" : "a full pipe nobody reads");
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        if (readerGone) {
            ::close(ends[0]);
            ends[0] = -1;
        } else {
            // Filled to the brim: the next write to it waits for a reader.
            ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
            const QByteArray block(4096, 'x');
            while (::write(ends[1], block.constData(), static_cast<size_t>(block.size())) > 0) {}
            ASSERT_EQ(errno, EAGAIN);
            const QByteArray byte(1, 'x');
            while (::write(ends[1], byte.constData(), 1) > 0) {}
            ASSERT_EQ(::fcntl(ends[1], F_SETFL, 0), 0);
        }
        const int decoderLines = Log().count(QStringLiteral("[FFmpeg] [h264] "));
        const int soundLines = Log().count(QStringLiteral("[ALSA] "));
        Start({QStringLiteral("garbled.dav")}, QString(), ends[1]);
        ::close(ends[1]);
        EXPECT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QStringLiteral("/garbled.dav"), 1 + (readerGone ? 1 : 0),
                               kHangMs))
            << Log().toStdString();
        // The picture moves on: the play area changes again and again.
        QImage last = PlayArea();
        int changes = 0;
        QElapsedTimer t;
        t.start();
        while (changes < 5 && t.elapsed() < kHangMs && player->state() == QProcess::Running) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            player->waitForFinished(50);
            const QImage now = PlayArea();
            if (now != last) {
                ++changes;
                last = now;
            }
        }
        EXPECT_EQ(changes, 5) << "the picture stood";
        EXPECT_TRUE(WaitForLog(QStringLiteral("[FFmpeg] [h264] "), decoderLines + 1, kHangMs))
            << "the decoder's lines are not in the daily log, named by their component";
        // A log sent with a report hands out no address of the program's memory.
        for (const QString& logLine : Log().split(QLatin1Char('\n'))) {
            if (logLine.contains(QStringLiteral("[FFmpeg] "))) {
                EXPECT_FALSE(logLine.contains(QRegularExpression(QStringLiteral(" @ 0x[0-9a-f]+\\]"))))
                    << logLine.toStdString();
            }
        }
        EXPECT_TRUE(WaitForLog(QStringLiteral("[ALSA] "), soundLines + 1, kHangMs))
            << "the sound library's lines are not in the daily log";
        Terminate();
        if (ends[0] >= 0)
            ::close(ends[0]);
    }
    qunsetenv("ALSA_CARD");
}

TEST_F(ProgramTest, SecondStartHandsItsFileToTheFirstAndEnds)
{
    Start({});
    ASSERT_TRUE(WaitForLog(QStringLiteral("Main window"), 1, 180000)) << Log().toStdString();
    ASSERT_TRUE(QFileInfo::exists(prog + QStringLiteral("/Thumbnails")));
    // A second start from the file manager: with a file, then without.
    const auto secondStart = [&](const QStringList& args) {
        QProcess second;
        QProcessEnvironment env = player->processEnvironment();
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(videos);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(prog + QStringLiteral("/OrvanePlayer"), args);
        const bool ended = second.waitForFinished(180000);
        return ended && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
    };
    ASSERT_TRUE(secondStart({QStringLiteral("second.dav")})) << "the second start did not end by itself";
    EXPECT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QStringLiteral("/second.dav"), 1, 180000))
        << Log().toStdString();
    ASSERT_TRUE(secondStart({})) << "a second start without a file did not end by itself";
    EXPECT_EQ(Log().count(QStringLiteral("Handed over to the running program")), 2) << Log().toStdString();
    EXPECT_EQ(Log().count(QStringLiteral("was refused")), 0) << "a start without a file is no bad path";
    // The second starts left the first's data alone: its thumbnails stay, and
    // it still runs with one main window.
    EXPECT_TRUE(QFileInfo::exists(prog + QStringLiteral("/Thumbnails")));
    EXPECT_EQ(Log().count(QStringLiteral("Main window")), 1);
    EXPECT_EQ(player->state(), QProcess::Running);
    Terminate();
}

// The same user on two desktops: a start on the second display opens a
// window of its own there and plays its file; the program on the first
// display gets nothing. A start on the first display still hands over.
TEST_F(ProgramTest, ASecondStartOnAnotherDisplayOpensItsOwnWindow)
{
    // The second program has a folder of its own, so that each has its own
    // log; both share the user's runtime folder.
    const QString prog2 = tmp.path() + QStringLiteral("/prog2");
    ASSERT_TRUE(CopyTree(prog, prog2));
    QFile::setPermissions(prog2 + QStringLiteral("/OrvanePlayer"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The other display: an X server that writes its number once it takes
    // connections.
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    ASSERT_TRUE(server.waitForStarted(kHangMs));
    struct EndServer {
        QProcess& p;
        ~EndServer()
        {
            if (progtest::SignalProgram(p, SIGTERM))
                p.waitForFinished(kHangMs);
        }
    } endServer{server};
    QByteArray number;
    ASSERT_TRUE(progtest::PollUntil([&]() {
        server.waitForReadyRead(50);
        number += server.readAllStandardOutput();
        return number.contains('\n') || server.state() != QProcess::Running;
    }) && number.contains('\n'))
        << "the second X server did not start";
    const QString otherDisplay = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    Start({});
    ASSERT_TRUE(WaitForLog(QStringLiteral("Main window"), 1, kHangMs)) << Log().toStdString();
    QProcessEnvironment env = player->processEnvironment();
    env.insert(QStringLiteral("DISPLAY"), otherDisplay);
    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(videos);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(prog2 + QStringLiteral("/OrvanePlayer"), {QStringLiteral("second.dav")});
    ASSERT_TRUE(second.waitForStarted(kHangMs));
    QFile log2(prog2 + QStringLiteral("/log/") + QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")) +
               QStringLiteral("_log.txt"));
    const auto secondLog = [&]() {
        QFile f(log2.fileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString playing = QStringLiteral("Playing ") + videos + QStringLiteral("/second.dav");
    EXPECT_TRUE(progtest::PollUntil([&]() {
        second.waitForFinished(50);
        return secondLog().contains(playing) || second.state() != QProcess::Running;
    }) && secondLog().contains(playing))
        << "the start on the other display did not play its file; exit code " << second.exitCode() << "\n"
        << secondLog().toStdString();
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_FALSE(secondLog().contains(QStringLiteral("Handed over"))) << secondLog().toStdString();
    EXPECT_FALSE(Log().contains(playing)) << "the program on the first display took the file";

    // On the first display a start still hands its file over and ends.
    QProcess third;
    third.setProcessEnvironment(player->processEnvironment());
    third.setWorkingDirectory(videos);
    third.setProcessChannelMode(QProcess::ForwardedChannels);
    third.start(prog2 + QStringLiteral("/OrvanePlayer"), {QStringLiteral("third.dav")});
    ASSERT_TRUE(third.waitForFinished(kHangMs)) << "the start on the first display did not end";
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QStringLiteral("/third.dav"), 1, kHangMs))
        << Log().toStdString();
    EXPECT_FALSE(secondLog().contains(QStringLiteral("/third.dav"))) << secondLog().toStdString();

    ASSERT_TRUE(progtest::SignalProgram(second, SIGTERM));
    EXPECT_TRUE(second.waitForFinished(kHangMs));
    Terminate();
}

// A name that is not valid UTF-8 on the command line, though a recording has
// it: no text reaches that file, so nothing is opened, the program runs on,
// and the refusal is logged and told in a notice (left as a picture).
// A recording handed over by a second start that has the name of a listed
// recording in another folder is another file: it is the one that plays.
TEST_F(ProgramTest, AHandedOverRecordingNamedLikeAListedOnePlays)
{
    const QString name = QStringLiteral("Car01_ch1_main_20240501100000_20240501100030.dav");
    const QString elsewhere = tmp.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::copy(videos + QStringLiteral("/sample.dav"), videos + QLatin1Char('/') + name));
    ASSERT_TRUE(QFile::copy(videos + QStringLiteral("/sample.dav"), elsewhere + QLatin1Char('/') + name));
    Start({name});
    ASSERT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QLatin1Char('/') + name, 1, kHangMs))
        << Log().toStdString();
    ASSERT_TRUE(SFSendPathToRunningInstance(QStringLiteral("OrvanePlayer"),
                                            (elsewhere + QLatin1Char('/') + name).toStdWString()));
    EXPECT_TRUE(WaitForLog(QStringLiteral("Playing ") + elsewhere + QLatin1Char('/') + name, 1, kHangMs))
        << Log().toStdString();
    Terminate();
}

TEST_F(ProgramTest, ACommandLineNameThatIsNotUtf8IsRefusedAndTold)
{
    const QByteArray name("bad\xff\xfe.dav");
    ASSERT_EQ(::link(QFile::encodeName(videos + QStringLiteral("/sample.dav")).constData(),
                     (QFile::encodeName(videos) + '/' + name).constData()),
              0);
    // A shell hands the program the name's bytes as they are.
    Start({QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf 'bad\\377\\376.dav')\""),
           prog + QStringLiteral("/OrvanePlayer")},
          QStringLiteral("/bin/sh"));
    ASSERT_TRUE(WaitForLog(QStringLiteral("Main window"), 1, kHangMs)) << Log().toStdString();
    EXPECT_TRUE(WaitForLog(QStringLiteral("bad\uFFFD\uFFFD.dav from the command line - its name is not valid UTF-8"), 1,
                           kHangMs))
        << Log().toStdString();
    SaveScreen(QStringLiteral("program_unreadable_name.png"));
    EXPECT_EQ(Log().count(QStringLiteral("Playing ")), 0) << Log().toStdString();
    EXPECT_EQ(player->state(), QProcess::Running);
    Terminate();
}

// A path on the command line that reaches no file, one missing and one
// whose links lead round in a loop, opens nothing: the program runs on and
// tells why in the log and a notice (left as pictures).
TEST_F(ProgramTest, ACommandLinePathThatReachesNoFileIsRefusedAndTold)
{
    ASSERT_EQ(::symlink("loop-b", QFile::encodeName(videos + QStringLiteral("/loop-a")).constData()), 0);
    ASSERT_EQ(::symlink("loop-a", QFile::encodeName(videos + QStringLiteral("/loop-b")).constData()), 0);
    const struct {
        const char* arg;
        const char* why;
        const char* picture;
    } cases[] = {
        {"missing.dav", "it does not exist", "program_missing_path.png"},
        {"loop-a", "its links lead round in a loop", "program_link_loop.png"},
    };
    int starts = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        Start({QString::fromLatin1(c.arg)});
        ASSERT_TRUE(WaitForLog(QStringLiteral("Main window"), ++starts, kHangMs)) << Log().toStdString();
        EXPECT_TRUE(WaitForLog(QStringLiteral("Refused to open %1/%2 from the command line - %3")
                                   .arg(videos, QLatin1String(c.arg), QLatin1String(c.why)),
                               1, kHangMs))
            << Log().toStdString();
        SaveScreen(QLatin1String(c.picture));
        EXPECT_EQ(Log().count(QStringLiteral("Playing ")), 0) << Log().toStdString();
        EXPECT_EQ(player->state(), QProcess::Running);
        Terminate();
    }
}

namespace {

// The names of the process's threads by their ids.
std::map<pid_t, QByteArray> ThreadNames(qint64 pid)
{
    std::map<pid_t, QByteArray> names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names[static_cast<pid_t>(tid.toInt())] = comm.readAll().trimmed();
    }
    return names;
}

// The id of the process's thread that named itself name; 0 when none has.
pid_t ThreadNamed(qint64 pid, const QByteArray& name)
{
    for (const auto& [tid, named] : ThreadNames(pid)) {
        if (named == name)
            return tid;
    }
    return 0;
}

// Waits until the running program has a thread named name; returns its id,
// 0 when none came.
pid_t WaitForThreadNamed(QProcess& player, const QByteArray& name)
{
    pid_t tid = 0;
    QElapsedTimer waited;
    waited.start();
    while ((tid = ThreadNamed(player.processId(), name)) == 0 && waited.elapsed() < kHangMs &&
           player.state() == QProcess::Running)
        player.waitForFinished(50);
    return tid;
}

// Sends SIGSEGV to a thread of the running program named name; returns the
// id of the thread that got it, 0 when none did. Threads of a name can be
// short-lived (a card's thumbnail probe decodes on a thread of its own), so
// one that ended before the signal reached it is looked up again.
pid_t FaultThreadNamed(QProcess& player, const QByteArray& name)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kHangMs && player.state() == QProcess::Running) {
        const pid_t tid = WaitForThreadNamed(player, name);
        if (tid == 0)
            return 0;
        if (::syscall(SYS_tgkill, static_cast<pid_t>(player.processId()), tid, SIGSEGV) == 0)
            return tid;
        if (errno != ESRCH)
            return 0;
    }
    return 0;
}

// Faults the program's thread named name: the program ends with exit code 1
// and a private crash note that names the thread.
void ExpectFaultNoteNaming(QProcess& player, const QString& note, const QByteArray& name)
{
    const pid_t tid = FaultThreadNamed(player, name);
    ASSERT_NE(tid, 0) << "no thread named " << name.toStdString() << " took the fault";
    ASSERT_TRUE(player.waitForFinished(kHangMs)) << "the program runs on after the fault";
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit) << "ended by the signal, without a note";
    EXPECT_EQ(player.exitCode(), 1);
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no crash note";
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("Crash: SIGSEGV")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nThread: " + QByteArray::number(tid) + "\nThread name: " + name + "\n"))
        << text.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(note).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

// A fault on a thread of the playback layer (the decoding thread, the
// read-ahead) of a playing recording ends the program with exit code 1 and a
// private crash note in its log folder that names the thread.
TEST_F(ProgramTest, FaultOnAPlaybackThreadLeavesANoteNamingIt)
{
    const QString note = prog + QStringLiteral("/log/OrvanePlayer.crash");
    int starts = 0;
    for (const char* name : {"layer-decode", "layer-readahead"}) {
        SCOPED_TRACE(name);
        QFile::remove(note);
        Start({QStringLiteral("sample.dav")});
        ASSERT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QStringLiteral("/sample.dav"), ++starts, kHangMs))
            << Log().toStdString();
        ExpectFaultNoteNaming(*player, note, name);
    }
}

// Every thread the playing program started carries a name of its own, not
// the program's, so that a crash note from it tells where the fault was: the
// worker loops and the system-load sampler too. A fault on the play loop's
// thread leaves a note naming it.
TEST_F(ProgramTest, EveryThreadIsNamedAndAFaultOnAWorkerLoopNamesIt)
{
    const QString note = prog + QStringLiteral("/log/OrvanePlayer.crash");
    Start({QStringLiteral("sample.dav")});
    ASSERT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QStringLiteral("/sample.dav"), 1, kHangMs))
        << Log().toStdString();
    for (const char* name : {"loop-helper", "loop-play", "loop-export", "sys-load", "layer-decode"})
        ASSERT_NE(WaitForThreadNamed(*player, name), 0) << "no thread named " << name;
    const pid_t pid = static_cast<pid_t>(player->processId());
    const std::map<pid_t, QByteArray> names = ThreadNames(pid);
    QByteArray all;
    for (const auto& [tid, name] : names)
        all += QByteArray::number(tid) + "=" + name + " ";
    for (const auto& [tid, name] : names) {
        if (tid != pid) {
            EXPECT_NE(name, names.at(pid)) << "thread " << tid << " is not named; all: " << all.toStdString();
        }
    }
    ExpectFaultNoteNaming(*player, note, "loop-play");
}

// A display number no X server answers on: neither its socket nor its lock
// file exists.
QString DisplayNobodyAnswers()
{
    for (int n = 900; n < 1000; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
    return QString();
}

// Started from a terminal where no display can be had, the program says so
// on its standard error and ends with status 1 before Qt's platform layer
// would abort it, also when its log cannot be written; the daily log keeps
// the message as well. The offscreen platform needs no display.
TEST_F(ProgramTest, AStartWithoutADisplaySaysWhyOnStandardError)
{
    const QString noAnswer = DisplayNobodyAnswers();
    ASSERT_FALSE(noAnswer.isEmpty());
    struct Case {
        const char* name;
        QString display;  // empty: DISPLAY unset
        bool logWritable;
        QString reason;
    };
    const Case cases[] = {
        {"DISPLAY unset", QString(), true, QStringLiteral("no display found: DISPLAY is not set")},
        {"a display that does not answer", noAnswer, true,
         QStringLiteral("no display found: the X display %1 cannot be reached").arg(noAnswer)},
        {"DISPLAY unset, the log folder cannot be made", QString(), false,
         QStringLiteral("no display found: DISPLAY is not set")},
    };
    const QString logPath = prog + QStringLiteral("/log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(logPath).removeRecursively();
        QFile::remove(logPath);
        if (!c.logWritable) {
            // A file where the log folder goes: the log cannot be written,
            // whoever runs the program.
            QFile blocker(logPath);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        QProcessEnvironment env = progtest::ProgramEnvironment(home, run);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.display.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), c.display);
        QProcess started;
        started.setProcessEnvironment(env);
        started.setWorkingDirectory(videos);
        started.start(prog + QStringLiteral("/OrvanePlayer"), {QStringLiteral("sample.dav")});
        ASSERT_TRUE(started.waitForStarted(kHangMs));
        ASSERT_TRUE(started.waitForFinished(kHangMs)) << "the program did not end without a display";
        const QString err = QString::fromLocal8Bit(started.readAllStandardError());
        EXPECT_EQ(started.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(started.exitCode(), 1);
        EXPECT_TRUE(err.contains(c.reason)) << err.toStdString();
        if (c.logWritable)
            EXPECT_TRUE(Log().contains(c.reason)) << Log().toStdString();
        else
            EXPECT_TRUE(QFileInfo(logPath).isFile());
    }
    QFile::remove(logPath);

    // The offscreen platform: no display needed, the program runs.
    QProcessEnvironment env = progtest::ProgramEnvironment(home, run);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    player = std::make_unique<ProgramProcess>(-1);
    player->setProcessEnvironment(env);
    player->setWorkingDirectory(videos);
    player->setProcessChannelMode(QProcess::ForwardedChannels);
    player->start(prog + QStringLiteral("/OrvanePlayer"), {QStringLiteral("sample.dav")});
    ASSERT_TRUE(player->waitForStarted(kHangMs));
    ASSERT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QStringLiteral("/sample.dav"), 1, kHangMs))
        << Log().toStdString();
    Terminate();
}

// The command line's own answers need no display and start nothing: help
// and version on standard output with status 0 (1 when standard output
// cannot take them), an unknown option told on standard error with status 2.
// A name that starts with "-" is a file when it exists or follows "--".
TEST_F(ProgramTest, HelpVersionAndUnknownOptionsAreAnsweredOnTheCommandLine)
{
    QProcessEnvironment bare = progtest::ProgramEnvironment(home, run);
    bare.remove(QStringLiteral("DISPLAY"));
    bare.remove(QStringLiteral("WAYLAND_DISPLAY"));
    struct Case {
        QStringList args;
        bool fullOutput;  // standard output /dev/full
        int exitCode;
        const char* out;  // what standard output starts with
        const char* err;  // what standard error holds
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, false, 0, "usage: OrvanePlayer [FILE | FOLDER]\n", ""},
        {{QStringLiteral("-h"), QStringLiteral("sample.dav")}, false, 0, "usage: OrvanePlayer", ""},
        {{QStringLiteral("sample.dav"), QStringLiteral("--version")}, false, 0, "OrvanePlayer 0.", ""},
        {{QStringLiteral("--help")}, true, 1, "", "cannot write to standard output"},
        {{QStringLiteral("--version")}, true, 1, "", "cannot write to standard output"},
        {{QStringLiteral("--bogus")}, false, 2, "", "unknown option --bogus"},
        {{QStringLiteral("-x"), QStringLiteral("sample.dav")}, false, 2, "", "unknown option -x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString() + (c.fullOutput ? " >/dev/full" : ""));
        QProcess started;
        started.setProcessEnvironment(bare);
        started.setWorkingDirectory(videos);
        if (c.fullOutput)
            started.setStandardOutputFile(QStringLiteral("/dev/full"));
        started.start(prog + QStringLiteral("/OrvanePlayer"), c.args);
        ASSERT_TRUE(started.waitForStarted(kHangMs));
        ASSERT_TRUE(started.waitForFinished(kHangMs));
        const QString out = QString::fromLocal8Bit(started.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(started.readAllStandardError());
        EXPECT_EQ(started.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(started.exitCode(), c.exitCode) << out.toStdString() << err.toStdString();
        EXPECT_TRUE(c.out[0] != 0 ? out.startsWith(QLatin1String(c.out)) : out.isEmpty()) << out.toStdString();
        EXPECT_TRUE(c.err[0] != 0 ? err.contains(QLatin1String(c.err)) : err.isEmpty()) << err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/log"))) << "an answer of the command line started the program";

    // Names that start with "-": one that exists plays; after "--" one that
    // does not is a missing file, told as such.
    ASSERT_TRUE(QFile::copy(videos + QStringLiteral("/sample.dav"), videos + QStringLiteral("/-odd.dav")));
    Start({QStringLiteral("-odd.dav")});
    ASSERT_TRUE(WaitForLog(QStringLiteral("Main window"), 1, kHangMs)) << Log().toStdString();
    EXPECT_TRUE(WaitForLog(QStringLiteral("Playing ") + videos + QStringLiteral("/-odd.dav"), 1, kHangMs))
        << Log().toStdString();
    Terminate();
    Start({QStringLiteral("--"), QStringLiteral("-gone.dav")});
    ASSERT_TRUE(WaitForLog(QStringLiteral("Main window"), 2, kHangMs)) << Log().toStdString();
    EXPECT_TRUE(WaitForLog(QStringLiteral("Refused to open %1/-gone.dav from the command line - it does not exist")
                               .arg(videos),
                           1, kHangMs))
        << Log().toStdString();
    Terminate();
}

// Started without a home folder (HOME unset) by a user who cannot write in
// the program folder: the data folder falls back to /.local/share, which
// that user cannot make. The prompt and standard error name the folder and
// why it cannot be made, as the program has no log to say it in (the prompt
// is left as a picture); the program runs on.
TEST_F(ProgramTest, ADataFolderThatCannotBeMadeIsNamedWithTheReasonOnStandardError)
{
    const QString fallBack = QStringLiteral("/.local/share/OrvanePlayer");
    if (QFileInfo::exists(QStringLiteral("/.local")))
        GTEST_SKIP() << "/.local exists on this machine: the fall-back data folder may be made";
    // The folders reached by the user; the program folder only read and run.
    const QString sanitizer = tmp.path() + QStringLiteral("/sanitizer");
    ASSERT_TRUE(QDir().mkpath(sanitizer));
    // The build's own libraries where the user can read them: the program
    // finds them by their folders in the build tree, which may lie in a home
    // only its owner enters.
    const QString libs = tmp.path() + QStringLiteral("/libs");
    ASSERT_TRUE(QDir().mkpath(libs));
    for (const QString& dir : {kBin, kBin + QStringLiteral("/../lib")}) {
        for (const QFileInfo& so : QDir(dir).entryInfoList({QStringLiteral("*.so*")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(so.filePath(), libs + QLatin1Char('/') + so.fileName()));
    }
    for (const QString& d : {tmp.path(), prog, videos, sanitizer, libs})
        ASSERT_EQ(::chmod(QFile::encodeName(d).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(prog + QStringLiteral("/OrvanePlayer")).constData(), 0755), 0);
    ASSERT_TRUE(progtest::GiveToOtherUser(run));
    struct Writable {
        QString folder;
        ~Writable() { ::chmod(QFile::encodeName(folder).constData(), 0755); }
    } writable{prog};
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0555), 0);
    }

    QProcessEnvironment env = progtest::WithSanitizerFilesIn(progtest::ProgramEnvironment(home, run), sanitizer);
    env.remove(QStringLiteral("HOME"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), libs);
    QProcess started;
    started.setProcessEnvironment(env);
    started.setWorkingDirectory(videos);
    started.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec %1\"$0\"").arg(progtest::AsOtherUser()),
                                              prog + QStringLiteral("/OrvanePlayer")});
    ASSERT_TRUE(started.waitForStarted(kHangMs));
    const QString expected = QStringLiteral("Failed to create path!\n%1: %2 (making /.local)\n")
                                 .arg(fallBack, QString::fromLocal8Bit(std::strerror(EACCES)));
    QString err;
    EXPECT_TRUE(progtest::PollUntil([&]() {
        started.waitForReadyRead(50);
        err += QString::fromLocal8Bit(started.readAllStandardError());
        return err.contains(expected) || started.state() != QProcess::Running;
    }) && err.contains(expected))
        << err.toStdString();
    // The prompt: a window of the program's beside its main window.
    EXPECT_TRUE(progtest::PollUntil([]() {
        const progtest::ToolRun shown = progtest::RunBounded(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("OrvanePlayer")});
        return shown.output.trimmed().split('\n').size() >= 2;
    })) << "no prompt";
    SaveScreen(QStringLiteral("program_data_folder_not_made.png"));
    EXPECT_EQ(started.state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(fallBack));
    ASSERT_TRUE(progtest::SignalProgram(started, SIGTERM)) << "the program ended before SIGTERM";
    ASSERT_TRUE(started.waitForFinished(kHangMs)) << "no exit after SIGTERM";
    EXPECT_EQ(started.exitStatus(), QProcess::NormalExit);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
