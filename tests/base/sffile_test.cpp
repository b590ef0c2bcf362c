// Files, folders, free space and the shell hand-off.
#include "base/sffile.h"
#include "base/sfsystem.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>
#include <QUrl>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace SF_SOFT_BASE;

namespace {

// A scratch folder that lives as long as its object. The constructor makes a folder with a unique
// name; the destructor removes it with everything in it, through the same CSFFile::DeleteDirectory
// that a test below checks. When no folder could be made, m_path stays empty and nothing is
// deleted.
class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("ORVANE_TEST_TMP");
        std::string root = base && *base ? base : "/tmp";
        std::error_code made;
        // The error_code overload does not throw; a root that cannot be made shows up as a failing
        // mkdtemp below.
        std::filesystem::create_directories(root, made);
        std::string pattern = root + "/sffileXXXXXX";
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer with its own
        // terminating zero.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()))
            m_path = buf.data();
    }
    ~TempDir()
    {
        if (!m_path.empty())
            CSFFile::DeleteDirectory(m_path.c_str());
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Returns void because the ASSERT macros leave the function with a plain return. A failure ends
// this helper and is recorded, but the calling test goes on.
void WriteFile(const std::string& path, const std::string& content)
{
    CSFFile f;
    ASSERT_EQ(f.Open(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS), 1) << path;
    ASSERT_EQ(f.Write(content.data(), static_cast<uint32_t>(content.size())), content.size());
}

bool Exists(const std::string& path)
{
    // lstat looks at the name itself, so a link counts as existing even when its target is gone.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(CSFFileTest, SparseFileBeyondFourGiB)
{
    TempDir dir;
    const std::string path = dir / "big.bin";
    const int64_t fiveGiB = int64_t(5) << 30;
    {
        CSFFile f;
        ASSERT_EQ(f.Open(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW), 1);
        // Writing after a seek past the end leaves a hole, so a file system with sparse files
        // stores little more than the last four bytes. Starting at fiveGiB - 4, the write ends at
        // exactly 5 GiB.
        ASSERT_EQ(f.Seek(fiveGiB - 4, FILE_BEGIN), 1);
        ASSERT_EQ(f.Write("tail", 4), 4u);
        uint32_t high = 0, low = 0;
        ASSERT_EQ(f.SeekToEnd(&high, &low), 1);
        // 5 GiB is 0x140000000: the high half is 1 and the low half 0x40000000. A size cut to 32
        // bits would read as 1 GiB.
        EXPECT_EQ((uint64_t(high) << 32) | low, uint64_t(fiveGiB));
        EXPECT_EQ(high, 1u);
        // A positive offset from the end counts backwards.
        ASSERT_EQ(f.Seek(10, FILE_END), 1);
        int64_t pos = 0;
        ASSERT_EQ(f.GetPosition(&pos), 1);
        EXPECT_EQ(pos, fiveGiB - 10);
        // From fiveGiB - 10, six bytes forward land on fiveGiB - 4, the first byte of "tail". Only
        // four of the eight bytes asked for are left there.
        ASSERT_EQ(f.Seek(6, FILE_CURRENT), 1);
        char buf[8] = {};
        EXPECT_EQ(f.Read(buf, sizeof buf), 4u);  // short read at the end
        EXPECT_EQ(std::string(buf, 4), "tail");
        EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
        EXPECT_EQ(f.Seek(-1, FILE_BEGIN), 0);  // a failed move is reported
        EXPECT_EQ(f.Close(), 1);
        EXPECT_EQ(f.Close(), -1);
    }
    struct stat st {};
    // Stat answers 0 or -1 like the system call, while Open, Seek and DeleteFile answer 1 for
    // success.
    ASSERT_EQ(CSFFile::Stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, fiveGiB);
    EXPECT_EQ(CSFFile::DeleteFile(path.c_str()), 1);
    EXPECT_EQ(CSFFile::Stat(path.c_str(), &st), -1);
}

TEST(CSFFileTest, SeekFromTheEndRefusesTheMostNegativeOffset)
{
    TempDir dir;
    const std::string path = dir / "small.bin";
    WriteFile(path, "0123456789");
    CSFFile f;
    ASSERT_EQ(f.Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), 1);
    // Starting at 4, neither the beginning nor the end (10), lets the last check tell an untouched
    // position from a reset one.
    ASSERT_EQ(f.Seek(4, FILE_BEGIN), 1);
    // An offset from the end counts backwards, so it has to be negated for an ordinary seek, and
    // INT64_MIN has no positive counterpart in 64 bits.
    EXPECT_EQ(f.Seek(INT64_MIN, FILE_END), 0);
    int64_t pos = 0;
    ASSERT_EQ(f.GetPosition(&pos), 1);
    EXPECT_EQ(pos, 4);  // the refused move left the position alone
}

TEST(CSFFileTest, OpenModesAndClosedFile)
{
    TempDir dir;
    const std::string path = dir / "a.txt";
    CSFFile f;
    EXPECT_EQ(f.Read(nullptr, 1), 0u);
    EXPECT_EQ(f.Seek(0, FILE_BEGIN), 0);
    // A refused Open leaves the object closed and usable: the same f is opened successfully
    // further down.
    EXPECT_EQ(f.Open(path.c_str(), GENERIC_READ, 0, OPEN_EXISTING), 0);  // missing
    WriteFile(path, "hello");
    EXPECT_EQ(f.Open(path.c_str(), GENERIC_WRITE, 0, CREATE_NEW), 0);     // exists
    ASSERT_EQ(f.Open(path.c_str(), GENERIC_READ, 0, OPEN_EXISTING), 1);
    EXPECT_EQ(f.Open(path.c_str(), GENERIC_READ, 0, OPEN_EXISTING), 0);  // already open
    f.Close();
    ASSERT_EQ(f.Open(path.c_str(), GENERIC_WRITE, 0, TRUNCATE_EXISTING), 1);
    f.Close();
    struct stat st {};
    CSFFile::Stat(path.c_str(), &st);
    EXPECT_EQ(st.st_size, 0);
}

TEST(CSFFileTest, DeleteDirectoryRemovesTheTreeButNothingBehindLinks)
{
    TempDir dir;
    const std::string outside = dir / "outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    WriteFile(outside + "/keep.txt", "keep");

    const std::string tree = dir / "tree";
    ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tree + "/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tree + "/a/b").c_str(), 0755), 0);
    WriteFile(tree + "/top.txt", "1");
    WriteFile(tree + "/a/b/deep.txt", "2");
    // Both links lead out of the tree to things that must survive. Deleting has to remove the
    // links themselves; following either one would reach keep.txt.
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/a/link-to-outside").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (tree + "/file-link").c_str()), 0);

    // A nesting whose path is far longer than PATH_MAX.
    {
        int fd = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        const std::string name(200, 'n');
        // Thirty levels of a 200-byte name and a slash make about 6030 bytes, more than the 4096
        // of PATH_MAX on Linux. Each call names just one level relative to the open parent, so no
        // long path is ever passed to the system.
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
            const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            ASSERT_GE(child, 0);
            fd = child;
        }
        const int leaf = ::openat(fd, "leaf", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(leaf, 0);
        ::close(leaf);
        ::close(fd);
    }

    EXPECT_EQ(CSFFile::DeleteDirectory(tree.c_str()), 1);
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(Exists(outside + "/keep.txt"));

    // Missing folders, files and links are not listed and not removed.
    EXPECT_EQ(CSFFile::DeleteDirectory((dir / "missing").c_str()), 0);
    EXPECT_EQ(CSFFile::DeleteDirectory((outside + "/keep.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (dir / "dirlink").c_str()), 0);
    EXPECT_EQ(CSFFile::DeleteDirectory((dir / "dirlink").c_str()), 0);
    EXPECT_TRUE(Exists(outside + "/keep.txt"));
}

TEST(CSFFileTest, FreeSpaceIsThatOfTheFilesystemHoldingThePath)
{
    TempDir dir;
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &vfs), 0);
    // f_bavail counts the blocks an unprivileged user may still take, in units of f_frsize;
    // f_bfree would also include blocks reserved for root.
    const uint64_t expected = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    uint64_t got = 0;
    ASSERT_EQ(CSFFile::GetDiskFreeSpace(dir.path().c_str(), &got), 1);
    // Other processes write meanwhile: allow a little drift.
    const uint64_t slack = uint64_t(64) << 20;
    EXPECT_NEAR(double(got), double(expected), double(slack));
    EXPECT_EQ(CSFFile::GetDiskFreeSpace((dir / "missing").c_str(), &got), 0);
    // got still held the amount from the successful call, so zero here shows that a failing call
    // clears its output.
    EXPECT_EQ(got, 0u);
    // A path that does not exist yet counts on its nearest parent; no drive letters.
    EXPECT_NEAR(double(GetDriveFreeSpace((dir / "not/yet/made.avi").c_str())), double(expected), double(slack));
    EXPECT_EQ(GetDriveFreeSpace(""), 0u);
    EXPECT_EQ(GetDriveFreeSpace(nullptr), 0u);
}

namespace {

// Stands in for the desktop and records each URL in order of arrival. QDesktopServices calls the
// handler by its method name, so open has to be a slot, which needs Q_OBJECT and the moc include
// at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

}  // namespace

TEST(CSFSystemTest, ShellOpenHandsOnlyExistingFilesAndWebLinksToTheDesktop)
{
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these locals
    // are declared before it and outlive it.
    int argc = 1;
    char name[] = "runtime";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    UrlCatcher catcher;
    // With handlers for these three schemes, accepted URLs end in the catcher and no browser or
    // other program starts.
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");

    TempDir dir;
    WriteFile(dir / "doc with space.txt", "x");
    // folder is the base for a relative file name, or null; result is what ShellOpen must return,
    // 1 for handed over and 0 for refused.
    struct Case {
        std::string file;
        const char* folder;
        int result;
    };
    const std::vector<Case> cases = {
        {dir / "doc with space.txt", nullptr, 1},
        {"doc with space.txt", dir.path().c_str(), 1},
        {dir.path(), nullptr, 1},
        {"https://example.org/help?a=1", nullptr, 1},
        {"HTTP://example.org", nullptr, 1},
        {dir / "missing.txt", nullptr, 0},
        {"file:///etc/passwd", nullptr, 0},
        {"ftp://example.org/x", nullptr, 0},
        {"javascript:alert(1)", nullptr, 0},
        {"http://", nullptr, 0},
        {"notepad.exe & calc", nullptr, 0},
        {"", nullptr, 0},
    };
    size_t accepted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(CSFSystem::ShellOpen(c.file.c_str(), "--some-arg", c.folder), c.result);
        // result is 0 or 1, so the sum is the number of URLs the catcher must hold: five with this
        // table.
        accepted += c.result;
    }
    ASSERT_EQ(catcher.urls.size(), accepted);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(QString::fromStdString(dir / "doc with space.txt")));
    // The first four rows are all accepted, so index 3 in the catcher is also row 3 of the table,
    // the https link. Reordering the rows or refusing an earlier one shifts these indexes.
    EXPECT_EQ(catcher.urls[3].host(), QStringLiteral("example.org"));
    // The catcher is a local object, so its handlers are taken back before it is destroyed.
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

#include "sffile_test.moc"
