/*
 * Collects Qt log messages during the test run and, when it ends, reports a failure for each line
 * that contains a remembered secret. Messages may come from several threads, so one mutex guards
 * both the lines and the secrets.
 */
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <set>

#include "testsupport.h"

namespace {

QMutex g_logLock;
QStringList g_lines;
std::set<std::string> g_secrets;

void Capture(QtMsgType, const QMessageLogContext&, const QString& text) {
    QMutexLocker lock(&g_logLock);
    g_lines << text;
}

class LogSecretsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qInstallMessageHandler(&Capture); }
    void TearDown() override {
        // Taken out before the lock: a Qt message raised during the checks would otherwise enter
        // Capture and wait for a mutex this thread already holds.
        qInstallMessageHandler(nullptr);
        QMutexLocker lock(&g_logLock);
        for (const QString& line : g_lines) {
            for (const std::string& secret : g_secrets) {
                EXPECT_FALSE(line.contains(QString::fromStdString(secret)))
                    << "a secret reached the log: " << line.toStdString();
            }
        }
    }
};

const ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new LogSecretsEnvironment);

}  // namespace

void RememberSecret(const std::string& secret) {
    QMutexLocker lock(&g_logLock);
    // An empty string must not be added, since it is contained in any line.
    g_secrets.insert(secret);
}

QStringList CapturedLogLines() {
    QMutexLocker lock(&g_logLock);
    return g_lines;
}

bool ScratchDirTest::WriteBytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray ScratchDirTest::ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
