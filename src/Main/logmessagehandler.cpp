#include "logmessagehandler.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/appdirs.h"

namespace {

std::function<QDateTime()>& LogClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime Now()
{
    const auto& clock = LogClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

}  // namespace

void SetLogClockForTest(std::function<QDateTime()> clock) { LogClock() = std::move(clock); }

QString EscapeLogText(const QString& message)
{
    QString out;
    out.reserve(message.size());
    for (const QChar c : message) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

void LogMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Info, warnings and errors; debug output stays out.
    if (type == QtDebugMsg || message.isEmpty())
        return;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    const QString folder = GetDataDir() + QStringLiteral("/log");
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    const QDateTime now = Now();
    const QString path = QStringLiteral("%1%2_log.txt").arg(folder + QLatin1Char('/'), now.toString(QStringLiteral("yyyy_MM_dd")));
    const QByteArray line = (now.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) + QStringLiteral("----") +
                             EscapeLogText(message) + QStringLiteral("\r\n"))
                                .toUtf8();
    // Created 0600; a link in its place is not followed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    const char* p = line.constData();
    size_t left = static_cast<size_t>(line.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}
