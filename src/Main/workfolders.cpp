#include "workfolders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

#include "base/sffile.h"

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
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return true;
    if (!S_ISDIR(st.st_mode)) {
        // A link or file in the folder's place: the entry goes, its target stays.
        return ::unlink(path.constData()) == 0;
    }
    SF_SOFT_BASE::CSFFile::DeleteDirectory(path.constData());
    return ::lstat(path.constData(), &st) != 0;
}
