// The helper loop scans a folder of 5,000 recordings into the model while the
// GUI loop looks files up and walks the tree: every read sees whole nodes.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/sftask.h"
#include "base/sfthreadex_qt.h"
#include "files/filemanager.h"
#include "filestestsupport.h"

using SF_SOFT_BASE::CSFDateTime;

namespace {

// The counters are plain ints without a lock: groups is read only after helper->Join, when the
// helper thread can no longer raise it.
class CountingListener : public IFileManagerListener {
public:
    void OnNormalFileAdded(int, CFileInfo*) override { ++normals; }
    void OnGroupAdded(const wchar_t*, int, CSFDateTime*, std::vector<int>) override { ++groups; }
    void OnFileRemoved(std::wstring) override {}
    int normals = 0;
    int groups = 0;
};

class FileManagerThreadsTest : public ScratchFolderTest {};

}  // namespace

TEST_F(FileManagerThreadsTest, HelperScansWhileMainReads)
{
    // 5,000 files: 10 devices x 10 days x 4 channels x 12 segments, plus 200
    // ungrouped files.
    int made = 0;
    char name[128];
    for (int device = 0; device < 10; ++device) {
        for (int day = 1; day <= 10; ++day) {
            for (int channel = 1; channel <= 4; ++channel) {
                for (int seg = 0; seg < 12; ++seg) {
                    // Each name spans half an hour: device 3, day 4, channel 2, segment 5 gives
                    // 2023-03-04/Car3_ch2_20230304050000_20230304053000.dav, the recording that
                    // the lookup by segment below asks for.
                    std::snprintf(name, sizeof(name), "2023-03-%02d/Car%d_ch%d_202303%02d%02d0000_202303%02d%02d3000.dav",
                                  day, device, channel, day, seg, day, seg);
                    Touch(name);
                    ++made;
                }
            }
        }
    }
    for (int i = 0; i < 200; ++i) {
        // These names carry no device, channel or times, so the scan is expected to list them as
        // normal files; all 200 must be there at the end.
        Touch("plain" + std::to_string(i) + ".dav");
        ++made;
    }
    ASSERT_EQ(made, 5000);

    CountingListener listener;
    CFileManager manager(&listener);
    std::mutex lock;
    std::condition_variable changed;
    // started is guarded by lock for the condition variable; done is atomic because the reading
    // loop polls it without a lock.
    bool started = false;
    std::atomic<bool> done{false};

    // The helper loop's worker thread, as the program runs it.
    auto helper = TessaroBase::CSFThreadEx_Qt::CreateThreadEx({1, 0});
    ASSERT_EQ(helper->Start(), 0);
    const std::wstring pattern = Pattern();
    ASSERT_TRUE(helper->GetLoop()->PostTask(TessaroBase::MakePlainTask([&, pattern] {
        {
            std::lock_guard<std::mutex> guard(lock);
            started = true;
        }
        changed.notify_all();
        int isEmpty = 1;
        manager.AddPath(pattern.c_str(), &isEmpty, 0);
        manager.BuildSearchList(L"ch2");
        // Takes Car3's files of 4 March out while the other thread may be asking for them; the
        // second AddPath has to bring them back for the final count of 4,800.
        manager.RemoveFiles(L"Car3", nullptr, 0, CSFDateTime::MakeTime(2023, 3, 4, 0, 0, 0), -1, 0);
        manager.AddPath(pattern.c_str(), &isEmpty, 1);
        done = true;
    })));
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a notification sent before this wait begins.
        changed.wait(guard, [&] { return started; });
    }

    const int day4 = CSFDateTime::MakeTime(2023, 3, 4, 0, 0, 0);
    int reads = 0;
    size_t lastWalk = 0;
    // The body runs at least once even if the helper is already done, which keeps reads above 0.
    do {
        CFileInfo file;
        // A miss is legal here, before the scan gets to this file or between its removal and the
        // second scan, so only a hit is checked.
        if (manager.FindFileBySegment(L"Car3", L" 5:00:00- 5:30:00", day4, 2, &file)) {
            EXPECT_EQ(file.GetStartTime().GetHour(), 5);
        }
        // Key 0 stands for not found. The removal names Car3 only, so a key that was found must
        // still lead to its file in the next call.
        const int key = manager.FindNormalFileKey(W("plain7.dav").c_str());
        if (key != 0) {
            ASSERT_TRUE(manager.FindNormalFile(key, &file));
            EXPECT_EQ(file.GetFilePath(), W("plain7.dav"));
        }
        CFileManager::DayChannels channels;
        if (manager.FindDateNode(L"Car1", day4, &channels)) {
            for (const auto& c : channels) {
                EXPECT_FALSE(c.second.empty());
            }
        }
        size_t walked = 0;
        manager.VisitGroupTree([&](const std::wstring& group, int, int, int, const CFileInfo& f) {
            EXPECT_FALSE(group.empty());
            EXPECT_FALSE(f.GetFilePathUtf8().empty());
            ++walked;
        });
        lastWalk = walked;
        std::list<_GROUP_FILE_INFO> groups;
        manager.GetGroupFileList(&groups, nullptr, 1);
        std::list<_GROUP_FILE_INFO> info;
        manager.BuildGroupInfoForPath(&info, W("plain3.dav"));
        ++reads;
    } while (!done);
    helper->Stop();
    ASSERT_TRUE(helper->Join(180000));

    size_t walked = 0;
    manager.VisitGroupTree([&](const std::wstring&, int, int, int, const CFileInfo&) { ++walked; });
    EXPECT_EQ(walked, 4800u);
    // The last walk in the loop may have met a half-filled tree, so it only has an upper limit.
    EXPECT_LE(lastWalk, 4800u);
    EXPECT_GT(reads, 0);
    std::list<_NORMAL_FILE_INFO> normals;
    manager.GetNormalFileList(&normals, nullptr, 0);
    EXPECT_EQ(normals.size(), 200u);
    EXPECT_EQ(listener.groups, 100 + 100);  // both scans: every day of every device
}
