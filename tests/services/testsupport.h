// Shared helpers of the services tests: a scratch folder per test that also
// serves as program and data folder, and a record of secrets that must never
// reach a log line.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "services/appdirs.h"

// Secrets used by the tests; the environment checks every captured log line
// against them when the run ends.
void RememberSecret(const std::string& secret);
// Log lines captured so far (Qt messages of every kind).
QStringList CapturedLogLines();

class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray base = qgetenv("ORVANE_TEST_TMP");
        const QString root = base.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(base);
        QDir().mkpath(root);
        m_dir = std::make_unique<QTemporaryDir>(root + QStringLiteral("/services-XXXXXX"));
        ASSERT_TRUE(m_dir->isValid());
        SetProgramDirOverride(m_dir->path());
        SetDataDirOverride(m_dir->path());
    }
    void TearDown() override {
        SetProgramDirOverride(QString());
        SetDataDirOverride(QString());
    }
    QString Dir() const { return m_dir->path(); }
    QString Path(const QString& rel) const { return m_dir->path() + QLatin1Char('/') + rel; }

    static bool WriteBytes(const QString& path, const QByteArray& data);
    static QByteArray ReadBytes(const QString& path);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
