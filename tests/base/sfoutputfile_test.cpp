// CSFOutputFile on real files in a temporary folder: the data are flushed
// before the move and the folder after it, a refused flush leaves nothing
// under either name, written parts leave the page cache, and the no-replace
// and replace placements.
#include "base/sfoutputfile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/outputfile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        g_target = dir + "/clip.dav";
        g_steps.clear();
        g_failDataSync = g_failFolderSync = 0;
        OutputSyncCalls calls;
        calls.dataSync = WatchedDataSync;
        calls.folderSync = WatchedFolderSync;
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

}  // namespace
