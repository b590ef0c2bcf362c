// The recorder-disk reader of the watermark check: sizes from virtual paths,
// opening before any disk search, two files read side by side through the
// screenshot library's readers, a disk whose file goes away mid-check, and a
// signed recording cut into segments of a second checked one by one.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include "Watermark/watermarkfiledisk.h"
#include "diskfixture.h"
#include "marlok/filesystemmodule.h"
#include "mediagen.h"
#include "wmtestenv.h"
#include "zorbin_screenshot/recorderdiskfile.h"

using namespace wmtest;

TEST(WatermarkFileDisk, SizeFromPath)
{
    struct Case {
        const wchar_t* path;
        uint64_t size;
    };
    const Case cases[] = {
        {L"/var/local/2024-05-01-12-00-00/2024-05-01-12-01-00/1/dav/Main/2048/a.dav", 2097152},
        {L"//x//1/2/3/4/5/6/7/", 7168},
        {L"/a/b/c", 0},
        {L"/var/local/t1/t2/1/dav/Main/20x8/a.dav", 0},
        {L"/var/local/t1/t2/1/dav/Main/-5/a.dav", 0},
        {L"/var/local/t1/t2/1/dav/Main//a.dav", 0},  // the empty part does not count: "a.dav" is the eighth
        {L"/1/2/3/4/5/6/7/99999999999999999999/a", 0},
        {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWatermarkFileDisk::SizeFromPath(c.path), c.size) << QString::fromWCharArray(c.path).toStdString();
    CWatermarkFileDisk f;
    EXPECT_EQ(f.GetSize(), 0u);
}

TEST(WatermarkFileDisk, OpenBeforeAnyDiskSearch)
{
    CWatermarkFileDisk::SetReaderFactory({});
    CWatermarkFileDisk f;
    EXPECT_EQ(f.Open(L"/var/local/t1/t2/1/dav/Main/2/a.dav"), 0);
    EXPECT_EQ(f.GetPath(), L"");
    EXPECT_FALSE(f.IsOpened());
    char b[4];
    EXPECT_EQ(f.Read(b, 4), 0);
    EXPECT_EQ(f.Seek(5, 0, 5), 1);
    f.Close();
}

namespace {

class WatermarkDisk : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        static int made = 0;
        root = diskfx::FreshDir("wm-disks-" + std::to_string(++made));
        paths = diskfx::MakeDisk({"--name", "Disk_301", "--layout", "1", "--segment", "600", root + "/d1", "--record",
                                  "channel=0,type=1,file=" + LongSignedDav(), "--record",
                                  "channel=1,type=1,file=" + SignedDav()});
        ASSERT_EQ(paths.size(), 2u);
        MARLOK::CFileSystemModule::SetDiskFolders({root});
        MARLOK::CFileSystemModule::SetMountsRoot(root + "/no-mounts");
        lib = ::dlopen(SCREENSHOT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << ::dlerror();
        auto create = reinterpret_cast<PLAY_CreateInstanceFn>(::dlsym(lib, "PLAY_CreateInstance"));
        auto initDisk = reinterpret_cast<PLAY_InitDiskFn>(::dlsym(lib, "PLAY_InitDisk"));
        ASSERT_TRUE(create && initDisk);
        ASSERT_EQ(initDisk(), 1);
        CWatermarkFileDisk::SetReaderFactory([create]() -> IRecorderDiskFile* {
            void* p = nullptr;
            return create(&kRecorderDiskFileIid, &p) == 0 ? static_cast<IRecorderDiskFile*>(p) : nullptr;
        });
    }
    void TearDown() override
    {
        Fixture::TearDown();
        CWatermarkFileDisk::SetRecorderDiskMode(false);
        CWatermarkFileDisk::SetReaderFactory({});
        if (lib)
            ::dlclose(lib);
    }
    std::string root;
    std::vector<std::string> paths;
    void* lib = nullptr;
};

}  // namespace

TEST_F(WatermarkDisk, TwoReadersInterleaved)
{
    const std::vector<uint8_t> a = diskfx::Read(diskfx::LocalFile(root + "/d1", paths[0]));
    const std::vector<uint8_t> b = diskfx::Read(diskfx::LocalFile(root + "/d1", paths[1]));
    CWatermarkFileDisk ra, rb;
    ASSERT_EQ(ra.Open(W(paths[0])), 1);
    ASSERT_EQ(rb.Open(W(paths[1])), 1);
    EXPECT_EQ(ra.GetSize(), a.size());  // the path's KiB are the padded file's size
    EXPECT_EQ(rb.GetSize(), b.size());
    std::vector<uint8_t> ga, gb;
    std::vector<uint8_t> buf(50000);
    for (;;) {
        const int na = ra.Read(buf.data(), static_cast<int>(buf.size()));
        ga.insert(ga.end(), buf.begin(), buf.begin() + na);
        const int nb = rb.Read(buf.data(), static_cast<int>(buf.size()));
        gb.insert(gb.end(), buf.begin(), buf.begin() + nb);
        if (na == 0 && nb == 0)
            break;
    }
    EXPECT_EQ(ga, a);
    EXPECT_EQ(gb, b);
    EXPECT_EQ(ra.Seek(10, 0, 5), 1);  // an unknown origin seeks from the start
    char c = 0;
    ASSERT_EQ(ra.Read(&c, 1), 1);
    EXPECT_EQ(static_cast<uint8_t>(c), a[10]);
    // A failed open closes the reader and leaves it closed.
    EXPECT_EQ(rb.Open(L"/var/local/2024-05-01-12-00-00/none/1/dav/Main/4/x.dav"), 0);
    EXPECT_FALSE(rb.IsOpened());
    rb.Close();
}

TEST_F(WatermarkDisk, CheckOnTheDiskAndDiskGoneMidCheck)
{
    CWatermarkFileDisk::SetRecorderDiskMode(true);
    Run({paths[1]});
    EXPECT_EQ(RowOf(0).result, L"Original");

    // The disk goes away while the long record is read: the reader's file
    // ends early (what a pulled disk gives it) and the folder is removed.
    const std::string local = diskfx::LocalFile(root + "/d1", paths[0]);
    bool pulled = false;
    view->onPercent = [&](int, int percent) {
        if (!pulled && percent > 0) {
            pulled = true;
            ASSERT_EQ(::truncate(local.c_str(), 1000), 0);
            ASSERT_TRUE(mediagen::Run("rm -rf '" + root + "/d1'"));
        }
    };
    view->results.Clear();
    view->resultOrder.clear();
    Run({paths[0]});
    ASSERT_TRUE(pulled);
    EXPECT_EQ(RowOf(0).result, L"Read the video file unsuccessfully");
    EXPECT_EQ(RowOf(0).colour, CWaterMarkResults::kFailedColour);
}

TEST_F(WatermarkDisk, SignedRecordingInShortSegmentsIsOriginalSegmentBySegment)
{
    // A key frame a second: one segment each, every one far below a block.
    const std::vector<std::string> segments = diskfx::MakeDisk(
        {"--name", "Disk_401", "--layout", "1", "--segment", "1", root + "/d2", "--record", "channel=2,type=1,file=" + SignedDav()});
    ASSERT_EQ(segments.size(), 4u);
    // A disk search finds the new disk.
    auto initDisk = reinterpret_cast<PLAY_InitDiskFn>(::dlsym(lib, "PLAY_InitDisk"));
    ASSERT_NE(initDisk, nullptr);
    ASSERT_EQ(initDisk(), 2);
    for (const std::string& s : segments)
        EXPECT_LE(CWatermarkFileDisk::SizeFromPath(W(s)), 128u * 1024) << s;
    CWatermarkFileDisk::SetRecorderDiskMode(true);
    Run(segments);
    for (size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE(segments[i]);
        EXPECT_EQ(RowOf(static_cast<int>(i)).result, L"Original");
        EXPECT_EQ(RowOf(static_cast<int>(i)).signCell, W(kText));
        EXPECT_TRUE(RowOf(static_cast<int>(i)).errors.empty());
    }
}
