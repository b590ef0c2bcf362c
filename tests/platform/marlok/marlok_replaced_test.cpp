// A recording replaced on disk while it is being opened (a recorder or a
// copy writing the next file under the same name): the open takes what it
// reads and the file's identity from the one file it opened, so a later
// reader of the path is never handed the first file's findings as those of
// the file now there.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "demuxer.h"
#include "marlok/marlok.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

StreamInfo InfoOf(const std::string& path)
{
    int err = 0;
    std::unique_ptr<CDemuxer> d = CDemuxer::Open(path, &err);
    EXPECT_TRUE(d) << path << ": " << err;
    return d ? d->Info() : StreamInfo();
}

}  // namespace

TEST(ReplacedWhileOpened, TheOpenReadsOneFileAndALaterReaderTheOneNowThere)
{
    const struct {
        const char* first;
        const char* next;
    } cases[] = {{"h264.dav", "h264_20s.dav"}, {"longgroup.mp4", "h264.mp4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " replaced by " + c.next);
        const StreamInfo first = InfoOf(Media(c.first));
        const StreamInfo next = InfoOf(Media(c.next));
        ASSERT_NE(first.fileSize, next.fileSize);
        ASSERT_NE(first.lastMs, next.lastMs);
        const std::string path = TempDir() + "/replaced_" + c.first;
        const std::string incoming = path + ".incoming";
        WriteFile(path, ReadFile(Media(c.first)));
        WriteFile(incoming, ReadFile(Media(c.next)));
        // The new file takes the name at the open's first read.
        bool replaced = false;
        CMarlok::SetFileReadHookForTest([&](uint64_t, size_t) {
            if (!replaced)
                replaced = std::rename(incoming.c_str(), path.c_str()) == 0;
            return 0;
        });
        int err = 0;
        std::unique_ptr<CDemuxer> d = CDemuxer::Open(path, &err);
        CMarlok::SetFileReadHookForTest(nullptr);
        ASSERT_TRUE(replaced);
        ASSERT_TRUE(d) << err;
        EXPECT_EQ(d->Info().fileSize, first.fileSize);
        EXPECT_EQ(d->Info().firstMs, first.firstMs);
        EXPECT_EQ(d->Info().lastMs, first.lastMs);

        std::unique_ptr<CDemuxer> later = d->Reopener(path)(&err);
        ASSERT_TRUE(later) << err;
        EXPECT_EQ(later->Info().fileSize, next.fileSize);
        EXPECT_EQ(later->Info().lastMs, next.lastMs);
        std::remove(path.c_str());
    }
}
