#include "logmessagehandler.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <mutex>

#include <tolvane/logfilter.h>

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

// Writes all of the bytes to the descriptor, looping over short writes; on
// a descriptor that does not wait, what does not fit now is dropped. A
// socket is sent to without waiting and without SIGPIPE.
void WriteWhole(int fd, const QByteArray& bytes, bool socket = false)
{
    const char* p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = socket ? ::send(fd, p, left, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Writes to standard error in pieces of at most PIPE_BUF bytes, each only
// while poll says there is room for it: a pipe with room takes such a piece
// whole without waiting. The lock keeps the program's own writers from
// filling the room between the look and the write.
void WriteWhileRoom(const QByteArray& bytes)
{
    static std::mutex pieces;
    std::lock_guard<std::mutex> hold(pieces);
    const char* p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        struct pollfd room {STDERR_FILENO, POLLOUT, 0};
        if (::poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0)
            return;
        const ssize_t n = ::write(STDERR_FILENO, p, std::min<size_t>(left, PIPE_BUF));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Writes to standard error without waiting and without SIGPIPE: a pipe
// nobody empties must not hold up the thread that logs (the GUI thread
// among them), and one nobody reads any more must not end the program.
// What does not fit is dropped. Called with no lock held.
void WriteToStandardError(const QByteArray& bytes)
{
    struct stat st {};
    if (::fstat(STDERR_FILENO, &st) != 0)
        return;
    // SIGPIPE is held back on this thread for the write; one the write
    // raises is taken back before it is let through again.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;

    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        WriteWhole(STDERR_FILENO, bytes);  // a file never waits for a reader
    } else if (S_ISSOCK(st.st_mode)) {
        WriteWhole(STDERR_FILENO, bytes, true);
    } else {
        // A pipe or a terminal: opened anew, so that not waiting is this
        // write's own and not a change to the descriptor the program shares
        // with whoever started it. A pipe with no reader cannot be opened.
        const int fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            WriteWhole(fd, bytes);
            ::close(fd);
        } else if (errno != ENXIO) {
            // Not ours to open again (a pipe of another user's, handed to a
            // program started under this user's name): written in pieces
            // a pipe takes whole, each only while it has room.
            WriteWhileRoom(bytes);
        }
    }

    if (!pendingBefore) {
        const struct timespec now {};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {}
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

QMutex& LogLock()
{
    static QMutex mutex;
    return mutex;
}

// Appends one line of text to today's file. The caller holds LogLock().
void AppendToDailyLog(const QString& message)
{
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
    WriteWhole(fd, line);
    ::close(fd);
}

// The platform plugin's warnings say why the display could not be used
// ("could not connect to display"); the fatal message that follows them
// only says that no plugin could start. The last few are kept (guarded by
// the handler's mutex) and go to standard error before a fatal message.
constexpr int kPlatformWarningsKept = 4;

QStringList& PlatformWarnings()
{
    static QStringList warnings;
    return warnings;
}

bool IsPlatformWarning(QtMsgType type, const QMessageLogContext& context)
{
    return type == QtWarningMsg && context.category != nullptr &&
           QLatin1String(context.category).startsWith(QLatin1String("qt.qpa"));
}

// The key library's lines, as its base library hands them over: into the
// daily log, with the level, the source file (the project's relative path),
// the line and the function.
void WriteLibraryLogLine(const Velnor::Tolva::LogRecord& record)
{
    const QString line = QLatin1Char('[') + QString::number(record.level) + QStringLiteral("] ") +
                         QString::fromStdString(record.file) + QLatin1Char(':') + QString::number(record.line) +
                         QLatin1Char(' ') + QString::fromStdString(record.function) + QStringLiteral(": ") +
                         QString::fromStdString(record.text);
    QMutexLocker lock(&LogLock());
    AppendToDailyLog(line);
}

}  // namespace

void WriteLayerLogLine(const char* line)
{
    if (line == nullptr || line[0] == 0)
        return;
    QMutexLocker lock(&LogLock());
    AppendToDailyLog(QString::fromUtf8(line));
}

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

void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Info, warnings and errors; debug output stays out.
    if (type == QtDebugMsg || message.isEmpty())
        return;
    QByteArray toTerminal;
    {
        QMutexLocker lock(&LogLock());
        if (IsPlatformWarning(type, context)) {
            QStringList& kept = PlatformWarnings();
            kept.append(message);
            while (kept.size() > kPlatformWarningsKept)
                kept.removeFirst();
        }
        // Errors also reach whoever started the program from a terminal,
        // whatever becomes of the log file.
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            QString text;
            if (type == QtFatalMsg) {
                for (const QString& warning : PlatformWarnings())
                    text += warning + QLatin1Char('\n');
                PlatformWarnings().clear();
            }
            text += message;
            if (!text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
            toTerminal = text.toLocal8Bit();
        }
        AppendToDailyLog(message);
    }
    // After the lock: a fatal message ends the process when this returns.
    if (!toTerminal.isEmpty())
        WriteToStandardError(toTerminal);
}

void InstallProgramLog()
{
    qInstallMessageHandler(LogMessageHandler);
    Velnor::Tolva::setLogSink(&WriteLibraryLogLine);
}
