/*
 * Checks how a program is registered as a handler for file extensions on a Linux desktop, by
 * reading back the files that registration writes. The fixture points HOME at a temporary folder
 * before any call, so the desktop entry, the MIME package and mimeapps.list land there. Tests seed
 * or block those files, register and unregister extensions, then compare the text and the reported
 * state. The last test goes one step further and has gio launch the written entry.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "qtappenv.h"
#include "ui/sffileassociation.h"

#include "../Main/support/waitbound.h"

namespace {

// An unreadable or missing file gives an empty array, so a content check on it fails without a
// separate error.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct FileAssociationTest : ::testing::Test {
  QString home;
  QByteArray savedHome;
  // With both XDG variables unset, the standard defaults under HOME apply, and those are the paths
  // Desktop and MimeApps build. This must happen before any registration, or the real user's
  // settings would be changed.
  void SetUp() override {
    home = uitest::TempDir(QStringLiteral("assoc_home"));
    savedHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { qputenv("HOME", savedHome); }
  QString Desktop(const CSFFileAssociation& fa) const {
    return home + QStringLiteral("/.local/share/applications/") + fa.DesktopFileName();
  }
  QString MimeApps() const { return home + QStringLiteral("/.config/mimeapps.list"); }
};

TEST(FileAssociationNames, ExecEscaping) {
  // Two layers of escaping meet here. A percent sign is doubled because it starts a field code in
  // an Exec line, and a space forces quotes. Inside quotes a backslash, dollar or quote gets a
  // backslash, and then the desktop file's own string rules double each backslash: one becomes
  // two, then four, and a dollar ends up behind two.
  struct {
    const char* arg;
    const char* escaped;
  } cases[] = {
      {"/opt/orvane/orvane", "/opt/orvane/orvane"},
      {"/opt/My App/orvane", "\"/opt/My App/orvane\""},
      {"/opt/50%/orvane", "/opt/50%%/orvane"},
      {"/opt/My 50%/orvane", "\"/opt/My 50%%/orvane\""},
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},  // four backslashes
      {"/opt/$x\"y", "\"/opt/\\\\$x\\\\\"y\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CSFFileAssociation::EscapeExecArgument(QString::fromUtf8(c.arg)), QString::fromUtf8(c.escaped)) << c.arg;

  // The space in the file name is dropped from the program id but kept, inside quotes, in the
  // command.
  const CSFFileAssociation fa(QStringLiteral("/opt/My App/Orvane Player"));
  EXPECT_EQ(fa.ProgramId(), QStringLiteral("OrvanePlayer.Files"));
  EXPECT_EQ(fa.ExecLine(), QStringLiteral("\"/opt/My App/Orvane Player\" %f"));
  // The lookup ignores case, and an extension it does not know gives an empty type.
  EXPECT_EQ(CSFFileAssociation::MimeTypeFor(QStringLiteral(".DAV")), QStringLiteral("video/x-dav"));
  EXPECT_TRUE(CSFFileAssociation::MimeTypeFor(QStringLiteral(".exe")).isEmpty());
}

TEST_F(FileAssociationTest, RegisterIsIdempotentAndUnregisterKeepsTheProgram) {
  CSFFileAssociation fa(QStringLiteral("/opt/My App/50%/orvane"));
  QDir().mkpath(home + QStringLiteral("/.config"));
  QFile keep(MimeApps());
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  // Another program's association, which has to survive both registering and unregistering.
  keep.write("[Default Applications]\ntext/plain=editor.desktop\n");
  keep.close();

  EXPECT_FALSE(fa.IsRegistered(QStringLiteral(".dav")));
  bool wrote = false;
  // The last argument reports whether anything was written, separately from success. The ",0"
  // after the icon path is an index that must not reach the Icon line.
  ASSERT_TRUE(fa.Register(QStringLiteral(".dav"), QStringLiteral("/opt/icon.png,0"), false, &wrote));
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(fa.IsRegistered(QStringLiteral(".dav")));
  const QByteArray desktop = Read(Desktop(fa));
  EXPECT_TRUE(desktop.contains("Exec=/bin/sh -c ")) << desktop.constData();
  // The path follows the shell command as an argument of its own, so the shell does not parse its
  // space or percent sign as script.
  EXPECT_TRUE(desktop.contains(" \"/opt/My App/50%%/orvane\" %f\n")) << desktop.constData();
  EXPECT_TRUE(desktop.contains("Icon=/opt/icon.png\n"));
  EXPECT_TRUE(desktop.contains("MimeType=video/x-dav;\n"));
  EXPECT_TRUE(Read(home + QStringLiteral("/.local/share/mime/packages/orvane.Files-dav.xml")).contains("*.dav"));
  const QByteArray apps = Read(MimeApps());
  EXPECT_TRUE(apps.contains("text/plain=editor.desktop"));
  EXPECT_TRUE(apps.contains("video/x-dav=orvane.Files.desktop"));

  // A second registration writes nothing.
  ASSERT_TRUE(fa.Register(QStringLiteral(".dav"), QStringLiteral("/opt/icon.png,0"), false, &wrote));
  EXPECT_FALSE(wrote);
  // Comparing whole contents also catches a rewrite that merely reorders or repeats entries.
  EXPECT_EQ(Read(Desktop(fa)), desktop);
  EXPECT_EQ(Read(MimeApps()), apps);

  ASSERT_TRUE(fa.Register(QStringLiteral(".mp4"), QString(), false, &wrote));
  // Both extensions share one desktop file, so the second type is appended to the list instead of
  // replacing the first.
  EXPECT_TRUE(Read(Desktop(fa)).contains("MimeType=video/x-dav;video/mp4;\n"));

  ASSERT_TRUE(fa.Unregister(QStringLiteral(".dav")));
  EXPECT_FALSE(fa.IsRegistered(QStringLiteral(".dav")));
  EXPECT_TRUE(fa.IsRegistered(QStringLiteral(".mp4")));
  // Unregistering one extension removes its association but leaves the desktop file, which .mp4
  // still relies on.
  EXPECT_TRUE(QFile::exists(Desktop(fa)));
  EXPECT_FALSE(Read(MimeApps()).contains("video/x-dav"));
  EXPECT_TRUE(Read(MimeApps()).contains("text/plain=editor.desktop"));

  // Registering again writes the type back and leaves the command alone.
  ASSERT_TRUE(fa.Register(QStringLiteral(".dav"), QStringLiteral("/other/icon.png"), false, &wrote));
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(fa.IsRegistered(QStringLiteral(".dav")));
  // The new icon path is ignored because the entry already exists; only the missing association
  // made wrote true.
  EXPECT_TRUE(Read(Desktop(fa)).contains("Icon=/opt/icon.png\n"));

  EXPECT_FALSE(fa.Register(QStringLiteral(".exe"), QString(), false, &wrote));
  // wrote was true from the call before, so false shows that a refused extension resets it.
  EXPECT_FALSE(wrote);
}

TEST_F(FileAssociationTest, OnlyOwnTypesTakeTheDefault) {
  CSFFileAssociation fa(QStringLiteral("/opt/orvane/orvane"));
  QDir().mkpath(home + QStringLiteral("/.config"));
  QFile f(MimeApps());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Both types start out owned by another program, so the difference in outcome below comes from
  // the type alone.
  f.write("[Default Applications]\nvideo/mp4=other.desktop\nvideo/x-dav=other.desktop\n");
  f.close();
  // A common type: the player joins "Open with"; the user's default stays.
  bool wrote = false;
  EXPECT_FALSE(fa.IsRegistered(QStringLiteral(".mp4")));
  ASSERT_TRUE(fa.Register(QStringLiteral(".mp4"), QString(), false, &wrote));
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(fa.IsRegistered(QStringLiteral(".mp4")));
  QByteArray apps = Read(MimeApps());
  EXPECT_TRUE(apps.contains("video/mp4=other.desktop")) << apps.constData();
  // The same key now appears twice: the untouched default, and a list entry, recognisable by its
  // semicolon, naming this program. That second entry is enough for IsRegistered.
  EXPECT_TRUE(apps.contains("video/mp4=orvane.Files.desktop;")) << apps.constData();
  // The program's own recording type: it becomes the default.
  EXPECT_FALSE(fa.IsRegistered(QStringLiteral(".dav")));
  ASSERT_TRUE(fa.Register(QStringLiteral(".dav"), QString(), false, &wrote));
  EXPECT_TRUE(fa.IsRegistered(QStringLiteral(".dav")));
  apps = Read(MimeApps());
  EXPECT_FALSE(apps.contains("video/x-dav=other.desktop")) << apps.constData();
  // A default holds a single name, hence the line end straight after it, and the other program's
  // entry is gone.
  EXPECT_TRUE(apps.contains("video/x-dav=orvane.Files.desktop\n")) << apps.constData();
}

TEST_F(FileAssociationTest, AFailedWriteIsAFailure) {
  // The applications folder cannot be made: a file stands in its place.
  QDir().mkpath(home + QStringLiteral("/.local/share"));
  QFile blocker(home + QStringLiteral("/.local/share/applications"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  CSFFileAssociation fa(QStringLiteral("/opt/orvane/orvane"));
  bool wrote = false;
  EXPECT_FALSE(fa.Register(QStringLiteral(".dav"), QString(), false, &wrote));
  EXPECT_FALSE(fa.IsRegistered(QStringLiteral(".dav")));
  // The free function returns 0 for a failed write as well as for nothing to write, so a caller
  // that needs to know the state has to ask IsFileAssociationRegistered.
  EXPECT_EQ(RegisterFileAssociation(L".dav", L"", 0), 0);
  EXPECT_EQ(IsFileAssociationRegistered(L".dav"), 0);
}

TEST_F(FileAssociationTest, FreeFunctionsUseThisProgram) {
  EXPECT_EQ(IsFileAssociationRegistered(L".ts"), 0);
  EXPECT_EQ(RegisterFileAssociation(L".ts", L"", 1), 1);
  EXPECT_EQ(IsFileAssociationRegistered(L".ts"), 1);
  // Still registered at this point, so this 0 is not a failure.
  EXPECT_EQ(RegisterFileAssociation(L".ts", L"", 1), 0);  // nothing left to write
  UnregisterFileAssociation(L".ts");
  EXPECT_EQ(IsFileAssociationRegistered(L".ts"), 0);
}

// The entry as a GLib desktop reads it: `gio launch` loads the written file
// with GLib's own parser and starts the program with a file.
TEST_F(FileAssociationTest, GLibDesktopsLoadAndLaunchTheEntry) {
  const QString out = home + QStringLiteral("/launched.txt");
  // The space in the name shows whether %f arrives as one argument.
  const QString file = home + QStringLiteral("/clip one.dav");
  ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
  // Folder names that stress each escaping layer; "%f%u" looks like field codes but must stay
  // literal text.
  const char* folders[] = {"plain", "with space", "50%", "50% off", "a \"b\" $HOME 100%%", "%f%u"};
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    const QString dir = home + QStringLiteral("/programs/") + QString::fromUtf8(folder);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString program = dir + QStringLiteral("/orvane");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Writes its own path and each argument on separate lines. The output goes to a .part file and
    // is then renamed, so the wait below never sees a half-written result.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$ORVANE_LAUNCH_OUT.part\" && mv \"$ORVANE_LAUNCH_OUT.part\" \"$ORVANE_LAUNCH_OUT\"\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Output left from the previous folder would end the wait at once and be compared with the
    // wrong path.
    QFile::remove(out);

    CSFFileAssociation fa(program);
    bool wrote = false;
    // The program is called orvane in every folder, so each round reuses the same desktop file and
    // must replace the command with the new path.
    ASSERT_TRUE(fa.Register(QStringLiteral(".dav"), QString(), false, &wrote));
    QProcess gio;
    // Taken after SetUp, so gio sees the temporary HOME; the added variable tells the script where
    // to write.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANE_LAUNCH_OUT"), out);
    gio.setProcessEnvironment(env);
    gio.start(QStringLiteral("/usr/bin/gio"), {QStringLiteral("launch"), Desktop(fa), file});
    ASSERT_TRUE(gio.waitForFinished(180000)) << "gio (libglib2.0-bin) did not run";
    EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().constData();
    // The program runs on its own after gio returns; it writes its arguments once.
    QElapsedTimer waited;
    // The wait is bounded: if the program never writes, Read returns an empty array and the
    // comparison fails.
    waited.start();
    while (!QFile::exists(out) && waited.elapsed() < progtest::kHangMs) QThread::msleep(10);
    EXPECT_EQ(Read(out).toStdString(), (program + QLatin1Char('\n') + file + QLatin1Char('\n')).toStdString());
  }
}

}  // namespace
