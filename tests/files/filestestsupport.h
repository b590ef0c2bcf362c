// Helpers of the file tests: a scratch folder per test, files made in it by
// byte path, and the log lines of the run.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <string>

#include <QTemporaryDir>

// Log lines captured since the last ClearLog (Qt messages of every kind).
QStringList CapturedLog();
void ClearLog();
bool LogContains(const QString& text);

class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder as UTF-8 bytes, without a trailing "/".
    const std::string& Root() const { return m_root; }
    std::wstring WRoot() const;
    // Creates an empty file (and its folders) at Root()/rel; rel is bytes.
    void Touch(const std::string& rel) const;
    void MakeFolder(const std::string& rel) const;
    // The wide path of Root()/rel.
    std::wstring W(const std::string& rel) const;
    // The find pattern of Root()/rel ("<folder>/*.*").
    std::wstring Pattern(const std::string& rel = std::string()) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_root;
};
