/*
 * Opens a web address, file or folder through the desktop's default handler, and puts the calling
 * thread to sleep. ShellOpen returns 1 if the desktop service reports success and 0 otherwise.
 */
#include "base/sfsystem.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <chrono>
#include <thread>

namespace SF_SOFT_BASE {

int CSFSystem::ShellOpen(const char* file, const char* /*parameters*/, const char* folder)
{
    if (!file || !*file)
        return 0;
    const QString text = QString::fromUtf8(file).trimmed();
    const QString lower = text.toLower();
    // Text with another scheme is not treated as a URL; it falls through to the path branch and
    // must name something that exists on disk.
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return 0;
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return 0;
        return QDesktopServices::openUrl(url) ? 1 : 0;
    }
    QString path = text;
    // Without a folder, a relative path is resolved against the process's current directory.
    if (QFileInfo(path).isRelative() && folder && *folder)
        path = QDir(QString::fromUtf8(folder)).filePath(path);
    const QFileInfo info(path);
    if (!info.exists() || !(info.isFile() || info.isDir()))
        return 0;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? 1 : 0;
}

void CSFSystem::Sleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace SF_SOFT_BASE
