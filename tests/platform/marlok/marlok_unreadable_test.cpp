// A recording on a failing card with a stretch of pages it cannot read
// (EIO), of 4 KiB to 2 MiB, on and off the reader's 256 KiB blocks: play
// shows every picture but those the stretch holds (and those that refer to
// them), each with its own number; the recording keeps its length; the
// window's cut range is answered; the DAV copy of the window's range
// carries every readable byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ToolBox/Export/exportfilesystem.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "marlok/recorddownload.h"
#include "mediagen.h"
#include "preadfull.h"
#include "testmedia.h"

using namespace MARLOK;

namespace {

const int64_t kNoonMs = marloktest::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
constexpr uint64_t kKiB = 1024;

struct Picture {
    uint64_t at, end;  // the record's bytes
    bool key;
};

// 60 s of 320x240 at 25 fps with no B pictures, a key frame each second,
// some 6 MB: a stretch of 2 MiB at 2.5 MiB holds whole seconds.
struct Clip {
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<Picture> pictures;  // file order, which is the pictures' order
};

const Clip& TheClip()
{
    static const Clip c = [] {
        Clip x;
        const std::string d = mediagen::TempDir() + "/";
        if (!mediagen::Run(mediagen::Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=60 -c:v libx264 "
                                            "-preset veryfast -g 25 -bf 0 -sc_threshold 0 -crf 8 -pix_fmt yuv420p -an",
                                            d + "unreadable.mkv")) ||
            !mediagen::Run(mediagen::Davwrite(d + "unreadable.mkv", d + "unreadable.dav", "", "2024-05-01 12:00:00")))
            return x;
        x.path = d + "unreadable.dav";
        x.bytes = mediagen::ReadFile(x.path);
        DavRecordView rec;
        for (size_t at = 0; at < x.bytes.size() &&
                            ParseDavRecord(x.bytes.data() + at, x.bytes.size() - at, &rec) == DavParse::Ok;
             at += rec.totalSize)
            if (IsDavVideoType(rec.header.type))
                x.pictures.push_back({at, at + rec.totalSize, (rec.header.flags & kDavFlagKey) != 0});
        return x;
    }();
    return c;
}

// Fails every read that touches [from, to) while it lives.
class Unreadable {
public:
    Unreadable(uint64_t from, uint64_t to)
    {
        CMarlok::SetFileReadHookForTest(
            [from, to](uint64_t at, size_t size) { return at < to && at + size > from ? EIO : 0; });
    }
    ~Unreadable() { CMarlok::SetFileReadHookForTest(nullptr); }
    Unreadable(const Unreadable&) = delete;
    Unreadable& operator=(const Unreadable&) = delete;
};

// The numbers of the pictures play can show with [from, to) unreadable:
// every one but those whose record the stretch touches and the pictures
// after each of them up to the next key frame it leaves whole.
std::vector<int> Showable(const Clip& c, uint64_t from, uint64_t to)
{
    std::vector<int> out;
    bool lost = false;
    for (size_t n = 0; n < c.pictures.size(); ++n) {
        const Picture& p = c.pictures[n];
        const bool touched = p.at < to && p.end > from;
        if (touched)
            lost = true;
        else if (p.key)
            lost = false;
        if (!lost)
            out.push_back(static_cast<int>(n));
    }
    return out;
}

struct Stretch {
    const char* name;
    uint64_t from, bytes;
};

const Stretch kStretches[] = {
    {"4 KiB amid a group", 2560 * kKiB + 20 * kKiB, 4 * kKiB},
    {"64 KiB", 2560 * kKiB + 20 * kKiB, 64 * kKiB},
    {"256 KiB on a 256 KiB boundary", 2560 * kKiB, 256 * kKiB},
    {"256 KiB off a 256 KiB boundary", 2560 * kKiB + 100 * kKiB, 256 * kKiB},
    {"1 MiB", 2560 * kKiB, 1024 * kKiB},
    {"2 MiB", 2560 * kKiB + 12 * kKiB, 2048 * kKiB},
};

}  // namespace

TEST(Unreadable, PlayTheIndexTheWindowsCutAndTheDavCopyPassAStretchOfAnyLength)
{
    const Clip& c = TheClip();
    ASSERT_EQ(c.pictures.size(), 1500u);
    ASSERT_GT(c.bytes.size(), 5u << 20);
    const unsigned noon = static_cast<unsigned>(kNoonMs / 1000);
    int n = 0;
    for (const Stretch& s : kStretches) {
        SCOPED_TRACE(s.name);
        const uint64_t to = s.from + s.bytes;
        const std::vector<int> showable = Showable(c, s.from, to);
        ASSERT_LT(showable.size(), c.pictures.size());
        const Unreadable bad(s.from, to);

        marloktest::RecordingListener l;
        CMarlok obj(&l);
        obj.SetPacingModeForTest(PacingMode::Virtual);
        ASSERT_EQ(obj.Open(c.path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
        ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
        // The records' own length, on the timeline too.
        EXPECT_EQ(obj.GetFileLengthOfTime(), 60u);
        {
            std::lock_guard<std::mutex> lk(l.m);
            EXPECT_EQ(l.timeEnd - l.timeStart, 60u);
        }
        // The window's range is answered: analysis that found damage is done.
        std::vector<CMarlok::TimelineCutPiece> pieces;
        ASSERT_EQ(obj.GetTimelineCut(noon, noon + 59, &pieces), 1);
        ASSERT_EQ(pieces.size(), 1u);

        ASSERT_EQ(obj.Play(nullptr), 1);
        ASSERT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
        std::vector<int> shown;
        for (const marloktest::Delivered& d : l.Frames()) {
            shown.push_back(d.frameNumber);
            EXPECT_EQ(d.timeMs, kNoonMs + d.frameNumber * 40) << "picture " << d.frameNumber;
        }
        EXPECT_EQ(shown, showable);
        // A press at 90 % lands on the picture at 54 s of the records' 60.
        obj.Pause();
        l.ClearFrames();
        ASSERT_EQ(obj.Seek(90.0f), 1);
        ASSERT_TRUE(l.WaitFor([&] { return !l.frames.empty(); }));
        EXPECT_EQ(l.Frames().front().frameNumber, 1350);
        obj.Close();

        // The DAV copy of the window's range, as the Video Cut writes it:
        // every readable byte as it is, the stretch as bytes no reader
        // takes for a record or for zeros.
        std::vector<std::pair<int64_t, int64_t>> ranges;
        ASSERT_EQ(TimelineCutRanges(c.path, {{pieces[0].begin, pieces[0].lastAt}}, &ranges), kErrNone);
        ASSERT_EQ(ranges.size(), 1u);
        const std::string target = mediagen::TempDir() + "/unreadable-cut" + std::to_string(++n) + ".dav";
        CExportFileSystem fs;
        uint64_t copied = 0;
        {
            const std::unique_ptr<IExportFile> in = fs.OpenRead(c.path);
            const std::unique_ptr<IExportFile> out = fs.CreateNew(target);
            ASSERT_TRUE(in && out);
            ASSERT_TRUE(in->Seek(ranges[0].first));
            const uint64_t chunk = 1u << 20;
            for (uint64_t at = static_cast<uint64_t>(ranges[0].first); at < static_cast<uint64_t>(ranges[0].second);) {
                const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, ranges[0].second - at));
                const int64_t got = fs.CopyChunk(*in, *out, want);
                ASSERT_EQ(got, static_cast<int64_t>(want)) << "at " << at;
                at += want;
                copied += want;
            }
            EXPECT_TRUE(out->Close());
        }
        const std::vector<uint8_t> written = mediagen::ReadFile(target);
        ASSERT_EQ(written.size(), copied);
        std::vector<uint8_t> expected(c.bytes.begin() + ranges[0].first, c.bytes.begin() + ranges[0].second);
        const uint64_t base = static_cast<uint64_t>(ranges[0].first);
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(s.from - base),
                  expected.begin() + static_cast<std::ptrdiff_t>(to - base), kUnreadableFill);
        EXPECT_TRUE(written == expected);
    }
}

// A stretch up to the end of the file: the window's cut range whose last
// picture the stretch holds answers the readable records and runs over the
// stretch to the file's end, as a copy of the whole file passes it; zeros
// stored there instead are the records' end, and the range stops at them.
TEST(Unreadable, TheCutRangeRunsOverAStretchToTheEndOfTheFileButStopsAtStoredZeros)
{
    const Clip& c = TheClip();
    ASSERT_EQ(c.pictures.size(), 1500u);
    const uint64_t size = c.bytes.size();
    // The group of the key frame at 52 s, to its eleventh picture.
    const std::pair<uint64_t, uint64_t> piece{c.pictures[1300].at, c.pictures[1310].at};
    struct Case {
        const char* name;
        size_t from;  // the picture the stretch begins at
        bool zeros;   // stored zeros instead of pages that cannot be read
        uint64_t end;
    } cases[] = {
        {"unreadable over the range's last picture", 1305, false, size},
        {"unreadable after the range's last picture", 1315, false, size},
        {"stored zeros after the range's last picture", 1315, true, c.pictures[1314].end},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const uint64_t from = c.pictures[k.from].at;
        ASSERT_GE(size - from, 256 * kKiB);
        std::string path = c.path;
        if (k.zeros) {
            std::vector<uint8_t> bytes = c.bytes;
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), 0);
            path = mediagen::TempDir() + "/unreadable-tail" + std::to_string(++n) + ".dav";
            mediagen::WriteFile(path, bytes);
        }
        std::unique_ptr<Unreadable> bad;
        if (!k.zeros) bad = std::make_unique<Unreadable>(from, size);
        std::vector<std::pair<int64_t, int64_t>> ranges;
        ASSERT_EQ(TimelineCutRanges(path, {piece}, &ranges), kErrNone);
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(ranges[0].first, static_cast<int64_t>(piece.first));
        EXPECT_EQ(ranges[0].second, static_cast<int64_t>(k.end));
    }
}
