/*
 * Collects the Qt messages of the run in one locked list and gives each test a temporary folder
 * with helpers to fill it. The environment starts the capture before the first test; the fixture's
 * SetUp makes the folder and then empties the list, so a test starts without the lines of the one
 * before. The path helpers put the folder in front of a relative path and need SetUp to have run.
 */
#include "filestestsupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>

namespace {

QMutex g_logLock;
QStringList g_lines;

void Capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&g_logLock);
    g_lines << text;
}

class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qInstallMessageHandler(&Capture); }
    void TearDown() override { qInstallMessageHandler(nullptr); }
};

// Registered during static initialisation, so it is in place before main runs the tests;
// GoogleTest takes ownership of the environment.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

void MakeParents(const std::string& path)
{
    // Starts at 1 to pass over the leading slash and leaves out what follows the last one:
    // /tmp/a/b.dav makes /tmp and /tmp/a. For a folder that exists mkdir just fails, which is
    // ignored.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0755);
}

}  // namespace

QStringList CapturedLog()
{
    QMutexLocker lock(&g_logLock);
    return g_lines;
}

void ClearLog()
{
    QMutexLocker lock(&g_logLock);
    g_lines.clear();
}

bool LogContains(const QString& text)
{
    QMutexLocker lock(&g_logLock);
    for (const QString& line : g_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void ScratchFolderTest::SetUp()
{
    const QString base = qEnvironmentVariable("ORVANE_TEST_TMP", QDir::tempPath());
    QDir().mkpath(base);
    m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/files-XXXXXX"));
    ASSERT_TRUE(m_dir->isValid());
    m_root = QDir::cleanPath(m_dir->path()).toStdString();
    ClearLog();
}

void ScratchFolderTest::TearDown()
{
    // Destroying the QTemporaryDir deletes the folder with its files.
    m_dir.reset();
}

std::wstring ScratchFolderTest::WRoot() const
{
    return QString::fromStdString(m_root).toStdWString();
}

void ScratchFolderTest::Touch(const std::string& rel) const
{
    const std::string path = m_root + "/" + rel;
    MakeParents(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

void ScratchFolderTest::MakeFolder(const std::string& rel) const
{
    // The closing slash makes MakeParents create the last folder as well.
    const std::string path = m_root + "/" + rel + "/";
    MakeParents(path);
}

std::wstring ScratchFolderTest::W(const std::string& rel) const
{
    return QString::fromStdString(m_root + "/" + rel).toStdWString();
}

std::wstring ScratchFolderTest::Pattern(const std::string& rel) const
{
    const std::string folder = rel.empty() ? m_root : m_root + "/" + rel;
    return QString::fromStdString(folder + "/*.*").toStdWString();
}
