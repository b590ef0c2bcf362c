/*
 * Makes the working folders level by level and deletes single ones by name. MakeWorkFolders
 * gathers one message for each folder that MakeFolder cannot make, and gives up early if the data
 * folder itself fails. DeleteWorkFolder checks its arguments first, then picks the way to delete
 * by what kind of entry it finds.
 */
#include "workfolders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/sffile.h"

namespace {

// Makes folder and the folders missing above it. Empty when it is there,
// else the line MakeWorkFolders gives for it.
QString MakeFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    int from = 1;  // the root is there
    // Each turn makes one level: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the leading
    // slash, which would give an empty level.
    while (true) {
        const int slash = clean.indexOf(QLatin1Char('/'), from);
        const QString level = slash < 0 ? clean : clean.left(slash);
        const QByteArray path = QFile::encodeName(level);
        int error = 0;
        struct stat st {};
        // Making first and asking afterwards means that a folder another process has just made is
        // no error. stat follows links, so a link to a folder will do as well, while a plain file
        // gives ENOTDIR.
        if (::mkdir(path.constData(), 0777) != 0) {
            error = errno;
            if (error == EEXIST)
                error = ::stat(path.constData(), &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
        }
        if (error != 0) {
            QString line = clean + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
            if (level != clean)
                line += QStringLiteral(" (making %1)").arg(level);
            return line;
        }
        if (slash < 0)
            return QString();
        from = slash + 1;
    }
}

}  // namespace

QStringList MakeWorkFolders(const QString& dataDir)
{
    QStringList failed;
    const QString data = MakeFolder(dataDir);
    if (!data.isEmpty())
        return {data};
    for (const char* sub : {"Thumbnails", "Pictures", "Movies", "Index"}) {
        const QString line = MakeFolder(dataDir + QLatin1Char('/') + QLatin1String(sub));
        if (!line.isEmpty())
            failed << line;
    }
    return failed;
}

bool DeleteWorkFolder(const QString& root, const QString& name)
{
    if (root.isEmpty() || !QDir::isAbsolutePath(root)) {
        qInfo().noquote() << "Folder deletion refused: the root" << root << "is empty or relative";
        return false;
    }
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        qInfo().noquote() << "Folder deletion refused: bad folder name" << name;
        return false;
    }
    const QByteArray path = QFile::encodeName(QDir::cleanPath(root) + QLatin1Char('/') + name);
    // lstat describes a link itself, so a link to a folder is not taken for a folder below.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return true;
    if (!S_ISDIR(st.st_mode)) {
        // A link or file in the folder's place: the entry goes, its target stays.
        return ::unlink(path.constData()) == 0;
    }
    SF_SOFT_BASE::CSFFile::DeleteDirectory(path.constData());
    // Success is judged by looking again, not by what DeleteDirectory reports.
    return ::lstat(path.constData(), &st) != 0;
}
