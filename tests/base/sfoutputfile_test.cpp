// CSFOutputFile on real files in a temporary folder: the data are flushed
// before the move and the folder after it, a refused flush or write-back
// leaves nothing under either name and an earlier file as it was, names up
// to the folder's limit, written parts leave the page cache, and the
// no-replace and replace placements.
#include "base/sfoutputfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cachedpages.h"

using SF_SOFT_BASE::CSFOutputFile;
using SF_SOFT_BASE::OutputSyncCalls;
using SF_SOFT_BASE::SetOutputSyncCalls;

namespace {

// What the replaced sync calls saw: at each call, the target's size (-1 when
// it does not exist yet).
std::string g_target;
std::vector<std::string> g_steps;
int g_failDataSync = 0;  // errno the data flush fails with; 0 = it works
int g_failFolderSync = 0;
int g_failSend = 0;      // errno the write-back's start fails with
int g_failWait = 0;      // errno the wait for an earlier write-back fails with
int g_failClose = 0;

long long TargetSize()
{
    struct stat st {};
    return ::stat(g_target.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

int WatchedDataSync(int fd)
{
    g_steps.push_back("data, target " + std::to_string(TargetSize()));
    if (g_failDataSync) {
        errno = g_failDataSync;
        return -1;
    }
    return ::fdatasync(fd);
}

int WatchedFolderSync(int fd)
{
    g_steps.push_back("folder, target " + std::to_string(TargetSize()));
    if (g_failFolderSync) {
        errno = g_failFolderSync;
        return -1;
    }
    return ::fsync(fd);
}

// The wait reports a write-back error as the kernel does: once, to this
// file; the data flush after it finds nothing more to report.
int FailingWriteBack(int fd, int64_t offset, int64_t bytes, unsigned int flags)
{
    const int fail = (flags & SYNC_FILE_RANGE_WAIT_AFTER) ? g_failWait : g_failSend;
    if (fail) {
        errno = fail;
        return -1;
    }
    return ::sync_file_range(fd, offset, bytes, flags);
}

int FailingClose(int fd)
{
    const int r = ::close(fd);
    if (g_failClose) {
        errno = g_failClose;
        return -1;
    }
    return r;
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/outputfile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        g_target = dir + "/clip.dav";
        g_steps.clear();
        g_failDataSync = g_failFolderSync = g_failSend = g_failWait = g_failClose = 0;
        OutputSyncCalls calls;
        calls.dataSync = WatchedDataSync;
        calls.folderSync = WatchedFolderSync;
        calls.writeBack = FailingWriteBack;
        calls.close = FailingClose;
        SetOutputSyncCalls(calls);
    }
    void TearDown() override
    {
        SetOutputSyncCalls(OutputSyncCalls());
        for (const std::string& name : Names())
            ::unlink((dir + "/" + name).c_str());
        ::rmdir(dir.c_str());
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // An earlier file under the target's name, with bytes of every value.
    static std::string PlaceEarlier()
    {
        std::string earlier;
        for (int i = 0; i < 3 * 256; ++i)
            earlier += static_cast<char>(i & 0xff);
        std::ofstream(g_target, std::ios::binary) << earlier;
        return earlier;
    }

    // How long a name the test folder takes, in bytes.
    long NameMax() const { return ::pathconf(dir.c_str(), _PC_NAME_MAX); }

    std::string dir;
};

// Across several write-back steps: the whole file is flushed while the name
// is still free, the folder once the file holds it.
TEST_F(OutputFileTest, DataReachTheMediumBeforeTheMoveAndTheNameAfterIt)
{
    const std::string chunk(1 << 20, 'x');
    const int chunks = static_cast<int>(2 * CSFOutputFile::kWriteBackStep / chunk.size()) + 3;
    CSFOutputFile out;
    ASSERT_TRUE(out.Create(g_target));
    for (int i = 0; i < chunks; ++i)
        ASSERT_TRUE(out.Write(chunk.data(), chunk.size()));
    EXPECT_EQ(TargetSize(), -1);
    ASSERT_TRUE(out.Commit());
    const long long size = static_cast<long long>(chunk.size()) * chunks;
    EXPECT_EQ(g_steps, (std::vector<std::string>{"data, target -1", "folder, target " + std::to_string(size)}));
    EXPECT_EQ(TargetSize(), size);
    EXPECT_EQ(Names(), std::vector<std::string>{"clip.dav"});
}

// A long output leaves the page cache behind it as it goes: each part that
// reached the medium is dropped, but for the first, where containers patch
// their headers when they finish. A header patched at the end and every
// other byte are in the file as written.
TEST_F(OutputFileTest, PartsOnTheMediumLeaveThePageCache)
{
    if (OnTmpfs(dir))
        GTEST_SKIP() << "tmpfs pages never leave the cache";
    const uint64_t step = CSFOutputFile::kWriteBackStep;
    std::string chunk(1 << 20, '\0');
    const int chunks = static_cast<int>(5 * step / chunk.size());
    std::string expected;
    CSFOutputFile out;
    ASSERT_TRUE(out.Create(g_target));
    for (int i = 0; i < chunks; ++i) {
        std::fill(chunk.begin(), chunk.end(), static_cast<char>('a' + i % 26));
        ASSERT_TRUE(out.Write(chunk.data(), chunk.size()));
        expected += chunk;
    }
    // Parts were handed over at each step; the medium has been waited for up
    // to the fourth.
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(CachedPages(dir + "/" + names.front(), step, 4 * step), 0);
    ASSERT_EQ(out.Seek(4, SEEK_SET), 4);
    ASSERT_TRUE(out.Write("SIZE", 4));
    expected.replace(4, 4, "SIZE");
    ASSERT_TRUE(out.Commit());
    EXPECT_TRUE(Read(g_target) == expected);
}

// A medium that refuses the data or the new name: Commit fails and neither
// the target nor the temporary file is left.
TEST_F(OutputFileTest, ARefusedFlushLeavesNoFile)
{
    struct Case {
        int data, folder;
    } cases[] = {{EIO, 0}, {ENOSPC, 0}, {0, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.data) + "/" + std::to_string(c.folder));
        g_failDataSync = c.data;
        g_failFolderSync = c.folder;
        CSFOutputFile out;
        ASSERT_TRUE(out.Create(g_target));
        ASSERT_TRUE(out.Write("picture", 7));
        EXPECT_FALSE(out.Commit());
        EXPECT_EQ(Names(), std::vector<std::string>{});
    }
}

// A flush refused once stays refused: the pages it lost are not written again.
TEST_F(OutputFileTest, AFailedFlushIsNotForgotten)
{
    CSFOutputFile out;
    ASSERT_TRUE(out.Create(g_target));
    ASSERT_TRUE(out.Write("abc", 3));
    g_failDataSync = EIO;
    EXPECT_FALSE(out.Flush());
    g_failDataSync = 0;
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

// kNew never takes a name already held (at Create or, taken meanwhile, at
// Commit); kReplace writes over a placeholder. Abort and the destructor leave
// nothing.
TEST_F(OutputFileTest, PlacementsAndAbandonedOutputs)
{
    {
        std::ofstream(g_target) << "earlier";
        CSFOutputFile out;
        EXPECT_FALSE(out.Create(g_target));
        EXPECT_EQ(errno, EEXIST);
        ASSERT_TRUE(out.Create(g_target, CSFOutputFile::Placement::kReplace));
        ASSERT_TRUE(out.Write("new", 3));
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(Read(g_target), "new");
        ::unlink(g_target.c_str());
    }
    {
        CSFOutputFile out;
        ASSERT_TRUE(out.Create(g_target));
        std::ofstream(g_target) << "someone else's";
        ASSERT_TRUE(out.Write("mine", 4));
        EXPECT_FALSE(out.Commit());
        EXPECT_EQ(Read(g_target), "someone else's");
        EXPECT_EQ(Names(), std::vector<std::string>{"clip.dav"});
        ::unlink(g_target.c_str());
    }
    {
        CSFOutputFile out;
        ASSERT_TRUE(out.Create(g_target));
        ASSERT_TRUE(out.Write("part", 4));
        EXPECT_EQ(Names().size(), 1u);
        out.Abort();
        EXPECT_EQ(Names(), std::vector<std::string>{});
        ASSERT_TRUE(out.Create(g_target));
    }
    EXPECT_EQ(Names(), std::vector<std::string>{});
    CSFOutputFile bad;
    EXPECT_FALSE(bad.Create(dir + "/missing/clip.dav"));
    EXPECT_FALSE(bad.Create(dir + "/"));
}

// Every name the folder takes is an output's name, up to its very limit, new
// or over an earlier file; the temporary file beside it keeps a short start
// of the name (cut between characters) and the ".part" end. A name past the
// limit is refused at Create, before anything is written.
TEST_F(OutputFileTest, NamesUpToTheFoldersLimitAndNoLonger)
{
    const long max = NameMax();
    ASSERT_GE(max, 236);
    struct Case {
        std::string name;
        size_t stem;  // bytes of the name the temporary name starts with
    };
    const auto named = [](size_t n) { return std::string(n - 4, 'n') + ".dav"; };
    std::string accented = "a";  // "é" is two bytes: the 32nd byte is the first half of one
    while (accented.size() + 2 <= static_cast<size_t>(max))
        accented += "\xc3\xa9";
    const Case cases[] = {{named(200), 32},
                          {named(201), 32},
                          {named(230), 32},
                          {named(236), 32},
                          {named(static_cast<size_t>(max) - 1), 32},
                          {named(static_cast<size_t>(max)), 32},
                          {accented, 31},
                          {"a.dav", 5}};
    for (const Case& c : cases) {
        for (const auto placement : {CSFOutputFile::Placement::kNew, CSFOutputFile::Placement::kReplace}) {
            const bool replace = placement == CSFOutputFile::Placement::kReplace;
            SCOPED_TRACE(std::to_string(c.name.size()) + " bytes" + (replace ? ", replacing" : ""));
            g_target = dir + "/" + c.name;
            if (replace)
                PlaceEarlier();
            CSFOutputFile out;
            ASSERT_TRUE(out.Create(g_target, placement)) << std::strerror(errno);
            ASSERT_TRUE(out.Write("new", 3));
            std::vector<std::string> names = Names();
            names.erase(std::remove(names.begin(), names.end(), c.name), names.end());
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(names[0].rfind("." + c.name.substr(0, c.stem) + ".", 0), 0u) << names[0];
            EXPECT_EQ(names[0].size(), c.stem + 19) << names[0];
            EXPECT_EQ(names[0].substr(names[0].size() - 5), ".part");
            ASSERT_TRUE(out.Commit()) << std::strerror(errno);
            EXPECT_EQ(Read(g_target), "new");
            EXPECT_EQ(Names(), std::vector<std::string>{c.name});
            ::unlink(g_target.c_str());
        }
    }
    // Past the limit, and a folder under the name of a replacing output.
    for (const auto placement : {CSFOutputFile::Placement::kNew, CSFOutputFile::Placement::kReplace}) {
        CSFOutputFile out;
        errno = 0;
        EXPECT_FALSE(out.Create(dir + "/" + named(static_cast<size_t>(max) + 1), placement));
        EXPECT_EQ(errno, ENAMETOOLONG);
        EXPECT_EQ(Names(), std::vector<std::string>{});
    }
    g_target = dir + "/clip.dav";
    ASSERT_EQ(::mkdir(g_target.c_str(), 0700), 0);
    CSFOutputFile out;
    EXPECT_FALSE(out.Create(g_target, CSFOutputFile::Placement::kReplace));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(Names(), std::vector<std::string>{"clip.dav"});
    ::rmdir(g_target.c_str());
}

// Any error of the write-back while writing, of the data flush or of the
// close fails the Commit with that error: no new file is left, and an
// earlier file under the name is kept as it was.
TEST_F(OutputFileTest, EveryWriteBackOrFlushErrorFailsTheCommit)
{
    enum Stage { kSend, kWait, kData, kClose };
    const char* const stageNames[] = {"send", "wait", "data", "close"};
    const std::string chunk(1 << 20, 'x');
    // Past two write-back steps: one part is sent and the one before waited for.
    const int chunks = static_cast<int>(2 * CSFOutputFile::kWriteBackStep / chunk.size()) + 1;
    for (const Stage stage : {kSend, kWait, kData, kClose}) {
        for (const int err : {EIO, ENOSPC, EDQUOT, EROFS, ENOMEM, EBADF}) {
            for (const bool replace : {false, true}) {
                SCOPED_TRACE(std::string(stageNames[stage]) + " " + std::strerror(err) + (replace ? ", replacing" : ""));
                const std::string earlier = replace ? PlaceEarlier() : std::string();
                int* const fail[] = {&g_failSend, &g_failWait, &g_failDataSync, &g_failClose};
                *fail[stage] = err;
                CSFOutputFile out;
                ASSERT_TRUE(out.Create(g_target, replace ? CSFOutputFile::Placement::kReplace
                                                         : CSFOutputFile::Placement::kNew));
                for (int i = 0; i < chunks; ++i)
                    ASSERT_TRUE(out.Write(chunk.data(), chunk.size()));
                errno = 0;
                EXPECT_FALSE(out.Commit());
                EXPECT_EQ(errno, err);
                *fail[stage] = 0;
                EXPECT_EQ(Names(), replace ? std::vector<std::string>{"clip.dav"} : std::vector<std::string>{});
                if (replace) {
                    EXPECT_TRUE(Read(g_target) == earlier) << "the earlier file changed";
                }
                ::unlink(g_target.c_str());
            }
        }
    }
}

// A replacing Commit whose folder flush fails puts the earlier file back,
// byte for byte, and leaves nothing of the new one; with nothing earlier it
// leaves nothing at all. The same flush that works replaces it.
TEST_F(OutputFileTest, AReplacingCommitWhoseFolderFlushFailsKeepsTheEarlierFile)
{
    for (const int err : {EIO, ENOSPC, EROFS}) {
        for (const bool earlierThere : {true, false}) {
            SCOPED_TRACE(std::string(std::strerror(err)) + (earlierThere ? ", over an earlier file" : ""));
            const std::string earlier = earlierThere ? PlaceEarlier() : std::string();
            g_failFolderSync = err;
            CSFOutputFile out;
            ASSERT_TRUE(out.Create(g_target, CSFOutputFile::Placement::kReplace));
            ASSERT_TRUE(out.Write("new", 3));
            errno = 0;
            EXPECT_FALSE(out.Commit());
            EXPECT_EQ(errno, err);
            g_failFolderSync = 0;
            if (earlierThere) {
                EXPECT_EQ(Names(), std::vector<std::string>{"clip.dav"});
                EXPECT_TRUE(Read(g_target) == earlier) << "the earlier file changed";
            } else {
                EXPECT_EQ(Names(), std::vector<std::string>{});
            }
            ::unlink(g_target.c_str());
        }
    }
    PlaceEarlier();
    CSFOutputFile out;
    ASSERT_TRUE(out.Create(g_target, CSFOutputFile::Placement::kReplace));
    ASSERT_TRUE(out.Write("new", 3));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(Read(g_target), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"clip.dav"});
}

}  // namespace
