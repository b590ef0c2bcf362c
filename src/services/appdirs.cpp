#include "services/appdirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <mutex>

namespace {

std::mutex g_dirsLock;          // guards the two overrides and the cache below
QString g_programDirOverride;   // guarded by g_dirsLock
QString g_dataDirOverride;      // guarded by g_dirsLock
QString g_dataDirCache;         // guarded by g_dirsLock; the decided folder, once known
QString g_dataDirCacheFor;      // guarded by g_dirsLock; the program folder it was decided for
bool g_installedCache = false;  // guarded by g_dirsLock; whether g_installedCacheFor is installed
QString g_installedCacheFor;    // guarded by g_dirsLock; the program folder looked at, once known

QString DetectProgramDir() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe.symLinkTarget()).absolutePath();
}

QString Clean(const QString& dir) {
    QString out = QDir::cleanPath(QDir::fromNativeSeparators(dir));
    while (out.size() > 1 && out.endsWith(QLatin1Char('/'))) {
        out.chop(1);
    }
    return out;
}

// A folder is writable when a file can really be created in it; the mode bits
// alone say nothing for root or for read-only mounts.
bool CanWriteInto(const QString& dir) {
    QTemporaryFile probe(dir + QStringLiteral("/.orvane_probe_XXXXXX"));
    return probe.open();
}

// The file whose presence marks a folder of runtime files.
const char kResourceMark[] = "/Lang_0.xml";

// relative: ORVANE_RESOURCES_FROM_BIN or ORVANE_LIBRARIES_FROM_BIN, the
// installed folders relative to the installed program folder, as the build
// was configured to install them (defined by CMake).
QString Below(const QString& programDir, const char* relative) {
    return Clean(programDir + QLatin1Char('/') + QLatin1String(relative));
}

// Installed: no runtime files beside the program, and the installed ones
// where the prefix keeps them.
bool InstalledLayoutOf(const QString& programDir) {
    if (programDir.isEmpty() || QFileInfo::exists(programDir + QLatin1String(kResourceMark))) {
        return false;
    }
    return QFileInfo::exists(Below(programDir, ORVANE_RESOURCES_FROM_BIN) + QLatin1String(kResourceMark));
}

// InstalledLayoutOf, looked at once for a program folder: the skin and page
// look-ups ask for every picture they load.
bool InstalledLayout(const QString& programDir) {
    {
        std::lock_guard<std::mutex> lock(g_dirsLock);
        if (!g_installedCacheFor.isNull() && g_installedCacheFor == programDir) {
            return g_installedCache;
        }
    }
    const bool installed = InstalledLayoutOf(programDir);
    std::lock_guard<std::mutex> lock(g_dirsLock);
    g_installedCache = installed;
    g_installedCacheFor = programDir;
    return installed;
}

}  // namespace

QString GetProgramDir() {
    {
        std::lock_guard<std::mutex> lock(g_dirsLock);
        if (!g_programDirOverride.isEmpty()) {
            return g_programDirOverride;
        }
    }
    return Clean(DetectProgramDir());
}

std::wstring GetProgramDirW() { return GetProgramDir().toStdWString(); }

QString GetResourceDir() {
    const QString programDir = GetProgramDir();
    return InstalledLayout(programDir) ? Below(programDir, ORVANE_RESOURCES_FROM_BIN) : programDir;
}

QString GetLibraryDir() {
    const QString programDir = GetProgramDir();
    return InstalledLayout(programDir) ? Below(programDir, ORVANE_LIBRARIES_FROM_BIN) : programDir;
}

QString GetDataDir() {
    const QString programDir = GetProgramDir();
    {
        std::lock_guard<std::mutex> lock(g_dirsLock);
        if (!g_dataDirOverride.isEmpty()) {
            return g_dataDirOverride;
        }
        if (!g_dataDirCache.isEmpty() && g_dataDirCacheFor == programDir) {
            return g_dataDirCache;
        }
    }
    QString decided = programDir;
    if (programDir.isEmpty() || InstalledLayout(programDir) || !CanWriteInto(programDir)) {
        decided = Clean(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QDir().mkpath(decided);
    }
    std::lock_guard<std::mutex> lock(g_dirsLock);
    g_dataDirCache = decided;
    g_dataDirCacheFor = programDir;
    return decided;
}

std::wstring GetDataDirW() { return GetDataDir().toStdWString(); }

SettingPath FindSettingPath(const QString& setting)
{
    SettingPath where;
    if (setting.isEmpty()) {
        return where;
    }
    QStringList candidates;
    if (QDir::isAbsolutePath(setting)) {
        candidates << setting;
    } else {
        for (const QString& base : {GetDataDir(), GetProgramDir()}) {
            const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + setting);
            if (!candidates.contains(candidate)) {
                candidates << candidate;
            }
        }
    }
    for (const QString& candidate : candidates) {
        where.lookedIn << candidate;
        if (QFileInfo::exists(candidate)) {
            where.path = candidate;
            where.found = true;
            return where;
        }
    }
    where.path = candidates.first();
    return where;
}

QString LookedInText(const SettingPath& where) { return where.lookedIn.join(QStringLiteral(", ")); }

void SetProgramDirOverride(const QString& dir) {
    std::lock_guard<std::mutex> lock(g_dirsLock);
    g_programDirOverride = dir.isEmpty() ? QString() : Clean(dir);
}

void SetDataDirOverride(const QString& dir) {
    std::lock_guard<std::mutex> lock(g_dirsLock);
    g_dataDirOverride = dir.isEmpty() ? QString() : Clean(dir);
}
