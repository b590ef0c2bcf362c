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
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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
