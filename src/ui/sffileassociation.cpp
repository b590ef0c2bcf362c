/*
 * Registers, checks and removes the program as a handler of video file extensions on a Linux
 * desktop, by editing per-user files and then running the desktop's cache updaters. A fixed table
 * turns the extension into a MIME type, which ties together a MIME package, a desktop entry and
 * mimeapps.list. Register writes the files whose content has to change, IsRegistered tests for the
 * same content, and Unregister takes the type out again. These three build the same paths from the
 * program path, so a change to a name or format in one must be made in the others.
 */
#include "ui/sffileassociation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include "sftext.h"

namespace {

// Applies to the start and to the run separately, so one helper can hold the calling thread for
// about a minute.
constexpr int kHelperTimeoutMs = 30000;
const char* const kMimeUpdater = "/usr/bin/update-mime-database";
const char* const kDesktopUpdater = "/usr/bin/update-desktop-database";

// The own flag decides two things: whether a MIME package is written for the type, and whether
// Register may take over the user's default program for it.
struct TypeOf {
  const char* ext;
  const char* mime;
  bool own;  // described by our own mime package
};
// Extensions carry their leading dot. The package file name is built from ext + 1, which skips
// that dot, so an entry without one would lose its first letter.
const TypeOf kTypes[] = {
    {".dav", "video/x-dav", true},          {".dav_", "video/x-dav-partial", true},
    {".avi", "video/x-msvideo", false},     {".mov", "video/quicktime", false},
    {".mp4", "video/mp4", false},           {".asf", "video/x-ms-asf", false},
    {".flv", "video/x-flv", false},         {".ps", "video/mp2p", false},
    {".ts", "video/mp2t", false},
};

// Compares the whole extension without regard to case: ".MP4" is found, "mp4" without the dot is
// not and gives null.
const TypeOf* FindType(const QString& ext) {
  for (const TypeOf& t : kTypes) {
    if (ext.compare(QLatin1String(t.ext), Qt::CaseInsensitive) == 0) return &t;
  }
  return nullptr;
}

// When the file cannot be opened, out keeps its old content. Callers reuse one buffer for several
// files, so they must go by the result and not by the bytes.
bool ReadFile(const QString& path, QByteArray* out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  *out = f.readAll();
  return true;
}

// QSaveFile writes to a temporary file and renames it over the target on commit, so readers see
// either the old file or the complete new one. Missing folders are created first, as a fresh user
// account may not have them.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  // A short write may only show when the buffer is flushed: check both, so a
  // cut file never replaces the old one.
  if (f.write(bytes) != bytes.size() || !f.flush()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

// A key file (desktop entry or mimeapps.list) kept line by line, so lines
// we do not touch survive unchanged.
class KeyFile {
 public:
  void Parse(const QByteArray& bytes) {
    m_lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // A closing newline leaves an empty last piece: "a\nb\n" splits into "a", "b" and "". It is
    // dropped because Bytes adds the closing newline back; otherwise the file would gain a blank
    // line on each save.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty()) m_lines.removeLast();
  }
  QByteArray Bytes() const { return (m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(); }

  // Leaves value alone when the key is missing, so callers that ignore the result see their own
  // empty string. The cut is at the first '=', so the value may contain more of them.
  bool Get(const QString& section, const QString& key, QString* value) const {
    const int i = Find(section, key);
    if (i < 0) return false;
    *value = m_lines[i].mid(m_lines[i].indexOf(QLatin1Char('=')) + 1).trimmed();
    return true;
  }
  void Set(const QString& section, const QString& key, const QString& value) {
    const QString line = key + QLatin1Char('=') + value;
    const int i = Find(section, key);
    if (i >= 0) {
      m_lines[i] = line;
      return;
    }
    int s = SectionStart(section);
    if (s < 0) {
      if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty()) m_lines.append(QString());
      m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
      m_lines.append(line);
      return;
    }
    // The new line goes after the section's last filled line, ahead of the blank lines that part
    // it from the next section. With "[A]", "x=1", "", "[B]", end runs to 3, steps back to 2, and
    // the key lands right below "x=1".
    int end = s + 1;
    while (end < m_lines.size() && !m_lines[end].trimmed().startsWith(QLatin1Char('['))) ++end;
    while (end > s + 1 && m_lines[end - 1].trimmed().isEmpty()) --end;
    m_lines.insert(end, line);
  }
  void Remove(const QString& section, const QString& key) {
    const int i = Find(section, key);
    if (i >= 0) m_lines.removeAt(i);
  }

 private:
  int SectionStart(const QString& section) const {
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    for (int i = 0; i < m_lines.size(); ++i)
      if (m_lines[i].trimmed() == header) return i;
    return -1;
  }
  // Looks only between the section's first header and the next line starting with '[', since the
  // same key may stand in other sections. The whole text before '=' must match, so "Name[de]=..."
  // is not taken for "Name", nor "#Exec=..." for "Exec".
  int Find(const QString& section, const QString& key) const {
    const int s = SectionStart(section);
    if (s < 0) return -1;
    for (int i = s + 1; i < m_lines.size(); ++i) {
      const QString t = m_lines[i].trimmed();
      if (t.startsWith(QLatin1Char('['))) break;
      const int eq = t.indexOf(QLatin1Char('='));
      if (eq > 0 && t.left(eq).trimmed() == key) return i;
    }
    return -1;
  }
  QStringList m_lines;
};

// Empty parts are skipped because these lists normally end in a semicolon: "a;b;" gives "a" and
// "b", not a third empty item.
QStringList SplitList(const QString& value) {
  QStringList out;
  for (const QString& part : value.split(QLatin1Char(';'))) {
    if (!part.trimmed().isEmpty()) out.append(part.trimmed());
  }
  return out;
}

bool ListContains(const QStringList& list, const QString& item) {
  for (const QString& s : list)
    if (s.compare(item, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Each item is closed by a semicolon, as in "a;b;". An empty list gives an empty string, not a
// lone semicolon.
QString JoinList(const QStringList& list) { return list.isEmpty() ? QString() : list.join(QLatin1Char(';')) + QLatin1Char(';'); }

// A newline in a path would end its line in the key file and start a new one of the path's
// choosing, so Register refuses such paths.
bool HasControlCharacters(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

// Runs a helper program by absolute path when it is installed.
void RunHelper(const char* program, const QString& folder) {
  const QString path = QString::fromLatin1(program);
  const QFileInfo fi(path);
  if (!fi.exists() || !fi.isExecutable()) return;
  QProcess p;
  p.start(path, {folder});
  if (p.waitForStarted(kHelperTimeoutMs)) p.waitForFinished(kHelperTimeoutMs);
  // Still running after the waits means it ran out of time. It is killed and given one second to
  // end, so the QProcess is not destroyed around a live process. Callers are not told; the
  // helper's outcome does not affect their result.
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(1000);
  }
}

// Register and IsRegistered compare this text byte for byte with the installed file. A change to
// the wording therefore makes existing packages count as out of date until Register writes them
// again.
QString MimePackageXml(const TypeOf& t) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"%1\">\n"
             "    <comment>Vehicle recorder video</comment>\n"
             "    <glob pattern=\"*%2\"/>\n"
             "  </mime-type>\n"
             "</mime-info>\n")
      .arg(QLatin1String(t.mime), QLatin1String(t.ext));
}

const QString kEntry = QStringLiteral("Desktop Entry");
const QString kDefaults = QStringLiteral("Default Applications");
const QString kAdded = QStringLiteral("Added Associations");

}  // namespace

CSFFileAssociation::CSFFileAssociation(const QString& programPath) : m_program(programPath) {}

// Takes the file name without its spaces: "/opt/My App/My App" gives "MyApp.Files".
QString CSFFileAssociation::ProgramId() const {
  QString name = m_program.mid(m_program.lastIndexOf(QLatin1Char('/')) + 1);
  name.remove(QLatin1Char(' '));
  return name + QStringLiteral(".Files");
}

// Characters outside the listed set become underscores: "a+b.Files" gives "a_b.Files.desktop". The
// suffix has eight characters, and the package paths cut it off with chopped(8), so the two must
// change together.
QString CSFFileAssociation::DesktopFileName() const {
  QString id = ProgramId();
  static const QRegularExpression bad(QStringLiteral("[^A-Za-z0-9._-]"));
  id.replace(bad, QStringLiteral("_"));
  return id + QStringLiteral(".desktop");
}

// Escapes in layers whose order matters: first the quoting of the command line, then '%' doubled
// so it is not read as a field code, and last the key file's own backslashes. For /opt/a$b the
// quoted form is "/opt/a\$b", and the stored one "/opt/a\\$b". Doubling the backslashes earlier
// would miss those the quoting adds.
QString CSFFileAssociation::EscapeExecArgument(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
  bool quote = false;
  for (QChar c : argument)
    if (reserved.contains(c)) quote = true;
  QString a;
  if (quote) {
    a = QStringLiteral("\"");
    for (QChar c : argument) {
      if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
        a += QLatin1Char('\\');
      a += c;
    }
    a += QLatin1Char('"');
  } else {
    a = argument;
  }
  a.replace(QLatin1Char('%'), QStringLiteral("%%"));
  // The value is a string of the key file: its backslashes are escaped too.
  a.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return a;
}

// The %f field stands for the opened file. A program path containing '%' is not used as the
// command itself: /bin/sh becomes the command, the path follows as an argument with its '%'
// doubled, and the file reaches the program through "$@". IsRegistered compares this line exactly.
QString CSFFileAssociation::ExecLine() const {
  const QString program = EscapeExecArgument(m_program);
  if (!m_program.contains(QLatin1Char('%'))) return program + QStringLiteral(" %f");
  // The path is the shell's $0, never part of the script the shell runs.
  return QStringLiteral("/bin/sh -c ") + EscapeExecArgument(QStringLiteral("exec \"$0\" \"$@\"")) +
         QLatin1Char(' ') + program + QStringLiteral(" %f");
}

QString CSFFileAssociation::MimeTypeFor(const QString& extension) {
  const TypeOf* t = FindType(extension);
  return t ? QString::fromLatin1(t->mime) : QString();
}

// A relative XDG_DATA_HOME is ignored like an unset one, as the base directory rules ask;
// ConfigHome does the same.
QString CSFFileAssociation::DataHome() const {
  const QString x = qEnvironmentVariable("XDG_DATA_HOME");
  if (x.startsWith(QLatin1Char('/'))) return x;
  return qEnvironmentVariable("HOME") + QStringLiteral("/.local/share");
}

QString CSFFileAssociation::ConfigHome() const {
  const QString x = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (x.startsWith(QLatin1Char('/'))) return x;
  return qEnvironmentVariable("HOME") + QStringLiteral("/.config");
}

// Later steps still run after a failed write, so one bad file does not keep the others from being
// updated; the failure stays in the result. wrote reports that some file needed a change, even if
// writing it failed.
bool CSFFileAssociation::Register(const QString& extension, const QString& iconPath, bool notify, bool* wrote) {
  if (wrote) *wrote = false;
  const TypeOf* t = FindType(extension);
  if (!t || m_program.isEmpty() || HasControlCharacters(m_program) || HasControlCharacters(iconPath)) return false;
  if (qEnvironmentVariable("HOME").isEmpty() && DataHome().isEmpty()) return false;
  const QString mime = QString::fromLatin1(t->mime);
  bool ok = true, any = false, mimeChanged = false, desktopChanged = false;

  // 1. Our own types are described by a mime package.
  if (t->own) {
    // For a program named MyApp and ".dav" the file is MyApp.Files-dav.xml, so each own type has a
    // package that Unregister can delete by itself.
    const QString pkg = DataHome() + QStringLiteral("/mime/packages/") + DesktopFileName().chopped(8) +
                        QLatin1Char('-') + QString::fromLatin1(t->ext + 1) + QStringLiteral(".xml");
    const QByteArray want = MimePackageXml(*t).toUtf8();
    QByteArray have;
    if (!ReadFile(pkg, &have) || have != want) {
      // The write stands left of && so that it runs even when ok is already false.
      ok = WriteFileAtomically(pkg, want) && ok;
      any = mimeChanged = true;
    }
  }

  // 2. The desktop entry: command and icon together, and the type listed.
  const QString desktopPath = DataHome() + QStringLiteral("/applications/") + DesktopFileName();
  KeyFile desktop;
  QByteArray bytes;
  const bool exists = ReadFile(desktopPath, &bytes);
  if (exists) desktop.Parse(bytes);
  QString exec, types;
  desktop.Get(kEntry, QStringLiteral("Exec"), &exec);
  desktop.Get(kEntry, QStringLiteral("MimeType"), &types);
  QStringList typeList = SplitList(types);
  bool changeDesktop = false;
  // The Exec line alone decides whether the entry's main keys are rewritten. A new icon path with
  // an unchanged program therefore leaves the stored icon as it is.
  if (!exists || exec != ExecLine()) {
    QString icon = iconPath;
    // Cuts a trailing icon index in the Windows style: "app.ico,-3" becomes "app.ico".
    icon.remove(QRegularExpression(QStringLiteral(",-?\\d+$")));
    desktop.Set(kEntry, QStringLiteral("Type"), QStringLiteral("Application"));
    desktop.Set(kEntry, QStringLiteral("Name"), QFileInfo(m_program).completeBaseName());
    desktop.Set(kEntry, QStringLiteral("Exec"), ExecLine());
    desktop.Set(kEntry, QStringLiteral("Icon"), icon.replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
    desktop.Set(kEntry, QStringLiteral("Terminal"), QStringLiteral("false"));
    // Keeps the entry out of the application menus while it can still open files.
    desktop.Set(kEntry, QStringLiteral("NoDisplay"), QStringLiteral("true"));
    changeDesktop = true;
  }
  if (!ListContains(typeList, mime)) {
    typeList.append(mime);
    changeDesktop = true;
  }
  if (changeDesktop) {
    desktop.Set(kEntry, QStringLiteral("MimeType"), JoinList(typeList));
    ok = WriteFileAtomically(desktopPath, desktop.Bytes()) && ok;
    any = desktopChanged = true;
  }

  // 3. The user's association (and, for our own types, the default).
  const QString listPath = ConfigHome() + QStringLiteral("/mimeapps.list");
  KeyFile apps;
  if (ReadFile(listPath, &bytes)) apps.Parse(bytes);
  const QString id = DesktopFileName();
  QString added, def;
  apps.Get(kAdded, mime, &added);
  apps.Get(kDefaults, mime, &def);
  QStringList addedList = SplitList(added);
  bool changeApps = false;
  if (!ListContains(addedList, id)) {
    // Put in front because earlier entries in the list are preferred; the user's other programs
    // stay behind it.
    addedList.prepend(id);
    apps.Set(kAdded, mime, JoinList(addedList));
    changeApps = true;
  }
  // The user's default changes only for the program's own recording types;
  // other types only gain the program in "Open with".
  if (t->own && def.compare(id, Qt::CaseInsensitive) != 0) {
    apps.Set(kDefaults, mime, id);
    changeApps = true;
  }
  if (changeApps) {
    ok = WriteFileAtomically(listPath, apps.Bytes()) && ok;
    any = true;
  }

  // The helpers build their caches from the folders just written, so they must run last. notify
  // holds back only the desktop database; a changed MIME package is always passed on.
  if (mimeChanged) RunHelper(kMimeUpdater, DataHome() + QStringLiteral("/mime"));
  if (notify && (desktopChanged || changeApps))
    RunHelper(kDesktopUpdater, DataHome() + QStringLiteral("/applications"));
  if (wrote) *wrote = any;
  return ok;
}

bool CSFFileAssociation::IsRegistered(const QString& extension) const {
  const TypeOf* t = FindType(extension);
  if (!t) return false;
  const QString mime = QString::fromLatin1(t->mime);
  QByteArray bytes;
  if (t->own) {
    const QString pkg = DataHome() + QStringLiteral("/mime/packages/") + DesktopFileName().chopped(8) +
                        QLatin1Char('-') + QString::fromLatin1(t->ext + 1) + QStringLiteral(".xml");
    if (!ReadFile(pkg, &bytes) || bytes != MimePackageXml(*t).toUtf8()) return false;
  }
  if (!ReadFile(DataHome() + QStringLiteral("/applications/") + DesktopFileName(), &bytes)) return false;
  KeyFile desktop;
  desktop.Parse(bytes);
  QString exec, types;
  // Compared with the line for the program's present path, so an entry left from before the
  // program was moved counts as not registered.
  if (!desktop.Get(kEntry, QStringLiteral("Exec"), &exec) || exec != ExecLine())
    return false;
  if (!desktop.Get(kEntry, QStringLiteral("MimeType"), &types) || !ListContains(SplitList(types), mime)) return false;
  if (!ReadFile(ConfigHome() + QStringLiteral("/mimeapps.list"), &bytes)) return false;
  KeyFile apps;
  apps.Parse(bytes);
  QString added, def;
  if (!apps.Get(kAdded, mime, &added) || !ListContains(SplitList(added), DesktopFileName())) return false;
  if (!t->own) return true;
  // The user's default may be unset; when set it must be us.
  return !apps.Get(kDefaults, mime, &def) || def.isEmpty() || def.compare(DesktopFileName(), Qt::CaseInsensitive) == 0;
}

// Files or entries that are already gone are no failure, so a second call can still succeed. False
// means an unknown extension, or a file that could not be removed or written.
bool CSFFileAssociation::Unregister(const QString& extension) {
  const TypeOf* t = FindType(extension);
  if (!t) return false;
  const QString mime = QString::fromLatin1(t->mime);
  bool ok = true;
  QByteArray bytes;
  bool mimeChanged = false;
  if (t->own) {
    const QString pkg = DataHome() + QStringLiteral("/mime/packages/") + DesktopFileName().chopped(8) +
                        QLatin1Char('-') + QString::fromLatin1(t->ext + 1) + QStringLiteral(".xml");
    if (QFile::exists(pkg)) {
      ok = QFile::remove(pkg) && ok;
      mimeChanged = true;
    }
  }
  // The program's own entry stays; only the type leaves it.
  const QString desktopPath = DataHome() + QStringLiteral("/applications/") + DesktopFileName();
  if (ReadFile(desktopPath, &bytes)) {
    KeyFile desktop;
    desktop.Parse(bytes);
    QString types;
    desktop.Get(kEntry, QStringLiteral("MimeType"), &types);
    QStringList list = SplitList(types);
    const int before = list.size();
    // Runs backwards so that a removal does not shift the items still to be visited; duplicates go
    // as well.
    for (int i = list.size() - 1; i >= 0; --i)
      if (list[i].compare(mime, Qt::CaseInsensitive) == 0) list.removeAt(i);
    if (list.size() != before) {
      desktop.Set(kEntry, QStringLiteral("MimeType"), JoinList(list));
      ok = WriteFileAtomically(desktopPath, desktop.Bytes()) && ok;
    }
  }
  const QString listPath = ConfigHome() + QStringLiteral("/mimeapps.list");
  if (ReadFile(listPath, &bytes)) {
    KeyFile apps;
    apps.Parse(bytes);
    bool changed = false;
    QString added, def;
    if (apps.Get(kAdded, mime, &added)) {
      QStringList list = SplitList(added);
      for (int i = list.size() - 1; i >= 0; --i)
        if (list[i].compare(DesktopFileName(), Qt::CaseInsensitive) == 0) {
          list.removeAt(i);
          changed = true;
        }
      if (list.isEmpty())
        apps.Remove(kAdded, mime);
      else
        apps.Set(kAdded, mime, JoinList(list));
    }
    // The default is cleared only when it names this program, so another one the user has chosen
    // stays.
    if (apps.Get(kDefaults, mime, &def) && def.compare(DesktopFileName(), Qt::CaseInsensitive) == 0) {
      apps.Remove(kDefaults, mime);
      changed = true;
    }
    if (changed) ok = WriteFileAtomically(listPath, apps.Bytes()) && ok;
  }
  if (mimeChanged) RunHelper(kMimeUpdater, DataHome() + QStringLiteral("/mime"));
  // Unlike in Register, this runs even when no file was changed.
  RunHelper(kDesktopUpdater, DataHome() + QStringLiteral("/applications"));
  return ok;
}

namespace {
// applicationFilePath needs an application object. Without one the path is empty, and Register
// refuses an empty path.
QString ProgramPath() {
  return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}
}  // namespace

// Returns 1 only when all writes succeeded and something had to change. A 0 can mean failure or
// that all was already in place; IsFileAssociationRegistered tells the two apart.
BOOL RegisterFileAssociation(const wchar_t* extension, const wchar_t* iconPath, int32_t notify) {
  CSFFileAssociation fa(ProgramPath());
  bool wrote = false;
  const bool ok = fa.Register(sf_text::FromWide(extension), sf_text::FromWide(iconPath), notify != 0, &wrote);
  return ok && wrote ? 1 : 0;
}

BOOL IsFileAssociationRegistered(const wchar_t* extension) {
  return CSFFileAssociation(ProgramPath()).IsRegistered(sf_text::FromWide(extension)) ? 1 : 0;
}

// The result is dropped, so callers who need to know must ask IsFileAssociationRegistered
// afterwards.
void UnregisterFileAssociation(const wchar_t* extension) {
  CSFFileAssociation(ProgramPath()).Unregister(sf_text::FromWide(extension));
}
