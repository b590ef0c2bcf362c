// The entry's pieces that need no screen: screen scales, the daily log, the
// usage report, the working-folder deletion.
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTime>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../support/waitbound.h"

#include "logmessagehandler.h"
#include "screenscale.h"
#include "services/appdirs.h"
#include "telemetra/telemetractrl.h"
#include "usagereport.h"
#include "workfolders.h"

namespace {

// Exercises each piece through its public functions and judges it by what it leaves behind: files
// in a temporary folder, a child's wait status, or the calls a fake has recorded. The log tests
// share a fixture that redirects the data folder and the log's clock, so file names and time
// stamps are known to the second. These hooks and the telemetry instance outlive a single test, so
// they are put back before the objects they refer to go away. Logging that might hang or be killed
// by a signal runs in a forked child, which keeps the test run itself alive.
mode_t ModeOf(const QString& path)
{
    // Zeroed, so a failed stat gives mode 0 after the recorded failure and not stack garbage.
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // The mask drops the file type bits, so a regular file can be compared with plain 0600.
    return st.st_mode & 0777;
}

// A file that cannot be opened reads as empty, so a missing file shows up as a content mismatch in
// the caller.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ScreenScales, Table)
{
    // The rows sit on both sides of the dense switch: 2560 x 1600 gives 2.0, while one pixel less
    // in width, or the same width at 1400 high, stays at 1.0. An unknown size of 0 x 0 gets 1.0,
    // not the reduced scale of a small screen.
    const struct {
        int w, h;
        float layout, size;
        bool dense;
    } cases[] = {
        {1024, 728, 0.8f, 1.0f, false},  {1920, 1040, 1.0f, 1.0f, false}, {2560, 1400, 1.0f, 1.0f, false},
        {3840, 2100, 2.0f, 2.0f, true},  {2560, 1600, 2.0f, 2.0f, true},  {1280, 800, 1.0f, 1.0f, false},
        {2559, 1600, 1.0f, 1.0f, false}, {0, 0, 1.0f, 1.0f, false},
    };
    for (const auto& c : cases) {
        const ScreenScales s = ComputeScreenScales(c.w, c.h);
        EXPECT_FLOAT_EQ(s.layout, c.layout) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(s.size, c.size) << c.w << "x" << c.h;
        EXPECT_EQ(s.dense, c.dense) << c.w << "x" << c.h;
    }
    // The main window at 1024 x 728: 1024 x 640, minimum 984 x 419.
    const ScreenScales small = ComputeScreenScales(1024, 728);
    // The casts truncate: 524 x 0.8 = 419.2 becomes 419, and a scale slightly under 0.8 would turn
    // 1024 into 1023.
    EXPECT_EQ(static_cast<int>(1280 * small.layout), 1024);
    EXPECT_EQ(static_cast<int>(800 * small.layout), 640);
    EXPECT_EQ(static_cast<int>(1230 * small.layout), 984);
    EXPECT_EQ(static_cast<int>(524 * small.layout), 419);
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetDataDirOverride(dir.path());
        now = QDateTime(QDate(2024, 1, 31), QTime(23, 59, 58));
        // The lambda reads the member at each call, so a test moves the log's time just by
        // assigning to now.
        SetLogClockForTest([this]() { return now; });
    }
    // The clock hook holds a pointer to this fixture, so it has to be cleared before the fixture
    // is destroyed.
    void TearDown() override
    {
        SetLogClockForTest(nullptr);
        SetDataDirOverride(QString());
    }
    // Calls the handler directly, so the result does not depend on which handler Qt has installed.
    void Log(QtMsgType type, const QString& text) { LogMessageHandler(type, QMessageLogContext(), text); }
    QString File(const char* day) const { return dir.path() + QStringLiteral("/log/") + QLatin1String(day); }

    QTemporaryDir dir;
    // Read without a lock by the threads that log, so change it only while none are running.
    QDateTime now;
};

TEST_F(LogTest, TypesDayChangeAndEscapes)
{
    // Debug messages and empty texts are dropped before the file is opened, so none of these three
    // may create it.
    Log(QtDebugMsg, QStringLiteral("debug"));
    Log(QtInfoMsg, QString());
    Log(QtWarningMsg, QString());
    EXPECT_FALSE(QFile::exists(File("2024_01_31_log.txt")));

    Log(QtInfoMsg, QStringLiteral("first"));
    Log(QtWarningMsg, QStringLiteral("warning"));
    Log(QtDebugMsg, QStringLiteral("debug"));
    Log(QtCriticalMsg, QStringLiteral("critical"));
    // Line breaks are written as the two characters of their escape and a backslash is doubled.
    // One message thus stays on one line, and a real line break can be told from a typed \n.
    Log(QtInfoMsg, QStringLiteral("two\r\nlines\\n"));
    EXPECT_EQ(ReadAll(File("2024_01_31_log.txt")),
              QByteArray("2024_01_31_23_59_58----first\r\n2024_01_31_23_59_58----warning\r\n"
                         "2024_01_31_23_59_58----critical\r\n2024_01_31_23_59_58----two\\r\\nlines\\\\n\r\n"));
    EXPECT_EQ(ModeOf(File("2024_01_31_log.txt")), 0600u);

    // 23:59:58 plus 3 seconds is 00:00:01 on 1 February, so the day and the month both change in
    // the file name.
    now = now.addSecs(3);  // after midnight: a new file
    Log(QtInfoMsg, QStringLiteral("next day"));
    EXPECT_EQ(ReadAll(File("2024_02_01_log.txt")), QByteArray("2024_02_01_00_00_01----next day\r\n"));
}

TEST_F(LogTest, EightThreadsWriteWholeLines)
{
    constexpr int kThreads = 8, kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([this, t]() {
            const QString text = QStringLiteral("thread %1 ").arg(t) + QString(60, QLatin1Char('x'));
            for (int i = 0; i < kLines; ++i)
                Log(QtInfoMsg, text);
        });
    }
    for (auto& th : threads)
        th.join();
    const QList<QByteArray> lines = ReadAll(File("2024_01_31_log.txt")).split('\n');
    // Fatal on a mismatch, since the loop below indexes this many lines.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);  // the last is empty
    std::vector<int> perThread(kThreads, 0);
    for (int i = 0; i < kThreads * kLines; ++i) {
        const QByteArray& line = lines[i];
        ASSERT_TRUE(line.startsWith("2024_01_31_23_59_58----thread ")) << line.constData();
        // Splitting at the line feed leaves the carriage return at the end of each line.
        ASSERT_TRUE(line.endsWith(QByteArray(60, 'x') + '\r')) << line.constData();
        // The time stamp takes 19 characters, the dashes 4 and "thread " 7, so the thread's digit
        // is at index 30. This holds for at most ten threads.
        ++perThread[line.at(30) - '0'];
    }
    for (int count : perThread)
        EXPECT_EQ(count, kLines);
}

namespace {

// Runs body in a child process whose standard error is errFd, and returns
// its wait status; a child still running at the hang bound is killed and
// the test fails.
int StatusOfChild(int errFd, const std::function<void()>& body)
{
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it neither returns into the test nor runs the parent's
    // exit handlers and flushes its buffered output a second time.
    if (pid == 0) {
        ::dup2(errFd, STDERR_FILENO);
        body();
        ::_exit(0);
    }
    EXPECT_GT(pid, 0);
    int status = 0;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(progtest::kHangMs);
    // WNOHANG makes waitpid return 0 while the child is running, which lets the parent keep watch
    // on the time limit. After a kill, the blocking wait collects the child so that no zombie
    // remains.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > bound) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "logging to standard error did not return";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

}  // namespace

// Errors go to standard error as well as the log; when that is a pipe or a
// socket (a service's journal) nobody empties, or one nobody reads any
// more, the threads that log (the GUI thread among them) go on and the
// program is not ended by SIGPIPE. The daily log still gets every line.
TEST_F(LogTest, ErrorsToAFullOrClosedPipeNeitherHangNorEndTheProgram)
{
    constexpr int kThreads = 4, kLines = 50;
    // Runs in the child on its copy of the fixture, but writes to the same file on disk, which is
    // how the parent can count the lines afterwards.
    const auto logFromThreads = [this]() {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([this, t]() {
                const QString text = QStringLiteral("error %1 ").arg(t) + QString(1000, QLatin1Char('e'));
                for (int i = 0; i < kLines; ++i)
                    Log(QtCriticalMsg, text);
            });
        }
        for (auto& th : threads)
            th.join();
    };
    const struct {
        const char* name;
        bool socket;
        bool readerGone;
    } cases[] = {{"full pipe", false, false},
                 {"closed pipe", false, true},
                 {"full socket", true, false},
                 {"closed socket", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty log; otherwise the counts of earlier cases would add up.
        QFile::remove(File("2024_01_31_log.txt"));
        int fds[2];
        ASSERT_EQ(c.socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : ::pipe(fds), 0);
        // The reading end is closed before the fork, so the child inherits no copy of it and a
        // write really meets a broken pipe.
        if (c.readerGone) {
            ::close(fds[0]);
            // Marks the end as closed, so the clean-up below does not close the same number again.
            fds[0] = -1;
        } else {
            // Filled to the brim, then waiting again as a terminal's pipe does.
            ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
            const std::vector<char> chunk(4096, 'f');
            // Non-blocking writes fail once the buffer is full, which ends the loop. The flag is
            // then cleared on the open file the child shares, so a plain write there would block.
            while (::write(fds[1], chunk.data(), chunk.size()) > 0) {}
            ASSERT_EQ(::fcntl(fds[1], F_SETFL, 0), 0);
        }
        const int status = StatusOfChild(fds[1], logFromThreads);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the process ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        // The texts hold no line feed, so this counts whole messages: 4 x 50 = 200.
        EXPECT_EQ(ReadAll(File("2024_01_31_log.txt")).count('\n'), kThreads * kLines);
        ::close(fds[1]);
        if (fds[0] >= 0)
            ::close(fds[0]);
    }
}

namespace {

class FakeTelemetra : public TelemetraCtrl {
public:
    void WriteOperateLog(int category, int item, const QString& text) override
    {
        // Records the codes in call order, then passes the call on so that the real method runs
        // too.
        calls.emplace_back(category, item);
        TelemetraCtrl::WriteOperateLog(category, item, text);
    }
    std::vector<std::pair<int, int>> calls;
};

}  // namespace

TEST(UsageReport, EachNameOnceAndUnknownNamesNever)
{
    FakeTelemetra fake;
    TelemetraCtrl::SetInstanceForTest(&fake);
    ReportUsageOnce("LocalPlay");  // before the names are marked: not sent
    // Arms the names; the call before it must not have used up LocalPlay's single report.
    MarkUsageNamesUnsent();
    // The screens name the feature; its code is the program's own.
    for (int i = 0; i < 10; ++i)
        ReportUsageOnce("LocalPlay");
    ReportUsageOnce("DiskDownload");
    ReportUsageOnce("DiskDownload");
    ReportUsageOnce("Setting");
    ReportUsageOnce("NoSuchFeature");
    ReportUsageOnce(nullptr);
    // Start-up counts the local disk with its code.
    ReportUsageOnce("LocalDisk", 1, 0);
    // The call with explicit codes has already used this name, so the lookup by name sends nothing
    // more.
    ReportUsageOnce("LocalDisk");
    ReportUsageOnce("NoSuchFeature", 9, 9);
    TelemetraCtrl::SetInstanceForTest(nullptr);
    // One pair per known name in order of first use: LocalPlay, DiskDownload, Setting, LocalDisk.
    // Explicit codes do not get an unknown name through.
    const std::vector<std::pair<int, int>> want = {{4, 0}, {4, 2}, {6, 0}, {1, 0}};
    EXPECT_EQ(fake.calls, want);
}

TEST(UsageReport, FileOnlyAfterOptInWithTheCountsAndNoSecret)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/log");
    const QString file = folder + QLatin1Char('/') + TelemetraCtrl::ReportFileName();
    TelemetraCtrl ctrl;
    ctrl.SetReportFolder(folder);
    ctrl.SetSoftwareVersion(QStringLiteral("0.1.0"));
    ctrl.SetUserOperateURL(QStringLiteral("/QWRS/rest/buriedpoint/tool/platformuse/add"));
    ctrl.SetToolID(3);
    ctrl.WriteOperateLog(0, 0, QStringLiteral("secret text"));
    ctrl.WriteOperateLog(1, 0, QString());
    ctrl.WriteOperateLog(0, 1, QString());
    // Without the opt-in the call reports false and writes nothing, but the three operations
    // logged so far are kept for the later report.
    EXPECT_FALSE(ctrl.ReportOnceManual());
    EXPECT_FALSE(QFile::exists(file));

    ctrl.JoinExperiencePlan(true);
    ASSERT_TRUE(ctrl.ReportOnceManual());
    EXPECT_FALSE(ctrl.ReportOnceManual());  // once per run
    EXPECT_EQ(ModeOf(file), 0600u);
    const QByteArray bytes = ReadAll(file);
    EXPECT_FALSE(bytes.contains("secret")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("QWRS")) << bytes.constData();
    // Bytes that are not valid JSON end up as an empty array here, so the size check below catches
    // them too.
    const QJsonArray ops = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("operations")).toArray();
    ASSERT_EQ(ops.size(), 3);
    const int want[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ops[i].toObject().value(QStringLiteral("category")).toInt(), want[i][0]);
        EXPECT_EQ(ops[i].toObject().value(QStringLiteral("item")).toInt(), want[i][1]);
        EXPECT_EQ(ops[i].toObject().value(QStringLiteral("count")).toInt(), 1);
    }
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The working folders are made with the folders above them; what cannot be
// made is named with the reason, and the level that failed when it lies
// above. A data folder that cannot be made is told once, not per folder.
TEST(WorkFolders, MakesTheFoldersAndNamesEachOneThatCannotBeMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/a/data");
    EXPECT_EQ(MakeWorkFolders(root), QStringList());
    for (const char* sub : {"Thumbnails", "Pictures", "Movies", "Index"})
        EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + QLatin1String(sub)).isDir()) << sub;
    EXPECT_EQ(MakeWorkFolders(root), QStringList()) << "folders that are there";

    // Taken from the system, so the expected text matches its wording for this error.
    const QString notADir = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    // An empty file takes the place of the Index folder, so the path exists but is no directory.
    // The other three folders must still succeed and go unreported.
    ASSERT_TRUE(QDir(root + QStringLiteral("/Index")).removeRecursively());
    QFile index(root + QStringLiteral("/Index"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.close();
    EXPECT_EQ(MakeWorkFolders(root), QStringList(root + QStringLiteral("/Index: ") + notADir));

    // The data folder itself now lies below a plain file. One entry is expected, not four, with
    // the level that failed in brackets.
    const QString below = root + QStringLiteral("/Index/data");
    EXPECT_EQ(MakeWorkFolders(below),
              QStringList(below + QStringLiteral(": ") + notADir + QStringLiteral(" (making ") + index.fileName() +
                          QLatin1Char(')')));
}

TEST(WorkFolders, RefusesBadRootsAndFollowsNoLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/data");
    const QString outside = dir.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Thumbnails/sub")));
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile canary(outside + QStringLiteral("/canary"));
    ASSERT_TRUE(canary.open(QIODevice::WriteOnly));
    canary.close();
    // One link lies deep inside a folder to be deleted and the next one is itself a working
    // folder; both lead to the canary's folder.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/Thumbnails/sub/link")));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/Index")));

    // An empty name would mean the root itself, ".." the folder above it, and a relative root
    // would depend on the current directory.
    const struct {
        QString root, name;
    } refused[] = {{QString(), QStringLiteral("Thumbnails")},
                   {QStringLiteral("relative/data"), QStringLiteral("Thumbnails")},
                   {root, QString()},
                   {root, QStringLiteral("..")},
                   {root, QStringLiteral("a/b")}};
    for (const auto& r : refused)
        EXPECT_FALSE(DeleteWorkFolder(r.root, r.name)) << r.root.toStdString() << " " << r.name.toStdString();

    EXPECT_TRUE(DeleteWorkFolder(root, QStringLiteral("Thumbnails")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Thumbnails")));
    EXPECT_TRUE(DeleteWorkFolder(root, QStringLiteral("Index")));  // the link goes, not its target
    // isSymLink looks at the link itself, whereas an existence check would follow it to the
    // target.
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/Index")).isSymLink());
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/canary")));
    // A folder that is not there counts as deleted, so the deletion can be repeated.
    EXPECT_TRUE(DeleteWorkFolder(root, QStringLiteral("Missing")));
}
