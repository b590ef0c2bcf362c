// The environment a test starts the real program binary in: a home and a
// runtime folder of the test's own (so its settings, data folder and local
// channel are private), the XDG folders that follow from that home, no GLX
// driver, and the display the test runs on.
#pragma once

#include <QProcessEnvironment>
#include <QString>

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

}  // namespace progtest
