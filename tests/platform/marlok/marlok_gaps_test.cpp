// The gaps play keeps stay in the exports: after pictures a loss hides (a
// lost reference B picture, a stretch of records zeroed, a picture whose
// length field is broken at a group's end), around an empty sound record
// and over a reused file's boundary, the AVI's frame slots span what play's
// timeline spans, and a picture series (JPEG, BMP) times each picture as
// play's timeline shows it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "convertsupport.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "marlok/playsdkwrapper.h"
#include "mediagen.h"
#include "recordershapes.h"
#include "testmedia.h"

using namespace MARLOK;

namespace {

constexpr int64_t kFrameMs = 40;

// 12 s at 25 fps with three B pictures between references (the middle one a
// reference too), a key frame every 2 s, and sound; hue tells recordings
// apart.
std::vector<uint8_t> Recorded(const std::string& name, int seconds, int hue, const char* start)
{
    const std::string base = mediagen::TempDir() + "/gaps-" + name;
    const std::string args = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=" + std::to_string(seconds) +
                             " -f lavfi -i sine=frequency=440:sample_rate=16000:duration=" + std::to_string(seconds) +
                             " -vf hue=h=" + std::to_string(hue) +
                             " -c:v libx264 -preset veryfast -g 50 -keyint_min 50 -sc_threshold 0 -crf 10"
                             " -x264-params bframes=3:b-pyramid=normal -pix_fmt yuv420p -c:a aac -b:a 32k";
    if (!mediagen::Run(mediagen::Ffmpeg(args, base + ".mkv")) ||
        !mediagen::Run(mediagen::Davwrite(base + ".mkv", base + ".dav", "", start)))
        return {};
    return mediagen::ReadFile(base + ".dav");
}

void FixHeader(std::vector<uint8_t>* bytes, size_t at)
{
    const uint32_t crc = static_cast<uint32_t>(crc32(0, bytes->data() + at, 28));
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + 28 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
}

// The video records after the key frame of time keyMs, up to the next key frame.
std::vector<recordershapes::Record> GroupOf(const std::vector<uint8_t>& bytes, int64_t keyMs)
{
    std::vector<recordershapes::Record> group;
    bool in = false;
    for (const recordershapes::Record& r : recordershapes::RecordsOf(bytes)) {
        if (!IsDavVideoType(r.view.header.type))
            continue;
        const bool key = (r.view.header.flags & kDavFlagKey) != 0;
        if (key && in)
            break;
        if (key && r.view.header.timeMs == keyMs)
            in = true;
        else if (in)
            group.push_back(r);
    }
    return group;
}

// A reference B picture of the group of 4 s (read right after the P picture
// it lies before) with its payload garbled.
std::vector<uint8_t> ReferenceBLost(std::vector<uint8_t> bytes, int64_t noonMs)
{
    const std::vector<recordershapes::Record> group = GroupOf(bytes, noonMs + 4000);
    for (size_t i = 1; i < group.size(); ++i) {
        if (group[i].view.header.timeMs >= group[i - 1].view.header.timeMs)
            continue;
        const size_t payload = group[i].at + group[i].view.header.headerLength;
        for (size_t k = 4; k < group[i].view.header.payloadLength; ++k)
            bytes[payload + k] ^= 0x5A;
        return bytes;
    }
    return {};
}

// The last picture shown of the group of 4 s (a P picture, read before the B
// pictures that lie before it) with a length field 100 bytes long, its
// header's own check made anew: its payload check fails.
std::vector<uint8_t> BadLengthAtAGroupsEnd(std::vector<uint8_t> bytes, int64_t noonMs)
{
    const std::vector<recordershapes::Record> group = GroupOf(bytes, noonMs + 4000);
    if (group.empty())
        return {};
    size_t last = 0;  // the group's last picture shown
    for (size_t i = 1; i < group.size(); ++i)
        if (group[i].view.header.timeMs > group[last].view.header.timeMs)
            last = i;
    const size_t at = group[last].at;
    const uint32_t length = group[last].view.header.payloadLength + 100;
    for (int i = 0; i < 4; ++i)
        bytes[at + 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    FixHeader(&bytes, at);
    return bytes;
}

// A sound record of no payload (length 0, check 0) put in after the key
// frame of 4 s, the records numbered anew.
std::vector<uint8_t> EmptySoundRecord(const std::vector<uint8_t>& bytes, int64_t noonMs)
{
    std::vector<uint8_t> out;
    uint8_t soundType = 0;
    bool put = false;
    for (const recordershapes::Record& r : recordershapes::RecordsOf(bytes)) {
        if (IsDavAudioType(r.view.header.type))
            soundType = r.view.header.type;
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(r.at + r.view.totalSize));
        if (!put && soundType != 0 && IsDavVideoType(r.view.header.type) && r.view.header.timeMs == noonMs + 4000) {
            AppendDavRecord(&out, soundType, 0, r.view.header.sequence, r.view.header.timeMs, nullptr, 0);
            put = true;
        }
    }
    return put ? recordershapes::Renumbered(out, 1) : std::vector<uint8_t>{};
}

struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> clean;  // the recording it was made of
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = [] {
        std::vector<Case> c;
        const int64_t noon = marloktest::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
        const std::vector<uint8_t> newer = Recorded("newer", 12, 0, "2024-05-01 12:00:00");
        const std::vector<uint8_t> older = Recorded("older", 40, 120, "2024-05-01 11:00:00");
        if (newer.empty() || older.size() <= newer.size() + 65536)
            return c;
        c.push_back({"a_lost_reference_b_picture", ReferenceBLost(newer, noon), newer});
        // 64 KiB zeroed from the middle of the group of 6 s: records lost whole.
        std::vector<uint8_t> zeroed = newer;
        const size_t mid = recordershapes::GroupAt(newer, noon + 6000) + 20000;
        std::fill_n(zeroed.begin() + static_cast<std::ptrdiff_t>(mid), 65536, 0);
        c.push_back({"a_64_kib_stretch_zeroed", zeroed, newer});
        c.push_back({"a_bad_length_at_a_groups_end", BadLengthAtAGroupsEnd(newer, noon), newer});
        c.push_back({"an_empty_sound_record", EmptySoundRecord(newer, noon), newer});
        c.push_back({"a_reused_files_boundary", recordershapes::WrittenOver(newer, older), newer});
        return c;
    }();
    return cases;
}

const char* const kCaseNames[] = {"a_lost_reference_b_picture", "a_64_kib_stretch_zeroed",
                                  "a_bad_length_at_a_groups_end", "an_empty_sound_record", "a_reused_files_boundary"};

// A picture as play shows it: its MD5 and its time on play's timeline.
struct Timed {
    std::string md5;
    int64_t ms;
    int number = -1;  // play's frame number
};

std::vector<Timed> Played(const std::string& path)
{
    marloktest::RecordingListener l;
    std::vector<Timed> shown;
    {
        CMarlok obj(&l);
        obj.SetPacingModeForTest(PacingMode::Virtual);
        l.keepPictures = true;
        if (obj.Open(path.c_str(), nullptr) != 1) {
            ADD_FAILURE() << "open: " << obj.GetLastErrorEx();
            return {};
        }
        EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
        EXPECT_EQ(obj.Play(nullptr), 1);
        EXPECT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
        obj.Pause();
        obj.Close();
    }
    std::lock_guard<std::mutex> lk(l.m);
    for (size_t i = 0; i < l.frames.size() && i < l.pictures.size(); ++i)
        shown.push_back({mediagen::Md5Hex(l.pictures[i].data(), l.pictures[i].size()), l.frames[i].timeMs,
                         l.frames[i].frameNumber});
    return shown;
}

// The pictures of a picture series of the bytes, each with the time the
// stream converter gives it.
class SeriesTimes : public IImageSnapshotListener {
public:
    explicit SeriesTimes(CPlaySdkWrapper* w) : m_w(w) {}
    void OnSnapshot(char* picture, long size, long, long, long, long) override
    {
        __DATETIME_INFO t{};
        const bool timed = m_w->GetPlayedAbsoluteTime(&t) == 1;
        const int64_t ms = marloktest::LocalEpoch(t.year, t.month, t.day, t.hour, t.minute, t.second) * 1000 +
                           t.millisecond;
        std::lock_guard<std::mutex> lk(m);
        taken.push_back({mediagen::Md5Hex(reinterpret_cast<const unsigned char*>(picture), static_cast<size_t>(size)),
                         timed ? ms : -1});
    }
    std::mutex m;
    std::vector<Timed> taken;

private:
    CPlaySdkWrapper* m_w;
};

std::vector<Timed> Series(const std::vector<uint8_t>& bytes)
{
    CPlaySdkWrapper w;
    SeriesTimes l(&w);
    w.SetImageSnapShotListener(&l);
    w.SetStreamOpenMode(1);
    EXPECT_EQ(w.OpenStream(0x100000, nullptr), 1);
    EXPECT_EQ(w.EnableDisplayCallBack(1), 1);
    EXPECT_TRUE(converttest::Feed(&w, bytes, 0x100000));
    EXPECT_EQ(w.EnableDisplayCallBack(0), 1);
    w.Stop();
    w.CloseStream();
    std::lock_guard<std::mutex> lk(l.m);
    return l.taken;
}

class Gaps : public testing::TestWithParam<size_t> {};

// Play numbers the pictures as in the recording the file was made of; the
// AVI's frame slots span play's pictures (first to last, one interval
// more) within half a frame; every picture of the series that play shows
// is timed as play times it, counted from the series' first.
TEST_P(Gaps, AviSlotsAndSeriesTimesFollowPlaysTimeline)
{
    ASSERT_GT(Cases().size(), GetParam());
    const Case& c = Cases()[GetParam()];
    ASSERT_EQ(std::string(c.name), kCaseNames[GetParam()]);
    ASSERT_FALSE(c.bytes.empty());
    const std::string dir = converttest::NewFolder(std::string("gaps_") + c.name);
    const std::string path = dir + "/shape.dav";
    mediagen::WriteFile(path, c.bytes);

    const std::vector<Timed> play = Played(path);
    ASSERT_GT(play.size(), 100u);
    std::map<std::string, int64_t> playedAt;
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (const Timed& p : play) {
        playedAt.emplace(p.md5, p.ms);
        first = std::min(first, p.ms);
        last = std::max(last, p.ms);
    }

    // Play numbers each picture as in the recording it was made of.
    mediagen::WriteFile(dir + "/clean.dav", c.clean);
    std::map<std::string, int> cleanNumber;
    for (const Timed& p : Played(dir + "/clean.dav"))
        cleanNumber.emplace(p.md5, p.number);
    int renumbered = 0, numbered = 0;
    for (const Timed& p : play) {
        const auto n = cleanNumber.find(p.md5);
        if (n == cleanNumber.end())
            continue;
        ++numbered;
        renumbered += n->second != p.number;
    }
    EXPECT_GT(numbered, 100);
    EXPECT_EQ(renumbered, 0) << renumbered << " of " << numbered
                             << " pictures numbered otherwise than in the recording";

    ASSERT_TRUE(converttest::ToAvi(c.bytes, dir + "/whole.avi"));
    const converttest::MediaFacts avi = converttest::ReadBack(dir + "/whole.avi");
    ASSERT_TRUE(avi.ok);
    ASSERT_FALSE(avi.videoTimes.empty());
    const double span = static_cast<double>(last - first + kFrameMs) / 1000.0;
    const double slots = avi.videoTimes.back() + kFrameMs / 1000.0;
    EXPECT_NEAR(slots, span, kFrameMs / 2000.0) << "AVI frame slots span " << slots << " s, play " << span << " s";

    const std::vector<Timed> series = Series(c.bytes);
    ASSERT_FALSE(series.empty());
    const auto anchor = playedAt.find(series.front().md5);
    ASSERT_NE(anchor, playedAt.end()) << "the series' first picture is none play shows";
    int wrong = 0, compared = 0;
    int64_t worst = 0;
    for (const Timed& s : series) {
        const auto p = playedAt.find(s.md5);
        if (p == playedAt.end())
            continue;
        ++compared;
        const int64_t off = (s.ms - series.front().ms) - (p->second - anchor->second);
        if (off != 0) {
            ++wrong;
            if (std::abs(off) > std::abs(worst))
                worst = off;
        }
    }
    EXPECT_GT(compared, 100);
    EXPECT_EQ(wrong, 0) << wrong << " of " << compared << " series pictures timed off play's timeline, up to "
                        << worst << " ms";
}

INSTANTIATE_TEST_SUITE_P(Cases, Gaps, testing::Range<size_t>(0, std::size(kCaseNames)),
                         [](const testing::TestParamInfo<size_t>& p) { return std::string(kCaseNames[p.param]); });

}  // namespace
