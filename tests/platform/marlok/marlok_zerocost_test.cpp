// What the zeros in and after a recorder file cost its readers, and what they
// must not cost them: an open reads a few dozen pages whatever the zeros a
// recorder allocated ahead (a card's file system holds them as data), and the
// head of the file once; the records right before those zeros are found
// behind any run of zeros stored before them; a hole of a sparse file is
// passed, not read; a page a failing card cannot read is passed, and the
// index of a scan that met one is not handed out to be kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "demuxer.h"
#include "marlok/davformat.h"
#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "mediagen.h"
#include "storedzeros.h"
#include "testmedia.h"
#include "zerorunlook.h"

using namespace MARLOK;
using namespace marloktest;
using mediagen::BytesRead;

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = kKiB << 10;
constexpr uint64_t kGiB = kMiB << 10;

// The read calls of the playback layer's readers between its making and
// Reads(), and how many times each byte of [0, span) of a file was read.
class ReadCount {
public:
    explicit ReadCount(uint64_t span = 0) : m_before(CMarlok::FileReadsForTest()), m_times(span, 0)
    {
        if (span == 0)
            return;
        CMarlok::SetFileReadHookForTest([this](uint64_t at, size_t size) {
            std::lock_guard<std::mutex> lk(m_lock);
            for (uint64_t b = at; b < at + size && b < m_times.size(); ++b)
                ++m_times[b];
            return 0;
        });
    }
    ~ReadCount() { CMarlok::SetFileReadHookForTest(nullptr); }
    uint64_t Reads() const { return CMarlok::FileReadsForTest() - m_before; }
    // The most times any byte of the span was read.
    int MostReadsOfAByte()
    {
        std::lock_guard<std::mutex> lk(m_lock);
        int most = 0;
        for (int t : m_times)
            most = std::max(most, t);
        return most;
    }

private:
    const uint64_t m_before;
    std::mutex m_lock;
    std::vector<int> m_times;
};

// The offsets of the own format's records in bytes.
std::vector<size_t> RecordStarts(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> at;
    DavRecordView r;
    for (size_t p = 0; p < bytes.size() && ParseDavRecord(bytes.data() + p, bytes.size() - p, &r) == DavParse::Ok;
         p += r.totalSize)
        at.push_back(p);
    return at;
}

// The record starting at or after where the last `seconds` of a recording
// begin (the own format: its stream description before a key frame, or
// any record when none is that late).
size_t LastSecondsAt(const std::vector<uint8_t>& bytes, int64_t seconds)
{
    int64_t last = 0;
    DavRecordView r;
    for (size_t p : RecordStarts(bytes))
        if (ParseDavRecord(bytes.data() + p, bytes.size() - p, &r) == DavParse::Ok && IsDavVideoType(r.header.type))
            last = std::max(last, r.header.timeMs);
    for (size_t p : RecordStarts(bytes)) {
        if (ParseDavRecord(bytes.data() + p, bytes.size() - p, &r) != DavParse::Ok)
            continue;
        if (r.header.type == kDavStreamDesc) {
            DavRecordView next;
            const size_t n = p + r.totalSize;
            if (n < bytes.size() && ParseDavRecord(bytes.data() + n, bytes.size() - n, &next) == DavParse::Ok &&
                next.header.timeMs >= last - seconds * 1000)
                return p;
        }
    }
    return bytes.size();
}

// What the layer makes of a recording: the frames of its index, the blob it
// hands out to be kept (empty: none), the length it reports once indexed.
struct Indexed {
    std::vector<std::tuple<int64_t, uint32_t, uint32_t>> index;  // time, frame number, flags
    std::vector<uint8_t> blob;
    uint32_t seconds = 0;
    std::vector<int> played;
};

// Holds the reads of a recording at or past `from` while it lives, until
// Open() or until the pass function lets them through (it is asked again
// while a read waits), bounded only against a hang. Lets all through as it
// goes.
class ReadGate {
public:
    // seen, when given, is told of every read that is not held (its offset and size).
    ReadGate(uint64_t from, std::function<bool()> pass, std::function<void(uint64_t, size_t)> seen = nullptr)
        : m_from(from), m_pass(std::move(pass)), m_seen(std::move(seen))
    {
        CMarlok::SetFileReadHookForTest([this](uint64_t at, size_t size) {
            if (at + size <= m_from || m_pass()) {
                if (m_seen)
                    m_seen(at, size);
                return 0;
            }
            std::unique_lock<std::mutex> lk(m_lock);
            ++m_held;
            m_cv.notify_all();
            // The pass function may let it through later: asked again now and then.
            const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(10);
            while (!m_open && !m_pass() && std::chrono::steady_clock::now() < bound)
                m_cv.wait_for(lk, std::chrono::milliseconds(10));
            return 0;
        });
    }
    ~ReadGate()
    {
        Open();
        CMarlok::SetFileReadHookForTest(nullptr);
    }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;
    void Open()
    {
        {
            std::lock_guard<std::mutex> lk(m_lock);
            m_open = true;
        }
        m_cv.notify_all();
    }
    // Waits until n reads are held, bounded only against a hang.
    bool WaitHeld(int n)
    {
        std::unique_lock<std::mutex> lk(m_lock);
        return m_cv.wait_for(lk, std::chrono::minutes(3), [&] { return m_held >= n; });
    }

private:
    const uint64_t m_from;
    const std::function<bool()> m_pass;
    const std::function<void(uint64_t, size_t)> m_seen;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = false;
    int m_held = 0;
};

Indexed IndexOf(const std::string& path, bool play = false)
{
    Indexed s;
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    if (obj.Open(path.c_str(), nullptr) != 1) {
        ADD_FAILURE() << "open: " << obj.GetLastErrorEx();
        return s;
    }
    if (play) {
        EXPECT_EQ(obj.Play(nullptr), 1);
    }
    EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0 && (!play || l.fileEnds > 0); }));
    FrameIndex index;
    s.blob = IndexBlobOf(obj);
    if (!s.blob.empty()) {
        EXPECT_TRUE(ParseIndexBlob(s.blob.data(), s.blob.size(), &index));
        for (const IndexEntry& e : index.entries)
            s.index.emplace_back(e.timeMs, e.frameNumber, e.flags);
    }
    std::lock_guard<std::mutex> lk(l.m);
    s.seconds = l.timeEnd - l.timeStart;
    for (const Delivered& f : l.frames)
        s.played.push_back(f.frameNumber);
    return s;
}

}  // namespace

// A recorder file on a card ends in the zeros the recorder allocated ahead,
// held as data (no map of holes): the open of it, and a further reader of
// the same file made from it (the index scan's), read a few dozen pages
// whatever their length, 64 MiB to 16 GiB, and the open gives the length of
// the records before them.
TEST(OpenCost, AnOpenReadsAFewDozenPagesWhateverTheZerosAtTheEnd)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    int err = 0;
    std::unique_ptr<CDemuxer> clean = CDemuxer::Open(plain, &err);
    ASSERT_TRUE(clean) << err;
    const StreamInfo expected = clean->Info();
    const std::string path = TempDir() + "/opencost.dav";
    // Read as a card's file system holds the file: zeros are data, no map of
    // holes is asked (the test files are sparse all the same).
    const DataMapUse card(false);
    for (const uint64_t tail : {uint64_t{0}, 64 * kMiB, 256 * kMiB, kGiB, 16 * kGiB}) {
        SCOPED_TRACE(std::to_string(tail / kMiB) + " MiB of zeros after the records");
        ASSERT_TRUE(WriteSpaced(path, bytes, bytes.size(), 0, tail));
        ReadCount reads;
        std::unique_ptr<CDemuxer> d = CDemuxer::Open(path, &err);
        ASSERT_TRUE(d) << err;
        std::unique_ptr<CDemuxer> further = d->Reopener(path)(&err);
        ASSERT_TRUE(further) << err;
        EXPECT_LE(reads.Reads(), 64u);
        EXPECT_EQ(d->Info().firstMs, expected.firstMs);
        EXPECT_EQ(d->Info().lastMs, expected.lastMs);
        EXPECT_EQ(further->Info().lastMs, expected.lastMs);
    }
    ::unlink(path.c_str());
}

// An open reads the head of a recording once, for all its passes over the
// first records and for the further readers it makes; and so it does when
// the first bytes are lost to zeros, 15 MiB or 64 MiB of them held as data:
// a few dozen reads, and the recording opens with its times.
TEST(OpenCost, AnOpenReadsTheHeadOnce)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    int err = 0;
    std::unique_ptr<CDemuxer> clean = CDemuxer::Open(plain, &err);
    ASSERT_TRUE(clean) << err;
    const StreamInfo expected = clean->Info();
    {
        ReadCount reads(256 * kKiB);
        std::unique_ptr<CDemuxer> d = CDemuxer::Open(plain, &err);
        ASSERT_TRUE(d) << err;
        ASSERT_TRUE(d->Reopener(plain)(&err)) << err;
        EXPECT_EQ(reads.MostReadsOfAByte(), 1);
    }
    const std::string path = TempDir() + "/headlost.dav";
    // Read as a card's file system holds the file: zeros are data, no map of
    // holes is asked (the test files are sparse all the same).
    const DataMapUse card(false);
    for (const uint64_t lost : {15 * kMiB, 64 * kMiB}) {
        SCOPED_TRACE(std::to_string(lost / kMiB) + " MiB of zeros before the records");
        std::vector<uint8_t> shifted(bytes.size() + lost, 0);
        std::copy(bytes.begin(), bytes.end(), shifted.begin() + static_cast<std::ptrdiff_t>(lost));
        WriteFile(path, shifted);
        ReadCount reads;
        std::unique_ptr<CDemuxer> d = CDemuxer::Open(path, &err);
        ASSERT_TRUE(d) << err;
        ASSERT_TRUE(d->Reopener(path)(&err)) << err;
        EXPECT_LE(reads.Reads(), 64u);
        EXPECT_EQ(d->Info().firstMs, expected.firstMs);
        EXPECT_EQ(d->Info().lastMs, expected.lastMs);
    }
    ::unlink(path.c_str());
}

// The last seconds of a recording (2 and 8 of its 10) behind a run of zeros
// stored inside it (256 MiB, 1025 MiB) and before the zeros stored at its
// end (64 MiB, 256 MiB): every picture is indexed and counts in the length,
// whatever the run before them.
TEST(StoredZeroRuns, TheLastSecondsBeforeTheZerosAtTheEndAreFoundWhateverTheRunBeforeThem)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const Indexed clean = IndexOf(plain);
    ASSERT_GE(clean.index.size(), 250u);
    const std::string path = TempDir() + "/laststretch.dav";
    // Read as a card's file system holds the file: zeros are data, no map of
    // holes is asked (the test files are sparse all the same).
    const DataMapUse card(false);
    for (const int64_t last : {2, 8}) {
        const size_t cut = LastSecondsAt(bytes, last);
        ASSERT_LT(cut, bytes.size());
        for (const uint64_t run : {256 * kMiB, 1025 * kMiB}) {
            for (const uint64_t tail : {64 * kMiB, 256 * kMiB}) {
                SCOPED_TRACE(std::to_string(last) + " s after " + std::to_string(run / kMiB) + " MiB of zeros, " +
                             std::to_string(tail / kMiB) + " MiB after");
                ASSERT_TRUE(WriteSpaced(path, bytes, cut, run, tail));
                const Indexed seen = IndexOf(path);
                EXPECT_EQ(seen.index, clean.index);
                EXPECT_EQ(seen.seconds, clean.seconds);
            }
        }
    }
    ::unlink(path.c_str());
}

// Two recordings in one file with a hole of 2 GiB between them (a sparse
// file's): play shows every picture of both, the index holds them all, and
// the readers pass the hole without reading it.
TEST(Holes, AHoleInsideARecordingIsPassedNotRead)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const Indexed clean = IndexOf(plain, true);
    ASSERT_GE(clean.index.size(), 250u);
    std::vector<uint8_t> twice(bytes);
    twice.insert(twice.end(), bytes.begin(), bytes.end());
    const std::string path = TempDir() + "/hole.dav";
    ASSERT_TRUE(WriteSpaced(path, twice, bytes.size(), 2 * kGiB, 0));
    const uint64_t before = BytesRead();
    const Indexed seen = IndexOf(path, true);
    const uint64_t read = BytesRead() - before;
    ::unlink(path.c_str());
    EXPECT_EQ(seen.index.size(), 2 * clean.index.size());
    EXPECT_EQ(seen.played.size(), 2 * clean.played.size());
    EXPECT_LT(read, 64 * kMiB);
}

// The first picture play shows after a seek to `second` of a recording,
// once its index is complete.
Delivered SeekShows(const std::string& path, unsigned second)
{
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    if (obj.Open(path.c_str(), nullptr) != 1) {
        ADD_FAILURE() << "open: " << obj.GetLastErrorEx();
        return {};
    }
    EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    EXPECT_EQ(obj.Seek(second, 0), 1);
    EXPECT_TRUE(l.WaitFor([&] { return !l.frames.empty(); }));
    const std::vector<Delivered> shown = l.Frames();
    return shown.empty() ? Delivered{} : shown.front();
}

// An MPEG-TS, a program stream and an AVI recording with a hole of 16 GiB
// between its two halves (a sparse file's): the readers pass the hole
// without reading it, the index holds every picture at its time, play shows
// every picture, and a seek past the hole shows the picture it shows in the
// recording without.
TEST(Holes, AHoleInsideAnMpegTsProgramStreamOrAviIsPassedNotRead)
{
    for (const char* name : {"h264.ts", "mpeg.ps", "h264.avi"}) {
        SCOPED_TRACE(name);
        const std::string plain = Media(name);
        ASSERT_FALSE(plain.empty());
        const std::vector<uint8_t> bytes = ReadFile(plain);
        const Indexed clean = IndexOf(plain, true);
        ASSERT_GE(clean.index.size(), 250u);
        ASSERT_EQ(clean.played.size(), clean.index.size());
        const Delivered cleanSeek = SeekShows(plain, 7);
        // The file system's holes begin and end at its blocks.
        const size_t cut = bytes.size() / 2 / 4096 * 4096;
        const std::string path = TempDir() + "/hole-" + name;
        ASSERT_TRUE(WriteSpaced(path, bytes, cut, 16 * kGiB, 0));
        const uint64_t before = BytesRead();
        const Indexed seen = IndexOf(path, true);
        const uint64_t read = BytesRead() - before;
        EXPECT_EQ(seen.index, clean.index);
        EXPECT_EQ(seen.played, clean.played);
        EXPECT_EQ(seen.seconds, clean.seconds);
        EXPECT_LT(read, 64 * kMiB);
        const Delivered seek = SeekShows(path, 7);
        EXPECT_EQ(seek.frameNumber, cleanSeek.frameNumber);
        EXPECT_EQ(seek.timeMs, cleanSeek.timeMs);
        ::unlink(path.c_str());
    }
}

// An AVI with 256 MiB of zeros between its halves on a card (no map of
// holes): the index scan's reader, in its open (the container searches the
// zeros for its index), is held inside the zeros until Close is called;
// Close then ends it where it is, without reading on through them.
TEST(Holes, CloseEndsAnAviOpenInsideZeros)
{
    const std::string plain = Media("h264.avi");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const size_t cut = bytes.size() / 2 / 4096 * 4096;
    const std::string path = TempDir() + "/zeros-close.avi";
    constexpr uint64_t run = 256 * kMiB;
    ASSERT_TRUE(WriteSpaced(path, bytes, cut, run, 0));
    const DataMapUse card(false);
    RecordingListener l;
    auto obj = std::make_unique<CMarlok>(&l);
    obj->SetPacingModeForTest(PacingMode::Virtual);
    // Reads of this thread (the open) pass; the others wait at 8 MiB into
    // the zeros until Close is called.
    const std::thread::id opener = std::this_thread::get_id();
    std::atomic<bool> closing{false};
    ReadGate gate(cut + 8 * kMiB, [&] { return std::this_thread::get_id() == opener || closing.load(); });
    ASSERT_EQ(obj->Open(path.c_str(), nullptr), 1) << obj->GetLastErrorEx();
    ASSERT_TRUE(gate.WaitHeld(1));
    const uint64_t held = CMarlok::FileReadsForTest();
    closing = true;
    obj->Close();
    // The read held, and the few blocks read before the stop was seen: the
    // zeros left are some 4,000 blocks.
    EXPECT_LT(CMarlok::FileReadsForTest() - held, 64u);
    obj.reset();
    ::unlink(path.c_str());
}

// A failing card cannot read one page of a recording: the records in it are
// damage like any, the records after it are indexed and the length is the
// whole recording's, and the index of that scan is not handed out to be
// kept (the next open scans again). The same recording read whole hands
// its index out.
TEST(FailingCard, AnUnreadablePageIsPassedAndTheIndexNotKept)
{
    const std::string plain = Media("longgroup.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const Indexed clean = IndexOf(plain);
    ASSERT_FALSE(clean.blob.empty());
    ASSERT_GE(clean.index.size(), 400u);
    const std::string path = TempDir() + "/failing.dav";
    WriteFile(path, bytes);
    // A page among the first the open reads, and two further in.
    for (const double where : {0.05, 0.3, 0.7}) {
        const uint64_t bad = static_cast<uint64_t>(static_cast<double>(bytes.size()) * where) / 4096 * 4096;
        SCOPED_TRACE("the page at " + std::to_string(bad) + " of " + std::to_string(bytes.size()));
        RecordingListener l;
        CMarlok obj(&l);
        obj.SetPacingModeForTest(PacingMode::Virtual);
        CMarlok::SetFileReadHookForTest(
            [bad](uint64_t at, size_t size) { return at < bad + 4096 && at + size > bad ? EIO : 0; });
        ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
        EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
        CMarlok::SetFileReadHookForTest(nullptr);
        EXPECT_EQ(l.refFinished, 1);
        {
            std::lock_guard<std::mutex> lk(l.m);
            EXPECT_EQ(l.timeEnd - l.timeStart, clean.seconds);
        }
        EXPECT_TRUE(IndexBlobOf(obj).empty());
    }
    ::unlink(path.c_str());
}

// A recorder file on a card with 1 GiB of stored zeros after its records, or
// inside it before its last 2 s (no map of holes; the open finds those): the look past them is
// held, and meanwhile a seek before them shows its picture, a step back the
// picture before, and backward play the ones before that, from the index of
// the records found, and the length is the whole recording's; then the look
// ends and the index is complete, of the whole recording.
TEST(CardTail, ASeekAStepAndBackwardPlayDoNotWaitForTheLookPastTheZeros)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const Indexed clean = IndexOf(plain);
    struct Case {
        const char* what;
        size_t cut;
        uint64_t run, tail;
    };
    const Case cases[] = {
        {"a tail", bytes.size(), 0, kGiB},
        {"an inner run", LastSecondsAt(bytes, 2), kGiB, 0},
    };
    DataMapUse card(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempDir() + "/cardtail.dav";
        card.Set(false);
        ASSERT_TRUE(WriteSpaced(path, bytes, c.cut, c.run, c.tail));
        RecordingListener l;
        CMarlok obj(&l);
        obj.SetPacingModeForTest(PacingMode::Virtual);
        // The zeros past the first 2 MiB of the run are read by the look only
        // (the open, on this thread, reads a few pages of them).
        const std::thread::id opener = std::this_thread::get_id();
        ReadGate gate(c.cut + 2 * kMiB, [opener] { return std::this_thread::get_id() == opener; });
        ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
        ASSERT_EQ(obj.Seek(5, 0), 1);
        ASSERT_TRUE(l.WaitFor([&] { return l.frames.size() >= 1; }, 120));
        ASSERT_EQ(obj.StepBackward(), 1);
        ASSERT_TRUE(l.WaitFor([&] { return l.frames.size() >= 2; }, 120));
        ASSERT_EQ(obj.PlayBackward(), 1);
        ASSERT_EQ(obj.Play(nullptr), 1);
        ASSERT_TRUE(l.WaitFor([&] { return l.frames.size() >= 6; }, 120));
        ASSERT_EQ(obj.Pause(), 1);
        {
            std::lock_guard<std::mutex> lk(l.m);
            EXPECT_LT(l.refFinished, 0) << "the look was not held";
            ASSERT_GE(l.frames.size(), 6u);
            for (size_t i = 0; i < 6; ++i)
                EXPECT_EQ(l.frames[i].frameNumber, 125 - static_cast<int>(i));
            EXPECT_EQ(l.timeEnd - l.timeStart, clean.seconds) << "the length while the look runs";
        }
        EXPECT_TRUE(gate.WaitHeld(1)) << "the look past the zeros did not begin";
        EXPECT_EQ(obj.IsFileAnalyzeDone(), 0);
        EXPECT_TRUE(IndexBlobOf(obj).empty()) << "a part of the index is not handed out to be kept";
        gate.Open();
        ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
        EXPECT_EQ(l.refFinished, 1);
        FrameIndex index;
        const std::vector<uint8_t> blob = IndexBlobOf(obj);
        ASSERT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &index));
        EXPECT_EQ(index.entries.size(), clean.index.size());
        {
            std::lock_guard<std::mutex> lk(l.m);
            EXPECT_EQ(l.timeEnd - l.timeStart, clean.seconds);
        }
        obj.Close();
        ::unlink(path.c_str());
    }
}

// Play that stands where a run of stored zeros on a card begins (1 GiB of
// them after the records, or inside the recording before its last 2 s), for
// the look past them, which is held: a step forward shows the picture after
// the one shown (the decoder holds it until it reads on), a step back the
// one before, and backward play the pictures before, each at once, while
// the look is still held.
TEST(CardTail, StepsAndBackwardPlayDoNotWaitWherePlayStandsForTheLook)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    struct Case {
        const char* what;
        size_t cut;
        uint64_t run, tail;
        size_t standsAt;  // the pictures shown before play stands
    };
    const Case cases[] = {
        {"a tail", bytes.size(), 0, kGiB, 248},
        {"an inner run", LastSecondsAt(bytes, 2), kGiB, 64 * kMiB, 198},
    };
    DataMapUse card(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempDir() + "/cardstand.dav";
        card.Set(false);
        ASSERT_TRUE(WriteSpaced(path, bytes, c.cut, c.run, c.tail));
        RecordingListener l;
        CMarlok obj(&l);
        obj.SetPacingModeForTest(PacingMode::Virtual);
        // One decoding thread: the pictures the decoder holds back until it
        // reads on are as many every time. The zeros past the first 2 MiB of
        // the run are read by the look only (the open, on this thread, reads
        // a few pages past them).
        obj.SetDecoderThreadsForTest(1);
        const std::thread::id opener = std::this_thread::get_id();
        ReadGate gate(c.cut + 2 * kMiB, [opener] { return std::this_thread::get_id() == opener; });
        ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
        ASSERT_TRUE(gate.WaitHeld(1));
        ASSERT_EQ(obj.Play(nullptr), 1);
        // Play shows every picture before the run but those the decoder
        // holds, then stands for the look.
        ASSERT_TRUE(l.WaitFor([&] { return l.frames.size() >= c.standsAt; }, 120));
        // The picture after the one shown is held by the decoder until it
        // reads on: a step forward asks for it.
        const size_t shown = l.FrameCount();
        const int last = l.Frames().back().frameNumber;
        EXPECT_EQ(obj.StepForward(), 1);
        EXPECT_EQ(obj.StepBackward(), 1);
        ASSERT_EQ(obj.PlayBackward(), 1);
        ASSERT_EQ(obj.Play(nullptr), 1);
        EXPECT_TRUE(l.WaitFor([&] { return l.frames.size() >= shown + 6; }, 120));
        ASSERT_EQ(obj.Pause(), 1);
        {
            std::lock_guard<std::mutex> lk(l.m);
            EXPECT_LT(l.refFinished, 0) << "the look was not held";
            ASSERT_GE(l.frames.size(), shown + 6);
            EXPECT_EQ(l.frames[shown].frameNumber, last + 1);
            for (size_t i = 1; i < 6; ++i)
                EXPECT_EQ(l.frames[shown + i].frameNumber, last + 1 - static_cast<int>(i));
        }
        gate.Open();
        obj.Close();
        ::unlink(path.c_str());
    }
}

// A recording on a card whose recorder writes its last 5 s over the zeros it
// allocated ahead after the open, once the index scan's look has passed them
// (the file keeps its size and, as a card's often does, its time): play
// from the start shows every picture, those written since too.
TEST(CardTail, RecordsWrittenOverTheZerosAfterTheLookArePlayed)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const Indexed clean = IndexOf(plain, true);
    const size_t cut = LastSecondsAt(bytes, 5);
    ASSERT_LT(cut, bytes.size());
    const std::string path = TempDir() + "/cardwritten.dav";
    const DataMapUse card(false);
    ASSERT_TRUE(WriteSpaced(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                            cut, 0, bytes.size() - cut + 64 * kMiB));
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat before {};
        ASSERT_EQ(::fstat(fd, &before), 0);
        const size_t rest = bytes.size() - cut;
        EXPECT_EQ(::pwrite(fd, bytes.data() + cut, rest, static_cast<off_t>(cut)), static_cast<ssize_t>(rest));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        EXPECT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }
    ASSERT_EQ(obj.Play(nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
    EXPECT_EQ(l.FrameCount(), clean.played.size());
    obj.Close();
    ::unlink(path.c_str());
}

// A recording on a card whose recorder writes its last 5 s over the head of
// the 1 GiB of zeros it allocated ahead after the open, while the index
// scan's look past those zeros runs (the file keeps its size; its time
// changes). The writer writes at its own pace, in blocks, while the look's
// read is held. Then the look past the zeros after the records written is
// held: by then the index holds those records, the length covers them and a
// press at 90 % of it shows the picture there. Play from the start shows
// every picture, those written too, and the zeros after them are read once,
// not again by the look that began before they were written.
TEST(CardTail, RecordsWrittenOverTheZerosWhileTheLookRunsArePlayedWithOnePassOverThem)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const Indexed clean = IndexOf(plain, true);
    const size_t cut = LastSecondsAt(bytes, 5);
    ASSERT_LT(cut, bytes.size());
    const std::string path = TempDir() + "/cardwrittenlate.dav";
    const DataMapUse card(false);
    ASSERT_TRUE(WriteSpaced(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                            cut, 0, bytes.size() - cut + kGiB));
    // Reads past the first 2 MiB of the zeros (but the open's, on this
    // thread) wait for the writer; those begun after it past the first 2 MiB
    // of the zeros that stay zeros wait until let through. The bytes read of
    // those zeros are counted.
    const std::thread::id opener = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable cv;
    bool written = false, through = false;
    int heldBefore = 0, heldAfter = 0;
    uint64_t zerosRead = 0;
    CMarlok::SetFileReadHookForTest([&](uint64_t at, size_t size) {
        const uint64_t end = at + size;
        std::unique_lock<std::mutex> lk(lock);
        if (end > cut + 2 * kMiB && std::this_thread::get_id() != opener) {
            if (!written) {
                ++heldBefore;
                cv.notify_all();
                cv.wait_for(lk, std::chrono::minutes(10), [&] { return written; });
            } else if (end > bytes.size() + 2 * kMiB) {
                ++heldAfter;
                cv.notify_all();
                cv.wait_for(lk, std::chrono::minutes(10), [&] { return through; });
            }
        }
        if (end > bytes.size())
            zerosRead += end - std::max<uint64_t>(at, bytes.size());
        return 0;
    });
    struct Unhook {
        ~Unhook() { CMarlok::SetFileReadHookForTest(nullptr); }
    } unhook;
    const auto letThrough = [&] {
        std::lock_guard<std::mutex> lk(lock);
        written = through = true;
        cv.notify_all();
    };
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    {
        std::unique_lock<std::mutex> lk(lock);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::minutes(3), [&] { return heldBefore > 0; }));
    }
    {
        std::lock_guard<std::mutex> lk(l.m);
        ASSERT_LT(l.timeEnd - l.timeStart, clean.seconds);
    }
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        for (size_t at = cut; fd >= 0 && at < bytes.size();) {
            const size_t n = std::min<size_t>(64 * kKiB, bytes.size() - at);
            if (::pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
                break;
            at += n;
        }
        if (fd >= 0)
            ::close(fd);
        std::lock_guard<std::mutex> lk(lock);
        written = true;
        cv.notify_all();
    });
    writer.join();
    {
        std::unique_lock<std::mutex> lk(lock);
        if (!cv.wait_for(lk, std::chrono::minutes(3), [&] { return heldAfter > 0; })) {
            lk.unlock();
            letThrough();
            FAIL() << "no look past the zeros after the records written";
        }
    }
    // The index holds the records written: the length covers them.
    EXPECT_TRUE(l.WaitFor([&] { return l.timeEnd - l.timeStart == clean.seconds; }, 120))
        << "the length is " << l.timeEnd - l.timeStart << " s of " << clean.seconds;
    ASSERT_EQ(obj.Seek(90.0f), 1);
    EXPECT_TRUE(l.WaitFor([&] { return l.frames.size() >= 1; }, 120));
    {
        std::lock_guard<std::mutex> lk(l.m);
        const int wanted = static_cast<int>(clean.played.size() * 9 / 10);
        EXPECT_NEAR(l.frames.empty() ? -1 : l.frames[0].frameNumber, wanted, 2) << "a press at 90 %";
    }
    letThrough();
    ASSERT_EQ(obj.Seek(0u, 0), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.frames.size() >= 2; }, 120));
    const size_t before = l.FrameCount();
    ASSERT_EQ(obj.Play(nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }, 300));
    EXPECT_GE(l.FrameCount() - before, clean.played.size() - 1) << "pictures played from the second on";
    EXPECT_EQ(l.Frames().back().frameNumber, clean.played.back()) << "play reaches the last picture written";
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }, 300));
    EXPECT_EQ(l.refFinished, 1);
    obj.Close();
    std::lock_guard<std::mutex> lk(lock);
    EXPECT_LT(zerosRead, kGiB + 64 * kMiB) << "the zeros are read once: " << zerosRead << " bytes read of them";
    ::unlink(path.c_str());
}

// A card serves one read at a time: while the index scan of one recording
// looks past its stored zeros (64 MiB after its records), the probe of
// another recording's card in the file list (a thumbnail open) reads too,
// and each of its reads waits for the look's block before it. The look's
// blocks after the probe's reads are small; alone it reads large ones.
TEST(CardTail, TheLookGivesWayToAnotherReaderOfTheCard)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const std::string path = TempDir() + "/cardgiveway.dav";
    const DataMapUse card(false);
    ASSERT_TRUE(WriteSpaced(path, bytes, bytes.size(), 0, 64 * kMiB));
    // The look's blocks past the zeros it reads whole at first; the first
    // of them is held until the probe has read.
    const uint64_t lookFrom = bytes.size() + CZeroRunLook::kDenseBytes;
    std::mutex lock;
    std::condition_variable cv;
    std::vector<size_t> blocks;
    bool held = false, released = false;
    // The open (on this thread) reads a few pages of the zeros itself.
    const std::thread::id opener = std::this_thread::get_id();
    CMarlok::SetFileReadHookForTest([&](uint64_t at, size_t size) {
        if (at < lookFrom || std::this_thread::get_id() == opener)
            return 0;
        std::unique_lock<std::mutex> lk(lock);
        blocks.push_back(size);
        if (!held) {
            held = true;
            cv.notify_all();
            cv.wait(lk, [&] { return released; });
        }
        return 0;
    });
    RecordingListener l;
    CMarlok obj(&l);
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    {
        std::unique_lock<std::mutex> lk(lock);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::minutes(3), [&] { return held; }));
    }
    RecordingListener probeListener;
    CMarlok probe(&probeListener);
    const uint64_t before = CMarlok::FileReadsForTest();
    EXPECT_EQ(probe.OpenThumbnails(plain.c_str()), 1);
    EXPECT_GT(CMarlok::FileReadsForTest(), before);
    {
        std::lock_guard<std::mutex> lk(lock);
        released = true;
    }
    cv.notify_all();
    EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    probe.CloseThumbnails();
    obj.Close();
    CMarlok::SetFileReadHookForTest(nullptr);
    std::lock_guard<std::mutex> lk(lock);
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], CZeroRunLook::kFineBlock) << "alone, the look reads large blocks";
    EXPECT_LE(blocks[1], CZeroRunLook::kGiveWayBlock) << "the block after the probe's reads";
    ::unlink(path.c_str());
}

// A card's recording with 1 GiB of stored zeros before its last 2 s and
// 1 GiB after them: the open takes the length from the records before the
// first run (8 s). While the look past the last zeros is held, the look past
// the first has found the last 2 s: the length shown is the whole
// recording's, and a seek into the last 2 s shows its picture.
TEST(CardTail, TheLengthGrowsWithTheRecordsFoundBeforeTheLookPastTheTailEnds)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const Indexed clean = IndexOf(plain);
    const std::string path = TempDir() + "/cardgrows.dav";
    const DataMapUse card(false);
    ASSERT_TRUE(WriteSpaced(path, bytes, LastSecondsAt(bytes, 2), kGiB, kGiB));
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    const std::thread::id opener = std::this_thread::get_id();
    ReadGate gate(bytes.size() + kGiB + 2 * kMiB, [opener] { return std::this_thread::get_id() == opener; });
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    {
        std::lock_guard<std::mutex> lk(l.m);
        ASSERT_LT(l.timeEnd - l.timeStart, clean.seconds) << "the open found the records after the first run";
    }
    EXPECT_TRUE(l.WaitFor([&] { return l.timeEnd - l.timeStart == clean.seconds; }, 120));
    ASSERT_EQ(obj.Seek(9, 0), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.frames.size() >= 1; }, 120));
    {
        std::lock_guard<std::mutex> lk(l.m);
        EXPECT_LT(l.refFinished, 0) << "the look was not held";
        EXPECT_EQ(l.frames[0].frameNumber, 225);
    }
    EXPECT_TRUE(gate.WaitHeld(1)) << "the look past the zeros did not begin";
    gate.Open();
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    EXPECT_EQ(l.refFinished, 1);
    obj.Close();
    ::unlink(path.c_str());
}

// The index kept from an earlier open of a card's recording (1 GiB of
// stored zeros after its records) says where its records end: play runs to
// the end with every picture and ends there, without a look past the zeros
// (a look reads them whole, 1 GiB).
TEST(CardTail, PlayWithAKeptIndexEndsAtItsLastRecordWithoutALook)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const Indexed clean = IndexOf(plain, true);
    const std::string path = TempDir() + "/cardkept.dav";
    DataMapUse card(false);
    ASSERT_TRUE(WriteSpaced(path, bytes, bytes.size(), 0, kGiB));
    const std::vector<uint8_t> kept = IndexOf(path).blob;
    ASSERT_FALSE(kept.empty());
    // Another run of the program: nothing of the look is remembered.
    card.Set(false);
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    ASSERT_EQ(obj.SetRefValue(kept.data(), static_cast<unsigned>(kept.size())), 1);
    ReadCount reads;
    const uint64_t before = BytesRead();
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    ASSERT_EQ(obj.Play(nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
    EXPECT_LT(reads.Reads(), 1000u);
    EXPECT_LT(BytesRead() - before, 64 * kMiB);
    EXPECT_EQ(l.FrameCount(), clean.played.size());
    obj.Close();
    ::unlink(path.c_str());
}

// Two readers of a card's recording (play's and the index scan's) come to
// the same run of stored zeros, 1 GiB of them after the records or inside
// the recording before its last 2 s (and 64 MiB after them): one looks past
// it while the other waits for that look, and the other does not read the
// zeros the look passed. Both give every picture; the reads are about one
// look's (a block per 4 MiB), and the zeros are read once.
TEST(SharedLook, TwoReadersOfARunMakeOneLookAndPassItUnread)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    int err = 0;
    const auto pictures = [](CDemuxer& d) {
        size_t n = 0;
        DemuxPacket p;
        while (d.Read(&p) > 0) {
            n += p.kind == PacketKind::Video ? 1 : 0;
            FreePacket(&p);
        }
        return n;
    };
    std::unique_ptr<CDemuxer> reference = CDemuxer::Open(plain, &err);
    ASSERT_TRUE(reference) << err;
    const size_t all = pictures(*reference);
    const std::string path = TempDir() + "/sharedlook.dav";
    DataMapUse card(false);
    struct Case {
        const char* what;
        size_t cut;
        uint64_t run, tail;
    };
    const Case cases[] = {
        {"after the records", bytes.size(), 0, kGiB},
        {"before the last 2 s", LastSecondsAt(bytes, 2), kGiB, 64 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.cut, bytes.size() + 1);
        ASSERT_TRUE(WriteSpaced(path, bytes, c.cut, c.run, c.tail));
        card.Set(false);
        std::unique_ptr<CDemuxer> first = CDemuxer::Open(path, &err);
        ASSERT_TRUE(first) << err;
        std::unique_ptr<CDemuxer> second = first->Reopener(path)(&err);
        ASSERT_TRUE(second) << err;
        // Each reader's look is held past the run's first 2 MiB until both
        // have come to the run.
        std::atomic<int> arrived{0};
        first->SetLongLookNotice([&] { ++arrived; });
        second->SetLongLookNotice([&] { ++arrived; });
        const uint64_t before = BytesRead();
        ReadCount reads;
        size_t got[2] = {};
        {
            ReadGate gate(c.cut + 2 * kMiB, [&] { return arrived >= 2; });
            std::thread other([&] { got[1] = pictures(*second); });
            got[0] = pictures(*first);
            other.join();
        }
        EXPECT_GE(arrived.load(), 2);
        EXPECT_EQ(got[0], all);
        EXPECT_EQ(got[1], all);
        const uint64_t look = (c.run + c.tail) / CZeroRunLook::kFineBlock;
        EXPECT_LT(reads.Reads(), look + 256);
        EXPECT_LT(BytesRead() - before, c.run + c.tail + 64 * kMiB);
    }
    ::unlink(path.c_str());
}

// Play and the index scan of a card's recording with 1 GiB of stored zeros
// before its last 2 s, and 64 MiB or none after them (the open then finds
// the records after the run): every picture is played and indexed, and the
// run is read once, by the look past it that both share (the other goes on
// where it found the records, as past a hole), not once by each.
TEST(SharedLook, PlayAndTheScanReadAnInnerRunOfStoredZerosOnce)
{
    const std::string plain = Media("h264.dav");
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const Indexed clean = IndexOf(plain, true);
    const std::string path = TempDir() + "/innerrun.dav";
    DataMapUse card(false);
    for (const uint64_t tail : {64 * kMiB, uint64_t{0}}) {
        SCOPED_TRACE(std::to_string(tail / kMiB) + " MiB of zeros after the records");
        ASSERT_TRUE(WriteSpaced(path, bytes, LastSecondsAt(bytes, 2), kGiB, tail));
        card.Set(false);
        const uint64_t before = BytesRead();
        const Indexed seen = IndexOf(path, true);
        EXPECT_LT(BytesRead() - before, kGiB + tail + 96 * kMiB);
        EXPECT_EQ(seen.index, clean.index);
        EXPECT_EQ(seen.played, clean.played);
    }
    ::unlink(path.c_str());
}
