// The program tests' outside tools (ffmpeg, davwrite, xdotool, xprop, ...)
// and their waits for something that is not an event of the GUI loop, each
// ended by the hang bound (waitbound.h) with a message saying what was waited
// for. A tool still running at the bound is killed, so that a hung tool fails
// the test that ran it instead of holding the test program until CTest's
// time-out.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <string>

#include "waitbound.h"

namespace progtest {

// How a tool ended.
struct ToolRun {
    bool ok = false;      // it exited with 0 within the bound
    bool hung = false;    // it was still running at the bound and was killed
    QByteArray output;    // its standard output, up to its end or kill (empty when forwarded)
    std::string failure;  // what went wrong, for a failure message; empty when ok
};

// The tool's command line as a failure message shows it.
inline std::string CommandLine(const QString& program, const QStringList& args)
{
    return (QStringList(program) << args).join(QLatin1Char(' ')).toStdString();
}

// Runs program to its end within ms; its output is kept, or forwarded to the
// test's own output when forward is set.
inline ToolRun RunBounded(const QString& program, const QStringList& args, bool forward = false,
                          int ms = kHangMs)
{
    ToolRun run;
    const std::string command = CommandLine(program, args);
    QProcess p;
    p.setProcessChannelMode(forward ? QProcess::ForwardedChannels : QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForStarted(ms)) {
        run.failure = command + " did not start: " + p.errorString().toStdString();
        return run;
    }
    if (!p.waitForFinished(ms)) {
        run.hung = p.state() != QProcess::NotRunning;
        p.kill();
        p.waitForFinished(ms);
        run.output = p.readAllStandardOutput();
        run.failure = command + " did not finish within " + std::to_string(ms) + " ms: " +
                      (run.hung ? "killed" : p.errorString().toStdString());
        return run;
    }
    run.output = p.readAllStandardOutput();
    run.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!run.ok)
        run.failure = command + (p.exitStatus() == QProcess::NormalExit
                                     ? " exited with " + std::to_string(p.exitCode())
                                     : std::string(" crashed"));
    return run;
}

// The MD5 of every picture of a file as the ffmpeg command decodes it (an
// MP4's edit list followed, as players do), in display order, as I420;
// empty, with a test failure, when it cannot be decoded.
inline QStringList PictureDigests(const QString& path)
{
    const ToolRun run =
        RunBounded(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                    path, QStringLiteral("-an"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                    QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
    QStringList digests;
    if (!run.ok) {
        ADD_FAILURE() << run.failure;
        return digests;
    }
    for (const QByteArray& line : run.output.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        digests << QString::fromLatin1(line.mid(line.lastIndexOf(',') + 1).trimmed());
    }
    return digests;
}

// Asks done until it holds or ms have passed, giving other processes the
// time between (for waits on a server or a child, not on the GUI loop):
// true at the first yes; asked once more when the time is up.
template <class Done>
bool PollUntil(Done done, int ms = kHangMs)
{
    const QDeadlineTimer bound(ms);
    while (!bound.hasExpired()) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

}  // namespace progtest
