// What plays is what is exported: for each recorder-file shape (a reused
// file, cut off mid-record or inside a key frame, clock steps, two
// recordings with zeros between, a gap in the records, a late side record, a
// lost head, a lost key frame, an unreadable page, a stream description
// longer than a cut's window), play's index, the record walk, a whole conversion (MP4 and AVI, as
// Tool box -> Transcode runs it) and DAV, AVI and MP4 cuts of ranges of the
// play timeline (as the Video Cut takes them: the records play's index holds
// there; with the pictures its picture export decodes) agree on which
// pictures belong to which recording; every exported picture is one play
// shows, and every picture play shows in the range is exported: inside
// recorder times met twice, across a clock step, across a forward jump and
// across a reused file's boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ToolBox/Export/exportfilesystem.h"
#include "convertengine.h"
#include "convertsupport.h"
#include "exportreads.h"
#include "marlok/davformat.h"
#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "marlok/playsdkwrapper.h"
#include "marlok/recorddownload.h"
#include "mediagen.h"
#include "recordershapes.h"
#include "testmedia.h"
#include "walkedruns.h"

using namespace MARLOK;

namespace {

const int64_t kNoonMs = marloktest::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;

// A recording of 320x240 at 25 fps (a key frame each second) through the
// recorder's writer; hue tells its pictures from every other recording's.
struct Source {
    std::vector<uint8_t> bytes;
    std::vector<std::string> pictures;  // MD5 of each decoded picture
};

Source Recorded(const std::string& name, int seconds, int hue, int crf, const char* start)
{
    const std::string d = mediagen::TempDir() + "/";
    const std::string args = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=" + std::to_string(seconds) +
                             " -vf hue=h=" + std::to_string(hue) +
                             " -c:v libx264 -preset veryfast -g 25 -sc_threshold 0 -crf " + std::to_string(crf) +
                             " -pix_fmt yuv420p -an";
    Source s;
    if (!mediagen::Run(mediagen::Ffmpeg(args, d + name + ".mkv")) ||
        !mediagen::Run(mediagen::Davwrite(d + name + ".mkv", d + name + ".dav", "", start)))
        return s;
    s.bytes = mediagen::ReadFile(d + name + ".dav");
    s.pictures = mediagen::FrameDigests(d + name + ".mkv");
    return s;
}

struct World {
    std::vector<recordershapes::Shape> shapes;
    std::map<std::string, int> recordingOf;  // picture MD5 -> the source recording it is one of
};

const World& TheWorld()
{
    static const World w = [] {
        World x;
        const Source sources[] = {
            Recorded("agree_newer", 20, 0, 23, "2024-05-01 12:00:00"),
            Recorded("agree_older", 60, 120, 30, "2024-05-01 11:00:00"),
            Recorded("agree_ahead", 60, 240, 30, "2024-05-01 12:30:00"),
            Recorded("agree_later", 10, 60, 23, "2024-05-01 12:00:30"),
        };
        for (int i = 0; i < 4; ++i) {
            if (sources[i].bytes.empty() || sources[i].pictures.empty())
                return x;
            for (const std::string& p : sources[i].pictures)
                x.recordingOf[p] = i;
        }
        // The older recordings hold seconds more behind the newer one's end.
        if (sources[1].bytes.size() < sources[0].bytes.size() + 256 * 1024 ||
            sources[2].bytes.size() < sources[0].bytes.size() + 256 * 1024)
            return x;
        recordershapes::Sources s;
        s.newer = sources[0].bytes;
        s.older = sources[1].bytes;
        s.olderAhead = sources[2].bytes;
        s.later = sources[3].bytes;
        s.noonMs = kNoonMs;
        x.shapes = recordershapes::ShapesOf(s);
        return x;
    }();
    return w;
}

// Fails every read of the layer's readers that touches one page while it
// lives (none for UINT64_MAX).
class BadPage {
public:
    explicit BadPage(uint64_t page)
    {
        if (page != UINT64_MAX)
            CMarlok::SetFileReadHookForTest(
                [page](uint64_t at, size_t size) { return at < page + 4096 && at + size > page ? EIO : 0; });
    }
    ~BadPage() { CMarlok::SetFileReadHookForTest(nullptr); }
    BadPage(const BadPage&) = delete;
    BadPage& operator=(const BadPage&) = delete;
};

// A picture as play shows it.
struct Shown {
    std::string md5;
    int64_t timelineMs = 0;
    bool key = false;
    uint32_t run = 0;  // the run of play's index it is in
};

// A range of the play timeline and the exports of it the table holds.
struct Range {
    const char* what;
    int from, to;          // seconds after noon on the play timeline (-1: the file's last second, and the one before)
    bool byteCuts = true;  // DAV, AVI and pictures (the byte ranges of play's records)
    bool mp4 = true;       // MP4 (a record job of those records)
    std::vector<CMarlok::TimelineCutPiece> pieces;  // what play's index holds there
};

// The ranges of a shape whose second recording (or whatever else it holds)
// begins at second b of the timeline.
std::vector<Range> RangesOf(const recordershapes::Shape& shape)
{
    const int b = shape.boundary, s = shape.start;
    std::vector<Range> ranges = {{"inside the first recording", s + 2, s + 4, true, true, {}},
                                 {"at the first recording's end", b - 2, b - 1, true, true, {}},
                                 {"across the boundary", b - 2, b + 1, true, true, {}}};
    if (shape.runs > 1)  // after a clock set back 10 s: recorder times met twice
        ranges.push_back({"inside the second recording", b + 3, b + 5, true, true, {}});
    if (shape.setRight != -1)
        ranges.push_back({"across the clock set right", shape.setRight - 6, shape.setRight + 4, true, true, {}});
    ranges.push_back({"at the file's end", -1, -1, true, true, {}});
    return ranges;
}

// Opens path for play, lets `opened` look at it once its index scan has
// ended, and plays it to its end: the pictures shown, in order, each with
// its frame number.
std::vector<std::pair<int, std::string>> Shows(const std::string& path,
                                               const std::function<void(CMarlok&)>& opened = {})
{
    marloktest::RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    std::mutex m;
    std::vector<std::pair<int, std::string>> pictures;
    l.onPicture = [&](const unsigned char* frame, int size, int number) {
        std::string digest = mediagen::Md5Hex(frame, static_cast<size_t>(size));
        std::lock_guard<std::mutex> lk(m);
        pictures.emplace_back(number, std::move(digest));
    };
    if (obj.Open(path.c_str(), nullptr) != 1) {
        ADD_FAILURE() << "open: " << obj.GetLastErrorEx();
        return {};
    }
    EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    if (opened)
        opened(obj);
    EXPECT_EQ(obj.Play(nullptr), 1);
    EXPECT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
    obj.Pause();
    obj.Close();
    std::lock_guard<std::mutex> lk(m);
    return pictures;
}

// The pictures play shows of path, in the order shown (its index and the
// recorder times of each range as play hands them out). With badPage, the
// file is read clean first for its index (an index a read error cut short
// is handed out by none), then played with the page unreadable; each
// picture keeps its place of the clean index.
std::vector<Shown> Play(const std::string& path, uint64_t badPage, std::vector<Range>* ranges, FrameIndex* index)
{
    const auto indexed = [&](CMarlok& obj) {
        const std::vector<uint8_t> blob = marloktest::IndexBlobOf(obj);
        EXPECT_TRUE(ParseIndexBlob(blob.data(), blob.size(), index));
        const unsigned noon = static_cast<unsigned>(kNoonMs / 1000);
        int64_t lastMs = 0;
        for (const IndexEntry& e : index->entries)
            lastMs = std::max(lastMs, e.timeMs);
        for (Range& r : *ranges) {
            if (r.from == -1 && r.to == -1) {
                r.to = static_cast<int>((lastMs - kNoonMs) / 1000);
                r.from = r.to - 1;
            }
            EXPECT_EQ(obj.GetTimelineCut(noon + r.from, noon + r.to, &r.pieces), 1);
        }
    };
    const std::vector<std::pair<int, std::string>> clean = Shows(path, indexed);
    std::map<uint32_t, Shown> byNumber;
    uint32_t run = 0;
    for (size_t i = 0; i < index->entries.size(); ++i) {
        const IndexEntry& e = index->entries[i];
        if (e.runStart() && i > 0)
            ++run;
        byNumber[e.frameNumber] = Shown{std::string(), e.timeMs, e.key(), run};
    }
    std::vector<Shown> shown;
    std::map<std::string, Shown> byPicture;
    for (const auto& p : clean) {
        const auto found = byNumber.find(static_cast<uint32_t>(p.first));
        if (found == byNumber.end()) {
            ADD_FAILURE() << "picture " << p.first << " is in no entry of the index";
            return {};
        }
        Shown s = found->second;
        s.md5 = p.second;
        shown.push_back(s);
        byPicture[s.md5] = s;
    }
    if (badPage == UINT64_MAX)
        return shown;
    shown.clear();
    const BadPage bad(badPage);
    for (const auto& p : Shows(path)) {
        const auto found = byPicture.find(p.second);
        if (found == byPicture.end()) {
            ADD_FAILURE() << "with an unreadable page, play shows a picture it does not show of the whole file";
            return {};
        }
        shown.push_back(found->second);
    }
    return shown;
}

// The pictures of a file of the own format as play shows them.
std::vector<std::string> PlayedPictures(const std::string& path)
{
    std::vector<Range> none;
    FrameIndex index;
    std::vector<std::string> out;
    for (const Shown& s : Play(path, UINT64_MAX, &none, &index))
        out.push_back(s.md5);
    return out;
}

// The pictures of an exported file, MP4 or AVI, as the ffmpeg command decodes them.
std::vector<std::string> DecodedPictures(const std::string& path) { return mediagen::FrameDigests(path); }

// The byte ranges of the Video Cut's exports: the records play's index
// holds for the range, one after the other.
bool CutRanges(const std::string& path, const Range& r, std::vector<std::pair<int64_t, int64_t>>* ranges)
{
    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    for (const CMarlok::TimelineCutPiece& p : r.pieces)
        pieces.emplace_back(p.begin, p.lastAt);
    return TimelineCutRanges(path, pieces, ranges) == kErrNone && !ranges->empty();
}

// The bytes of the ranges as the Video Cut's export reads them from the
// file, the page unreadable: copied into target as a DAV cut is, and read
// through its buffer (*read) as AVI and picture exports feed them.
bool ExportReads(const std::string& path, const std::vector<std::pair<int64_t, int64_t>>& ranges, uint64_t badPage,
                 const std::string& target, std::vector<uint8_t>* read)
{
    const BadPage bad(badPage);
    return converttest::ExportReads(path, ranges, target, read);
}

// A whole conversion, or one of the records (byte ranges) a cut takes.
int Job(const std::string& source, int type, const std::string& target,
        const std::vector<std::pair<int64_t, int64_t>>& records = {})
{
    ConvertRequest req;
    req.sources = {source};
    for (const auto& r : records)
        req.records.emplace_back(static_cast<uint64_t>(r.first), static_cast<uint64_t>(r.second));
    req.type = type;
    req.target = target;
    ConvertReport report;
    const int code = RunConvertJob(&req, nullptr, nullptr, &report);
    EXPECT_EQ(code, kConvertDone) << report.error;
    return code;
}

// Every exported picture is one play shows, in play's order; the range's
// own pictures (those play shows at its times on the timeline) are all
// there; and each recording's part runs from play's key frame at or before
// its first picture of the range through no further than the key frame
// after its last one (which a cut holds, so that the pictures before it
// decode).
void ExpectCut(const std::vector<Shown>& play, const std::vector<std::string>& got, const Range& r)
{
    std::map<std::string, size_t> placeOf;
    for (size_t i = 0; i < play.size(); ++i)
        placeOf[play[i].md5] = i;
    std::vector<size_t> places;
    for (size_t i = 0; i < got.size(); ++i) {
        const auto p = placeOf.find(got[i]);
        if (p == placeOf.end()) {
            ADD_FAILURE() << "exported picture " << i << " of " << got.size() << " is none play shows";
            return;
        }
        if (!places.empty() && p->second <= places.back()) {
            ADD_FAILURE() << "exported picture " << i << " comes before one exported earlier in play's order";
            return;
        }
        places.push_back(p->second);
    }
    const int64_t fromMs = kNoonMs + int64_t{r.from} * 1000, toMs = kNoonMs + int64_t{r.to} * 1000 + 999;
    std::map<uint32_t, std::pair<size_t, size_t>> inRange;  // run -> first and last picture of play in the range
    for (size_t i = 0; i < play.size(); ++i) {
        if (play[i].timelineMs < fromMs || play[i].timelineMs > toMs)
            continue;
        auto it = inRange.emplace(play[i].run, std::make_pair(i, i)).first;
        it->second.second = i;
    }
    ASSERT_FALSE(inRange.empty()) << "play shows nothing in the range";
    std::set<size_t> exported(places.begin(), places.end());
    for (const auto& run : inRange) {
        size_t first = run.second.first;
        while (first > 0 && !play[first].key && play[first - 1].run == run.first)
            --first;
        size_t last = run.second.second;
        while (last + 1 < play.size() && play[last + 1].run == run.first && !play[last + 1].key)
            ++last;
        if (last + 1 < play.size() && play[last + 1].run == run.first)
            ++last;
        for (size_t i = run.second.first; i <= run.second.second; ++i)
            EXPECT_TRUE(exported.count(i)) << "picture " << i << " of play (run " << run.first << ", "
                                           << play[i].timelineMs - kNoonMs << " ms) is not exported";
        size_t firstTaken = SIZE_MAX, lastTaken = 0;
        for (size_t i : places)
            if (play[i].run == run.first) {
                firstTaken = std::min(firstTaken, i);
                lastTaken = std::max(lastTaken, i);
            }
        EXPECT_EQ(firstTaken, first) << "run " << run.first << " begins at play's picture " << firstTaken;
        EXPECT_LE(lastTaken, last) << "run " << run.first << " ends at play's picture " << lastTaken;
    }
    for (size_t i : places)
        EXPECT_TRUE(inRange.count(play[i].run))
            << "exported picture of play's run " << play[i].run << ", which holds nothing of the range";
}

// The shapes in ShapesOf's order (their names, known before they are made).
const char* const kShapeNames[] = {
    "reused_older_numbered_afresh",
    "reused_older_numbered_on_above_the_newer",
    "reused_older_clock_ahead",
    "reused_older_behind_the_end_numbered_on",
    "clock_set_back_1h",
    "clock_set_back_half_a_second",
    "clock_ahead_1h",
    "two_recordings_with_zeros_between",
    "a_gap_in_the_records",
    "a_late_side_record",
    "cut_off_on_an_older_record",
    "cut_off_a_fifth_into_a_key_frame",
    "a_lost_head",
    "a_key_frame_lost",
    "clock_set_back_10s",
    "clock_set_back_10s_amid_a_group",
    "clock_set_back_1h_and_set_right_16s_later",
    "an_unreadable_page",
    "a_long_stream_description_and_a_clock_set_back_0_8_s",
};

class Agree : public testing::TestWithParam<size_t> {};

TEST_P(Agree, PlayTheWalkAndEveryExportTakeTheSamePicturesOfEachRecording)
{
    const World& w = TheWorld();
    ASSERT_GT(w.shapes.size(), GetParam());
    const recordershapes::Shape& shape = w.shapes[GetParam()];
    ASSERT_EQ(shape.name, kShapeNames[GetParam()]);
    ASSERT_FALSE(shape.bytes.empty()) << shape.name;
    const std::string dir = converttest::NewFolder("agree_" + shape.name);
    const std::string path = dir + "/shape.dav";
    mediagen::WriteFile(path, shape.bytes);
    std::vector<Range> ranges = RangesOf(shape);
    FrameIndex index;
    const std::vector<Shown> play = Play(path, shape.badPage, &ranges, &index);
    ASSERT_FALSE(play.empty());

    // The walk's runs. (The unreadable page is one of the shape's file only:
    // the readers read it so; the exports written are read whole.)
    std::map<uint64_t, uint32_t> runOf;
    {
        const BadPage bad(shape.badPage);
        EXPECT_EQ(marloktest::WalkedRuns(path, shape.bytes.size(), &runOf), shape.runs);
    }

    // Play's index marks the runs the walk finds.
    uint32_t marked = 0;
    for (size_t i = 0; i < index.entries.size(); ++i) {
        const IndexEntry& e = index.entries[i];
        const auto run = runOf.find(e.offset);
        if (run == runOf.end() && e.offset < shape.badPage + 4096 && e.offset + kDavHeaderSize > shape.badPage)
            continue;  // a record whose header the unreadable page holds
        ASSERT_NE(run, runOf.end()) << "index entry " << i << " at byte " << e.offset << " is no record of the walk";
        const uint32_t before = i == 0 ? 0 : runOf[index.entries[i - 1].offset];
        EXPECT_EQ(e.runStart() && i > 0, run->second != before) << "index entry " << i << " at byte " << e.offset;
        marked += e.runStart() && i > 0;
    }
    EXPECT_EQ(marked + 1, shape.runs);
    // Every picture play shows is one of a recording's own, and each run
    // holds one recording's.
    std::map<uint32_t, std::set<int>> recordingsOfRun;
    for (size_t i = 0; i < play.size(); ++i) {
        const auto rec = w.recordingOf.find(play[i].md5);
        ASSERT_NE(rec, w.recordingOf.end()) << "play shows picture " << i << ", which no recording holds";
        recordingsOfRun[play[i].run].insert(rec->second);
    }
    for (const auto& r : recordingsOfRun)
        EXPECT_EQ(r.second.size(), 1u) << "run " << r.first;

    std::vector<std::string> played;
    for (const Shown& s : play)
        played.push_back(s.md5);
    // A whole conversion holds what play shows.
    for (const int type : {kConvertMp4, kConvertAvi}) {
        const std::string target = dir + (type == kConvertMp4 ? "/whole.mp4" : "/whole.avi");
        SCOPED_TRACE(target);
        const BadPage bad(shape.badPage);
        if (Job(path, type, target) != kConvertDone)
            continue;
        const std::vector<std::string> got = DecodedPictures(target);
        EXPECT_TRUE(got == played) << got.size() << " pictures converted, " << played.size() << " played";
    }

    // Cuts of ranges of the timeline.
    int n = 0;
    for (const Range& r : ranges) {
        SCOPED_TRACE(std::string(r.what) + ": 12:00:" + std::to_string(r.from) + "-" + std::to_string(r.to));
        ASSERT_FALSE(r.pieces.empty());
        const std::string stem = dir + "/cut" + std::to_string(++n);
        std::vector<std::pair<int64_t, int64_t>> byteRanges;
        {
            const BadPage bad(shape.badPage);
            ASSERT_TRUE(CutRanges(path, r, &byteRanges));
        }
        if (r.byteCuts) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ExportReads(path, byteRanges, shape.badPage, stem + ".dav", &bytes));
            {
                SCOPED_TRACE("DAV");
                ExpectCut(play, PlayedPictures(stem + ".dav"), r);
            }
            {
                SCOPED_TRACE("pictures");
                ExpectCut(play, converttest::SeriesPictures(bytes), r);
            }
            SCOPED_TRACE("AVI");
            ASSERT_TRUE(converttest::ToAvi(bytes, stem + ".avi"));
            ExpectCut(play, DecodedPictures(stem + ".avi"), r);
        }
        if (r.mp4) {
            SCOPED_TRACE("MP4");
            int code = 0;
            {
                const BadPage bad(shape.badPage);
                code = Job(path, kConvertMp4, stem + ".mp4", byteRanges);
            }
            if (code == kConvertDone)
                ExpectCut(play, DecodedPictures(stem + ".mp4"), r);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Agree, testing::Range<size_t>(0, std::size(kShapeNames)),
                         [](const testing::TestParamInfo<size_t>& p) { return std::string(kShapeNames[p.param]); });

}  // namespace
