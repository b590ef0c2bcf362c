// The player installed with `cmake --install` into a fresh prefix whose name
// holds a space: the programs, the project's libraries with runpaths that
// stay inside the prefix, the runtime files the program reads (none of the
// generators' sources) and the menu entry with its icon, whose command names
// the program also in prefixes a command line must quote. Started as the menu
// entry starts it, on a recording made by the installed davwrite, the
// installed player plays it in a window titled from its installed texts,
// writes only in the user's data folder and closes in order on SIGTERM.
// Started so by a user who owns nothing of the prefix, its window has the
// program icon and the class the menu entry names, a Video Cut from the
// folder its chooser offers lands in the user's data folder, and after an
// Open the chooser offers the opened recording's folder. The prefix and
// that user's folders lie in a fresh folder every user can enter, outside
// the build tree (which may lie in a home only its owner enters), removed
// at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <memory>

#include "../support/boundedtool.h"
#include "../support/inprocessprogram.h"
#include "../support/otheruser.h"
#include "../support/programenvironment.h"
#include "../support/waitbound.h"

using progtest::kHangMs;

namespace {

QString Folder(const char* relative) { return QString::fromUtf8(relative); }

// What a program prints to its standard output; empty when it fails.
QString Output(const QString& program, const QStringList& args)
{
    const progtest::ToolRun run = progtest::RunBounded(program, args);
    return run.ok ? QString::fromLocal8Bit(run.output) : QString();
}

// Every file below root, as paths relative to it, sorted.
QStringList FilesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

bool IsElf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("\x7f" "ELF");
}

// A top-level window of the display, as the server lists it.
struct XWindow {
    QString id;  // "0x..."
    QString name;
    QRect rect;  // on the screen
};

// The viewable top-level windows that pass the predicate.
QList<XWindow> ViewableWindows(const std::function<bool(const XWindow&)>& wanted)
{
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \"(.*)\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
    QList<XWindow> found;
    const QString tree = Output(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    for (const QString& text : tree.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        const XWindow w{
            m.captured(1), m.captured(2),
            QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(), m.captured(4).toInt())};
        if (wanted(w) && Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), w.id})
                             .contains(QStringLiteral("Map State: IsViewable")))
            found << w;
    }
    return found;
}

// Waits for a viewable top-level window that passes the predicate.
bool WaitForWindow(const std::function<bool(const XWindow&)>& wanted, XWindow* window)
{
    return progtest::PumpUntil(
        [&]() {
            const QList<XWindow> found = ViewableWindows(wanted);
            if (!found.isEmpty())
                *window = found.first();
            return !found.isEmpty();
        },
        kHangMs);
}

bool Named(const XWindow& w, const char* name) { return w.name == QLatin1String(name); }

// A click of the left button at a point of the screen, through the server.
bool Click(const QPoint& at)
{
    return progtest::RunTool(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("click"), QStringLiteral("1")});
}

// Keys typed into a window (the server's focus is put on it first); text
// is typed as it is, keys are key names ("Return", "ctrl+o").
bool Focus(const XWindow& w)
{
    return progtest::RunTool(QStringLiteral("xdotool"),
                             {QStringLiteral("windowfocus"), QStringLiteral("--sync"), w.id});
}
bool Keys(const XWindow& w, const QString& keys)
{
    return Focus(w) && progtest::RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}
bool Type(const XWindow& w, const QString& text)
{
    return Focus(w) && progtest::RunTool(QStringLiteral("xdotool"), {QStringLiteral("type"), text});
}

// The files of a folder whose name matches the pattern.
QStringList FilesIn(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files);
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether every user may enter the folder: it and each folder above it are
// searchable by others.
bool EveryoneEnters(const QString& folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            (st.st_mode & S_IXOTH) == 0)
            return false;
        if (path == QLatin1String("/"))
            return true;
        path = QFileInfo(path).path();
    }
}

// A fresh folder of mode 755 that every user can enter, outside the build
// tree: in the temporary folder, or in /tmp when the temporary folder lies
// in a folder others cannot enter. Invalid when there is none.
std::unique_ptr<QTemporaryDir> FolderEveryoneEnters()
{
    for (const QString& root : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        if (!EveryoneEnters(root))
            continue;
        auto dir = std::make_unique<QTemporaryDir>(root + QStringLiteral("/orvane-install-XXXXXX"));
        if (dir->isValid() && ::chmod(QFile::encodeName(dir->path()).constData(), 0755) == 0)
            return dir;
    }
    return std::make_unique<QTemporaryDir>(QString());
}

class InstallTest : public ::testing::Test {
protected:
    // One install for every case: a fresh prefix in a folder that another
    // user, who runs the installed player, can enter.
    static void SetUpTestSuite()
    {
        s_scratch = FolderEveryoneEnters();
        if (!s_scratch->isValid()) {
            s_installed = false;
            s_installFailure = "no folder that every user can enter for the install";
            return;
        }
        s_prefix = s_scratch->path() + QStringLiteral("/installed prefix");
        const progtest::ToolRun install =
            progtest::RunBounded(QStringLiteral(ORVANE_CMAKE),
                                 {QStringLiteral("--install"), QStringLiteral(ORVANE_BUILD_DIR),
                                  QStringLiteral("--prefix"), s_prefix},
                                 true);
        s_installed = install.ok;
        s_installFailure = install.failure;
    }

    static void TearDownTestSuite() { s_scratch.reset(); }

    void SetUp() override { ASSERT_TRUE(s_installed) << s_installFailure; }

    static QString In(const QString& relative) { return s_prefix + QLatin1Char('/') + relative; }
    static QString Player() { return In(Folder(ORVANE_INSTALL_BINDIR) + QStringLiteral("/OrvanePlayer")); }
    static QString DesktopEntry()
    {
        return In(Folder(ORVANE_INSTALL_DATADIR) + QStringLiteral("/applications/orvane-player.desktop"));
    }

    // A key of a menu entry's [Desktop Entry] group, its backslashes undone.
    static QString EntryValue(const QString& key, const QString& entry = DesktopEntry())
    {
        QFile f(entry);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(key + QLatin1Char('=')))
                return line.mid(key.size() + 1).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        return QString();
    }

    // The folder of the install and of the folders of another user's run.
    static std::unique_ptr<QTemporaryDir> s_scratch;
    static QString s_prefix;
    static bool s_installed;
    static std::string s_installFailure;
};

std::unique_ptr<QTemporaryDir> InstallTest::s_scratch;
QString InstallTest::s_prefix;
bool InstallTest::s_installed = false;
std::string InstallTest::s_installFailure;

}  // namespace

TEST_F(InstallTest, PrefixHoldsTheProgramItsLibrariesAndRuntimeFilesAndNothingOfTheBuild)
{
    const QString bin = Folder(ORVANE_INSTALL_BINDIR), lib = Folder(ORVANE_INSTALL_LIBDIR),
                  own = Folder(ORVANE_INSTALL_PRIVATELIBDIR), res = Folder(ORVANE_INSTALL_RESOURCEDIR),
                  share = Folder(ORVANE_INSTALL_DATADIR);
    const QStringList expected = {
        bin + QStringLiteral("/OrvanePlayer"), bin + QStringLiteral("/davwrite"),
        lib + QStringLiteral("/libCryvex.so.1"), lib + QStringLiteral("/libtolvane.so"),
        own + QStringLiteral("/libmarlok_recdisk.so"), own + QStringLiteral("/libzorbin_screenshot.so"),
        res + QStringLiteral("/Lang_0.xml"), res + QStringLiteral("/Tessaro_Style.css"),
        res + QStringLiteral("/Tessaro_Style_4K.css"), res + QStringLiteral("/Tessaro.png"),
        // Skin images drawn at build time and kept with the sources, in both sizes.
        res + QStringLiteral("/Skin/logo.png"), res + QStringLiteral("/Skin/4K/logo.png"),
        res + QStringLiteral("/Skin/btn_stop_h.png"), res + QStringLiteral("/Skin/4K/btn_stop_h.png"),
        // The calendar's month buttons.
        res + QStringLiteral("/Skin/prevMonth.ico"), res + QStringLiteral("/Skin/nextMonth.ico"),
        res + QStringLiteral("/Skin/4K/prevMonth.ico"), res + QStringLiteral("/Skin/4K/nextMonth.ico"),
        // The map page under each of its names, with the leaflet files beside it.
        res + QStringLiteral("/Baidu.html"), res + QStringLiteral("/GoogleOffLine.html"),
        res + QStringLiteral("/GoogleOnlineMap.html"), res + QStringLiteral("/map/orvanemap.js"),
        res + QStringLiteral("/map/leaflet.js"), res + QStringLiteral("/map/leaflet.css"),
        share + QStringLiteral("/applications/orvane-player.desktop"),
        share + QStringLiteral("/icons/hicolor/64x64/apps/orvane-player.png")};
    for (const QString& f : expected)
        EXPECT_TRUE(QFileInfo(In(f)).isFile()) << "not installed: " << f.toStdString();

    const QStringList files = FilesBelow(s_prefix);
    for (const QString& f : files) {
        // The generators' sources and scripts, their image list, and anything
        // a run of the program writes stay out.
        const QString name = QFileInfo(f).fileName();
        for (const char* suffix : {".cpp", ".py", ".sh", ".in"})
            EXPECT_FALSE(name.endsWith(QLatin1String(suffix))) << "source installed: " << f.toStdString();
        EXPECT_NE(name, QStringLiteral("playarea-images.txt")) << f.toStdString();
        for (const char* written : {"Config/", "log/", "Index/", "Thumbnails/"})
            EXPECT_FALSE(f.contains(QLatin1String(written))) << "a run's file installed: " << f.toStdString();
    }

    // Every program and library looks for libraries only relative to itself.
    int elves = 0;
    for (const QString& f : files) {
        if (!IsElf(In(f)))
            continue;
        ++elves;
        const QString dynamic = Output(QStringLiteral("readelf"), {QStringLiteral("-d"), In(f)});
        ASSERT_FALSE(dynamic.isEmpty()) << f.toStdString();
        EXPECT_FALSE(dynamic.contains(QStringLiteral(ORVANE_BUILD_DIR))) << f.toStdString() << dynamic.toStdString();
        for (const QString& line : dynamic.split(QLatin1Char('\n'))) {
            if (!line.contains(QStringLiteral("(RUNPATH)")) && !line.contains(QStringLiteral("(RPATH)")))
                continue;
            const int open = line.indexOf(QLatin1Char('[')), close = line.lastIndexOf(QLatin1Char(']'));
            for (const QString& entry : line.mid(open + 1, close - open - 1).split(QLatin1Char(':')))
                EXPECT_TRUE(entry.startsWith(QStringLiteral("$ORIGIN"))) << f.toStdString() << ": " << line.toStdString();
        }
    }
    EXPECT_GE(elves, 6);

    // The project's libraries the player and the screenshot library load
    // resolve inside the prefix.
    QSet<QString> ours;
    for (const QString& f : files)
        if (f.startsWith(lib + QLatin1Char('/')) && QFileInfo(f).fileName().contains(QStringLiteral(".so")))
            ours.insert(QFileInfo(f).fileName());
    for (const QString& program : {Player(), In(own + QStringLiteral("/libzorbin_screenshot.so"))}) {
        SCOPED_TRACE(program.toStdString());
        const QString deps = Output(QStringLiteral("ldd"), {program});
        ASSERT_FALSE(deps.isEmpty());
        EXPECT_FALSE(deps.contains(QStringLiteral("not found"))) << deps.toStdString();
        int resolved = 0;
        for (const QString& line : deps.split(QLatin1Char('\n'))) {
            const int arrow = line.indexOf(QStringLiteral(" => "));
            if (arrow < 0 || !ours.contains(line.left(arrow).trimmed()))
                continue;
            ++resolved;
            EXPECT_TRUE(line.mid(arrow + 4).startsWith(s_prefix + QLatin1Char('/'))) << line.toStdString();
        }
        EXPECT_GE(resolved, 1) << deps.toStdString();
    }

    // The menu entry names the installed program and an installed icon.
    EXPECT_EQ(EntryValue(QStringLiteral("Exec")), QLatin1Char('"') + Player() + QStringLiteral("\" %f"));
    EXPECT_TRUE(QFileInfo::exists(In(share + QStringLiteral("/icons/hicolor/64x64/apps/") +
                                     EntryValue(QStringLiteral("Icon")) + QStringLiteral(".png"))));
    EXPECT_TRUE(EntryValue(QStringLiteral("MimeType")).contains(QStringLiteral("video/x-dav;")));
}

// The menu entry written for prefixes with characters a launcher's command
// line quotes or escapes: its command, as a launcher reads it, names the
// program in that prefix.
TEST_F(InstallTest, MenuEntryNamesTheProgramInAnyPrefix)
{
    const QString scratch = qEnvironmentVariable("ORVANE_TEST_TMP", QDir::tempPath()) + QStringLiteral("/entries");
    QDir(scratch).removeRecursively();
    // (CMake itself installs into no folder whose name holds a backslash.)
    const char* const names[] = {"plain", "with space", "dollar $HOME", "quote \" and 'single'", "grave `id`",
                                 "percent %f %%"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString prefix = scratch + QLatin1Char('/') + QString::fromUtf8(name);
        ASSERT_TRUE(progtest::RunTool(
            QStringLiteral(ORVANE_CMAKE),
            {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + prefix,
             QStringLiteral("-DORVANE_DESKTOP_TEMPLATE=" ORVANE_SOURCE_DIR "/src/Main/orvane-player.desktop.in"),
             QStringLiteral("-DORVANE_DESKTOP_PROGRAM=bin/OrvanePlayer"),
             QStringLiteral("-DORVANE_DESKTOP_DIR=share/applications"),
             QStringLiteral("-DORVANE_DESKTOP_WORK=") + scratch + QStringLiteral("/work"), QStringLiteral("-P"),
             QStringLiteral(ORVANE_SOURCE_DIR "/cmake/OrvaneDesktopEntry.cmake")}));
        QString command =
            EntryValue(QStringLiteral("Exec"), prefix + QStringLiteral("/share/applications/orvane-player.desktop"));
        ASSERT_TRUE(command.endsWith(QStringLiteral(" %f"))) << command.toStdString();
        command.chop(3);
        // The quoting rules of the command are those of a shell's double quotes.
        command.replace(QStringLiteral("%%"), QStringLiteral("%"));
        EXPECT_EQ(Output(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + command}),
                  prefix + QStringLiteral("/bin/OrvanePlayer"));
    }
}

TEST_F(InstallTest, PlayerStartedFromItsMenuEntryPlaysAndClosesWritingOnlyInTheUsersFolder)
{
    QTemporaryDir tmp(qEnvironmentVariable("ORVANE_TEST_TMP", QDir::tempPath()) + QStringLiteral("/run-XXXXXX"));
    ASSERT_TRUE(tmp.isValid());
    const QString home = tmp.path() + QStringLiteral("/home"), run = tmp.path() + QStringLiteral("/run"),
                  videos = tmp.path() + QStringLiteral("/videos");
    for (const QString& d : {home, run, videos})
        ASSERT_TRUE(QDir().mkpath(d));
    ::chmod(QFile::encodeName(run).constData(), 0700);
    const QString sample = videos + QStringLiteral("/sample.dav");
    ASSERT_TRUE(progtest::MakeMp4(tmp.path() + QStringLiteral("/source.mp4"), 20));
    ASSERT_TRUE(progtest::RunTool(In(Folder(ORVANE_INSTALL_BINDIR) + QStringLiteral("/davwrite")),
                                  {QStringLiteral("--channel"), QStringLiteral("1"),
                                   tmp.path() + QStringLiteral("/source.mp4"), sample}));
    const QStringList installed = FilesBelow(s_prefix);

    // As a launcher does: the entry's command with the file for %f.
    QString command = EntryValue(QStringLiteral("Exec"));
    ASSERT_TRUE(command.endsWith(QStringLiteral(" %f"))) << command.toStdString();
    command.chop(3);
    QProcess player;
    player.setProcessEnvironment(progtest::ProgramEnvironment(home, run));
    player.setWorkingDirectory(home);
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec %1 \"$1\"").arg(command), QStringLiteral("sh"), sample});
    ASSERT_TRUE(player.waitForStarted(kHangMs));

    const QString data = home + QStringLiteral("/.local/share/OrvanePlayer");
    const auto log = [&]() {
        QFile f(data + QStringLiteral("/log/") + QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")) +
                QStringLiteral("_log.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const auto running = [&]() { return player.state() == QProcess::Running; };
    EXPECT_TRUE(progtest::PumpUntil(
        [&]() { return log().contains(QStringLiteral("Playing ") + sample) || !running(); }, kHangMs));
    ASSERT_TRUE(log().contains(QStringLiteral("Playing ") + sample)) << log().toStdString();

    // The title comes from the installed texts (without them it reads "ProductName").
    QString windows;
    progtest::PumpUntil([&]() {
        windows = Output(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        return windows.contains(QStringLiteral("\"Orvane Media Player\""));
    }, kHangMs);
    EXPECT_TRUE(windows.contains(QStringLiteral("\"Orvane Media Player\""))) << windows.toStdString();

    // The picture: many colours in the play area of the centred window.
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QImage shot;
    int colours = 0;
    progtest::PumpUntil([&]() {
        shot = screen->grabWindow(0).toImage();
        const QRect window((shot.width() - 1280) / 2, (shot.height() - 800) / 2, 1280, 800);
        QSet<QRgb> seen;
        for (int y = window.top() + 80; y < window.bottom() - 40; y += 4)
            for (int x = window.left() + 300; x < window.right() - 80; x += 4)
                seen.insert(shot.pixel(x, y));
        colours = seen.size();
        return colours > 40;
    }, kHangMs);
    const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    shot.save(artifacts + QStringLiteral("/installed_program_playing.png"));
    EXPECT_GT(colours, 40) << "no picture in the play area";

    ASSERT_TRUE(progtest::SignalProgram(player, SIGTERM)) << "the program ended before SIGTERM";
    ASSERT_TRUE(player.waitForFinished(kHangMs)) << "no exit after SIGTERM";
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0);
    EXPECT_FALSE(log().contains(QStringLiteral("did not end within"))) << log().toStdString();
    // Its settings went to the user's folder; the prefix is as installed.
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Config/config.xml")));
    EXPECT_EQ(FilesBelow(s_prefix), installed);
}

namespace {

// The installed player started as the menu entry starts it, by a user who
// owns nothing of the prefix: as root (CI) the test runs it as the user
// nobody, otherwise as the test's own user.
class UserPlayer {
public:
    // Hands a folder made by the test to the user.
    static bool Own(const QString& path) { return progtest::GiveToOtherUser(path); }

    UserPlayer(const QString& command, const QString& home, const QString& run) : m_home(home)
    {
        m_process.setProcessEnvironment(
            progtest::WithSanitizerFilesIn(progtest::ProgramEnvironment(home, run), home));
        m_process.setWorkingDirectory(home);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_command = QStringLiteral("exec %1%2 \"$1\"").arg(progtest::AsOtherUser(), command);
    }
    ~UserPlayer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kHangMs);
        }
    }

    // Starts it on a recording; true once it plays it.
    bool Play(const QString& file)
    {
        m_process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), m_command, QStringLiteral("sh"), file});
        return m_process.waitForStarted(kHangMs) && WaitForLog(QStringLiteral("Playing ") + file);
    }
    bool WaitForLog(const QString& text)
    {
        progtest::PumpUntil([&]() { return Log().contains(text) || m_process.state() != QProcess::Running; }, kHangMs);
        return Log().contains(text);
    }
    QString DataFolder() const { return m_home + QStringLiteral("/.local/share/OrvanePlayer"); }
    QString Log() const
    {
        return QString::fromUtf8(Bytes(DataFolder() + QStringLiteral("/log/") +
                                       QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd")) +
                                       QStringLiteral("_log.txt")));
    }
    // SIGTERM, as a session's end sends it; true when it closed in order.
    bool Close()
    {
        if (!progtest::SignalProgram(m_process, SIGTERM))
            return false;
        return m_process.waitForFinished(kHangMs) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QString m_home;
    QString m_command;
};

// Video Cut of the focused window's recording, its whole length as the dialog
// offers it, into the folder the chooser offers: the tool-box bar's toggle at
// the play area's bottom left, the cut dialog's OK, the chooser's Choose (its
// default button). True once the cut (a copy of the whole recording) lies in
// the expected folder; a picture of the chooser is saved as shot.
bool CutIntoOfferedFolder(const XWindow& main, const QString& recording, const QString& expectedFolder,
                          const QString& shot)
{
    // This screen's scale is 1: the toggle is 19 px square, 10 px into the
    // 48 px high bar, whose left edge is that of the play area (the file list
    // is 257 px wide) and whose bottom is 2 px above the window's (its frame).
    if (!Click(main.rect.topLeft() + QPoint(257 + 10 + 9, 800 - 48 - 2 + 24)))
        return false;
    XWindow cut;
    if (!WaitForWindow([](const XWindow& w) { return w.rect.size() == QSize(350, 224); }, &cut)) {
        ADD_FAILURE() << "no cut dialog";
        return false;
    }
    // OK: 68 x 22 at (56, 188).
    if (!Click(cut.rect.topLeft() + QPoint(56 + 34, 188 + 11)))
        return false;
    XWindow chooser;
    if (!WaitForWindow([](const XWindow& w) { return Named(w, "Find Directory"); }, &chooser)) {
        ADD_FAILURE() << "no folder chooser";
        return false;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    screen->grabWindow(0, chooser.rect.x(), chooser.rect.y(), chooser.rect.width(), chooser.rect.height())
        .save(artifacts + QLatin1Char('/') + shot);
    if (!Keys(chooser, QStringLiteral("Return")))
        return false;
    const QByteArray whole = Bytes(recording);
    const bool landed = progtest::PumpUntil(
        [&]() {
            const QStringList cuts = FilesIn(expectedFolder, QStringLiteral("@*.dav"));
            return cuts.size() == 1 && Bytes(expectedFolder + QLatin1Char('/') + cuts.first()) == whole;
        },
        kHangMs);
    EXPECT_TRUE(landed) << "no cut in " << expectedFolder.toStdString() << "; the chooser "
                        << (ViewableWindows([](const XWindow& w) { return Named(w, "Find Directory"); }).isEmpty()
                                ? "closed"
                                : "stayed open");
    return landed;
}

}  // namespace

TEST_F(InstallTest, AUsersCutLandsInTheDataFolderAndAfterAnOpenInTheOpenedRecordingsFolder)
{
    // The user's folders, like the prefix, where the user can enter.
    QTemporaryDir tmp(s_scratch->path() + QStringLiteral("/user-XXXXXX"));
    ASSERT_TRUE(tmp.isValid());
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    const QString home = tmp.path() + QStringLiteral("/home"), run = tmp.path() + QStringLiteral("/run"),
                  videos = tmp.path() + QStringLiteral("/videos");
    for (const QString& d : {home, run, videos}) {
        ASSERT_TRUE(QDir().mkpath(d));
        ASSERT_TRUE(UserPlayer::Own(d));
    }
    ::chmod(QFile::encodeName(run).constData(), 0700);
    // Long enough to play on through both cuts.
    const QString first = videos + QStringLiteral("/first.dav"), second = videos + QStringLiteral("/second.dav");
    ASSERT_TRUE(progtest::MakeMp4(tmp.path() + QStringLiteral("/source.mp4"), 240));
    ASSERT_TRUE(progtest::RunTool(
        In(Folder(ORVANE_INSTALL_BINDIR) + QStringLiteral("/davwrite")),
        {QStringLiteral("--channel"), QStringLiteral("1"), tmp.path() + QStringLiteral("/source.mp4"), first}));
    ASSERT_TRUE(QFile::copy(first, second));
    const QStringList installed = FilesBelow(s_prefix);
    QString command = EntryValue(QStringLiteral("Exec"));
    ASSERT_TRUE(command.endsWith(QStringLiteral(" %f"))) << command.toStdString();
    command.chop(3);
    const auto mainWindow = [](const XWindow& w) { return Named(w, "Orvane Media Player"); };

    {
        SCOPED_TRACE("the first folder chooser of a run");
        UserPlayer player(command, home, run);
        ASSERT_TRUE(player.Play(first)) << player.Log().toStdString();
        XWindow main;
        ASSERT_TRUE(WaitForWindow(mainWindow, &main));
        ASSERT_EQ(main.rect.size(), QSize(1280, 800));

        // The window's class is the one the menu entry ties its windows by,
        // and it carries the program's icon.
        // xprop: WM_CLASS(STRING) = "instance", "class"
        const QString classes =
            Output(QStringLiteral("xprop"), {QStringLiteral("-id"), main.id, QStringLiteral("WM_CLASS")}).trimmed();
        const QString windowClass = classes.section(QLatin1Char('"'), -2, -2);
        EXPECT_FALSE(windowClass.isEmpty()) << classes.toStdString();
        EXPECT_EQ(EntryValue(QStringLiteral("StartupWMClass")).toStdString(), windowClass.toStdString());
        const QString icon =
            Output(QStringLiteral("xprop"), {QStringLiteral("-id"), main.id, QStringLiteral("_NET_WM_ICON")});
        const bool hasIcon = icon.contains(QStringLiteral("Icon (64 x 64)"));  // the program icon's size
        EXPECT_TRUE(hasIcon) << icon.left(200).toStdString();

        const QString shot = QStringLiteral("installed_cut_chooser.png");
        EXPECT_TRUE(CutIntoOfferedFolder(main, first, player.DataFolder(), shot));
        EXPECT_TRUE(player.Close()) << "no orderly exit after SIGTERM";
    }
    {
        SCOPED_TRACE("the folder chooser after an Open");
        UserPlayer player(command, home, run);
        ASSERT_TRUE(player.Play(first)) << player.Log().toStdString();
        XWindow main;
        ASSERT_TRUE(WaitForWindow(mainWindow, &main));
        // Open (Ctrl+O) with the recording's path typed into the file name.
        ASSERT_TRUE(Keys(main, QStringLiteral("ctrl+o")));
        XWindow open;
        ASSERT_TRUE(WaitForWindow([](const XWindow& w) { return Named(w, "Open"); }, &open));
        ASSERT_TRUE(Type(open, second));
        ASSERT_TRUE(Keys(open, QStringLiteral("Return")));
        ASSERT_TRUE(player.WaitForLog(QStringLiteral("Playing ") + second)) << player.Log().toStdString();

        const QString shot = QStringLiteral("installed_cut_chooser_after_open.png");
        EXPECT_TRUE(CutIntoOfferedFolder(main, second, videos, shot));
        EXPECT_TRUE(player.Close()) << "no orderly exit after SIGTERM";
    }
    EXPECT_EQ(FilesBelow(s_prefix), installed) << "the prefix is as installed";
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
