// The environment a test starts the real program binary in: a home and a
// runtime folder of the test's own (so its settings, data folder and local
// channel are private), the XDG folders that follow from that home, no GLX
// driver, and the display the test runs on.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <signal.h>
#include <sys/types.h>

namespace progtest {

inline QProcessEnvironment ProgramEnvironment(const QString& home, const QString& runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Sends sig to the program p started, only while it runs: a QProcess whose
// program has ended reports process 0, and a signal to process 0 goes to the
// test's own process group, the test runner and the whole CI job with it.
// False when the program no longer runs.
inline bool SignalProgram(QProcess& p, int sig)
{
    const qint64 pid = p.processId();
    if (p.state() != QProcess::Running || pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), sig) == 0;
}

}  // namespace progtest
